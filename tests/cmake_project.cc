#include "cmake_project.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>

namespace fernwright::testing {

std::string cmake_program() {
  return FERNWRIGHT_CMAKE_COMMAND;
}

std::string ctest_program() {
  std::string cmake = cmake_program();
  return cmake.substr(0, cmake.rfind('/') + 1) + "ctest";
}

std::string package_dir() {
  return FERNWRIGHT_CONFIG_DIR;
}

std::string source_dir() {
  return FERNWRIGHT_SOURCE_DIR;
}

std::string dump_script() {
  return FERNWRIGHT_TEST_DUMP;
}

RunResult run_cmake(const std::vector<std::string>& arguments, const std::string& directory,
                    const RunOptions& options) {
  std::vector<std::string> argv = {cmake_program()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_program(argv, directory, options);
}

std::string flat(const std::string& text) {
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

CMakeProject::CMakeProject(std::string directory) : dir_(std::move(directory)) {
  make_directories(dir_);
}

void CMakeProject::write(const std::string& relative, const std::string& text) const {
  std::string path = *this / relative;
  make_directories(path.substr(0, path.rfind('/')));
  write_file(path, text);
}

std::string CMakeProject::build_path(const std::string& build) const {
  return !build.empty() && build.front() == '/' ? build : *this / build;
}

RunResult CMakeProject::configure(const std::vector<std::string>& arguments,
                                  const std::string& build, const RunOptions& options) const {
  std::vector<std::string> argv = {"-S",
                                   dir_,
                                   "-B",
                                   build_path(build),
                                   "-G",
                                   generator,
                                   "-DCMAKE_PROJECT_INCLUDE=" + dump_script()};
  if (read_file(*this / "CMakeLists.txt").value_or("").find("find_package(fernwright") !=
      std::string::npos) {
    argv.push_back("-Dfernwright_DIR=" + package_dir());
  }
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_cmake(argv, dir_, options);
}

RunResult CMakeProject::build(const std::string& build, const RunOptions& options) const {
  return run_cmake({"--build", build_path(build)}, dir_, options);
}

namespace {

std::vector<std::string> dumped(const std::string& file) {
  return split(read_file(file).value_or(""), '\x1f');
}

}  // namespace

std::vector<std::string> CMakeProject::includes(const std::string& target,
                                                const std::string& build) const {
  return dumped(build_path(build) + "/test-dump/" + target + ".includes");
}

std::vector<std::string> CMakeProject::sources(const std::string& target,
                                               const std::string& build) const {
  return dumped(build_path(build) + "/test-dump/" + target + ".sources");
}

std::optional<std::string> CMakeProject::record(const std::string& name,
                                                const std::string& build) const {
  return read_file(build_path(build) + "/fernwright/" + name + ".txt");
}

std::vector<std::string> defined_symbols(const std::string& file) {
  RunResult listed = run_program({"nm", "--defined-only", file}, "/");
  EXPECT_EQ(listed.status, 0) << "nm " << file << ": " << listed.err;
  std::vector<std::string> symbols;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    // "<address> <type> <name>"; an archive's member names ("crc.c.o:")
    // and blank lines between them are no symbols.
    std::size_t type = line.find(' ');
    if (type != std::string::npos && type + 1 < line.size()) {
      symbols.push_back(line.substr(type + 1));
    }
  }
  return symbols;
}

bool did_work(const RunResult& built) {
  const std::string& out = built.out;
  return out.find("no work to do") == std::string::npos &&
         (out.find("Building") != std::string::npos || out.find("Linking") != std::string::npos ||
          out.find("Re-running CMake") != std::string::npos ||
          out.find("Configuring done") != std::string::npos ||
          out.find("RERUN") != std::string::npos);
}

}  // namespace fernwright::testing
