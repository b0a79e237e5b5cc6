#pragma once

// The platform's own text: what names, paths and the output are made of
// before they are encoded.

#include <string>
#include <string_view>

#include "block.h"

namespace fernwright {

#ifdef _WIN32
using NativeChar = wchar_t;
#define FERNWRIGHT_TEXT(s) L##s
constexpr PathStyle k_native_path_style = PathStyle::windows;
#else
using NativeChar = char;
#define FERNWRIGHT_TEXT(s) s
constexpr PathStyle k_native_path_style = PathStyle::posix;
#endif

// CMake's glob matches names without regard to case on Windows and macOS.
#if defined(_WIN32) || defined(__APPLE__)
constexpr bool k_glob_ignores_case = true;
#else
constexpr bool k_glob_ignores_case = false;
#endif

using NativeString = std::basic_string<NativeChar>;
using NativeStringView = std::basic_string_view<NativeChar>;

constexpr NativeStringView k_output_name = FERNWRIGHT_TEXT("fernwright.txt");

// The file is binary-clean: the line end is written as these characters.
#ifdef _WIN32
constexpr NativeStringView k_line_end = L"\r\n";
#else
constexpr NativeStringView k_line_end = "\n";
#endif

}  // namespace fernwright
