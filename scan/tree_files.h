#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "follow.h"
#include "name_case.h"
#include "native.h"

namespace fernwright::scan {

// The platform this program runs on, as the follow takes it: where it
// runs, the compilers run.
constexpr Platform k_host_platform = k_windows_paths     ? Platform::windows
                                     : k_names_fold_case ? Platform::macos
                                                         : Platform::posix;

// The tree's files for the follow, as the walk found them: a path through
// kept directories is looked up in what the walk listed (they are real
// directories, so ".." in them is what the file system makes of it); any
// other path (through a directory left out, a link, or above the top) is
// asked of the disk.
class WalkedTreeFiles final : public TreeFiles {
 public:
  // `directories`, `files` and `unwalked` relative to `top` (a real path),
  // as the selection gives them; names compared as `case_rule` says.
  WalkedTreeFiles(std::string top, const std::vector<std::string>& directories,
                  const std::vector<std::string>& files, const std::vector<std::string>& unwalked,
                  CaseRule case_rule);
  // `fold_case`: as this platform's file systems fold names (k_host_platform).
  WalkedTreeFiles(std::string top, const std::vector<std::string>& directories,
                  const std::vector<std::string>& files, const std::vector<std::string>& unwalked,
                  bool fold_case);

  bool is_file(const std::string& path) override;
  // Through inspect_file(): a FIFO, a device or a file over
  // k_max_file_size is told, not read.
  ReadResult read(const std::string& path, std::string& text) override;
  // By the name's last part, from the files listed; through a directory
  // that was not walked, from the disk.
  bool directories_with(const std::string& name, std::vector<std::string>& directories) override;
  // By the text through the walked directories, spelled as the walk
  // listed the file; past the first directory that was not walked (a link,
  // perhaps), a ".." is the disk's: the real path of what it is in, below
  // the top where it lies there.
  bool normal_path(const std::string& path, std::string& normal) override;
  // The disk's identity of the file (device and inode, volume and index);
  // the normal path where it cannot be looked at.
  std::string identity(const std::string& path) override;
  bool from_code_page(unsigned code_page, std::string_view bytes, std::string& utf8) override;

 private:
  std::string key(const std::string& path) const;
  std::string on_disk(const std::string& path) const;

  std::string top_;
  CaseRule case_rule_;
  std::unordered_set<std::string> directories_;
  std::unordered_map<std::string, std::string> files_;  // by key: as listed
  // By the folded last name: the files, and the directories not walked.
  std::unordered_map<std::string, std::vector<std::string>> files_by_name_;
  std::unordered_map<std::string, std::vector<std::string>> unwalked_by_name_;
};

}  // namespace fernwright::scan
