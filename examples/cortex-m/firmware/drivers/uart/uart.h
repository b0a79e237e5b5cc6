#pragma once
#ifdef __cplusplus
extern "C" {
#endif
void uart_write(const char* text);
#ifdef __cplusplus
}
#endif
