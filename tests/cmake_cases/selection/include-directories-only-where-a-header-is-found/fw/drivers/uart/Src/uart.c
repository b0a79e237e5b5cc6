#include "uart.h"
int uart(void) { return 1; }
