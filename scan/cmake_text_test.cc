#include "cmake_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fernwright::scan {
namespace {

// A list is split as CMake's foreach(IN LISTS) splits it (as CMake 3.25
// and 4.3.1 were seen to): empty items kept, ';' inside brackets and "\\;"
// kept in an item, a '\\' before anything else kept as it is.
TEST(CMakeList, SplitsAsForeachDoes) {
  struct Row {
    const char* list;
    std::vector<std::string> items;
  };
  const Row rows[] = {
      {"", {}},
      {";", {"", ""}},
      {"a;;b", {"a", "", "b"}},
      {"h;;", {"h", "", ""}},
      {"c\\;d", {"c;d"}},
      {"[x;y];z", {"[x;y]", "z"}},
      {"e]f;g[;h", {"e]f;g[", "h"}},
      {"p\\q;r", {"p\\q", "r"}},
      {"c\\\\;d;x", {"c\\;d", "x"}},
      {"w\\[;y", {"w\\[;y"}},
      {"e\\", {"e\\"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.list);
    std::vector<std::string> items = {"before"};
    append_cmake_list(row.list, items);
    items.erase(items.begin());
    EXPECT_EQ(items, row.items);
  }
}

// A bracket argument ends only where it is meant to, at a level no "]=*]"
// in the value reaches, and keeps a leading line break.
TEST(Answer, BracketArgumentsHoldAnyText) {
  struct Row {
    std::string value;
    std::string written;
  };
  const Row rows[] = {
      {"a", "[[\na]]"},
      {"x]]y", "[=[\nx]]y]=]"},
      {"]=]", "[==[\n]=]]==]"},
      {"a]", "[=[\na]]=]"},
      {"\nfirst", "[[\n\nfirst]]"},
      {"${x} \\n $<0:y>", "[[\n${x} \\n $<0:y>]]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    std::string out;
    append_bracket(out, row.value);
    EXPECT_EQ(out, row.written);
  }
  std::string out;
  append_list(out, "v", {});
  EXPECT_EQ(out, "");
  append_list(out, "v", {"PARENT_SCOPE", "b"});
  EXPECT_EQ(out, "list(APPEND v\n  [[\nPARENT_SCOPE;b]])\n");
}

// Many items go in runs of a few KiB, one argument each, which list(APPEND)
// joins with ';' again: every item once, in order, the empty one too.
TEST(Answer, LongListsGoInRunsThatJoinToTheItems) {
  std::vector<std::string> items = {""};
  for (int i = 0; i < 3000; ++i) {
    items.push_back("/top/dir" + std::to_string(i) + (i % 2 == 0 ? "/x]=]y[" : ""));
  }
  std::string out;
  append_list(out, "v", items);
  std::string joined;
  std::size_t arguments = 0;
  for (std::size_t at = out.find("\n  ["); at != std::string::npos;
       at = out.find("\n  [", at + 1)) {
    std::size_t level = out.find_first_not_of('=', at + 4) - (at + 4);
    std::size_t text = at + 4 + level + 2;  // after "[", the '=', "[" and "\n"
    std::size_t end = out.find("]" + std::string(level, '=') + "]", text);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(end - text, 8192U);
    joined += (arguments++ > 0 ? ";" : "") + out.substr(text, end - text);
  }
  EXPECT_GT(arguments, 4U);
  std::string expected;
  for (std::size_t i = 0; i < items.size(); ++i) {
    expected += (i > 0 ? ";" : "") + items[i];
  }
  EXPECT_EQ(joined, expected);
}

TEST(Answer, TextsThatMayHoldASemicolonGetAVariableEach) {
  std::string out;
  append_texts(out, "w", {"a;b", "c"});
  EXPECT_EQ(out, "set(w_count 2)\nstring(CONCAT w_1 [[\na;b]])\nstring(CONCAT w_2 [[\nc]])\n");
  out.clear();
  append_texts(out, "w", {});
  EXPECT_EQ(out, "set(w_count 0)\n");
}

}  // namespace
}  // namespace fernwright::scan
