#include "tree_files.h"

#include <algorithm>
#include <utility>

#include "host.h"

namespace fernwright::scan {

namespace {

std::string_view last_name(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

WalkedTreeFiles::WalkedTreeFiles(std::string top, const std::vector<std::string>& directories,
                                 const std::vector<std::string>& files,
                                 const std::vector<std::string>& unwalked, bool fold_case)
    : top_(std::move(top)), fold_case_(fold_case) {
  for (const std::string& directory : directories) {
    directories_.insert(key(directory));
  }
  for (const std::string& file : files) {
    files_.insert(key(file));
    files_by_name_[key(std::string(last_name(file)))].push_back(file);
  }
  for (const std::string& directory : unwalked) {
    unwalked_by_name_[key(std::string(last_name(directory)))].push_back(directory);
  }
}

bool WalkedTreeFiles::directories_with(const std::string& name,
                                       std::vector<std::string>& directories) {
  directories.clear();
  std::vector<std::string> names;
  for (std::size_t begin = 0;;) {
    std::size_t slash = name.find('/', begin);
    names.push_back(
        name.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin));
    if (names.back().empty() || names.back() == "." || names.back() == "..") {
      return false;  // a path to take apart name by name
    }
    if (slash == std::string::npos) {
      break;
    }
    begin = slash + 1;
  }
  std::string wanted = key(name);
  // D/name among the files listed: a file whose path ends in "/name".
  auto listed = files_by_name_.find(key(names.back()));
  if (listed != files_by_name_.end()) {
    for (const std::string& file : listed->second) {
      std::string folded = key(file);
      if (folded == wanted) {
        directories.emplace_back();
      } else if (folded.size() > wanted.size() &&
                 folded.compare(folded.size() - wanted.size(), wanted.size(), wanted) == 0 &&
                 folded[folded.size() - wanted.size() - 1] == '/') {
        directories.push_back(file.substr(0, file.size() - wanted.size() - 1));
      }
    }
  }
  // D/name through a directory that was not walked: D/n1/.../nj is one.
  std::string prefix;
  for (std::size_t j = 0; j + 1 < names.size(); ++j) {
    prefix += (j == 0 ? "" : "/") + names[j];
    auto unwalked = unwalked_by_name_.find(key(names[j]));
    if (unwalked == unwalked_by_name_.end()) {
      continue;
    }
    std::string folded_prefix = key(prefix);
    for (const std::string& directory : unwalked->second) {
      std::string folded = key(directory);
      std::string base;
      if (folded == folded_prefix) {
        base = "";
      } else if (folded.size() > folded_prefix.size() &&
                 folded.compare(folded.size() - folded_prefix.size(), folded_prefix.size(),
                                folded_prefix) == 0 &&
                 folded[folded.size() - folded_prefix.size() - 1] == '/') {
        base = directory.substr(0, directory.size() - folded_prefix.size() - 1);
      } else {
        continue;
      }
      if (is_file_on_disk(top_ + "/" + (base.empty() ? name : base + "/" + name))) {
        directories.push_back(base);
      }
    }
  }
  return true;
}

std::string WalkedTreeFiles::key(const std::string& path) const {
  std::string out = path;
  if (fold_case_) {
    std::transform(out.begin(), out.end(), out.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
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
    std::string name =
        path.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin);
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
