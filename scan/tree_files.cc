#include "tree_files.h"

#include <algorithm>
#include <utility>

#include "host.h"

namespace fernwright::scan {

WalkedTreeFiles::WalkedTreeFiles(std::string top, const std::vector<std::string>& directories,
                                 const std::vector<std::string>& files, bool fold_case)
    : top_(std::move(top)), fold_case_(fold_case) {
  for (const std::string& directory : directories) {
    directories_.insert(key(directory));
  }
  for (const std::string& file : files) {
    files_.insert(key(file));
  }
}

std::string WalkedTreeFiles::key(const std::string& path) const {
  std::string out = path;
  if (fold_case_) {
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  }
  return out;
}

bool WalkedTreeFiles::is_file(const std::string& path) {
  if (is_absolute_path(path)) {
    return is_file_on_disk(path);
  }
  std::string directory;
  std::size_t begin = 0;
  for (;;) {
    std::size_t slash = path.find('/', begin);
    std::string name = path.substr(begin, slash == std::string::npos ? std::string::npos
                                                                     : slash - begin);
    if (slash == std::string::npos) {
      if (name.empty() || name == "." || name == "..") {
        return false;
      }
      return files_.count(key(directory.empty() ? name : directory + "/" + name)) != 0;
    }
    begin = slash + 1;
    if (name.empty() || name == ".") {
      continue;
    }
    if (name == "..") {
      if (directory.empty()) {
        break;  // above the top
      }
      std::size_t up = directory.rfind('/');
      directory = up == std::string::npos ? std::string() : directory.substr(0, up);
      continue;
    }
    std::string next = directory.empty() ? name : directory + "/" + name;
    if (directories_.count(key(next)) == 0) {
      break;  // not walked: the disk decides
    }
    directory = std::move(next);
  }
  return is_file_on_disk(top_ + "/" + path);
}

bool WalkedTreeFiles::read(const std::string& path, std::string& text) {
  std::string error;
  return read_whole_file(is_absolute_path(path) ? path : top_ + "/" + path, text, error);
}

}  // namespace fernwright::scan
