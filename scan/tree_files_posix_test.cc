#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tree_files.h"

// The walked tree's files on a POSIX disk: FIFOs, devices, links.

namespace fernwright::scan {
namespace {

// Only regular files are read: a FIFO (which no writer opens), a link to
// one, a device and a file over the limit are told and left unread, and
// none blocks or fills memory.
TEST(WalkedTreeFiles, ReadsRegularFilesAlone) {
  namespace fs = std::filesystem;
  fs::path top =
      fs::temp_directory_path() /
      ("fernwright-tree-read-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(top);
  fs::create_directories(top);
  std::ofstream(top / "fine.h") << "#include <x.h>\n";
  ASSERT_EQ(mkfifo((top / "pipe.h").c_str(), 0600), 0);
  fs::create_symlink("pipe.h", top / "to_pipe.h");
  fs::create_symlink("/dev/zero", top / "zero.h");
  { std::ofstream(top / "huge.h") << "x"; }
  fs::resize_file(top / "huge.h", k_max_file_size + 1);  // sparse: no disk taken
  WalkedTreeFiles tree(top.string(), {""}, {"fine.h", "huge.h", "pipe.h", "to_pipe.h", "zero.h"},
                       {}, false);
  struct Case {
    const char* path;
    ReadResult::Status status;
    FileKind kind;
  };
  const Case cases[] = {
      {"fine.h", ReadResult::Status::read, FileKind::regular},
      {"pipe.h", ReadResult::Status::not_regular, FileKind::fifo},
      {"to_pipe.h", ReadResult::Status::not_regular, FileKind::fifo},
      {"zero.h", ReadResult::Status::not_regular, FileKind::device},
      {"/dev/zero", ReadResult::Status::not_regular, FileKind::device},
      {"huge.h", ReadResult::Status::too_large, FileKind::regular},
      {"missing.h", ReadResult::Status::failed, FileKind::other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string text;
    ReadResult result = tree.read(c.path, text);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(text.empty(), c.status != ReadResult::Status::read);
    EXPECT_EQ(result.reason.empty(), c.status != ReadResult::Status::failed) << result.reason;
  }
  fs::remove_all(top);
}

// ".." after a link to a directory is the target's parent, as the kernel
// has it, and named below the top where it lies there; one file reached
// through a link is one file.
TEST(WalkedTreeFiles, NamesAFileOnceThroughLinks) {
  namespace fs = std::filesystem;
  fs::path base = fs::temp_directory_path() /
                  ("fernwright-tree-links-" +
                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  fs::remove_all(base);
  fs::path top = base / "top";
  fs::create_directories(top / "deep/dir");
  fs::create_directories(top / "inc");
  fs::create_directories(base / "outside/dir");
  std::ofstream(top / "x.h") << "\n";
  std::ofstream(top / "deep/x.h") << "\n";
  std::ofstream(top / "inc/a.h") << "\n";
  fs::create_symlink("deep/dir", top / "lnk");
  fs::create_symlink(base / "outside/dir", top / "out");
  fs::create_symlink("../inc/a.h", top / "deep/a.h");
  std::string root = fs::canonical(top).string();
  WalkedTreeFiles tree(root, {"", "deep", "deep/dir", "inc"},
                       {"x.h", "deep/x.h", "deep/a.h", "inc/a.h"}, {"lnk", "out"}, false);
  const std::pair<const char*, std::string> rows[] = {
      {"lnk/../x.h", "deep/x.h"},
      {"deep/dir/../x.h", "deep/x.h"},
      {"./inc//a.h", "inc/a.h"},
      {"out/../x.h", fs::canonical(base / "outside").string() + "/x.h"},
  };
  for (const auto& [path, normal] : rows) {
    SCOPED_TRACE(path);
    std::string out;
    ASSERT_TRUE(tree.normal_path(path, out));
    EXPECT_EQ(out, normal);
  }
  std::string out;
  EXPECT_FALSE(tree.normal_path("inc/../../x.h", out));
  EXPECT_EQ(tree.identity("deep/a.h"), tree.identity("inc/a.h"));
  EXPECT_NE(tree.identity("deep/x.h"), tree.identity("x.h"));
  fs::remove_all(base);
}

}  // namespace
}  // namespace fernwright::scan
