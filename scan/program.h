#pragma once

#include <string>
#include <vector>

#include "error.h"

namespace fernwright::scan {

// The helper's program, given its arguments (without the program's name):
//   walk <request> <answer>    walks a tree and chooses what a target gets
//   check <request> <answer>   at the end of a configure: the compile
//                              lines' length, headers that hide the
//                              toolchain's
// Each reads its request from the build tree and writes its answer there,
// a CMake script of bracket arguments. Returns false with `error` when the
// program could not do its work; what the configure should fail with for
// the tree's sake is in the answer.
bool run_program(const std::vector<std::string>& arguments, Error& error);

}  // namespace fernwright::scan
