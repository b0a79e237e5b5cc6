#ifndef BOARD_H
#define BOARD_H

void board_init(void);
unsigned long board_clock_hz(void);

/* startup/delay.S */
void delay_cycles(unsigned long cycles);
unsigned long delay_total(void);

#endif
