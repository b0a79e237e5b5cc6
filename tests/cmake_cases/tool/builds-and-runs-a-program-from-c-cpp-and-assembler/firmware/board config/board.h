#define BOARD_NAME "demo-board"
int scale(int value);
int add_asm(int a, int b);
