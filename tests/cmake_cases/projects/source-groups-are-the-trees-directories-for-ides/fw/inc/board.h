#define BOARD 0
