#include "crc.h"
int crc_setting = UTIL_BUILD;
int crc(int value) { return value + crc_setting - 1; }
