#ifdef UTIL_BUILD
#error the library's definition reached the application
#endif
#include "crc.h"
#include "ring.h"
int main(void) { return crc(3) + ring_size() - 4; }
