#include "include_lines.h"
