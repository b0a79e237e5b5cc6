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

}  // namespace
}  // namespace fernwright::scan
