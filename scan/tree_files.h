#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "follow.h"

namespace fernwright::scan {

// The tree's files for the follow, as the walk found them: a path through
// kept directories is looked up in what the walk listed (they are real
// directories, so ".." in them is what the file system makes of it); any
// other path (through a directory left out, a link, or above the top) is
// asked of the disk.
class WalkedTreeFiles final : public TreeFiles {
 public:
  // `directories`, `files` and `unwalked` relative to `top`, as the
  // selection gives them.
  WalkedTreeFiles(std::string top, const std::vector<std::string>& directories,
                  const std::vector<std::string>& files, const std::vector<std::string>& unwalked,
                  bool fold_case);

  bool is_file(const std::string& path) override;
  bool read(const std::string& path, std::string& text) override;
  // By the name's last part, from the files listed; through a directory
  // that was not walked, from the disk.
  bool directories_with(const std::string& name, std::vector<std::string>& directories) override;

 private:
  std::string key(const std::string& path) const;

  std::string top_;
  bool fold_case_;
  std::unordered_set<std::string> directories_;
  std::unordered_set<std::string> files_;
  // By the folded last name: the files, and the directories not walked.
  std::unordered_map<std::string, std::vector<std::string>> files_by_name_;
  std::unordered_map<std::string, std::vector<std::string>> unwalked_by_name_;
};

}  // namespace fernwright::scan
