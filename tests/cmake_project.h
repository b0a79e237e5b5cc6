#pragma once

// For tests that run a real CMake on projects they write. The test's target
// defines FERNWRIGHT_CMAKE_COMMAND, the CMake to run.

#include <string>
#include <vector>

#include "harness.h"

namespace fernwright::testing {

inline RunResult run_cmake(const std::vector<std::string>& arguments, const std::string& directory,
                           const RunOptions& options = {}) {
  std::vector<std::string> argv = {FERNWRIGHT_CMAKE_COMMAND};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_program(argv, directory, options);
}

// <text> with each run of white space as one space: CMake wraps the lines
// of its messages.
inline std::string flat(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool space = c == ' ' || c == '\n' || c == '\t';
    if (!space) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

// CMake code that defines dump(<target>): it writes the target's include
// directories, the sources it compiles and the headers it lists, separated
// by \x1f, to <target>.inc, <target>.src and <target>.hdr in the build
// tree.
inline constexpr const char* k_dump_function = R"(
string(ASCII 31 separator)
function(dump target)
  get_target_property(include_directories ${target} INCLUDE_DIRECTORIES)
  get_target_property(sources ${target} SOURCES)
  set(headers "${sources}")
  set(header_suffix "\\.([hH]([hH]|[pP][pP]|[xX][xX]|\\+\\+)?|[iI][nN][cClL])$")
  list(FILTER headers INCLUDE REGEX "${header_suffix}")
  list(FILTER sources EXCLUDE REGEX "${header_suffix}")
  list(JOIN include_directories "${separator}" include_directories)
  list(JOIN sources "${separator}" sources)
  list(JOIN headers "${separator}" headers)
  file(WRITE "${CMAKE_BINARY_DIR}/${target}.inc" "${include_directories}")
  file(WRITE "${CMAKE_BINARY_DIR}/${target}.src" "${sources}")
  file(WRITE "${CMAKE_BINARY_DIR}/${target}.hdr" "${headers}")
endfunction()
)";

}  // namespace fernwright::testing
