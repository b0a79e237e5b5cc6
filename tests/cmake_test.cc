// A real CMake reading the tool's file and running the helpers, where the
// case needs C++: what is expected depends on the order the file system
// lists a tree in, or two configures run at once (of two build directories
// or of one). The other cases are folders in cmake_cases/tool/ and
// cmake_cases/helper/.

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "cmake_project.h"
#include "error.h"
#include "harness.h"

namespace fernwright::testing {
namespace {

// A directory that no spelling makes CMake see ends the run there, with an
// error naming it, after the complete blocks before it; what was written is
// still read right. Which directories come before it is the file system's
// listing order, read back here.
TEST(CMake, DirectoriesItCannotBeToldEndTheRun) {
  struct Case {
    const char* name;
    const char* reason;
  };
  const Case cases[] = {
      {"a$<SEMICOLON>", "CMake would read '$<' in it as a generator expression"},
      {"gx$<1:other>", "CMake would read '$<' in it as a generator expression"},
      {"x;INTERFACE;", "CMake would split it at ';' into several paths"},
      {"un[balanced",
       "CMake would merge the paths after it into it, as its '[' and ']' do "
       "not pair up"},
      {"un]balanced",
       "CMake would merge the paths after it into it, as its '[' and ']' do "
       "not pair up"},
      {"back\\slash", "CMake would turn its '\\' into '/'"},
  };
  TempDir temp;
  CMakeProject project(temp / "project");
  project.generator = "Unix Makefiles";
  std::string lists = "cmake_minimum_required(VERSION 3.20)\nproject(probe LANGUAGES C CXX ASM)\n";
  std::vector<std::vector<std::string>> directories;
  std::vector<std::vector<std::string>> sources;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "t" + std::to_string(directories.size());
    std::string top = project / name;
    make_directories(top + "/" + c.name + "/usr/include");
    make_directories(top + "/ok/deeper");
    std::string bad = name + "/" + c.name;
    // Every directory gets sources and decoys, so that leaving one out, or
    // taking one that comes after the bad one, shows.
    for (const std::string& relative : listed_tree(top)) {
      for (const char* file : {"f.c", "g.cpp", "h.S", "k.s", "k.h", "k.cc", "k.C"}) {
        write_file(project / relative + "/" + file, "");
      }
    }
    directories.emplace_back();
    sources.emplace_back();
    for (const std::string& relative : listed_before(top, bad)) {
      directories.back().push_back(project / relative);
      for (const char* file : {"f.c", "g.cpp", "h.S"}) {
        sources.back().push_back(project / relative + "/" + file);
      }
    }
    RunResult tool = run_tool(top);
    EXPECT_EQ(tool.status, 1);
    EXPECT_EQ(tool.err, "fernwright: error: cannot write a block for directory '" +
                            display_text(bad) + "': " + c.reason + "\n");
    EXPECT_EQ(read_file(top + "/fernwright.txt"), blocks_for(listed_before(top, bad)));
    lists += "set(project_elf " + name + ")\nadd_executable(" + name +
             ")\ninclude(\"${CMAKE_CURRENT_SOURCE_DIR}/" + name + "/fernwright.txt\")\n";
  }
  project.write("CMakeLists.txt", lists);
  RunResult configured = project.configure();
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  for (std::size_t i = 0; i < directories.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::string target = "t" + std::to_string(i);
    EXPECT_EQ(sorted(project.includes(target)), sorted(directories[i]))
        << shown(project.includes(target));
    EXPECT_EQ(sorted(project.sources(target)), sorted(sources[i]))
        << shown(project.sources(target));
  }
}

// A C project whose program "app" gets every directory of the tree "fw".
constexpr const char* k_all_directories = R"(cmake_minimum_required(VERSION 3.20)
project(app LANGUAGES C)
find_package(fernwright CONFIG REQUIRED)
add_executable(app)
fernwright_add_directories(app fw ALL_INCLUDE_DIRECTORIES)
)";

// Debug and Release configured at the same moment on one tree: both get
// the complete lists every time.
TEST(CMakeHelper, TwoConfiguresAtOnceBothGetEverything) {
  TempDir temp;
  CMakeProject project(temp / "project");
  for (int i = 0; i < 300; ++i) {
    project.write("fw/d" + std::to_string(i) + "/f.c", "");
  }
  project.write("CMakeLists.txt", k_all_directories);
  const std::string builds[2] = {"debug", "release"};
  for (const std::string& build : builds) {
    ASSERT_EQ(project.configure({}, build).status, 0);
  }
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RunResult results[2];
    std::thread other([&] { results[1] = project.configure({}, builds[1]); });
    results[0] = project.configure({}, builds[0]);
    other.join();
    for (int b = 0; b < 2; ++b) {
      EXPECT_EQ(results[b].status, 0) << results[b].err;
      EXPECT_EQ(project.sources("app", builds[b]).size(), 300u);
      EXPECT_EQ(project.includes("app", builds[b]).size(), 301u);
    }
  }
}

// One build directory configured twice at the same moment (an IDE's
// configure and a terminal's), each leaving out another part of the tree:
// both succeed, each gets what it asked for, and the state the helper left
// for the build is the one of the build files written last.
TEST(CMakeHelper, TwoConfiguresOfOneBuildDirectoryAtOnceEachGetTheirOwn) {
  TempDir temp;
  CMakeProject project(temp / "project");
  for (const std::string part : {"a", "b"}) {
    project.write("fw/" + part + "/" + part + ".c", "");
    project.write("fw/" + part + "/" + part + ".h", "");
  }
  project.write("CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.20)
project(app LANGUAGES C)
find_package(fernwright CONFIG REQUIRED)
add_executable(app)
fernwright_add_directories(app fw EXCLUDE "${LEAVE_OUT}/")
get_target_property(sources app SOURCES)
string(REPLACE "${CMAKE_CURRENT_SOURCE_DIR}/fw/" "" sources "${sources}")
file(WRITE "${CMAKE_BINARY_DIR}/without-${LEAVE_OUT}.src" "${sources}")
)");
  auto configure_without = [&](const std::string& part) {
    return project.configure({"-DLEAVE_OUT=" + part});
  };
  ASSERT_EQ(configure_without("a").status, 0);
  std::string build = project / "build";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RunResult results[2];
    std::thread other([&] { results[1] = configure_without("b"); });
    results[0] = configure_without("a");
    other.join();
    for (const RunResult& result : results) {
      EXPECT_EQ(result.status, 0) << result.out << result.err;
    }
    EXPECT_EQ(read_file(build + "/without-a.src").value_or(""), "b/b.c;b/b.h");
    EXPECT_EQ(read_file(build + "/without-b.src").value_or(""), "a/a.c;a/a.h");
    // The include directory the build files compile with is the state's.
    std::string ninja = read_file(build + "/build.ninja").value_or("");
    std::string state = read_file(build + "/fernwright/app.state").value_or("");
    for (const std::string part : {"a", "b"}) {
      bool in_build = ninja.find("-I" + project / "fw/" + part) != std::string::npos;
      bool in_state = state.find("\ninclude " + part + "\n") != std::string::npos;
      EXPECT_EQ(in_build, in_state)
          << part << " in the build files: " << in_build << ", in the state:\n"
          << state;
    }
  }
}

// The same tree, listed in two orders by two file systems, gives the target
// its directories and sources in one order: the same firmware anywhere.
TEST(CMakeHelper, TheOrderDependsOnTheTreeAlone) {
  TempDir temp;
  std::vector<std::string> names;
  for (const char* a : {"board_b", "board_d", "hal", "Drivers", "drivers x", "a-b", "a"}) {
    for (const char* b : {"", "/inc", "/src", "/src/deep"}) {
      names.push_back(std::string(a) + b);
    }
  }
  // A tmpfs lists in neither name nor creation order, and not as ext4
  // does; where there is none, the second tree is made in reverse order.
  std::string second_base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : temp.path();
  std::string second_root = second_base + "/fernwright-order-XXXXXX";
  std::vector<char> buffer(second_root.begin(), second_root.end());
  buffer.push_back('\0');
  ASSERT_NE(mkdtemp(buffer.data()), nullptr);
  const CMakeProject projects[2] = {CMakeProject(temp / "one"), CMakeProject(buffer.data())};
  for (const std::string& name : names) {
    projects[0].write("fw/" + name + "/f.c", "");
  }
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    projects[1].write("fw/" + *name + "/f.c", "");
  }
  if (listed_tree(projects[0] / "fw") == listed_tree(projects[1] / "fw")) {
    run_program({"rm", "-rf", buffer.data()}, "/");
    GTEST_SKIP() << "both trees are listed in the same order here (no tmpfs at /dev/shm?): "
                    "nothing to compare";
  }
  auto relative = [](std::vector<std::string> paths, const std::string& base) {
    for (std::string& path : paths) {
      path = path.substr(base.size());
    }
    return paths;
  };
  std::vector<std::string> seen[2][2];
  for (int t = 0; t < 2; ++t) {
    projects[t].write("CMakeLists.txt", k_all_directories);
    ASSERT_EQ(projects[t].configure().status, 0);
    seen[t][0] = relative(projects[t].includes("app"), projects[t] / "fw");
    seen[t][1] = relative(projects[t].sources("app"), projects[t] / "fw");
  }
  EXPECT_EQ(seen[0][0], seen[1][0]);
  EXPECT_EQ(seen[0][1], seen[1][1]);
  ASSERT_EQ(seen[0][0].size(), names.size() + 1);
  // Each directory before those beneath it, and "drivers x" after
  // "drivers/..." would be, were there one: the pre-order of sorted names.
  EXPECT_EQ(seen[0][0][0], "");
  EXPECT_EQ(seen[0][0][1], "/Drivers");
  EXPECT_EQ(seen[0][0][2], "/Drivers/inc");
  run_program({"rm", "-rf", buffer.data()}, "/");
}

}  // namespace
}  // namespace fernwright::testing
