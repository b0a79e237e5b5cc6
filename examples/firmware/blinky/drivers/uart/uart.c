#include "uart.h"

#include <stdio.h>

/* On the host the UART is standard output. */
void uart_write(const char* text) {
  fputs(text, stdout);
}
