#define OS_VERSION 2
