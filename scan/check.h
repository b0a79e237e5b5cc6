#pragma once

// What the check at the end of a configure (check_command.cc) reckons with,
// once every target, flag and language is known: how long a target's
// compile line can get and the limit of its compiler on the host, which of
// the toolchain's files an #include names, and the directory an item of
// INCLUDE_DIRECTORIES names. Pure: the command lists the toolchain's
// directories and reads the walks' states.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fernwright::scan {

// A language as the project compiles it.
struct Compiler {
  std::string language;  // C, CXX, ASM
  std::string id;        // CMAKE_<LANG>_COMPILER_ID
  std::string flags;     // the language's flags and the longest configuration's
  bool response_file = false;
  std::vector<std::string> implicit_directories;
};

// A target's compile line as CMake has it: items as written, generator
// expressions and all.
struct CompileLine {
  std::string target;
  std::vector<std::string> include_directories;
  std::vector<std::string> definitions;
  std::vector<std::string> options;
  // The target's own sources as CMake has them, and the directory that
  // relative ones are in, for FOLLOW_INCLUDES to read them.
  std::string source_directory;
  std::vector<std::string> sources;
};

// The characters `text` takes on a command line: bytes, or on a Windows
// host UTF-16 code units, which CreateProcess counts.
std::size_t command_line_units(std::string_view text, bool windows);

// How long the compile line of `line` for `compiler` can get, at most: its
// include flags, definitions, options and flags, each as the compiler's
// driver hands it on (a GNU driver quotes each option in '...' for its
// compiler proper, a ' as '\'', and splits "-I<dir>" into two), and 1,024
// for the source, the object and the driver's own options.
struct LineLength {
  std::size_t include_flags = 0;
  std::size_t rest = 0;
  std::size_t total() const { return include_flags + rest; }
};
LineLength compile_line_length(const CompileLine& line, const Compiler& compiler, bool windows);

// The longest compile line a compiler takes on this host, 0 for no limit:
// a GNU driver hands its options to its compiler proper in one string,
// which may not pass 131,072 bytes on Linux (COLLECT_GCC_OPTIONS) nor 32,767
// characters on Windows, response file or not; other drivers read a
// response file themselves, and without one the whole line has the same
// limits.
std::size_t command_line_limit(const Compiler& compiler, bool windows);

// Whether the toolchain's file at `path` (relative to one of its include
// directories) is one an #include names: a header's suffix, as
// has_header_suffix() (suffixes.h) has them, or none at all (C++'s <new>, <vector>),
// unless the name is in capitals, as GCC's include-fixed/README, of which
// nearly every tree has a namesake.
bool is_toolchain_header(std::string_view path);

// The include directory an item of INCLUDE_DIRECTORIES names, without the
// $<BUILD_INTERFACE:...> around it; "" for another generator expression.
std::string plain_include_directory(std::string_view item);

}  // namespace fernwright::scan
