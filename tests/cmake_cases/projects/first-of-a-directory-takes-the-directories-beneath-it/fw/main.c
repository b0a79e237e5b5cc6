#include "x.h"
int X(void) { return 0; }
int main(void) { return X(); }
