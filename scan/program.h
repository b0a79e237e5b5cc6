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

// Whether the real path `path` (UTF-8, '/') is the root of a file system,
// which the walk refuses as a top: "/", and with `windows` a drive's "C:/"
// and a share's "//server/share", with or without its last '/'.
bool is_file_system_root(const std::string& path, bool windows);

}  // namespace fernwright::scan
