#include "pattern.h"

#include <gtest/gtest.h>
