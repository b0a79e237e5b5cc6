#include "walk_win32.h"

#include <gtest/gtest.h>

#include <string>

namespace fernwright {
namespace {

constexpr DWORD k_directory = FILE_ATTRIBUTE_DIRECTORY;
constexpr DWORD k_reparse_directory = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
constexpr DWORD k_junction = 0xA0000003;
constexpr DWORD k_symbolic_link = 0xA000000C;
constexpr DWORD k_cloud = 0x9000601A;  // OneDrive's Files On-Demand
constexpr DWORD k_projfs = 0x9000001C;

TEST(IsLink, OnlyNameSurrogatesAndWinesLinksAreLinks) {
  struct Case {
    DWORD attributes;
    DWORD tag;
    bool link;
  };
  const Case cases[] = {
      {k_directory, 0, false},
      {k_directory, k_junction, false},  // no reparse point: the tag means nothing
      {k_reparse_directory, k_junction, true},
      {k_reparse_directory, k_symbolic_link, true},
      {k_reparse_directory, 0xA0000027, true},  // a container's link
      {k_reparse_directory, 0, true},           // Wine's Linux symbolic link
      {k_reparse_directory, k_cloud, false},
      {k_reparse_directory, 0x9000101A, false},  // another cloud provider's
      {k_reparse_directory, k_projfs, false},
      {k_reparse_directory, 0x80000018, false},  // container isolation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.attributes) + " " + std::to_string(c.tag));
    EXPECT_EQ(is_link(c.attributes, c.tag), c.link);
  }
}

// Running out ends the run; a directory's own error skips it. The quota a
// process may charge runs out as handles do, so it ends the run too.
TEST(IsExhaustionError, RunningOutButNotADirectorysOwnError) {
  struct Case {
    DWORD code;
    bool exhaustion;
  };
  const Case cases[] = {
      {ERROR_NOT_ENOUGH_QUOTA, true},  {ERROR_TOO_MANY_OPEN_FILES, true},
      {ERROR_NOT_ENOUGH_MEMORY, true}, {ERROR_NO_SYSTEM_RESOURCES, true},
      {ERROR_ACCESS_DENIED, false},    {ERROR_FILE_NOT_FOUND, false},
      {ERROR_PATH_NOT_FOUND, false},   {ERROR_DIRECTORY, false},
      {ERROR_CANT_ACCESS_FILE, false}, {ERROR_SUCCESS, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(is_exhaustion_error(c.code), c.exhaustion);
  }
}

}  // namespace
}  // namespace fernwright
