#include "board.h"
#include "uart.h"
int main(void) { return uart(BOARD); }
