#pragma once

// What a file's suffix makes it to the helpers, from one table (suffixes.cc):
// which sources a target takes unless told otherwise, the language CMake
// compiles each as, which are named in a warning when not taken, which a
// compiler compiles at all, how a GNU driver reads them (C, or assembler with
// or without the preprocessor), and which files are headers. Pure. (The
// tool's blocks glob their own three, .c, .cpp and .S, in tool/block.cc.)

#include <string_view>
#include <vector>

namespace fernwright::scan {

// How a GNU driver reads a file by its suffix.
enum class DriverReading {
  c_family,                // .c, .cpp, .cc, ...
  preprocessed_assembler,  // .S, .sx
  plain_assembler,         // .s
  unknown,                 // .asm: taken for a file to link, unless told
};

// A suffix the helpers know.
struct KnownSuffix {
  std::string_view text;      // ".c"
  std::string_view language;  // as CMake compiles it: C, CXX, ASM
  // The helper sets the language itself: what CMake makes of .s and .sx
  // depends on the directory that made the target.
  bool set_language;
  bool taken;             // a target takes it without EXTRA_SUFFIXES
  bool named_untaken;     // not taken, it is named in a warning
  bool keeps_case_only;   // only where names keep their case (.C); else it is .c
  DriverReading reading;  // by a GNU driver
};

// Every known suffix, the taken ones first in the order a target takes them.
const std::vector<KnownSuffix>& known_suffixes();

// The known suffix that the last extension of `suffix` (".s.gcc" has
// ".gcc") is, or nullptr: the one spelt so, or else one that is the same
// without regard to case (".CPP" is .cpp, ".Sx" is .sx). Where `fold_case`
// holds, ".C" is .c.
const KnownSuffix* known_suffix(std::string_view suffix, bool fold_case);

// Whether the file `name` ends in a suffix that is named when not taken
// (.s, .sx, .cc, .cxx, .c++, .C), with regard to case unless `fold_case`
// (then .C is .c, which is taken).
bool has_untaken_source_suffix(std::string_view name, bool fold_case);

// Whether a compiler compiles the file at `path` by its suffix, spelt
// exactly as one of the table's (any of them, taken or not).
bool has_compiled_suffix(std::string_view path);

// How a GNU driver reads the file at `path`, by its suffix spelt exactly
// as one of the table's; DriverReading::c_family for any other (a header).
DriverReading driver_reading(std::string_view path);

// Whether `name` has a header's suffix (.h, .hh, .hpp, .hxx, .h++, .inc,
// .inl, in any case), and is no make fragment named so (Makefile.inc).
bool has_header_suffix(std::string_view name);

}  // namespace fernwright::scan
