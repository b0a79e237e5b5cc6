#pragma once

// The platform's own text: what names and paths are made of before they are
// encoded.

#include <string>
#include <string_view>

namespace fernwright {

#ifdef _WIN32
using NativeChar = wchar_t;
#define FERNWRIGHT_TEXT(s) L##s
// Every backslash and slash separates names; the walk joins with '\'.
constexpr bool k_windows_paths = true;
#else
using NativeChar = char;
#define FERNWRIGHT_TEXT(s) s
// Only '/' separates names; a backslash is a character of a name.
constexpr bool k_windows_paths = false;
#endif

// What the walk puts between a directory's path and a child's name.
constexpr NativeChar k_path_separator = k_windows_paths ? NativeChar('\\') : NativeChar('/');

// Whether the file systems of this platform usually compare names without
// regard to case (NTFS and APFS as installed; ext4 and most others do not).
#if defined(_WIN32) || defined(__APPLE__)
constexpr bool k_names_fold_case = true;
#else
constexpr bool k_names_fold_case = false;
#endif

using NativeString = std::basic_string<NativeChar>;
using NativeStringView = std::basic_string_view<NativeChar>;

}  // namespace fernwright
