#include "uart.h"
#include "board.h"
int main(void) { return uart_send(BOARD_BAUD); }
