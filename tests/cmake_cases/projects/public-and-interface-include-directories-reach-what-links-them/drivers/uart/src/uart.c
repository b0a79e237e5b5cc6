#include "uart.h"
int uart_send(int value) { return value - 115200; }
