// fernwright vendored into a project where the case needs C++: CMake's
// environment variables meant for the project, one a row, a release
// tarball made and hashed for FetchContent, and two configures at once.
// The other vendoring cases are folders in cmake_cases/vendored/.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "cmake_project.h"
#include "harness.h"

namespace fernwright::testing {
namespace {

// A C project with firmware/main.c and firmware/lib/lib.c, which gets
// fernwright through <how> (CMake code that makes fernwright_add_directories
// available) and writes the sources its target got, and the program it
// would run, to <build>/seen.txt.
void write_vendoring_project(const CMakeProject& project, const std::string& how) {
  project.write("firmware/main.c", "int main(void) { return 0; }\n");
  project.write("firmware/lib/lib.c", "void lib(void) {}\n");
  project.write("CMakeLists.txt",
                "cmake_minimum_required(VERSION 3.20)\n"
                "project(app LANGUAGES C)\n" +
                    how + R"(
add_executable(app)
fernwright_add_directories(app firmware)
get_target_property(sources app SOURCES)
list(SORT sources)
get_target_property(program fernwright::fernwright IMPORTED_LOCATION)
file(WRITE "${CMAKE_BINARY_DIR}/seen.txt" "${sources}\n${program}")
)");
}

// What seen.txt holds when the target got its two sources from a fernwright
// built for this machine.
std::string seen_when_built(const CMakeProject& project, const std::string& where) {
  return project / "firmware/lib/lib.c;" + project / "firmware/main.c\n" +
         project.build_path("build") + "/" + where + "/host/install/bin/fernwright";
}

bool is_regular_file(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// CMake's environment variables meant for the project's build (its
// configurations, its install) leave the host build alone, and the vendored
// files draw no warning of an uninitialized variable (which CMake gives for
// files outside the project only with --check-system-vars).
TEST(Vendored, TheProjectsEnvironmentDoesNotReachTheHostBuild) {
  struct Case {
    const char* generator;
    std::string variable;  // NAME=VALUE
  };
  TempDir temp;
  std::string destdir = temp / "destdir";
  make_directories(destdir);
  const Case cases[] = {
      {"Ninja Multi-Config", "CMAKE_CONFIGURATION_TYPES=Debug"},
      {"Ninja", "DESTDIR=" + destdir},
      {"Unix Makefiles", "CMAKE_INSTALL_MODE=ABS_SYMLINK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.generator) + ", " + c.variable);
    RunOptions with_environment;
    with_environment.environment = {c.variable};
    run_program({"rm", "-rf", temp / "project"}, temp.path());
    CMakeProject project(temp / "project");
    project.generator = c.generator;
    write_vendoring_project(project, "add_subdirectory([==[" + source_dir() + "]==] fernwright)\n");
    RunResult configured = project.configure({"--warn-uninitialized", "--check-system-vars"},
                                             "build", with_environment);
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    EXPECT_EQ(read_file(project / "build/seen.txt"), seen_when_built(project, "fernwright"));
    EXPECT_TRUE(is_regular_file(project / "build/fernwright/host/install/bin/fernwright"));
    EXPECT_EQ(configured.err.find("fernwright-host-tool.cmake"), std::string::npos)
        << configured.err;
    RunResult built = project.build("build", with_environment);
    EXPECT_EQ(built.status, 0) << built.out << built.err;
  }
  RunResult left = run_program({"find", destdir, "-mindepth", "1"}, temp.path());
  EXPECT_EQ(left.out, "");
}

// Two configures of one build directory at the same moment (an IDE's and a
// terminal's) build fernwright for this machine in one place: one waits for
// the other, and neither fails.
TEST(Vendored, TwoConfiguresOfOneBuildDirectoryAtOnceBothSucceed) {
  TempDir temp;
  CMakeProject project(temp / "project");
  write_vendoring_project(project, "add_subdirectory([==[" + source_dir() + "]==] fernwright)\n");
  ASSERT_EQ(project.configure().status, 0);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RunResult results[2];
    std::thread other([&] { results[1] = project.configure(); });
    results[0] = project.configure();
    other.join();
    for (const RunResult& result : results) {
      EXPECT_EQ(result.status, 0) << result.out << result.err;
    }
    EXPECT_EQ(read_file(project / "build/seen.txt"), seen_when_built(project, "fernwright"));
  }
}

// The documentation's FetchContent snippet, from a release tarball of the sources
// checked against its hash: no warning at all, and the helper works.
TEST(Vendored, TheReadmesFetchContentSnippetDrawsNoWarning) {
  TempDir temp;
  std::string release = temp / "fernwright-0.1.0";
  make_directories(release);
  for (const char* part :
       {"CMakeLists.txt", "LICENSE", "README.md", "cmake", "doc", "scan", "tool", "walk"}) {
    RunResult copied = run_program({"cp", "-R", source_dir() + "/" + part, release}, temp.path());
    ASSERT_EQ(copied.status, 0) << copied.err;
  }
  std::string tarball = temp / "fernwright-0.1.0.tar.gz";
  RunResult packed = run_cmake({"-E", "tar", "czf", tarball, "fernwright-0.1.0"}, temp.path());
  ASSERT_EQ(packed.status, 0) << packed.err;
  RunResult hashed = run_cmake({"-E", "sha256sum", tarball}, temp.path());
  ASSERT_EQ(hashed.status, 0) << hashed.err;
  std::string hash = hashed.out.substr(0, hashed.out.find(' '));
  ASSERT_EQ(hash.size(), 64u) << hashed.out;

  CMakeProject project(temp / "project");
  write_vendoring_project(project, R"(include(FetchContent)
if(POLICY CMP0135)
  cmake_policy(SET CMP0135 NEW)
endif()
FetchContent_Declare(fernwright
  URL ")" + tarball + R"("
  URL_HASH SHA256=)" + hash + R"()
FetchContent_MakeAvailable(fernwright)
)");
  RunResult configured = project.configure({"--warn-uninitialized"});
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  EXPECT_EQ(read_file(project / "build/seen.txt"),
            seen_when_built(project, "_deps/fernwright-build"));
  // Warnings from the helper's own file are not this
  // test's business; none may come from fetching and building.
  EXPECT_EQ(configured.err.find("CMP0135"), std::string::npos) << configured.err;
  EXPECT_EQ(configured.err.find("fernwright-host-tool.cmake"), std::string::npos) << configured.err;
  EXPECT_EQ(configured.err.find("FetchContent"), std::string::npos) << configured.err;
}

}  // namespace
}  // namespace fernwright::testing
