// fernwright vendored into a project (add_subdirectory, FetchContent): it
// builds itself for this machine while the project configures, whatever the
// project's environment, and recovers from a build machine that could not
// build it at first.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include "cmake_project.h"
#include "harness.h"

namespace fernwright::testing {
namespace {

// A C project in <project> with firmware/main.c and firmware/lib/lib.c,
// which gets fernwright through <how> (CMake code that makes
// fernwright_add_directories available) and writes the sources its target
// got, and the program it would run, to <build>/seen.txt.
void write_vendoring_project(const std::string& project, const std::string& how) {
  make_directories(project + "/firmware/lib");
  write_file(project + "/firmware/main.c", "int main(void) { return 0; }\n");
  write_file(project + "/firmware/lib/lib.c", "void lib(void) {}\n");
  write_file(project + "/CMakeLists.txt",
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

std::string add_source_directory() {
  return std::string("add_subdirectory([==[") + FERNWRIGHT_SOURCE_DIR + "]==] fernwright)\n";
}

// What seen.txt holds when the target got its two sources from a fernwright
// built for this machine.
std::string seen_when_built(const std::string& project, const std::string& build,
                            const std::string& where = "fernwright") {
  return project + "/firmware/lib/lib.c;" + project + "/firmware/main.c\n" + build + "/" + where +
         "/host/install/bin/fernwright";
}

bool is_regular_file(const std::string& path) {
  struct stat status {};
  return lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

const char* const k_generators[] = {"Ninja", "Ninja Multi-Config", "Unix Makefiles"};

// A first configure that could not build fernwright (no usable compiler)
// fails saying what to do; once that is done, the next configure of the same
// build directory builds it, with the new compiler.
TEST(Vendored, AFailedHostBuildIsTriedAgainByTheNextConfigure) {
  for (const char* generator : k_generators) {
    SCOPED_TRACE(generator);
    TempDir temp;
    std::string project = temp / "project";
    std::string build = project + "/build";
    write_vendoring_project(project, add_source_directory());
    std::vector<std::string> configure = {"-S", project, "-B", build, "-G", generator};

    std::vector<std::string> broken = configure;
    broken.push_back("-DFERNWRIGHT_HOST_CXX_COMPILER=/nonexistent/c++");
    RunResult failed = run_cmake(broken, project);
    EXPECT_NE(failed.status, 0);
    for (const char* named : {"FERNWRIGHT_HOST_CXX_COMPILER", "FERNWRIGHT_EXECUTABLE"}) {
      EXPECT_NE(failed.err.find(named), std::string::npos) << failed.err;
    }

    std::vector<std::string> fixed = configure;
    fixed.push_back("-DFERNWRIGHT_HOST_CXX_COMPILER=");
    RunResult configured = run_cmake(fixed, project);
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    EXPECT_EQ(read_file(build + "/seen.txt"), seen_when_built(project, build));
    RunResult built = run_cmake({"--build", build}, project);
    EXPECT_EQ(built.status, 0) << built.out << built.err;
  }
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
    std::string project = temp / "project";
    std::string build = project + "/build";
    run_program({"rm", "-rf", project}, temp.path());
    write_vendoring_project(project, add_source_directory());
    RunResult configured = run_cmake({"--warn-uninitialized", "--check-system-vars", "-S", project,
                                      "-B", build, "-G", c.generator},
                                     project, with_environment);
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    EXPECT_EQ(read_file(build + "/seen.txt"), seen_when_built(project, build));
    EXPECT_TRUE(is_regular_file(build + "/fernwright/host/install/bin/fernwright"));
    EXPECT_EQ(configured.err.find("fernwright-host-tool.cmake"), std::string::npos)
        << configured.err;
    RunResult built = run_cmake({"--build", build}, project, with_environment);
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
  std::string project = temp / "project";
  std::string build = project + "/build";
  write_vendoring_project(project, add_source_directory());
  std::vector<std::string> configure = {"-S", project, "-B", build, "-G", "Ninja"};
  ASSERT_EQ(run_cmake(configure, project).status, 0);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RunResult results[2];
    std::thread other([&] { results[1] = run_cmake(configure, project); });
    results[0] = run_cmake(configure, project);
    other.join();
    for (const RunResult& result : results) {
      EXPECT_EQ(result.status, 0) << result.out << result.err;
    }
    EXPECT_EQ(read_file(build + "/seen.txt"), seen_when_built(project, build));
  }
}

// A fernwright given beforehand that is not there is named as such, before
// anything runs it.
TEST(Vendored, AWrongGivenProgramIsNamed) {
  struct Case {
    const char* given;
    const char* says;
  };
  const Case cases[] = {
      {"/nonexistent/bin/fernwright", "there is no such file"},
      {"/", "there is no such file"},
  };
  TempDir temp;
  std::string project = temp / "project";
  write_vendoring_project(project, add_source_directory());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    RunResult configured = run_cmake({"-S", project, "-B", project + "/build", "-G", "Ninja",
                                      std::string("-DFERNWRIGHT_EXECUTABLE=") + c.given},
                                     project);
    EXPECT_NE(configured.status, 0);
    // CMake wraps a message's lines; these parts stay whole.
    for (const std::string& part :
         {"FERNWRIGHT_EXECUTABLE '" + std::string(c.given) + "'", std::string(c.says)}) {
      EXPECT_NE(configured.err.find(part), std::string::npos) << configured.err;
    }
    EXPECT_EQ(configured.err.find("fernwright failed in"), std::string::npos) << configured.err;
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
    RunResult copied = run_program(
        {"cp", "-R", std::string(FERNWRIGHT_SOURCE_DIR) + "/" + part, release}, temp.path());
    ASSERT_EQ(copied.status, 0) << copied.err;
  }
  std::string tarball = temp / "fernwright-0.1.0.tar.gz";
  RunResult packed = run_cmake({"-E", "tar", "czf", tarball, "fernwright-0.1.0"}, temp.path());
  ASSERT_EQ(packed.status, 0) << packed.err;
  RunResult hashed = run_cmake({"-E", "sha256sum", tarball}, temp.path());
  ASSERT_EQ(hashed.status, 0) << hashed.err;
  std::string hash = hashed.out.substr(0, hashed.out.find(' '));
  ASSERT_EQ(hash.size(), 64u) << hashed.out;

  std::string project = temp / "project";
  write_vendoring_project(project, R"(include(FetchContent)
if(POLICY CMP0135)
  cmake_policy(SET CMP0135 NEW)
endif()
FetchContent_Declare(fernwright
  URL ")" + tarball + R"("
  URL_HASH SHA256=)" + hash + R"()
FetchContent_MakeAvailable(fernwright)
)");
  std::string build = project + "/build";
  RunResult configured =
      run_cmake({"-S", project, "-B", build, "-G", "Ninja", "--warn-uninitialized"}, project);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  EXPECT_EQ(read_file(build + "/seen.txt"),
            seen_when_built(project, build, "_deps/fernwright-build"));
  // Warnings from the helper's own file are not this
  // test's business; none may come from fetching and building.
  EXPECT_EQ(configured.err.find("CMP0135"), std::string::npos) << configured.err;
  EXPECT_EQ(configured.err.find("fernwright-host-tool.cmake"), std::string::npos) << configured.err;
  EXPECT_EQ(configured.err.find("FetchContent"), std::string::npos) << configured.err;
}

}  // namespace
}  // namespace fernwright::testing
