#define U 4
