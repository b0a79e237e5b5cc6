#include "platform_def.h"
int main(void) { return 0; }
