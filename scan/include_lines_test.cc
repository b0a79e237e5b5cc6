#include "include_lines.h"

#include <gtest/gtest.h>
