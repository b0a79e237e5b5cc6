#include <errno.h>

#include "cmsis_os.h"
#include "os2_port.h"
int main(void) { return OS; }
