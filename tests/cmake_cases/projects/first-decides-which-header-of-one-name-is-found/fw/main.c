#include "board.h"
int BOARD_SYMBOL;
int main(void) { return 0; }
