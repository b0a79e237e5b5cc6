#define X from_a
