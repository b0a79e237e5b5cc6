#pragma once

// For tests that run a real CMake on projects they write. The test's target
// defines FERNWRIGHT_CMAKE_COMMAND, the CMake to run.

#include <string>
#include <vector>

#include "harness.h"

namespace fernwright::testing {

inline RunResult run_cmake(const std::vector<std::string>& arguments,
                           const std::string& directory, const RunOptions& options = {}) {
  std::vector<std::string> argv = {FERNWRIGHT_CMAKE_COMMAND};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_program(argv, directory, options);
}

// CMake code that defines dump(<target>): it writes the target's include
// directories and sources, separated by \x1f, to <target>.inc and
// <target>.src in the build tree.
inline constexpr const char* k_dump_function = R"(
string(ASCII 31 separator)
function(dump target)
  get_target_property(include_directories ${target} INCLUDE_DIRECTORIES)
  get_target_property(sources ${target} SOURCES)
  list(JOIN include_directories "${separator}" include_directories)
  list(JOIN sources "${separator}" sources)
  file(WRITE "${CMAKE_BINARY_DIR}/${target}.inc" "${include_directories}")
  file(WRITE "${CMAKE_BINARY_DIR}/${target}.src" "${sources}")
endfunction()
)";

}  // namespace fernwright::testing
