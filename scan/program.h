#pragma once

#include <string>
#include <vector>

#include "error.h"

namespace fernwright::scan {

// The helper's program, given its arguments (without the program's name):
//   walk <request> <answer>      while the project configures: walks a tree
//                                and chooses what a target gets
//   check <request> <answer>     at the end of the configure: the compile
//                                lines' length, headers that hide the
//                                toolchain's, sources in a language not
//                                enabled, the sources a followed walk did
//                                not read
//   includes <state> <stamp>     at build time, for a walk with
//                                FOLLOW_INCLUDES: its #include lines again
// Each reads its input from the build tree and writes its output there
// (protocol.h); the answers are CMake scripts of bracket arguments. Returns
// false with `error` when the program could not do its work; what the
// configure should fail with for the tree's sake is in the answer, and the
// includes command fails the build itself.
bool run_program(const std::vector<std::string>& arguments, Error& error);

// With `windows`, why the top's path `path` (UTF-8, '/', as the module gives
// it) names another directory to Win32 than the one meant, or "": a name
// that ends in '.' (Win32 drops it, in any name of a path) or a last name
// that ends in ' ' (dropped there), so that "fw " or "fw." beside a folder
// "fw" would walk "fw". "." and ".." are no such names.
std::string top_name_trouble(const std::string& path, bool windows);

// Whether the real path `path` (UTF-8, '/') is the root of a file system,
// which the walk refuses as a top: "/", and with `windows` a drive's "C:/"
// and a share's "//server/share", with or without its last '/'.
bool is_file_system_root(const std::string& path, bool windows);

}  // namespace fernwright::scan
