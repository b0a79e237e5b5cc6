#pragma once

// The helpers' paths: UTF-8, '/' between names (CMake's form on every
// platform). A path relative to a walk's top is "" for the top itself and
// "drivers/uart" below it. Pure.

#include <string>
#include <string_view>
#include <vector>

namespace fernwright::scan {

// `name` in the directory `directory` ("" for the top).
std::string join_path(std::string_view directory, std::string_view name);

// The directory that holds `path`: "" for a name of the top.
std::string parent_of(std::string_view path);

// The last name of `path`.
std::string_view name_of(std::string_view path);

// `relative` (below `top`, "" for the top itself) as an absolute path.
std::string absolute(const std::string& top, const std::string& relative);
std::vector<std::string> absolute_all(const std::string& top,
                                      const std::vector<std::string>& paths);

// `path` below the absolute `top`, as a path relative to it, or false when
// it is not below it (the top itself is not).
bool relative_below(std::string_view top, std::string_view path, std::string& relative);

// `path` as CMake gives it (absolute, or relative to `base`), made absolute
// by its text: on a Windows host a drive's "C:/" begins one too. (CMake's
// own path commands are not asked: CMake for Windows's end it on some
// Japanese names under code page 932.)
std::string absolute_for_cmake(const std::string& base, const std::string& path, bool windows);

}  // namespace fernwright::scan
