#define BOARD_SYMBOL board_alpha
