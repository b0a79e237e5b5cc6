#pragma once

// The options of fernwright_scan() and fernwright_add_directories(): the one
// table of them (options.cc). The module hands every argument after <top>
// on as it is, one at a time, and the program reads them here; what each
// option does for a person is in the module's documentation block and in
// doc/cmake-package.md.

#include <string>
#include <string_view>
#include <vector>

#include "selection.h"

namespace fernwright::scan {

struct WalkOptions {
  // KEEP_HIDDEN, ALL_INCLUDE_DIRECTORIES, EXCLUDE, FIRST, EXTRA_SUFFIXES and
  // ALLOW_SHADOWING; the rest of it the walk sets.
  SelectOptions select;
  bool follow_includes = false;                  // FOLLOW_INCLUDES
  std::vector<std::string> compile_definitions;  // COMPILE_DEFINITIONS
  // PUBLIC, PRIVATE or INTERFACE: fernwright_add_directories() alone takes
  // one, PRIVATE where none is given.
  std::string scope = "PRIVATE";
};

// Reads the arguments of `command` that follow its <top>: a keyword, then
// the values of an option that takes them, up to the next keyword. False,
// with `error` for a person (the module puts "<command>: " before it), for
// an argument that is no option where an option is expected ("unknown
// argument 'X'"), a second scope, or a value its option refuses.
bool parse_options(std::string_view command, const std::vector<std::string>& arguments,
                   WalkOptions& options, std::string& error);

}  // namespace fernwright::scan
