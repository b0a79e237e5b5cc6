#include "sdk.h"
int sdk(void) { return 0; }
