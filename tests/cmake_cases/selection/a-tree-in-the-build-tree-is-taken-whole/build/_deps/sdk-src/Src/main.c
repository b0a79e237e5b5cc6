#include "sdk.h"
int main(void) { return sdk(); }
