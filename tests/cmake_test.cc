// A real CMake includes the generated file: what it sees must be exactly the
// tree, whatever the directories are called.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "error.h"
#include "harness.h"

namespace fernwright::testing {
namespace {

RunResult run_cmake(const std::vector<std::string>& arguments, const std::string& directory) {
  std::vector<std::string> argv = {FERNWRIGHT_CMAKE_COMMAND};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_program(argv, directory);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) {
    return parts;
  }
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find(separator, begin)) != std::string::npos;
       begin = end + 1) {
    parts.push_back(text.substr(begin, end - begin));
  }
  parts.push_back(text.substr(begin));
  return parts;
}

std::vector<std::string> sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

std::string shown(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    text += "  " + display_text(item) + "\n";
  }
  return text;
}

// CMake code that defines dump(<target>): it writes the target's include
// directories and sources, separated by \x1f, to <target>.inc and
// <target>.src in the build tree.
constexpr const char* k_dump_function = R"(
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
  EXPECT_EQ(sorted(directories), sorted(expected.directories))
      << "seen:\n" << shown(sorted(directories));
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
      {"un[balanced", "CMake would merge the paths after it into it, as its '[' and ']' do "
                      "not pair up"},
      {"un]balanced", "CMake would merge the paths after it into it, as its '[' and ']' do "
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

TEST(CMakeHelper, AFailingRunFailsTheConfigureWithTheToolsMessage) {
  TempDir temp;
  make_directories(temp / "top/fernwright.txt");
  write_file(temp / "CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.20)
project(failing LANGUAGES C)
find_package(fernwright CONFIG REQUIRED)
add_executable(failing)
fernwright_add_directories(failing top)
)");
  RunResult configured = run_cmake(
      {"-S", temp.path(), "-B", temp / "build", "-Dfernwright_DIR=" + config_dir()}, temp.path());
  EXPECT_NE(configured.status, 0);
  // CMake wraps the message's lines.
  for (const char* part : {"fernwright failed in", "cannot open 'fernwright.txt': it is a directory"}) {
    EXPECT_NE(configured.err.find(part), std::string::npos) << configured.err;
  }
}

}  // namespace
}  // namespace fernwright::testing
