#include "proto/msg.h"
int main(void) { return MSG; }
