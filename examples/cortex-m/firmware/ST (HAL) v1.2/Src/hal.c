#include "hal.h"

volatile unsigned hal_ticks;

void hal_init(void) {
  hal_ticks = 1;
}
