#include <errno.h>

#include "cmsis_os.h"
int main(void) { return OS; }
