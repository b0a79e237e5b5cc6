#define ENOENT 2
