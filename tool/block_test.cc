#include "block.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace fernwright {
namespace {

std::wstring widen(std::string_view ascii) {
  return std::wstring(ascii.begin(), ascii.end());
}

struct EmittedCase {
  const char* start;
  const char* directory;
  PathStyle style;
  const char* emitted;
};

TEST(EmittedPath, CutsAtTheStartsOwnName) {
  const std::vector<EmittedCase> cases = {
      {"/work/proj", "/work/proj", PathStyle::posix, "proj"},
      {"/work/proj", "/work/proj/drivers/uart", PathStyle::posix, "proj/drivers/uart"},
      {"C:\\work\\proj", "C:\\work\\proj\\drivers", PathStyle::windows, "proj/drivers"},
      // The name also stands earlier in the path; the cut stays at the start's own name.
      {"/src/app/src", "/src/app/src", PathStyle::posix, "src"},
      {"/src/app/src", "/src/app/src/lib", PathStyle::posix, "src/lib"},
      {"/myproj/proj", "/myproj/proj", PathStyle::posix, "proj"},
      {"/home/dev/projects/proj", "/home/dev/projects/proj/x", PathStyle::posix, "proj/x"},
      {"/home/alice/a", "/home/alice/a/a", PathStyle::posix, "a/a"},
      {"C:\\src\\app\\src", "C:\\src\\app\\src\\src", PathStyle::windows, "src/src"},
      // At a root the whole absolute path stays.
      {"/", "/", PathStyle::posix, "/"},
      {"/", "/tools", PathStyle::posix, "/tools"},
      {"C:\\", "C:\\", PathStyle::windows, "C:/"},
      {"C:\\", "C:\\tools\\bin", PathStyle::windows, "C:/tools/bin"},
      {"\\\\server\\share", "\\\\server\\share", PathStyle::windows, "//server/share"},
      {"\\\\server\\share", "\\\\server\\share\\tools", PathStyle::windows, "//server/share/tools"},
      {"\\\\server\\share\\", "\\\\server\\share\\", PathStyle::windows, "//server/share/"},
      {"\\\\server\\share\\proj", "\\\\server\\share\\proj\\a", PathStyle::windows, "proj/a"},
      // On POSIX two leading slashes are no share.
      {"//server/share", "//server/share/a", PathStyle::posix, "share/a"},
      // A backslash is a separator on Windows only; on POSIX it is part of a name.
      {"/work/proj", "/work/proj/a\\b", PathStyle::posix, "proj/a\\b"},
      {"/work/pr\\oj", "/work/pr\\oj/x", PathStyle::posix, "pr\\oj/x"},
      {"/work/proj", "/work/proj/lib/math ops", PathStyle::posix, "proj/lib/math ops"},
  };
  for (const EmittedCase& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " | " + c.directory);
    std::size_t offset = emitted_path_offset<char>(c.start, c.style);
    EXPECT_EQ(emitted_path<char>(c.directory, offset, c.style), c.emitted);
    // The Windows build runs the same code on wide strings.
    std::wstring start = widen(c.start);
    std::size_t wide_offset = emitted_path_offset<wchar_t>(start, c.style);
    EXPECT_EQ(emitted_path<wchar_t>(widen(c.directory), wide_offset, c.style), widen(c.emitted));
  }
}

const char* const k_fixed[] = {
    "if(dir_sources)",
    "    foreach(src ${dir_sources})",
    "        target_sources(${project_elf} PRIVATE ${src})",
    "    endforeach()",
    "endif()",
};

struct BlockCase {
  std::string emitted;
  std::string include_argument;   // what line 1 writes for the path
  std::string pattern_directory;  // what line 2 writes before each suffix
};

TEST(DirectoryBlock, ThePlainExampleByteForByte) {
  Block<char> block = directory_block<char>("proj/drivers");
  const Block<char> expected = {
      "target_include_directories(${project_elf} PRIVATE proj/drivers)",
      "file(GLOB dir_sources \"proj/drivers/*.c\"  \"proj/drivers/*.cpp\"  \"proj/drivers/*.S\"  )",
      "if(dir_sources)",
      "    foreach(src ${dir_sources})",
      "        target_sources(${project_elf} PRIVATE ${src})",
      "    endforeach()",
      "endif()",
  };
  EXPECT_EQ(block, expected);
}

TEST(DirectoryBlock, QuotesAndEscapesWhatCMakeWouldRead) {
  const std::vector<BlockCase> cases = {
      // Plain paths stand as they are.
      {"/", "/", "/"},
      {"C:/", "C:/", "C:/"},
      {"proj/\xd0\x96\xd1\x83\xd0\xba", "proj/\xd0\x96\xd1\x83\xd0\xba",
       "proj/\xd0\x96\xd1\x83\xd0\xba"},
      {"proj/a;b", "proj/a;b", "proj/a;b"},
      {"proj/x]y", "proj/x]y", "proj/x]y"},
      // Anything else is one quoted argument, with glob characters bracketed.
      {"proj/lib/math ops", "\"proj/lib/math ops\"", "proj/lib/math ops"},
      {"proj/${VAR}", "\"proj/\\${VAR}\"", "proj/\\${VAR}"},
      {"proj/p(a)r#t", "\"proj/p(a)r#t\"", "proj/p(a)r#t"},
      {"proj/@PROJECT_NAME@", "\"proj/\\@PROJECT_NAME\\@\"", "proj/\\@PROJECT_NAME\\@"},
      {"proj/a@b [c]", "\"proj/a\\@b [c]\"", "proj/a\\@b [[]c]"},
      {"proj/q\"t", "\"proj/q\\\"t\"", "proj/q\\\"t"},
      {"proj/a\\b", "\"proj/a\\\\b\"", "proj/a\\\\b"},
      {"proj/[x]", "\"proj/[x]\"", "proj/[[]x]"},
      {"proj/st*r?", "\"proj/st*r?\"", "proj/st[*]r[?]"},
      {"proj/n\nl\tt\rr", "\"proj/n\\nl\\tt\\rr\"", "proj/n\\nl\\tt\\rr"},
      {"proj/x)\nmessage(FATAL_ERROR y)\n#", "\"proj/x)\\nmessage(FATAL_ERROR y)\\n#\"",
       "proj/x)\\nmessage(FATAL_ERROR y)\\n#"},
      {"proj/c\x01t", "\"proj/c\x01t\"", "proj/c\x01t"},
      {"[[a]]", "\"[[a]]\"", "[[][[]a]]"},
      // Keywords of the include command and '~' are spelt as the directory.
      {"PUBLIC", "PUBLIC/", "PUBLIC"},
      {"SYSTEM", "SYSTEM/", "SYSTEM"},
      {"PUBLIC/x", "PUBLIC/x", "PUBLIC/x"},
      {"public", "public", "public"},
      {"~", "./~", "./~"},
      {"~x/sub", "./~x/sub", "./~x/sub"},
      {"~ x/[y]", "\"./~ x/[y]\"", "./~ x/[[]y]"},
      {"proj/~", "proj/~", "proj/~"},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.emitted);
    Block<char> block = directory_block<char>(c.emitted);
    EXPECT_EQ(block[0],
              "target_include_directories(${project_elf} PRIVATE " + c.include_argument + ")");
    const std::string& d = c.pattern_directory;
    EXPECT_EQ(block[1],
              "file(GLOB dir_sources \"" + d + "/*.c\"  \"" + d + "/*.cpp\"  \"" + d + "/*.S\"  )");
    for (std::size_t i = 2; i < k_block_lines; ++i) {
      EXPECT_EQ(block[i], k_fixed[i - 2]);
    }
    for (const std::string& line : block) {
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
    }
  }
}

TEST(DirectoryBlock, ADirectoryLikeASourceMakesTheGlobListFilesOnly) {
  Block<char> block = directory_block<char>("proj/sp ace", BlockOptions{true});
  EXPECT_EQ(block[0], "target_include_directories(${project_elf} PRIVATE \"proj/sp ace\")");
  EXPECT_EQ(block[1],
            "file(GLOB dir_sources LIST_DIRECTORIES false \"proj/sp ace/*.c\"  "
            "\"proj/sp ace/*.cpp\"  \"proj/sp ace/*.S\"  )");
}

TEST(LooksLikeSource, MatchesTheGlobsPatterns) {
  struct Case {
    const char* name;
    bool exact;     // matched with case
    bool any_case;  // matched without regard to case
  };
  const Case cases[] = {
      {"util.c", true, true}, {"x.cpp", true, true},    {"start.S", true, true},
      {".c", true, true},     {"a.b.c", true, true},    {"util.C", false, true},
      {"x.CPP", false, true}, {"start.s", false, true}, {"c", false, false},
      {"x.cc", false, false}, {"x.cxx", false, false},  {"x.c.bak", false, false},
      {"x.h", false, false},  {"xc", false, false},     {"x.cp", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(looks_like_source<char>(c.name, false), c.exact);
    EXPECT_EQ(looks_like_source<char>(c.name, true), c.any_case);
    EXPECT_EQ(looks_like_source<wchar_t>(widen(c.name), true), c.any_case);
  }
}

TEST(CMakeCannotRead, NamesNoSpellingCarries) {
  struct Case {
    const char* emitted;
    const char* reason_part;  // nullptr: CMake can be told
    PathStyle style = PathStyle::posix;
  };
  const Case cases[] = {
      {"proj", nullptr},
      {"proj/d$ollar/${VAR}/a$", nullptr},
      {"proj/a$<SEMICOLON>", "'$<'"},
      {"proj/$</x", "'$<'"},
      {"proj/a$ <b>", nullptr},
      {"proj/x;INTERFACE;", "';'"},
      {"proj/;", "';'"},
      {"proj/a[b", "'[' and ']'"},
      {"proj/a]b", "'[' and ']'"},
      {"proj/a[/b", "'[' and ']'"},
      {"proj/[x]", nullptr},
      {"proj/a][b", nullptr},  // CMake's count is back at zero at the end
      {"proj/[[b]]/]x[", nullptr},
      {"proj/a\\b", "'\\'"},
      {"proj/end\\", "'\\'"},
      // Win32 drops a name's trailing dots, in the middle of a path too.
      {"proj/trail.", "'.'", PathStyle::windows},
      {"proj/trail./x", "'.'", PathStyle::windows},
      {"proj/two..", "'.'", PathStyle::windows},
      {"trail./x", "'.'", PathStyle::windows},
      {"proj/trail.", nullptr},
      {"proj/a.b/.c/c.d", nullptr, PathStyle::windows},
      {"proj/sp /dot. ", nullptr, PathStyle::windows},  // spaces stay where a name is not last
      {"C:/", nullptr, PathStyle::windows},
      {"//server/share", nullptr, PathStyle::windows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emitted);
    const char* reason = cmake_cannot_read<char>(c.emitted, c.style);
    const char* wide_reason = cmake_cannot_read<wchar_t>(widen(c.emitted), c.style);
    if (c.reason_part == nullptr) {
      EXPECT_EQ(reason, nullptr) << reason;
      EXPECT_EQ(wide_reason, nullptr);
    } else {
      ASSERT_NE(reason, nullptr);
      EXPECT_NE(std::string(reason).find(c.reason_part), std::string::npos) << reason;
      EXPECT_EQ(wide_reason, reason);
    }
  }
}

// What a CMake list holds as one element for the target commands: the
// list's own reasons of the rule above, not those of opening a path.
TEST(CMakeListCannotHold, IsTheListsPartOfTheRule) {
  const std::pair<const char*, bool> rows[] = {
      {"a/b", true},     {"a[b]", true}, {"]a[", true},         {"a[b", false},
      {"a]b", false},    {"a;b", false}, {"[[x]]", true},       {"", true},
      {"$<1:x>", false}, {"a$b<", true}, {"back\\slash", true}, {"trail./x", true},
  };
  for (const auto& [item, holds] : rows) {
    SCOPED_TRACE(item);
    EXPECT_EQ(cmake_list_cannot_hold<char>(item) == nullptr, holds);
    EXPECT_EQ(cmake_list_cannot_hold<wchar_t>(widen(item)) == nullptr, holds);
    if (!holds) {
      EXPECT_STREQ(cmake_list_cannot_hold<char>(item),
                   cmake_cannot_read<char>(item, PathStyle::windows));
    }
  }
}

TEST(DirectoryBlock, AppendedFormMatchesTheLines) {
  for (std::string emitted : {"proj/drivers", "proj/sp ace/[x]", "/", "~/x", "PUBLIC"}) {
    SCOPED_TRACE(emitted);
    Block<char> block = directory_block<char>(emitted, BlockOptions{emitted == "/"});
    for (std::string line_end : {"\n", "\r\n"}) {
      std::string expected = "earlier";
      for (const std::string& line : block) {
        expected += line + line_end;
      }
      std::string out = "earlier";
      append_block<char>(out, emitted, line_end, BlockOptions{emitted == "/"});
      EXPECT_EQ(out, expected);

      std::wstring wide_out = L"earlier";
      append_block<wchar_t>(wide_out, widen(emitted), widen(line_end),
                            BlockOptions{emitted == "/"});
      EXPECT_EQ(wide_out, widen(expected));
    }
  }
}

}  // namespace
}  // namespace fernwright
