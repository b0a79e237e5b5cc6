#include "paths.h"

#include <gtest/gtest.h>

#include <string>

namespace fernwright::scan {
namespace {

// A target's source as CMake has it, made absolute by its text as the
// module made it before: "/" begins an absolute path, and on a Windows
// host a drive's "C:/" too; anything else is below the target's directory.
TEST(Paths, SourcesAreMadeAbsoluteByTheirText) {
  struct Row {
    const char* path;
    bool windows;
    const char* absolute;
  };
  const Row rows[] = {
      {"main.c", false, "/p/main.c"},
      {"/src/main.c", false, "/src/main.c"},
      {"~/main.c", false, "/p/~/main.c"},
      {"C:/src/main.c", false, "/p/C:/src/main.c"},
      {"C:/src/main.c", true, "C:/src/main.c"},
      {"z:/main.c", true, "z:/main.c"},
      {"C:main.c", true, "/p/C:main.c"},
      {"1:/main.c", true, "/p/1:/main.c"},
      {"//server/share/main.c", true, "//server/share/main.c"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path) + (row.windows ? " (Windows)" : ""));
    EXPECT_EQ(absolute_for_cmake("/p", row.path, row.windows), row.absolute);
  }
}

// What lies below a top, as the walk and the check name it.
TEST(Paths, BelowTheTopIsRelativeToIt) {
  std::string relative;
  EXPECT_TRUE(relative_below("/w/t", "/w/t/a/b.c", relative));
  EXPECT_EQ(relative, "a/b.c");
  for (const char* outside : {"/w/t", "/w/t/", "/w/top/a.c", "/w", "/x/t/a.c"}) {
    SCOPED_TRACE(outside);
    EXPECT_FALSE(relative_below("/w/t", outside, relative));
  }
}

}  // namespace
}  // namespace fernwright::scan
