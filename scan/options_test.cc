#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fernwright::scan {
namespace {

// Each option's arguments reach its field; a keyword ends the values of the
// one before it; the scope is fernwright_add_directories()'s alone.
TEST(Options, EachKeywordTakesWhatFollowsIt) {
  WalkOptions options;
  std::string error;
  ASSERT_TRUE(parse_options(
      "fernwright_add_directories",
      {"EXCLUDE", "[]]x.c", "b.c", "KEEP_HIDDEN", "FIRST", "inc/", "EXCLUDE", "c/", "INTERFACE",
       "EXTRA_SUFFIXES", ".s", ".s.gcc=ASM", "COMPILE_DEFINITIONS", "A=1", "ALLOW_SHADOWING",
       "errno.h", "FOLLOW_INCLUDES", "ALL_INCLUDE_DIRECTORIES"},
      options, error))
      << error;
  EXPECT_EQ(options.select.exclude, (std::vector<std::string>{"[]]x.c", "b.c", "c/"}));
  EXPECT_EQ(options.select.first, std::vector<std::string>{"inc/"});
  ASSERT_EQ(options.select.extra_suffixes.size(), 2u);
  EXPECT_EQ(options.select.extra_suffixes[1].text, ".s.gcc");
  EXPECT_EQ(options.select.extra_suffixes[1].language, "ASM");
  EXPECT_EQ(options.compile_definitions, std::vector<std::string>{"A=1"});
  EXPECT_EQ(options.select.allow_shadowing, std::vector<std::string>{"errno.h"});
  EXPECT_TRUE(options.select.keep_hidden && options.follow_includes &&
              options.select.all_include_directories);
  EXPECT_EQ(options.scope, "INTERFACE");

  WalkOptions plain;
  ASSERT_TRUE(parse_options("fernwright_scan", {"EXCLUDE", "PUBLIC", ""}, plain, error)) << error;
  EXPECT_EQ(plain.select.exclude, (std::vector<std::string>{"PUBLIC", ""}));
  EXPECT_EQ(plain.scope, "PRIVATE");
  EXPECT_FALSE(plain.select.keep_hidden || plain.follow_includes);
}

// What the module showed before the program read the options: the same
// words, for the module to put after the command's name.
TEST(Options, RefusesWhatNoOptionTakes) {
  struct Row {
    const char* command;
    std::vector<std::string> arguments;
    const char* error;
  };
  const Row rows[] = {
      {"fernwright_scan", {"BOGUS"}, "unknown argument 'BOGUS'"},
      {"fernwright_scan", {"PUBLIC"}, "unknown argument 'PUBLIC'"},
      {"fernwright_scan", {"KEEP_HIDDEN", "x"}, "unknown argument 'x'"},
      {"fernwright_add_directories", {"PRIVATE", "x"}, "unknown argument 'x'"},
      {"fernwright_scan", {"exclude"}, "unknown argument 'exclude'"},
      {"fernwright_add_directories",
       {"PUBLIC", "KEEP_HIDDEN", "PRIVATE"},
       "more than one of PUBLIC, PRIVATE and INTERFACE"},
      {"fernwright_scan", {"EXCLUDE", "b.c;keep.c"}, "EXCLUDE pattern 'b.c;keep.c' holds a ';'"},
      {"fernwright_scan", {"FIRST", "a;b"}, "FIRST pattern 'a;b' holds a ';'"},
      {"fernwright_scan", {"EXTRA_SUFFIXES", "s"}, "EXTRA_SUFFIXES 's' is no suffix"},
      {"fernwright_scan", {"EXTRA_SUFFIXES", ".s=1ASM"}, "EXTRA_SUFFIXES '.s=1ASM' is no suffix"},
      {"fernwright_scan", {"EXTRA_SUFFIXES", "./s"}, "EXTRA_SUFFIXES './s' is no suffix"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    WalkOptions options;
    std::string error;
    EXPECT_FALSE(parse_options(row.command, row.arguments, options, error));
    EXPECT_EQ(error.rfind(row.error, 0), 0u) << error;
  }
}

}  // namespace
}  // namespace fernwright::scan
