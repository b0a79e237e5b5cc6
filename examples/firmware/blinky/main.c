#include <stdio.h>

#include "board.h"
#include "led.h"
#include "uart.h"

int main(void) {
  board_init();
  uart_write("blinky up at ");
  printf("%lu Hz\n", board_clock_hz());
  for (int i = 0; i < 3; ++i) {
    led_toggle();
    delay_cycles(1000);
  }
  printf("led toggled %d times, %lu delay cycles\n", led_toggles(), delay_total());
  return 0;
}
