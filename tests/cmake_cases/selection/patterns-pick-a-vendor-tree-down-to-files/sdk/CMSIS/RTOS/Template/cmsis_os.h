#define OS_VERSION 1
