#include <stdio.h>
#include "board.h"
int main(void) {
  printf("%s %d %d\n", BOARD_NAME, scale(3), add_asm(2, 5));
  return 0;
}
