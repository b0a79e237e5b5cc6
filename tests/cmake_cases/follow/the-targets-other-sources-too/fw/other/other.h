#define OTHER 4
