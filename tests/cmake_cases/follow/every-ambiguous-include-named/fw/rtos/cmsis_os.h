#define OS 1
