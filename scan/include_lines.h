#pragma once

// What a C, C++ or assembler file asks for by name: its #include lines and
// the like, taken whatever #if they stand in, and its #defines, so that the
// header names a macro include can expand to are known. Pure: text in,
// lists out, no file system.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fernwright::scan {

// How a file is read.
enum class Dialect {
  c_family,               // .c, .cpp, headers and every other file an #include reaches
  preprocessed_assembler, // .S, .sx: the preprocessor's lines and the assembler's
  plain_assembler,        // .s: the assembler's .include and .incbin only
};

struct IncludeLine {
  enum class Form {
    quoted,  // "name": beside the including file first, then the include path
    angled,  // <name>: the include path only
    macro,   // anything else after the directive: `name` holds its tokens
  };
  Form form = Form::quoted;
  // The name between the delimiters, as written (no escapes are read, as a
  // header name has none); for Form::macro the tokens, white space between
  // them reduced to one space, comments removed.
  std::string name;
  std::size_t line = 0;     // 1-based, of the line the directive begins on
  bool next = false;        // #include_next, __has_include_next
  bool optional = false;    // __has_include: a missing file is no error
  bool assembler = false;   // .include or .incbin of the assembler
};

// One #define (or a -D of the compile line): `body` is the replacement list
// with comments removed and white space between tokens reduced to one space.
struct Definition {
  std::string name;
  bool function_like = false;
  std::string body;
  std::size_t line = 0;  // 0 for one from the compile line
};

struct ScannedFile {
  std::vector<IncludeLine> includes;   // in the order of the file
  std::vector<Definition> definitions; // in the order of the file
};

// Reads `text` as `dialect`: every #include, #include_next, #import and
// __has_include(...) / __has_include_next(...) of the preprocessor
// (line continuations, comments and string literals respected, so that an
// #include inside a comment or a string is none; every #if branch taken),
// and for assembler the .include "..." and .incbin "..." directives; with
// the #defines of the preprocessor.
ScannedFile scan_text(std::string_view text, Dialect dialect);

// A compile definition as CMake keeps one ("NAME", "NAME=value"; value 1
// when none is given, as -DNAME means), or nothing (empty name) for one
// that names no macro.
Definition parse_compile_definition(std::string_view definition);

// Every definition each macro name is given anywhere, in any order.
using DefinitionTable = std::unordered_map<std::string, std::vector<Definition>>;

struct Expansion {
  // Each header name the tokens can expand to, as "\"a/b.h\"" or "<a/b.h>",
  // each once, in a stable order.
  std::vector<std::string> names;
  // The tokens name a macro that no definition defines (or expand through
  // one): no header name can come of it, and it compiles only where the
  // #include is never reached.
  bool defined_nowhere = false;
  // Some value could not be followed (a function-like macro, token pasting,
  // too many combinations, anything that is not a header name in the end):
  // `reason` says what, for a message.
  bool unfollowable = false;
  std::string reason;
};

// What the tokens of a macro include (IncludeLine::Form::macro) can expand
// to through `definitions`, taking every definition of each name in turn:
// object-like macros are replaced, repeatedly, until a "..." string literal
// or a <...> sequence is left.
Expansion expand_include(std::string_view tokens, const DefinitionTable& definitions);

}  // namespace fernwright::scan
