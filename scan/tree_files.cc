#include "tree_files.h"

#include <algorithm>
#include <utility>

#include "code_page.h"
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
    : WalkedTreeFiles(std::move(top), directories, files, unwalked,
                      fold_case ? CaseRule::unicode_simple : CaseRule::exact) {}

WalkedTreeFiles::WalkedTreeFiles(std::string top, const std::vector<std::string>& directories,
                                 const std::vector<std::string>& files,
                                 const std::vector<std::string>& unwalked, CaseRule case_rule)
    : top_(std::move(top)), case_rule_(case_rule) {
  for (const std::string& directory : directories) {
    directories_.insert(key(directory));
  }
  for (const std::string& file : files) {
    files_.emplace(key(file), file);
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
  return case_key(path, case_rule_);
}

std::string WalkedTreeFiles::on_disk(const std::string& path) const {
  return is_absolute_path(path) ? path : top_ + "/" + path;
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

ReadResult WalkedTreeFiles::read(const std::string& path, std::string& text) {
  ReadResult result;
  FileFacts facts;
  if (!inspect_file(on_disk(path), k_max_file_size, &text, facts, result.reason)) {
    return result;
  }
  static constexpr FileKind k_kinds[] = {FileKind::regular, FileKind::directory, FileKind::fifo,
                                         FileKind::device,  FileKind::socket,    FileKind::other};
  result.kind = k_kinds[static_cast<int>(facts.type)];
  result.size = facts.size;
  result.status = result.kind != FileKind::regular ? ReadResult::Status::not_regular
                  : facts.size > k_max_file_size   ? ReadResult::Status::too_large
                                                   : ReadResult::Status::read;
  return result;
}

bool WalkedTreeFiles::normal_path(const std::string& path, std::string& normal) {
  // Through the walked directories the text decides; from the first name
  // that is none on, the disk does, if a ".." follows.
  std::vector<std::string> names;
  std::size_t begin = 0;
  for (;;) {
    std::size_t slash = path.find('/', begin);
    names.push_back(
        path.substr(begin, slash == std::string::npos ? std::string::npos : slash - begin));
    if (slash == std::string::npos) {
      break;
    }
    begin = slash + 1;
  }
  bool absolute = is_absolute_path(path);
  std::string directory;
  std::size_t i = 0;
  for (; !absolute && i + 1 < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.empty() || name == ".") {
      continue;
    }
    if (name == "..") {
      if (directory.empty()) {
        return false;  // above the top
      }
      std::size_t up = directory.rfind('/');
      directory = up == std::string::npos ? std::string() : directory.substr(0, up);
      continue;
    }
    std::string next = directory.empty() ? name : directory + "/" + name;
    if (directories_.count(key(next)) == 0) {
      break;
    }
    directory = std::move(next);
  }
  std::string rest;
  bool climbs = false;
  for (std::size_t j = i; j < names.size(); ++j) {
    rest += (j == i ? "" : "/") + names[j];
    climbs = climbs || (names[j] == ".." && j + 1 < names.size());
  }
  if (!climbs && names.back() != "..") {
    if (!normalize_path(directory.empty() ? rest : directory + "/" + rest, normal)) {
      return false;
    }
    // As the walk listed it, where case folds: one file, one spelling.
    auto listed = files_.find(key(normal));
    if (listed != files_.end()) {
      normal = listed->second;
    }
    return true;
  }
  // "link/../x.h": what the link's target's parent holds. The directory
  // part's real path names it once.
  std::string whole = directory.empty() ? rest : directory + "/" + rest;
  std::size_t slash = whole.rfind('/');
  std::string real;
  std::string error;
  if (!real_directory_path(on_disk(whole.substr(0, slash)), real, error)) {
    normal = whole;  // the disk takes it as it stands
    return true;
  }
  std::string file = real + "/" + whole.substr(slash + 1);
  if (file.size() > top_.size() + 1 && file.compare(0, top_.size(), top_) == 0 &&
      file[top_.size()] == '/') {
    file = file.substr(top_.size() + 1);
  }
  normal = std::move(file);
  return true;
}

std::string WalkedTreeFiles::identity(const std::string& path) {
  FileFacts facts;
  std::string error;
  if (inspect_file(on_disk(path), 0, nullptr, facts, error) && !facts.identity.empty()) {
    return facts.identity;
  }
  return TreeFiles::identity(path);
}

bool WalkedTreeFiles::from_code_page(unsigned code_page, std::string_view bytes,
                                     std::string& utf8) {
  return utf8_from_code_page(code_page, bytes, utf8);
}

}  // namespace fernwright::scan
