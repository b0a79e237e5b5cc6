#ifndef UART_H
#define UART_H

void uart_write(const char* text);

#endif
