#include "msg.h"
int main(void) { return MSG; }
