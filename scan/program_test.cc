#include "program.h"

#include <gtest/gtest.h>

#include <string>

namespace fernwright::scan {
namespace {

// The tops refused as the root of a file system, in the real path's form
// (GetFinalPathNameByHandleW's "\\?\UNC\srv\share\" is "//srv/share/"). A
// share's root cannot be seen under Wine, which resolves \\srv\share to a
// drive's path.
TEST(Top, RootsOfFileSystemsAreRefused) {
  struct Row {
    const char* path;
    bool windows;
    bool root;
  };
  const Row rows[] = {
      {"/", false, true},
      {"/srv", false, false},
      {"//srv/share", false, false},
      {"C:/", false, false},
      {"C:/", true, true},
      {"C:", true, true},
      {"C:/sdk", true, false},
      {"//srv/share", true, true},
      {"//srv/share/", true, true},
      {"//srv/share/fw", true, false},
      {"//srv/share/fw/", true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path) + (row.windows ? " (Windows)" : ""));
    EXPECT_EQ(is_file_system_root(row.path, row.windows), row.root);
  }
}

// On Windows a top whose name ends in a space or a '.' is refused, saying
// why: Win32 drops them ("fw " beside "fw" walked fw); a '.' anywhere, a
// space at the end only (Win32 keeps one inside a path).
TEST(Top, NamesWin32WouldCutAreRefusedOnWindows) {
  struct Row {
    const char* path;
    bool windows;
    const char* named;  // "" for none
  };
  const Row rows[] = {
      {"C:/p/fw ", true, "'fw '"}, {"C:/p/fw.", true, "'fw.'"}, {"C:/p/fw./", true, "'fw.'"},
      {"C:/p./fw", true, "'p.'"},  {"C:/p /fw", true, ""},      {"C:/p/./fw", true, ""},
      {"C:/p/../fw", true, ""},    {"C:/p/v1.2", true, ""},     {"/p/fw ", false, ""},
      {"/p/fw.", false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    std::string trouble = top_name_trouble(row.path, row.windows);
    if (*row.named == '\0') {
      EXPECT_EQ(trouble, "");
    } else {
      EXPECT_NE(trouble.find("ends the name " + std::string(row.named)), std::string::npos)
          << trouble;
    }
  }
  EXPECT_EQ(top_name_trouble("C:/p/fw ", true),
            "'C:/p/fw ': Windows drops the ' ' that ends the name 'fw ', so the walk would take "
            "'fw' or none instead; rename the directory");
}

}  // namespace
}  // namespace fernwright::scan
