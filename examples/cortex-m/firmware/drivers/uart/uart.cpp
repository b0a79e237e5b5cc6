#include "uart.h"

namespace {
volatile char uart_data;
}

extern "C" void uart_write(const char* text) {
  while (*text != '\0') {
    uart_data = *text++;
  }
}
