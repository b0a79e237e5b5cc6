#include "paths.h"

namespace fernwright::scan {

std::string join_path(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (!path.empty()) {
    path += '/';
  }
  path.append(name);
  return path;
}

std::string parent_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string_view name_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string absolute(const std::string& top, const std::string& relative) {
  return relative.empty() ? top : top + "/" + relative;
}

std::vector<std::string> absolute_all(const std::string& top,
                                      const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const std::string& path : paths) {
    out.push_back(absolute(top, path));
  }
  return out;
}

bool relative_below(std::string_view top, std::string_view path, std::string& relative) {
  if (path.size() <= top.size() + 1 || path.compare(0, top.size(), top) != 0 ||
      path[top.size()] != '/') {
    return false;
  }
  relative = std::string(path.substr(top.size() + 1));
  return true;
}

std::string absolute_for_cmake(const std::string& base, const std::string& path, bool windows) {
  bool drive = windows && path.size() >= 3 && path[1] == ':' && path[2] == '/' &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if ((!path.empty() && path[0] == '/') || drive) {
    return path;
  }
  return base + "/" + path;
}

}  // namespace fernwright::scan
