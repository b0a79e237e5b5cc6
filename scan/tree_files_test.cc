#include "tree_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// The walked tree's files by the last part of a name answer as asking each
// directory would, a directory that was not walked from the disk.

namespace fernwright::scan {
namespace {

TEST(WalkedTreeFiles, DirectoriesWithANameAreThoseEachDirectoryWouldGive) {
  namespace fs = std::filesystem;
  fs::path top = fs::temp_directory_path() /
                 ("fernwright-tree-files-" +
                  std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(top);
  fs::create_directories(top / "inc/hidden");
  std::ofstream(top / "inc/hidden/x.h") << "\n";
  std::string root = top.generic_string();
  std::vector<std::string> directories = {"", "inc", "inc/sub", "src"};
  std::vector<std::string> files = {"c.h", "inc/a.h", "inc/c.h", "inc/sub/b.h", "src/A.h"};
  std::vector<std::string> unwalked = {"inc/hidden"};
  for (bool fold_case : {false, true}) {
    SCOPED_TRACE(fold_case ? "folded" : "with regard to case");
    WalkedTreeFiles tree(root, directories, files, unwalked, fold_case);
    for (const char* name : {"a.h", "c.h", "b.h", "sub/b.h", "hidden/x.h", "x.h", "missing.h"}) {
      SCOPED_TRACE(name);
      std::vector<std::string> found;
      ASSERT_TRUE(tree.directories_with(name, found));
      std::sort(found.begin(), found.end());
      std::vector<std::string> each;
      for (const std::string& directory : directories) {
        if (tree.is_file(directory.empty() ? name : directory + "/" + name)) {
          each.push_back(directory);
        }
      }
      EXPECT_EQ(found, each);
    }
    std::vector<std::string> found;
    EXPECT_FALSE(tree.directories_with("../c.h", found));
    EXPECT_FALSE(tree.directories_with("./c.h", found));
    tree.directories_with("a.h", found);
    EXPECT_EQ(found.size(), fold_case ? 2u : 1u);  // src/A.h too, where case folds
  }
  fs::remove_all(top);
}

}  // namespace
}  // namespace fernwright::scan
