// A real CMake includes the generated file: what it sees must be exactly the
// tree, whatever the directories are called.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cmake_project.h"
#include "error.h"
#include "harness.h"

namespace fernwright::testing {
namespace {

// What CMake should see for the tree at `top`: its directories as absolute
// paths below `base`, the parent of `top`, and in each of them the .c, .cpp
// and .S files that this writes there, beside decoys that must stay out.
struct ExpectedTree {
  std::vector<std::string> directories;
  std::vector<std::string> sources;
};

ExpectedTree fill_with_sources(const std::string& base, const std::string& top) {
  ExpectedTree expected;
  for (const std::string& relative : listed_tree(top)) {
    std::string path = base + "/" + relative;
    expected.directories.push_back(path);
    for (const char* file : {"f.c", "g.cpp", "h.S"}) {
      write_file(path + "/" + file, "");
      expected.sources.push_back(path + "/" + file);
    }
    for (const char* decoy : {"k.s", "k.h", "k.cc", "k.C"}) {
      write_file(path + "/" + decoy, "");
    }
  }
  return expected;
}

// A path as CMake may keep it ("a/./b", "a/") in the form the tests expect.
std::string normalized(std::string path) {
  for (std::size_t at; (at = path.find("/./")) != std::string::npos;) {
    path.erase(at, 2);
  }
  if (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

// Compares what dump(<target>) wrote under `prefix` with `expected`; every
// directory once and every source once, in any order.
void expect_seen(const std::string& prefix, const ExpectedTree& expected) {
  std::vector<std::string> directories = split(read_file(prefix + ".inc").value_or(""), '\x1f');
  for (std::string& directory : directories) {
    directory = normalized(directory);
  }
  std::vector<std::string> sources = split(read_file(prefix + ".src").value_or(""), '\x1f');
  for (std::string& source : sources) {
    source = normalized(source);
  }
  EXPECT_EQ(sorted(directories), sorted(expected.directories)) << "seen:\n"
                                                               << shown(sorted(directories));
  EXPECT_EQ(sorted(sources), sorted(expected.sources)) << "seen:\n" << shown(sorted(sources));
}

// Names that CMake cannot be told (';', '$<', '[' and ']' that do not pair
// up, '\') end the run and are tested below. Directories named like sources
// must not become sources.
TEST(CMake, SeesExactlyTheDirectoriesAndSourcesOfOddlyNamedTrees) {
  TempDir temp;
  // The start's name "src" also stands earlier in its path: the emitted paths
  // must still resolve from the start's parent, where the project is.
  std::string project = temp / "src/app";
  std::string top = project + "/src";
  const std::vector<std::string> names = {
      "sp ace",
      "p(ar)en",
      "h#sh",
      "d$ollar",
      "${VAR}",
      "${project_elf}",
      "qu\"ote",
      "a[*]",
      "[x]",
      "x",
      "st*r",
      "stXr",
      "q?m",
      "qxm",
      "[[b]]",
      "tab\tx",
      "nl\nx",
      "inj)\nmessage(FATAL_ERROR injected)\n#",
      "\xd0\x96\xd1\x83\xd0\xba",
      "caf\xc3\xa9",
      "util.c",
      "start.S",
      "lib.cpp/x.c",
      "~",
      "PUBLIC",
      "sp ace/[x]/nl\nx",
      "sp ace/${VAR}/q?m",
  };
  make_directories(top);
  for (const std::string& name : names) {
    make_directories(top + "/" + name);
  }
  ExpectedTree expected = fill_with_sources(project, top);
  ASSERT_EQ(expected.directories.size(), names.size() + 4);  // the start and three nested parents

  RunResult tool = run_tool(top);
  ASSERT_EQ(tool.status, 0) << tool.err;
  write_file(project + "/CMakeLists.txt", std::string(R"(cmake_minimum_required(VERSION 3.20)
project(probe LANGUAGES C CXX ASM)
set(VAR "expanded")
set(project_elf probe)
add_executable(probe)
include(src/fernwright.txt)
)") + k_dump_function + "dump(probe)\n");
  RunResult configured = run_cmake({"-S", project, "-B", project + "/build"}, project);
  ASSERT_NE(configured.out.find("-- Configuring done"), std::string::npos)
      << configured.out << configured.err;
  EXPECT_EQ(configured.err.find("injected"), std::string::npos) << configured.err;
  expect_seen(project + "/build/probe", expected);
}

TEST(CMake, BuildsAndRunsAProgramFromCAndCppAndAssemblerFiles) {
  TempDir temp;
  std::string project = temp / "demo";
  std::string top = project + "/firmware";
  make_directories(top + "/board config");
  make_directories(top + "/lib/asm");
  write_file(project + "/CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.20)
project(demo LANGUAGES C CXX ASM)
set(project_elf demo)
add_executable(${project_elf})
include(firmware/fernwright.txt)
)");
  write_file(top + "/main.c", R"(#include <stdio.h>
#include "board.h"
int main(void) {
  printf("%s %d %d\n", BOARD_NAME, scale(3), add_asm(2, 5));
  return 0;
}
)");
  write_file(top + "/board config/board.h", R"(#define BOARD_NAME "demo-board"
int scale(int value);
int add_asm(int a, int b);
)");
  write_file(top + "/lib/scale.cpp", "extern \"C\" int scale(int value) { return value * 7; }\n");
  write_file(top + "/lib/asm/add.S", R"(#if defined(__x86_64__)
    .text
    .globl add_asm
add_asm:
    leal (%rdi,%rsi), %eax
    ret
#elif defined(__aarch64__)
    .text
    .globl add_asm
add_asm:
    add w0, w0, w1
    ret
#else
#error "no add_asm for this machine"
#endif
    .section .note.GNU-stack,"",%progbits
)");
  write_file(top + "/lib/asm/unused.s", "this is not assembled\n");

  RunResult tool = run_tool(top);
  ASSERT_EQ(tool.status, 0) << tool.err;
  RunResult configured = run_cmake({"-S", project, "-B", project + "/build"}, project);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  RunResult built = run_cmake({"--build", project + "/build"}, project);
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  RunResult ran = run_program({project + "/build/demo"}, project);
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "demo-board 21 7\n");
}

// Writes <project>/CMakeLists.txt that includes the fernwright.txt of each
// start directory `tops` (children of <project>) into a target t<i> of its
// own and dumps what each target got; then configures it. The names hold
// nothing that a quoted argument reads specially.
RunResult configure_tops(const std::string& project, const std::vector<std::string>& tops) {
  std::string lists = std::string(R"(cmake_minimum_required(VERSION 3.20)
project(probe LANGUAGES C CXX ASM)
)") + k_dump_function;
  for (std::size_t i = 0; i < tops.size(); ++i) {
    std::string target = "t" + std::to_string(i);
    std::string file = tops[i] + "/fernwright.txt";
    // include() itself would take "~/..." for a home directory.
    lists += "set(project_elf " + target + ")\nadd_executable(" + target +
             ")\ninclude(\"${CMAKE_CURRENT_SOURCE_DIR}/" + file + "\")\ndump(" + target + ")\n";
  }
  write_file(project + "/CMakeLists.txt", lists);
  return run_cmake({"-S", project, "-B", project + "/build"}, project);
}

// A start named like a keyword of the include command, or beginning with '~'
// (a home directory to CMake), is spelt so that CMake sees that directory.
TEST(CMake, SeesStartsNamedLikeKeywordsOrAHome) {
  TempDir temp;
  std::string project = temp / "project";
  const std::vector<std::string> tops = {"PUBLIC", "PRIVATE", "INTERFACE", "SYSTEM",
                                         "BEFORE", "AFTER",   "~",         "~x"};
  std::vector<ExpectedTree> expected;
  for (const std::string& top : tops) {
    make_directories(project + "/" + top + "/sub");
    expected.push_back(fill_with_sources(project, project + "/" + top));
    RunResult tool = run_tool(project + "/" + top);
    ASSERT_EQ(tool.status, 0) << top << ": " << tool.err;
  }
  RunResult configured = configure_tops(project, tops);
  ASSERT_NE(configured.out.find("-- Configuring done"), std::string::npos)
      << configured.out << configured.err;
  for (std::size_t i = 0; i < tops.size(); ++i) {
    SCOPED_TRACE(tops[i]);
    expect_seen(project + "/build/t" + std::to_string(i), expected[i]);
  }
}

// A directory that no spelling makes CMake see ends the run there, with an
// error naming it, after the complete blocks before it; what was written is
// still read right.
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
  std::string project = temp / "project";
  std::vector<std::string> tops;
  std::vector<ExpectedTree> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string top_name = "t" + std::to_string(tops.size());
    std::string top = project + "/" + top_name;
    make_directories(top + "/" + c.name + "/usr/include");
    make_directories(top + "/ok/deeper");
    std::string bad = top_name + "/" + c.name;
    // What CMake should see: the directories before the bad one, with their
    // sources; everything is filled so that leaving it out shows.
    ExpectedTree all = fill_with_sources(project, top);
    ExpectedTree before;
    for (const std::string& relative : listed_before(top, bad)) {
      before.directories.push_back(project + "/" + relative);
      for (const char* file : {"f.c", "g.cpp", "h.S"}) {
        before.sources.push_back(project + "/" + relative + "/" + file);
      }
    }
    RunResult tool = run_tool(top);
    EXPECT_EQ(tool.status, 1);
    EXPECT_EQ(tool.err, "fernwright: error: cannot write a block for directory '" +
                            display_text(bad) + "': " + c.reason + "\n");
    EXPECT_EQ(read_file(top + "/fernwright.txt"), blocks_for(listed_before(top, bad)));
    tops.push_back(top_name);
    expected.push_back(before);
  }
  RunResult configured = configure_tops(project, tops);
  ASSERT_NE(configured.out.find("-- Configuring done"), std::string::npos)
      << configured.out << configured.err;
  for (std::size_t i = 0; i < tops.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    expect_seen(project + "/build/t" + std::to_string(i), expected[i]);
  }
}

// The build tree's package config, as find_package sees an installed one.
std::string config_dir() {
  return FERNWRIGHT_CONFIG_DIR;
}

// The helper may be called from a directory other than the top's parent, and
// the parent's own path may hold what CMake and its glob read specially.
TEST(CMakeHelper, GivesTheRightDirectoriesFromAnyCallingDirectory) {
  TempDir temp;
  std::string base = temp / "we[i]rd (base) $x";
  std::string top = base + "/top";
  for (const char* directory : {"a", "sp ace/[x]", "x", "q?m", "qxm"}) {
    make_directories(top + "/" + directory);
  }
  ExpectedTree expected = fill_with_sources(base, top);
  std::string project = temp / "project";
  make_directories(project + "/sub");
  write_file(project + "/CMakeLists.txt", std::string(R"(cmake_minimum_required(VERSION 3.20)
project(helper LANGUAGES C CXX ASM)
find_package(fernwright CONFIG REQUIRED)
)") + k_dump_function + R"(
add_executable(relative)
fernwright_add_directories(relative "../we[i]rd (base) $x/top")
dump(relative)
add_subdirectory(sub)
)");
  write_file(project + "/sub/CMakeLists.txt",
             "add_executable(absolute)\nfernwright_add_directories(absolute \"" + top +
                 "\")\ndump(absolute)\n");
  RunResult configured = run_cmake(
      {"-S", project, "-B", project + "/build", "-Dfernwright_DIR=" + config_dir()}, project);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  for (const char* target : {"relative", "absolute"}) {
    SCOPED_TRACE(target);
    expect_seen(project + "/build/" + target, expected);
  }
}

// What the program cannot do fails the configure with its reason: a top
// that is not there, one that is a file, and the program itself missing.
TEST(CMakeHelper, AFailingWalkFailsTheConfigureWithItsReason) {
  TempDir temp;
  write_file(temp / "file", "");
  struct Case {
    const char* call;
    const char* setting;
    const char* message;
  };
  const Case cases[] = {
      {"fernwright_add_directories(failing missing)", "", "cannot resolve"},
      {"fernwright_add_directories(failing file)", "", "is not a directory"},
      {"fernwright_add_directories(failing .)", "-DFERNWRIGHT_SCAN_EXECUTABLE=/nonexistent/scan",
       "fernwright-scan failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    write_file(temp / "CMakeLists.txt", std::string(R"(cmake_minimum_required(VERSION 3.20)
project(failing LANGUAGES C)
find_package(fernwright CONFIG REQUIRED)
add_executable(failing)
)") + c.call + "\n");
    std::vector<std::string> arguments = {"-S", temp.path(), "-B", temp / "build",
                                          "-Dfernwright_DIR=" + config_dir()};
    if (*c.setting != '\0') {
      arguments.push_back(c.setting);
    }
    RunResult configured = run_cmake(arguments, temp.path());
    run_program({"rm", "-rf", temp / "build"}, "/");
    EXPECT_NE(configured.status, 0);
    EXPECT_NE(flat(configured.err).find(c.message), std::string::npos) << configured.err;
  }
}

// The walk's status line says what happened: a walk that fails says so,
// and then its reason once; a top given as "." is the directory itself;
// the counts are counted right.
TEST(CMakeHelper, TheWalksStatusLineSaysWhatHappened) {
  struct Case {
    const char* call;
    bool fails;
    std::string status;  // the end of the walk's status line, after "walking '<project>"
    const char* reason;  // for a failure, its error, once
  };
  const Case cases[] = {
      {"fernwright_add_directories(app missing)", true, "/missing' - failed", "cannot resolve"},
      {"fernwright_add_directories(app \"${CMAKE_BINARY_DIR}\")", true, "/build' - failed",
       "is the build directory"},
      {"fernwright_add_directories(app one)", false, "/one' - 1 directory, 1 source", nullptr},
      {"fernwright_add_directories(app .)", false, "' - 3 directories, 3 sources", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    TempDir temp;
    write_file((make_directories(temp / "one"), temp / "one/one.c"), "");
    write_file((make_directories(temp / "two"), temp / "two/two.c"), "");
    write_file(temp / "main.c", "int main(void) { return 0; }\n");
    write_file(temp / "CMakeLists.txt", std::string(R"(cmake_minimum_required(VERSION 3.20)
project(status LANGUAGES C)
find_package(fernwright CONFIG REQUIRED)
add_executable(app)
)") + c.call + "\n");
    RunResult configured = run_cmake(
        {"-S", temp.path(), "-B", temp / "build", "-Dfernwright_DIR=" + config_dir()}, temp.path());
    EXPECT_EQ(configured.status != 0, c.fails) << configured.out << configured.err;
    std::string line = "-- fernwright_add_directories: walking '" + temp.path() + c.status + "\n";
    EXPECT_NE(configured.out.find(line), std::string::npos) << line << "in:\n" << configured.out;
    if (c.reason != nullptr) {
      std::string err = flat(configured.err);
      std::size_t first = err.find(c.reason);
      EXPECT_NE(first, std::string::npos) << configured.err;
      EXPECT_EQ(err.find(c.reason, first + 1), std::string::npos) << configured.err;
      EXPECT_EQ(err.find("nothing is taken"), std::string::npos) << configured.err;
    }
  }
}

}  // namespace
}  // namespace fernwright::testing

namespace fernwright::testing {
namespace {

// A C project in <project> whose program "app" gets the tree at <top> (as
// the helper's call spells it) through fernwright_add_directories, with
// <options> after it, and dumps what the target got.
void write_helper_project(const std::string& project, const std::string& top,
                          const std::string& options = "") {
  write_file(project + "/CMakeLists.txt", std::string(R"(cmake_minimum_required(VERSION 3.20)
project(app LANGUAGES C)
find_package(fernwright CONFIG REQUIRED)
)") + k_dump_function + "add_executable(app)\nfernwright_add_directories(app " +
                                              top + " " + options + ")\ndump(app)\n");
}

RunResult configure(const std::string& project, const std::string& build,
                    const std::string& generator = "Ninja") {
  return run_cmake(
      {"-S", project, "-B", build, "-G", generator, "-Dfernwright_DIR=" + config_dir()}, project);
}

RunResult build_project(const std::string& project, const std::string& build) {
  return run_cmake({"--build", build}, project);
}

// Whether a build did anything at all: compiled, linked or configured.
bool did_work(const RunResult& built) {
  const std::string& out = built.out;
  return out.find("no work to do") == std::string::npos &&
         (out.find("Building") != std::string::npos || out.find("Linking") != std::string::npos ||
          out.find("Re-running CMake") != std::string::npos ||
          out.find("Configuring done") != std::string::npos ||
          out.find("RERUN") != std::string::npos);
}

// The functions a program defines, by nm.
std::string functions_of(const std::string& program) {
  RunResult listed = run_program({"nm", "--defined-only", program}, "/");
  EXPECT_EQ(listed.status, 0) << listed.err;
  return listed.out;
}

bool defines(const std::string& program, const std::string& function) {
  return functions_of(program).find(" T " + function + "\n") != std::string::npos;
}

std::vector<std::string> dumped(const std::string& file) {
  return split(read_file(file).value_or(""), '\x1f');
}

// Filesystem times are coarse: make sure a change after a build is later.
void let_the_clock_move() {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// The everyday loop: files and directories added, removed and renamed are
// followed by a plain build, and a build right after a build does nothing.
TEST(CMakeHelper, APlainBuildFollowsTheTree) {
  for (const char* generator : {"Ninja", "Unix Makefiles"}) {
    SCOPED_TRACE(generator);
    TempDir temp;
    std::string project = temp / "project";
    std::string top = project + "/firmware";
    write_file((make_directories(top + "/app"), top + "/app/main.c"),
               "int main(void) { return 0; }\n");
    write_file((make_directories(top + "/lib"), top + "/lib/one.c"), "void one(void) {}\n");
    write_helper_project(project, "firmware");
    std::string build = project + "/build";
    RunResult configured = configure(project, build, generator);
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    RunResult built = build_project(project, build);
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    std::string program = build + "/app";
    EXPECT_TRUE(defines(program, "one"));

    struct Step {
      const char* label;
      const char* shell;    // run in the top directory
      const char* present;  // a function the program must have
      const char* absent;   // and one it must not
    };
    const Step steps[] = {
        {"a file added to a known directory", "echo 'void two(void) {}' > lib/two.c", "two",
         nullptr},
        {"a directory added", "mkdir extra && echo 'void three(void) {}' > extra/three.c", "three",
         nullptr},
        {"a file removed", "rm lib/one.c", "two", "one"},
        {"a directory renamed", "mv extra renamed", "three", nullptr},
        {"a file renamed", "mv lib/two.c lib/four.c", "two", nullptr},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.label);
      let_the_clock_move();
      ASSERT_EQ(run_program({"sh", "-c", step.shell}, top).status, 0);
      RunResult after = build_project(project, build);
      ASSERT_EQ(after.status, 0) << after.out << after.err;
      EXPECT_TRUE(defines(program, step.present)) << functions_of(program);
      if (step.absent != nullptr) {
        EXPECT_FALSE(defines(program, step.absent)) << functions_of(program);
      }
      RunResult again = build_project(project, build);
      EXPECT_EQ(again.status, 0);
      EXPECT_FALSE(did_work(again)) << again.out;
    }
  }
}

// The build directory inside the tree (cmake -B build in the top directory)
// holds CMake's own C files, each with a main: none reaches the target, on
// the first configure or any later one.
TEST(CMakeHelper, LeavesOutBuildDirectoriesInTheTree) {
  TempDir temp;
  std::string project = temp / "project";
  write_file((make_directories(project + "/src"), project + "/src/main.c"),
             "int main(void) { return 0; }\n");
  write_helper_project(project, "\"${CMAKE_CURRENT_SOURCE_DIR}\"");
  // Another build directory of the same tree, configured earlier.
  ASSERT_EQ(configure(project, project + "/cmake-build-debug").status, 0);
  std::string build = project + "/build";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("configure " + std::to_string(round + 1));
    RunResult configured = configure(project, build);
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    std::vector<std::string> seen = dumped(build + "/app.inc");
    std::vector<std::string> sources = dumped(build + "/app.src");
    seen.insert(seen.end(), sources.begin(), sources.end());
    for (const std::string& path : seen) {
      EXPECT_EQ(path.find("build"), std::string::npos) << path;
    }
    EXPECT_EQ(sources, std::vector<std::string>{project + "/src/main.c"});
  }
  RunResult built = build_project(project, build);
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  RunResult again = build_project(project, build);
  EXPECT_FALSE(did_work(again)) << again.out;
}

// .git and other hidden directories stay out, so a commit changes neither
// the include directories nor anything to build.
TEST(CMakeHelper, HiddenDirectoriesStayOutAndACommitRebuildsNothing) {
  TempDir temp;
  std::string project = temp / "project";
  std::string top = project + "/firmware";
  write_file((make_directories(top), top + "/main.c"), "int main(void) { return 0; }\n");
  write_file((make_directories(top + "/.config"), top + "/.config/tool.c"), "x\n");
  std::string git = "git -c user.name=t -c user.email=t@example.org -c init.defaultBranch=main";
  ASSERT_EQ(
      run_program({"sh", "-c", git + " init -q && " + git + " add . && " + git + " commit -qm one"},
                  top)
          .status,
      0);
  write_helper_project(project, "firmware");
  std::string build = project + "/build";
  ASSERT_EQ(configure(project, build).status, 0);
  EXPECT_EQ(dumped(build + "/app.inc"), std::vector<std::string>{top});
  EXPECT_EQ(dumped(build + "/app.src"), std::vector<std::string>{top + "/main.c"});
  ASSERT_EQ(build_project(project, build).status, 0);
  let_the_clock_move();
  write_file(top + "/notes.txt", "");
  ASSERT_EQ(
      run_program({"sh", "-c", git + " add notes.txt && " + git + " commit -qm two"}, top).status,
      0);
  // The new file is in the top directory, so CMake configures once more;
  // then nothing is left to do.
  ASSERT_EQ(build_project(project, build).status, 0);
  let_the_clock_move();
  ASSERT_EQ(run_program({"sh", "-c", git + " commit -q --allow-empty -m three"}, top).status, 0);
  RunResult after_commit = build_project(project, build);
  EXPECT_FALSE(did_work(after_commit)) << after_commit.out;

  // KEEP_HIDDEN takes them in.
  write_helper_project(project, "firmware", "KEEP_HIDDEN");
  ASSERT_EQ(configure(project, build).status, 0);
  std::vector<std::string> directories = dumped(build + "/app.inc");
  EXPECT_NE(std::find(directories.begin(), directories.end(), top + "/.git/objects"),
            directories.end());
}

// Debug and Release configured at the same moment on one tree: both get
// the complete lists every time.
TEST(CMakeHelper, TwoConfiguresAtOnceBothGetEverything) {
  TempDir temp;
  std::string project = temp / "project";
  std::string top = project + "/firmware";
  for (int i = 0; i < 300; ++i) {
    std::string directory = top + "/d" + std::to_string(i);
    make_directories(directory);
    write_file(directory + "/f.c", "");
  }
  write_helper_project(project, "firmware", "ALL_INCLUDE_DIRECTORIES");
  const std::string builds[2] = {project + "/debug", project + "/release"};
  for (const std::string& build : builds) {
    ASSERT_EQ(configure(project, build).status, 0);
  }
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RunResult results[2];
    std::thread other([&] { results[1] = configure(project, builds[1]); });
    results[0] = configure(project, builds[0]);
    other.join();
    for (int b = 0; b < 2; ++b) {
      EXPECT_EQ(results[b].status, 0) << results[b].err;
      EXPECT_EQ(dumped(builds[b] + "/app.src").size(), 300u);
      EXPECT_EQ(dumped(builds[b] + "/app.inc").size(), 301u);
    }
  }
}

// One build directory configured twice at the same moment (an IDE's
// configure and a terminal's), each leaving out another part of the tree:
// both succeed, each gets what it asked for, and the state the helper left
// for the build is the one of the build files written last.
TEST(CMakeHelper, TwoConfiguresOfOneBuildDirectoryAtOnceEachGetTheirOwn) {
  TempDir temp;
  std::string project = temp / "project";
  std::string top = project + "/fw";
  for (const char* part : {"a", "b"}) {
    make_directories(top + "/" + part);
    write_file(top + "/" + part + "/" + part + ".c", "");
    write_file(top + "/" + part + "/" + part + ".h", "");
  }
  write_file(project + "/CMakeLists.txt", std::string(R"(cmake_minimum_required(VERSION 3.20)
project(app LANGUAGES C)
find_package(fernwright CONFIG REQUIRED)
add_executable(app)
fernwright_add_directories(app fw EXCLUDE "${LEAVE_OUT}/")
get_target_property(sources app SOURCES)
string(REPLACE "${CMAKE_CURRENT_SOURCE_DIR}/fw/" "" sources "${sources}")
file(WRITE "${CMAKE_BINARY_DIR}/without-${LEAVE_OUT}.src" "${sources}")
)"));
  std::string build = project + "/build";
  auto configure_without = [&](const char* part) {
    return run_cmake({"-S", project, "-B", build, "-G", "Ninja", "-Dfernwright_DIR=" + config_dir(),
                      std::string("-DLEAVE_OUT=") + part},
                     project);
  };
  ASSERT_EQ(configure_without("a").status, 0);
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
    for (const char* part : {"a", "b"}) {
      bool in_build = ninja.find("-I" + top + "/" + part) != std::string::npos;
      bool in_state = state.find(std::string("\ninclude ") + part + "\n") != std::string::npos;
      EXPECT_EQ(in_build, in_state)
          << part << " in the build files: " << in_build << ", in the state:\n"
          << state;
    }
  }
}

// A top directory that is a link: the helper resolves it, so the paths
// fernwright names (the real ones) are right.
TEST(CMakeHelper, ATopThatIsALinkIsResolved) {
  TempDir temp;
  std::string project = temp / "project";
  std::string real = project + "/vendor/sdk-1.2";
  make_directories(real + "/src");
  make_directories(project + "/app");
  ExpectedTree expected = fill_with_sources(project + "/vendor", real);
  ASSERT_EQ(symlink("../vendor/sdk-1.2", (project + "/app/sdk").c_str()), 0);
  write_file(project + "/app/CMakeLists.txt", std::string(R"(cmake_minimum_required(VERSION 3.20)
project(app LANGUAGES C CXX ASM)
find_package(fernwright CONFIG REQUIRED)
)") + k_dump_function + "add_executable(app)\nfernwright_add_directories(app sdk)\ndump(app)\n");
  RunResult configured = configure(project + "/app", project + "/build");
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  expect_seen(project + "/build/app", expected);
}

// The files are grouped by their directories for an IDE that reads the
// groups: over Ninja one asks the file API for the code model with a query
// in the build tree before it configures. (Without a reader the groups are
// not made.)
TEST(CMakeHelper, AnIdeAskingForTheCodeModelGetsTheTreesGroups) {
  TempDir temp;
  std::string project = temp / "project";
  make_directories(project + "/fw/drivers/uart");
  make_directories(project + "/fw/inc");
  write_file(project + "/fw/main.c", "int main(void) { return 0; }\n");
  write_file(project + "/fw/drivers/uart/uart.c", "int uart;\n");
  write_file(project + "/fw/inc/board.h", "");
  write_helper_project(project, "fw");
  std::string build = project + "/build";
  make_directories(build + "/.cmake/api/v1/query");
  write_file(build + "/.cmake/api/v1/query/codemodel-v2", "");
  RunResult configured = configure(project, build);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  RunResult reply =
      run_program({"sh", "-c", "cat \"$0\"/.cmake/api/v1/reply/target-app-*.json", build}, project);
  ASSERT_EQ(reply.status, 0) << reply.err;
  std::size_t at = reply.out.find("\"sourceGroups\"");
  ASSERT_NE(at, std::string::npos) << reply.out;
  std::string groups = flat(reply.out.substr(at));
  for (const char* name :
       {"\"name\" : \"drivers\\\\uart\"", "\"name\" : \"inc\"", "\"name\" : \"\""}) {
    EXPECT_NE(groups.find(name), std::string::npos) << name << "\n" << groups;
  }
}

// fernwright_scan() gives each language's sources, whether the tree has
// one language (whose list the answer gives once) or several.
TEST(CMakeHelper, ScanGivesTheSourcesOfEachLanguage) {
  struct Row {
    const char* name;
    std::vector<std::string> files;
    const char* expected;  // "<language>=<file>,...;..." in the order of the languages
  };
  const Row rows[] = {
      {"C alone", {"a.c", "d/b.c"}, "C=a.c,d/b.c"},
      {"C, C++ and assembler",
       {"a.c", "d/b.S", "d/e.cpp", "f.c"},
       "ASM=d/b.S;C=a.c,f.c;CXX=d/e.cpp"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir temp;
    std::string project = temp / "project";
    for (const std::string& file : row.files) {
      make_directories(project + "/fw/" + file.substr(0, file.rfind('/') + 1));
      write_file(project + "/fw/" + file, "");
    }
    write_file(project + "/CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.20)
project(app LANGUAGES C CXX ASM)
find_package(fernwright CONFIG REQUIRED)
fernwright_scan(fw fw)
set(seen "")
foreach(language IN ITEMS ASM C CXX)
  if(DEFINED fw_${language}_SOURCES)
    list(JOIN fw_${language}_SOURCES "," files)
    string(REPLACE "${fw_TOP}/" "" files "${files}")
    list(APPEND seen "${language}=${files}")
  endif()
endforeach()
file(WRITE "${CMAKE_BINARY_DIR}/seen" "${seen}")
)");
    RunResult configured = configure(project, project + "/build");
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    EXPECT_EQ(read_file(project + "/build/seen").value_or(""), row.expected);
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
  std::string first = temp / "one/fw";
  char pattern[] = "/fernwright-order-XXXXXX";
  std::string second_root = second_base + pattern;
  std::vector<char> buffer(second_root.begin(), second_root.end());
  buffer.push_back('\0');
  ASSERT_NE(mkdtemp(buffer.data()), nullptr);
  std::string second = std::string(buffer.data()) + "/fw";
  for (const std::string& name : names) {
    make_directories(first + "/" + name);
    write_file(first + "/" + name + "/f.c", "");
  }
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    make_directories(second + "/" + *name);
    write_file(second + "/" + *name + "/f.c", "");
  }
  auto relative = [](std::vector<std::string> paths, const std::string& base) {
    for (std::string& path : paths) {
      path = path.substr(base.size());
    }
    return paths;
  };
  if (listed_tree(first) == listed_tree(second)) {
    run_program({"rm", "-rf", buffer.data()}, "/");
    GTEST_SKIP() << "both trees are listed in the same order here (no tmpfs at /dev/shm?): "
                    "nothing to compare";
  }
  std::vector<std::string> seen[2][2];
  const std::string tops[2] = {first, second};
  for (int t = 0; t < 2; ++t) {
    std::string project = tops[t] + "/..";
    write_helper_project(project, "fw", "ALL_INCLUDE_DIRECTORIES");
    ASSERT_EQ(configure(project, project + "/build").status, 0);
    seen[t][0] = relative(dumped(project + "/build/app.inc"), tops[t]);
    seen[t][1] = relative(dumped(project + "/build/app.src"), tops[t]);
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

// Sources with other suffixes are named in a warning, unless asked for.
TEST(CMakeHelper, WarnsOfOtherSourceSuffixesOrTakesThem) {
  TempDir temp;
  std::string project = temp / "project";
  std::string top = project + "/firmware";
  make_directories(top + "/startup");
  write_file(top + "/main.c", "int main(void) { return 0; }\n");
  write_file(top + "/startup/startup_stm32f407xx.s", "  .text\n");
  write_file(top + "/startup/extra.cc", "");
  make_directories(top + "/util.c");  // a directory, never a source
  write_helper_project(project, "firmware");
  RunResult plain = configure(project, project + "/plain");
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const char* named : {"startup_stm32f407xx.s", "extra.cc", "EXTRA_SUFFIXES"}) {
    EXPECT_NE(plain.err.find(named), std::string::npos) << plain.err;
  }
  EXPECT_EQ(dumped(project + "/plain/app.src"), std::vector<std::string>{top + "/main.c"});

  write_file(project + "/CMakeLists.txt", std::string(R"(cmake_minimum_required(VERSION 3.20)
project(app LANGUAGES C ASM)
find_package(fernwright CONFIG REQUIRED)
)") + k_dump_function + R"(add_executable(app)
fernwright_add_directories(app firmware EXTRA_SUFFIXES .s)
dump(app)
)");
  RunResult taken = configure(project, project + "/taken");
  ASSERT_EQ(taken.status, 0) << taken.err;
  EXPECT_EQ(taken.err.find("startup_stm32f407xx.s"), std::string::npos) << taken.err;
  EXPECT_NE(taken.err.find("extra.cc"), std::string::npos) << taken.err;
  EXPECT_EQ(sorted(dumped(project + "/taken/app.src")),
            sorted({top + "/main.c", top + "/startup/startup_stm32f407xx.s"}));
}

// Vendored with add_subdirectory(), fernwright builds itself for this
// machine and brings the helper and fernwright::fernwright, and nothing of
// its own: no tests, no packages, no install rules, no build type.
TEST(CMakeHelper, VendoredItBringsTheHelperAndNothingElse) {
  TempDir temp;
  std::string project = temp / "project";
  std::string top = project + "/firmware";
  make_directories(top + "/lib");
  write_file(top + "/main.c", "int main(void) { return 0; }\n");
  write_file(top + "/lib/lib.c", "void lib(void) {}\n");
  write_file(project + "/CMakeLists.txt", std::string(R"(cmake_minimum_required(VERSION 3.20)
project(app LANGUAGES C)
add_subdirectory([==[)") + FERNWRIGHT_SOURCE_DIR +
                                              R"(]==] fernwright)
)" + k_dump_function + R"(add_executable(app)
fernwright_add_directories(app firmware)
dump(app)
get_target_property(program fernwright::fernwright IMPORTED_LOCATION)
file(WRITE "${CMAKE_BINARY_DIR}/seen.txt" "build type '${CMAKE_BUILD_TYPE}' program '${program}'")
)");
  std::string build = project + "/build";
  RunResult configured = run_cmake({"-S", project, "-B", build, "-G", "Ninja"}, project);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  EXPECT_EQ(sorted(dumped(build + "/app.src")), sorted({top + "/main.c", top + "/lib/lib.c"}));
  std::string seen = read_file(build + "/seen.txt").value_or("");
  EXPECT_EQ(
      seen.rfind("build type '' program '" + build + "/fernwright/host/install/bin/fernwright'", 0),
      0u)
      << seen;
  EXPECT_FALSE(read_file(build + "/CPackConfig.cmake").has_value());
  // The ctest beside the CMake under test.
  std::string cmake = FERNWRIGHT_CMAKE_COMMAND;
  std::string ctest = cmake.substr(0, cmake.rfind('/') + 1) + "ctest";
  RunResult tests = run_program({ctest, "-N", "--test-dir", build}, project);
  EXPECT_NE(tests.out.find("Total Tests: 0"), std::string::npos) << tests.out;
  RunResult installed = run_cmake({"--install", build, "--prefix", temp / "prefix"}, project);
  EXPECT_EQ(installed.status, 0) << installed.err;
  EXPECT_FALSE(read_file(temp / "prefix/bin/fernwright").has_value());
  RunResult built = build_project(project, build);
  EXPECT_EQ(built.status, 0) << built.out << built.err;

  // A build machine without a usable C++ compiler: a clear failure that says
  // what to do, or the programs given beforehand, which are used as they are.
  RunResult no_compiler = run_cmake({"-S", project, "-B", project + "/no-compiler", "-G", "Ninja",
                                     "-DFERNWRIGHT_HOST_CXX_COMPILER=/nonexistent/c++"},
                                    project);
  EXPECT_NE(no_compiler.status, 0);
  EXPECT_NE(no_compiler.err.find("FERNWRIGHT_EXECUTABLE"), std::string::npos) << no_compiler.err;
  std::string given = project + "/given";
  RunResult with_program = run_cmake(
      {"-S", project, "-B", given, "-G", "Ninja", "-DFERNWRIGHT_EXECUTABLE=" + tool_path(),
       "-DFERNWRIGHT_SCAN_EXECUTABLE=" + scan_path()},
      project);
  ASSERT_EQ(with_program.status, 0) << with_program.out << with_program.err;
  EXPECT_EQ(read_file(given + "/seen.txt"), "build type '' program '" + tool_path() + "'");
  EXPECT_FALSE(read_file(given + "/fernwright/host/build/CMakeCache.txt").has_value());
  EXPECT_EQ(sorted(dumped(given + "/app.src")), sorted({top + "/main.c", top + "/lib/lib.c"}));
}

}  // namespace
}  // namespace fernwright::testing
