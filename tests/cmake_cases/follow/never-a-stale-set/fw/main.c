#include "only_b.h"
int main(void) { return 0; }
