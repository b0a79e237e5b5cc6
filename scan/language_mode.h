#pragma once

// How one compile reads its text: which compiler, which language and
// standard, and so which of trigraphs, digraphs, raw strings and digit
// separators its lexer takes, and in which encoding its #include names
// become file names. Pure: the compile line's options in, plain data out;
// every rule here was measured on gcc 12 and clang 14 (-E -H on small
// files), the MSVC ones taken from its documentation.

#include <string>
#include <vector>

#include "include_lines.h"

namespace fernwright::scan {

enum class CompilerFamily {
  gnu,       // GCC, and mingw-w64's GCC (CMake's compiler id GNU)
  clang,     // Clang with its GNU driver (id Clang, front end GNU)
  msvc,      // cl (id MSVC)
  clang_cl,  // clang-cl (id Clang, front end variant MSVC)
};

enum class SourceLanguage {
  c,
  cxx,
  assembler_with_cpp,  // .S, .sx: the preprocessor reads it first
  assembler,           // .s: the assembler alone
};

enum class Switch { unset, on, off };

struct LanguageMode {
  CompilerFamily compiler = CompilerFamily::gnu;
  SourceLanguage language = SourceLanguage::c;
  // The standard's year: C 1989, 1994 (iso9899:199409), 1999, 2011, 2017,
  // 2023; C++ 1998, 2011, 2014, 2017, 2020, 2023, 2026. 0: the compiler's
  // default (gcc 12: gnu17 and gnu++17; clang 14: gnu17 and gnu++14; cl
  // and clang-cl: C++14, and C89 with extensions for C).
  int standard = 0;
  // GNU's dialect of the standard (-std=gnu17) or ISO's (-std=c17); unset:
  // the compiler's default, GNU's for gcc and clang. cl has only its own.
  Switch gnu_dialect = Switch::unset;
  // -trigraphs, -ftrigraphs, -fno-trigraphs, /Zc:trigraphs[-]; unset: as
  // the standard and dialect have it.
  Switch trigraphs = Switch::unset;
};

// What the lexer of `mode` takes:
// - trigraphs: ISO C (every standard, C23's draft c2x too in gcc 12 and
//   clang 14), ISO C++ to C++14, preprocessed assembler under clang in an
//   ISO standard; gcc's assembler and cl, clang-cl only when switched on.
// - digraphs ("%:"): everywhere but ISO C89 and gcc's assembler.
// - raw strings: C++11 and later; in C only gcc's GNU dialects from gnu99.
// - digit separators: C++14 and later, C23 (c2x); clang's assembler as
//   its C; never gcc's assembler, nor C under cl.
Lexing lexing_for(const LanguageMode& mode);

// The mode of a compile from its options as the compiler takes them, the
// last of each kind winning: -std=, --std=, -ansi, -trigraphs,
// -ftrigraphs, -fno-trigraphs for gcc and clang; /std: (or -std:),
// /Zc:trigraphs[-] for cl and clang-cl. Options it does not know are
// passed over.
LanguageMode language_mode(CompilerFamily compiler, SourceLanguage language,
                           const std::vector<std::string>& options);

// How the bytes of a file become characters and its #include names file
// names, for one compile on this host.
struct Encoding {
  // 0: UTF-8, as the bytes are (POSIX passes them to the file system
  // untouched); else the Windows code page the names' bytes are read in
  // (1252, 932).
  unsigned name_code_page = 0;
  // The compiler reads the whole text in that code page (cl without
  // /utf-8), so that a Shift_JIS second byte 0x5C is no backslash; false:
  // byte by byte, as GCC lexes (where 0x5C before a newline splices).
  bool text_in_code_page = false;
  bool operator==(const Encoding& other) const {
    return name_code_page == other.name_code_page && text_in_code_page == other.text_in_code_page;
  }
};

// The Encoding of a compile on a Windows host whose ANSI code page is
// `ansi_code_page` (GetACP()), from its options: cl reads the source in
// that code page unless /utf-8 or /source-charset:utf-8 says UTF-8;
// clang-cl and clang read UTF-8 whatever the options; mingw-w64's GCC
// lexes bytes and hands a name's bytes to the narrow file API, which reads
// them in the ANSI code page. A UTF-8 byte order mark or a UTF-16 one
// decides before this (see text_encoding.h). On a POSIX host every
// compile's names are bytes: give `ansi_code_page` 0.
Encoding encoding_for(CompilerFamily compiler, unsigned ansi_code_page,
                      const std::vector<std::string>& options);

}  // namespace fernwright::scan
