#include "proto/msg.h"
#include "uart.h"
int a(void);
int main(void) { return a() + uart() + MSG; }
