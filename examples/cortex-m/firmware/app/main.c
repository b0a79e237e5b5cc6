#include "hal.h"
#include "uart.h"

int main(void) {
  hal_init();
  uart_write("sensor up\n");
  for (;;) {
  }
}
