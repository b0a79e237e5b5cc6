#pragma once

// For tests that configure and build real CMake projects with the CMake
// under test (FERNWRIGHT_TEST_CMAKE) against this build's package: the case
// driver (cmake_cases.cc) and the tests that need C++ around a configure.

#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace fernwright::testing {

// The cmake program under test, and the ctest beside it.
std::string cmake_program();
std::string ctest_program();
// This build's package config, as find_package sees an installed one.
std::string package_dir();
// fernwright's source tree.
std::string source_dir();
// The CMake file that every configure through CMakeProject has project()
// include (cmake_project_dump.cmake): what it records is read back by
// CMakeProject::includes() and sources().
std::string dump_script();

// The CMake under test with `arguments`, run in `directory`.
RunResult run_cmake(const std::vector<std::string>& arguments, const std::string& directory,
                    const RunOptions& options = {});

// `text` with each run of white space as one space: CMake wraps the lines
// of its messages.
std::string flat(const std::string& text);

// A project in a directory the caller owns (made if missing). Every
// configure through it records, at the very end of the configure, the
// INCLUDE_DIRECTORIES and SOURCES of each target the project made, as
// includes() and sources() read them back; a configure that stops early
// records none, so nothing stale is read.
class CMakeProject {
 public:
  explicit CMakeProject(std::string directory);

  const std::string& dir() const { return dir_; }
  std::string operator/(const std::string& relative) const { return dir_ + "/" + relative; }

  // Writes `text` at `relative`, making the directories on the way.
  void write(const std::string& relative, const std::string& text) const;

  // <build> as a path: relative ones are below dir().
  std::string build_path(const std::string& build) const;

  // cmake -S <dir> -B <build> -G <generator> <arguments>, with
  // -Dfernwright_DIR=<package_dir()> when the project's CMakeLists.txt calls
  // find_package(fernwright ...) (given to a project that does not read it,
  // fernwright_DIR is a warning).
  RunResult configure(const std::vector<std::string>& arguments = {},
                      const std::string& build = "build", const RunOptions& options = {}) const;
  RunResult build(const std::string& build = "build", const RunOptions& options = {}) const;

  // What the last configure of <build> gave <target>, each entry as CMake
  // holds it; nothing when that configure did not finish.
  std::vector<std::string> includes(const std::string& target,
                                    const std::string& build = "build") const;
  std::vector<std::string> sources(const std::string& target,
                                   const std::string& build = "build") const;
  // The helper's record of the walk <name> (the target's, or fernwright_scan()'s
  // prefix) in <build>.
  std::optional<std::string> record(const std::string& name,
                                    const std::string& build = "build") const;

  std::string generator = "Ninja";

 private:
  std::string dir_;
};

// The symbols `file` (a program, an object or an archive) defines, by
// nm --defined-only: one a line as "<type> <name>", such as "T main".
std::vector<std::string> defined_symbols(const std::string& file);

// Whether a build did anything at all: compiled, linked or configured.
bool did_work(const RunResult& built);

}  // namespace fernwright::testing
