#pragma once

#include "error.h"

namespace fernwright {

// The whole run in the current directory: replaces "fernwright.txt" and
// writes one block for every directory of the tree into it. Returns false,
// with `error` set, on the first failure; every block completed before it
// stays in the file.
bool run(Error& error);

}  // namespace fernwright
