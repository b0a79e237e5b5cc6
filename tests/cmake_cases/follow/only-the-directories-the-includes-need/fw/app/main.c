#include "proto/msg.h"
#include "local.h"
int main(void) { return MSG + LOCAL; }
