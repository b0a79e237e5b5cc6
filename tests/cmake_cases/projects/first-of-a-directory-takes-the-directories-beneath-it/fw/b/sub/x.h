#define X from_b
