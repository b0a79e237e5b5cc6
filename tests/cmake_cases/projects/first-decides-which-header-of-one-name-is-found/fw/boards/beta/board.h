#define BOARD_SYMBOL board_beta
