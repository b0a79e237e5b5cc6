// Headers of a firmware tree that hide the toolchain's, for the host's
// toolchain and a cross one: the files named are the toolchain's own, found
// where it keeps them, which the test reads from the message and checks.
// The other projects as firmware teams write them are folders in
// cmake_cases/projects/.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmake_project.h"
#include "harness.h"

namespace fernwright::testing {
namespace {

// The text after "hides " in `err` for the tree file `file`: the
// toolchain's file it names, "" if the file is not named.
std::string hidden_by(const std::string& err, const std::string& file) {
  std::string part = file + " hides ";
  std::size_t at = err.find(part);
  if (at == std::string::npos) {
    return "";
  }
  at += part.size();
  return err.substr(at, err.find(' ', at) - at);
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A tree with headers named like the C library's and POSIX's, and others
// that no toolchain has, with a README in three directories and a make
// fragment in two.
void write_compat_tree(const CMakeProject& project) {
  project.write("fw/main.c", "int main(void) { return 0; }\n");
  project.write("fw/README", "\n");
  project.write("fw/compat/errno.h", "\n");
  project.write("fw/compat/sys/socket.h", "\n");
  project.write("fw/compat/fw_port.h", "\n");
  for (const char* directory : {"fw/a", "fw/b"}) {
    project.write(std::string(directory) + "/README", "\n");
    project.write(std::string(directory) + "/Makefile.inc", "all:\n");
    project.write(std::string(directory) + "/regs.inc", "\n");
  }
  project.write("CMakeLists.txt",
                "cmake_minimum_required(VERSION 3.20)\nproject(p LANGUAGES C)\n"
                "find_package(fernwright CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH)\n"
                "add_executable(app)\n"
                "fernwright_add_directories(app fw ${OPTIONS})\n");
}

// The host's toolchain: its errno.h and sys/socket.h are named with the
// file each hides, a name it does not have is not; ALLOW_SHADOWING silences
// one name. A README and a make fragment in several directories are no
// headers of one name, a .inc header is.
TEST(CMakeProjects, HeadersHidingTheHostToolchainsAreNamedWithItsFile) {
  TempDir temp;
  CMakeProject project(temp / "project");
  write_compat_tree(project);
  std::string top = project / "fw";
  RunResult configured = project.configure();
  ASSERT_EQ(configured.status, 0) << configured.err;
  std::string err = flat(configured.err);
  for (const std::string& name : {std::string("errno.h"), std::string("sys/socket.h")}) {
    SCOPED_TRACE(name);
    std::string toolchain = hidden_by(err, top + "/compat/" + name);
    ASSERT_FALSE(toolchain.empty()) << configured.err;
    EXPECT_EQ(toolchain.substr(toolchain.size() - name.size() - 1), "/" + name);
    EXPECT_TRUE(read_file(toolchain).has_value()) << toolchain;
  }
  EXPECT_TRUE(
      has(err, "regs.inc in 2 directories, found in the first: " + top + "/a " + top + "/b "))
      << configured.err;
  for (const char* absent : {"fw_port.h", "README", "Makefile.inc"}) {
    EXPECT_FALSE(has(err, absent)) << absent << configured.err;
  }

  RunResult allowed =
      project.configure({"-DOPTIONS=ALLOW_SHADOWING;errno.h;regs.inc"}, "build-allowed");
  ASSERT_EQ(allowed.status, 0) << allowed.err;
  std::string allowed_err = flat(allowed.err);
  EXPECT_EQ(hidden_by(allowed_err, top + "/compat/errno.h"), "") << allowed.err;
  EXPECT_NE(hidden_by(allowed_err, top + "/compat/sys/socket.h"), "") << allowed.err;
  EXPECT_FALSE(has(allowed_err, "regs.inc")) << allowed.err;
}

// The same tree for a Cortex-M with newlib, which has an errno.h but no
// sys/socket.h, and a README among its headers (GCC's include-fixed/):
// only errno.h is named, with newlib's file.
TEST(CMakeProjects, HeadersHidingACrossToolchainsAreTheOnesItHas) {
  if (run_program({"sh", "-c", "command -v arm-none-eabi-gcc"}, "/").status != 0) {
    GTEST_SKIP() << "no arm-none-eabi-gcc";
  }
  TempDir temp;
  CMakeProject project(temp / "project");
  write_compat_tree(project);
  std::string top = project / "fw";
  RunResult configured = project.configure(
      {"-DCMAKE_TOOLCHAIN_FILE=" + source_dir() + "/examples/cortex-m/arm-none-eabi.cmake"});
  ASSERT_EQ(configured.status, 0) << configured.err;
  std::string err = flat(configured.err);
  std::string toolchain = hidden_by(err, top + "/compat/errno.h");
  EXPECT_TRUE(has(toolchain, "arm-none-eabi")) << configured.err;
  EXPECT_TRUE(read_file(toolchain).has_value()) << toolchain;
  EXPECT_EQ(hidden_by(err, top + "/compat/sys/socket.h"), "") << configured.err;
  EXPECT_EQ(hidden_by(err, top + "/README"), "") << configured.err;
}

}  // namespace
}  // namespace fernwright::testing
