#include "pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fernwright::scan {
namespace {

constexpr bool k_dir = true;
constexpr bool k_file = false;
constexpr bool k_fold = true;
constexpr bool k_exact = false;

struct MatchCase {
  const char* pattern;
  const char* path;
  bool is_directory;
  bool fold_case;
  bool expected;
};

// Each row as git check-ignore answers it for a .gitignore holding the
// pattern alone (core.ignorecase=true for k_fold rows).
TEST(Pattern, MatchesAsGitReadsTheLine) {
  const std::vector<MatchCase> cases = {
      // Blank lines, comments, escapes of "#" and "!".
      {"", "a", k_file, k_exact, false},
      {"   ", "a", k_file, k_exact, false},
      {"#a", "#a", k_file, k_exact, false},
      {R"(\#a)", "#a", k_file, k_exact, true},
      {" #a", " #a", k_file, k_exact, true},
      {"!a", "a", k_file, k_exact, true},
      {R"(\!a)", "!a", k_file, k_exact, true},
      {R"(\!a)", "a", k_file, k_exact, false},
      {"!", "!", k_file, k_exact, false},
      // Trailing spaces go unless escaped; a "\" at the end keeps them, and
      // matches nothing itself. A tab is no space here.
      {"a ", "a", k_file, k_exact, true},
      {"a  ", "a  ", k_file, k_exact, false},
      {R"(a\ )", "a ", k_file, k_exact, true},
      {R"(a\ )", "a", k_file, k_exact, false},
      {R"(a\  )", "a ", k_file, k_exact, true},
      {R"(a \ )", "a  ", k_file, k_exact, true},
      {R"(a\\ )", R"(a\)", k_file, k_exact, true},
      {R"(a\\\ )", R"(a\ )", k_file, k_exact, true},
      {R"(a  \)", "a  ", k_file, k_exact, false},
      {R"(a  \)", "a", k_file, k_exact, false},
      {R"(\)", "a", k_file, k_exact, false},
      {"a\t", "a", k_file, k_exact, false},
      {"a\r", "a", k_file, k_exact, true},
      // A trailing "/": directories only; its own trailing spaces go first.
      {"d/", "d", k_dir, k_exact, true},
      {"d/", "d", k_file, k_exact, false},
      {"d/ ", "d", k_dir, k_exact, true},
      {"b /", "b ", k_dir, k_exact, true},
      {R"(d\/)", "d", k_dir, k_exact, false},
      {"d//", "d", k_dir, k_exact, false},
      {"/", "a", k_dir, k_exact, false},
      {"d/", "x/d", k_dir, k_exact, true},
      // A "/" at the start or inside anchors at the top; none: any depth.
      {"a", "x/y/a", k_file, k_exact, true},
      {"/a", "a", k_file, k_exact, true},
      {"/a", "x/a", k_file, k_exact, false},
      {"x/a", "y/x/a", k_file, k_exact, false},
      {"x/a", "x/a", k_file, k_exact, true},
      {"//a", "a", k_file, k_exact, false},
      {R"(\/a)", "a", k_file, k_exact, false},
      // "*" and "?" stop at "/".
      {"*.c", "a/b.c", k_file, k_exact, true},
      {"*.c", "a.c/b", k_file, k_exact, false},
      {"*", "a/b", k_file, k_exact, true},
      {"a/*", "a/b/c", k_file, k_exact, false},
      {"a/*/c", "a/b/c", k_file, k_exact, true},
      {"a/*/c", "a/c", k_file, k_exact, false},
      {"x/a?b", "x/a/b", k_file, k_exact, false},
      {"x/a*?", "x/ab/c", k_file, k_exact, false},
      {"?", "ab", k_file, k_exact, false},
      // "**" as a whole name spans directories, none included; otherwise it
      // is "*".
      {"**/x", "x", k_file, k_exact, true},
      {"**/x", "a/b/x", k_file, k_exact, true},
      {"**/**/x", "x", k_file, k_exact, true},
      {"a/**/b", "a/b", k_file, k_exact, true},
      {"a/**/b", "a/x/y/b", k_file, k_exact, true},
      {"a/***/b", "a/b", k_file, k_exact, true},
      {"a/**", "a", k_dir, k_exact, false},
      {"a/**", "a/b/c", k_file, k_exact, true},
      {"/**", "a/b", k_file, k_exact, true},
      {"**/", "a", k_dir, k_exact, true},
      {"x/**b", "x/y/ab", k_file, k_exact, false},
      {"x/**b", "x/ab", k_file, k_exact, true},
      {"a**b", "a/xb", k_file, k_exact, false},
      // Before an escaped "/" a "**" takes no "nothing".
      {R"(**\/b)", "b", k_file, k_exact, false},
      {R"(**\/b)", "x/y/b", k_file, k_exact, true},
      // git hands an anchored pattern to wildmatch from its first wildcard
      // on, so a "**" there spans directories even after a letter.
      {"a**/b", "ab", k_file, k_exact, true},
      {"a**/b", "a/x/b", k_file, k_exact, true},
      {"/a**", "ab/c", k_file, k_exact, true},
      {"x/a*/b", "x/a/y/b", k_file, k_exact, false},
      // Bracket expressions: "]" first is itself, also after "!" or "^".
      {"[]]x.c", "]x.c", k_file, k_exact, true},
      {"[]]x.c", "x.c", k_file, k_exact, false},
      {"[]a]", "a", k_file, k_exact, true},
      {"[!]]*", "]a", k_file, k_exact, false},
      {"[!]]*", "a]", k_file, k_exact, true},
      {"[!]]", "]", k_file, k_exact, false},
      {"[!]]", "a", k_file, k_exact, true},
      {"[^]]", "]", k_file, k_exact, false},
      {"[^]]", "^", k_file, k_exact, true},
      {"[!]a]", "a", k_file, k_exact, false},
      {"[!]a]", "]", k_file, k_exact, false},
      {"[!]a]", "b", k_file, k_exact, true},
      {R"(\[*)", "[x", k_file, k_exact, true},
      {R"(\[*)", "x", k_file, k_exact, false},
      {"[[]x", "[x", k_file, k_exact, true},
      // Ranges, "-" first, last or after a range, escapes.
      {"[]-a]", "^", k_file, k_exact, true},
      {"[]-a]", "a", k_file, k_exact, true},
      {"[]-a]", "b", k_file, k_exact, false},
      {"[]-a]", "-", k_file, k_exact, false},
      {"[a-]", "-", k_file, k_exact, true},
      {"[-a]", "-", k_file, k_exact, true},
      {"[!-]", "-", k_file, k_exact, false},
      {"[a-c-e]", "-", k_file, k_exact, true},
      {"[a-c-e]", "d", k_file, k_exact, false},
      {"[c-a]", "b", k_file, k_exact, false},
      {R"([\]])", "]", k_file, k_exact, true},
      {R"([a\-c])", "-", k_file, k_exact, true},
      {R"([a\-c])", "b", k_file, k_exact, false},
      // Classes; "[:]" is none, an unknown one matches nothing at all.
      {"[[:alpha:]]", "Q", k_file, k_exact, true},
      {"[[:alpha:]]", "1", k_file, k_exact, false},
      {"[[:digit:][:upper:]]", "7", k_file, k_exact, true},
      {"[[:space:]]x", " x", k_file, k_exact, true},
      {"[[:punct:]]", "/", k_dir, k_exact, false},
      {"[[:alpha:]-z]", "-", k_file, k_exact, true},
      {"[[:]", "[", k_file, k_exact, true},
      {"x[[:]", "x:", k_file, k_exact, true},
      {"[[:a]", "a", k_file, k_exact, true},
      {"[[:word:]]", "a", k_file, k_exact, false},
      {"[![:word:]]", "a", k_file, k_exact, false},
      {"[a[::]]", "a", k_file, k_exact, false},
      // An unclosed "[" matches nothing, not even itself.
      {"[abc", "[abc", k_file, k_exact, false},
      {"a[", "a[", k_file, k_exact, false},
      {"[", "[", k_file, k_exact, false},
      {"[]", "[]", k_file, k_exact, false},
      {"[!]", "[!]", k_file, k_exact, false},
      {R"([a\)", "a", k_file, k_exact, false},
      // No bracket takes "/", negated or not.
      {"a[/]b", "a/b", k_file, k_exact, false},
      {"x/a[!y]b", "x/a/b", k_file, k_exact, false},
      // Case folded as git with core.ignorecase: the path's letters are
      // lowered, the pattern's only where git lowers them too, so "[A]" and
      // "\A" match no letter at all.
      {"A", "a", k_file, k_exact, false},
      {"A", "a", k_file, k_fold, true},
      {"*.C", "x/y.c", k_file, k_fold, true},
      {"/A/**", "a/B", k_file, k_fold, true},
      {"[a]", "A", k_file, k_fold, true},
      {"[A]", "A", k_file, k_exact, true},
      {"[A]", "A", k_file, k_fold, false},
      {"[A]", "a", k_file, k_fold, false},
      {"[!A]", "A", k_file, k_fold, true},
      {"[A-Z]", "a", k_file, k_fold, true},
      {"[a-z]", "Q", k_file, k_fold, true},
      {"[Z-a]", "z", k_file, k_fold, true},
      {"[Z-a]", "b", k_file, k_fold, false},
      {"[[:upper:]]", "a", k_file, k_fold, true},
      {"[[:lower:]]", "A", k_file, k_fold, true},
      {"[^a-z]", "Q", k_file, k_fold, false},
      {R"(\a)", "A", k_file, k_fold, true},
      {R"(\A)", "A", k_file, k_fold, false},
      {R"(\A)", "A", k_file, k_exact, true},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(std::string("pattern '") + c.pattern + "', path '" + c.path + "'" +
                 (c.is_directory ? " (directory)" : "") + (c.fold_case ? " folding case" : ""));
    EXPECT_EQ(Pattern(c.pattern).matches(c.path, c.is_directory, c.fold_case), c.expected);
  }
}

struct ReadingCase {
  const char* line;
  bool blank_or_comment;
  bool negated;
  bool directories_only;
};

TEST(Pattern, TellsWhatTheLineIs) {
  const std::vector<ReadingCase> cases = {
      {"", true, false, false},        {"  ", true, false, false},  {"# x/", true, false, false},
      {R"(\#x)", false, false, false}, {"!x/ ", false, true, true}, {R"(\!x)", false, false, false},
      {R"(x\/)", false, false, true},  {"!", false, true, false},
  };
  for (const ReadingCase& c : cases) {
    SCOPED_TRACE(std::string("line '") + c.line + "'");
    Pattern pattern(c.line);
    EXPECT_EQ(pattern.text(), c.line);
    EXPECT_EQ(pattern.is_blank_or_comment(), c.blank_or_comment);
    EXPECT_EQ(pattern.negated(), c.negated);
    EXPECT_EQ(pattern.directories_only(), c.directories_only);
  }
}

TEST(PatternList, TheLastMatchingLineDecides) {
  // Indices are the lines', blank lines and comments counted; lines that
  // end in a literal byte and lines that do not take turns.
  PatternList list({"# sources", "*.c", "", "!keep*.c", "keep_not.c", "build/", "!build", "gen/*",
                    "!gen/*.c", "gen/*_x.?"},
                   false);
  struct Row {
    const char* path;
    bool is_directory;
    int last_match;
    bool excluded;
  };
  const std::vector<Row> rows = {
      {"src/x.c", k_file, 1, true},        {"src/keep.c", k_file, 3, false},
      {"src/keep_not.c", k_file, 4, true}, {"src/x.h", k_file, -1, false},
      {"build", k_dir, 6, false},          {"a/build", k_file, 6, false},
      {"# sources", k_file, -1, false},    {"gen/a.c", k_file, 8, false},
      {"gen/a_x.c", k_file, 9, true},      {"gen/a.h", k_file, 7, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(list.last_match(row.path, row.is_directory), row.last_match);
    EXPECT_EQ(list.excluded(row.path, row.is_directory), row.excluded);
  }

  PatternList folded({"*.C", "!KEEP.c"}, true);
  EXPECT_EQ(folded.last_match("a/keep.C", false), 1);
  EXPECT_TRUE(folded.excluded("a/x.c", false));
  EXPECT_TRUE(PatternList().empty());
  EXPECT_EQ(PatternList().last_match("a", false), -1);
}

}  // namespace
}  // namespace fernwright::scan
