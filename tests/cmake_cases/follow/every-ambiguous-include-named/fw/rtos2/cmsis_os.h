#define OS 2
