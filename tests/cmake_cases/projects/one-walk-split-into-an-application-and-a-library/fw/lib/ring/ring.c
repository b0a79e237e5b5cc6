#include "ring.h"
int ring_setting = UTIL_BUILD;
int ring_size(void) { return ring_setting; }
