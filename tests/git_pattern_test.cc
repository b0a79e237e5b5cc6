#include <gtest/gtest.h>

#include "harness.h"
#include "pattern.h"
