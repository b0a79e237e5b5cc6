#include "board.h"

static unsigned long clock_hz;

void board_init(void) {
  clock_hz = 48000000UL;
}

unsigned long board_clock_hz(void) {
  return clock_hz;
}
