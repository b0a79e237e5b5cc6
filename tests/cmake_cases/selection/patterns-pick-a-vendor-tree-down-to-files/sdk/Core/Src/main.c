#include <errno.h>
#include "cmsis_os.h"
int msp_init(void); void *port_malloc(int);
int main(void) { port_malloc(OS_VERSION); return msp_init() + errno; }
