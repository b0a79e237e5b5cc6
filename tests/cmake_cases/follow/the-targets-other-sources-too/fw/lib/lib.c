#include "proto/msg.h"
int lib(void) { return MSG; }
