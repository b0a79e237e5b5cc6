#include "check.h"

#include <gtest/gtest.h>

#include <string>

namespace fernwright::scan {
namespace {

TEST(CommandLine, CountsWhatTheHostCounts) {
  // "é" is two bytes and one UTF-16 unit; an emoji four bytes and two units.
  EXPECT_EQ(command_line_units("a\xc3\xa9", false), 3u);
  EXPECT_EQ(command_line_units("a\xc3\xa9", true), 2u);
  EXPECT_EQ(command_line_units("\xf0\x9f\x98\x80", true), 2u);
  EXPECT_EQ(command_line_units("\xe6\xa9\x9f", true), 1u);
}

// Each option as the driver hands it on: a GNU driver quotes each one for
// its compiler proper, a ' as '\'', and splits -I from its directory.
TEST(CommandLine, MeasuresTheWholeLineAsTheDriverPassesIt) {
  CompileLine line{"t", {"/a", "/b c", "/O'Brien"}, {"X=1"}, {"-Wall"}, "", {}};
  Compiler gnu{"C", "GNU", "-O2 -g", false, {}};
  Compiler clang{"C", "Clang", "-O2 -g", false, {}};
  LineLength g = compile_line_length(line, gnu, false);
  // '-I' '/a' + '-I' '/b c' + '-I' '/O'\''Brien'
  EXPECT_EQ(g.include_flags, (5u + 5u) + (5u + 7u) + (5u + 14u));
  // '-D' 'X=1' '-Wall' '-O2' '-g' and the room
  EXPECT_EQ(g.rest, 5u + 6u + 8u + 6u + 5u + 1024u);
  LineLength c = compile_line_length(line, clang, false);
  // -I/a  "-I/b c"  -I/O'Brien
  EXPECT_EQ(c.include_flags, 5u + 9u + 11u);
  EXPECT_EQ(c.rest, 6u + 6u + 4u + 3u + 1024u);
  // UTF-16 units on Windows.
  CompileLine wide{"t", {"C:/\xe6\xa9\x9f\xe8\x83\xbd"}, {}, {}, "", {}};
  EXPECT_EQ(compile_line_length(wide, clang, true).include_flags, 8u);
  EXPECT_EQ(compile_line_length(wide, clang, false).include_flags, 12u);
}

TEST(CommandLine, LimitsOfEachDriverAndHost) {
  struct Row {
    const char* id;
    bool windows;
    bool response_file;
    std::size_t limit;
  };
  const Row rows[] = {
      {"GNU", false, false, 131072},   {"GNU", false, true, 131072}, {"GNU", true, true, 32767},
      {"Clang", false, false, 131072}, {"Clang", false, true, 0},    {"MSVC", true, false, 32767},
      {"MSVC", true, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    Compiler compiler{"C", row.id, "", row.response_file, {}};
    EXPECT_EQ(command_line_limit(compiler, row.windows), row.limit);
  }
}

TEST(CommandLine, IncludeDirectoriesInsideBuildInterfaceCount) {
  EXPECT_EQ(plain_include_directory("/a/b"), "/a/b");
  EXPECT_EQ(plain_include_directory("$<BUILD_INTERFACE:/a/b>"), "/a/b");
  EXPECT_EQ(plain_include_directory("$<INSTALL_INTERFACE:include>"), "");
}

// The toolchain's files a tree's namesake can hide: C and C++ headers,
// never its documentation or the other files that lie beside them.
TEST(ToolchainHeaders, OnlyNamesAnIncludeGives) {
  struct Row {
    const char* path;
    bool header;
  };
  const Row rows[] = {
      {"errno.h", true},
      {"sys/socket.h", true},
      {"new", true},
      {"bits/stl_algo.h", true},
      {"README", false},
      {"gtest/internal/custom/README.md", false},
      {"rpcsvc/rusers.x", false},
      {"Makefile.inc", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(is_toolchain_header(row.path), row.header);
  }
}

}  // namespace
}  // namespace fernwright::scan
