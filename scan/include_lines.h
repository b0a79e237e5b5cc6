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
  // .c, .cpp, headers and every other file an #include reaches: C and C++
  // alike, so raw strings R"x(...)x", digit separators (1'000) and the "%:"
  // spelling of '#' are read in headers of either.
  c_family,
  // .S, .sx: the preprocessor's lines as GCC reads assembler (no raw strings,
  // digit separators or "%:"), and the assembler's .include and .incbin.
  preprocessed_assembler,
  // .s: the assembler's .include and .incbin only. No splices; /* */ and //
  // comments, and a line that begins with '#' is a comment, as gas reads it
  // on every target; 'c is a character constant with no closing quote.
  plain_assembler,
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
  // 1-based: of the '#' (for __has_include, of its #if or #elif), or of
  // the .include or .incbin.
  std::size_t line = 0;
  bool next = false;      // #include_next, __has_include_next
  bool optional = false;  // __has_include: a missing file is no error
  // .include or .incbin of the assembler, always Form::quoted: gas looks for
  // it in its working directory and then the -I directories, not beside the
  // including file (so binutils 2.40).
  bool assembler = false;
  bool binary = false;  // .incbin: data, not text to read
};

// One #define (or a -D of the compile line): `body` is the replacement list
// with comments removed and white space between tokens reduced to one space.
struct Definition {
  std::string name;
  bool function_like = false;  // a '(' right after the name; its parameters are not kept
  std::string body;
  std::size_t line = 0;  // 0 for one from the compile line
};

struct ScannedFile {
  std::vector<IncludeLine> includes;    // in the order of the file
  std::vector<Definition> definitions;  // in the order of the file
};

// Reads `text` as `dialect`: every #include, #include_next, #import and
// __has_include(...) / __has_include_next(...) of the preprocessor, the
// latter anywhere in an #if or #elif; every #if branch taken, none
// evaluated. A directive is a logical line whose first token is '#':
// comments before it are blanks, even one that spans lines, if the line
// began outside one. Line splices are read everywhere but in raw strings,
// also with blanks between the backslash and the line's end (as GCC and
// Clang take them); comments and literals are respected, so that an
// #include inside a comment or a string is none, and a literal left open
// ends at its line's end, as the preprocessor reads on there. A leading
// UTF-8 byte order mark is skipped; CR LF ends a line as LF does.
// For assembler, .include "..." and .incbin "..." (any case, after blanks,
// comments and labels such as "x:" or "1:", and after a ';' that separates
// statements); gas takes only a quoted name there, after a blank (taken
// here also where it is a comment). A splice inside the keyword is not
// read there.
// With the #defines of the preprocessor; #undef is not read, so every
// value a name is ever given counts.
ScannedFile scan_text(std::string_view text, Dialect dialect);

// A compile definition as CMake keeps one in COMPILE_DEFINITIONS ("NAME",
// "NAME=value", "NAME=", "NAME(x)=value"), read as the compiler reads -D:
// the first '=' separates the value, which is 1 when there is none, and
// the whole is read as a #define (so "A=  x /* c */" has body "x", and
// "LWIP_HOOK_FILENAME=\"hooks.h\"" keeps its quotes). Nothing (an empty
// name) for one that does not begin with a macro name ("", "1A", "-DX").
Definition parse_compile_definition(std::string_view definition);

// Every definition each macro name is given anywhere, in any order.
using DefinitionTable = std::unordered_map<std::string, std::vector<Definition>>;

struct Expansion {
  // Each header name the tokens can expand to, as "\"a/b.h\"" or "<a/b.h>",
  // each once, in a stable order.
  std::vector<std::string> names;
  // In some combination the first token left is a name that no definition
  // defines (the tokens' own first, or one a value begins with): no header
  // name can come of it, and it compiles only where the #include is never
  // reached. A name no definition defines elsewhere stays as it is
  // (<FOO/x.h> is a header name).
  bool defined_nowhere = false;
  // Some value could not be followed (a function-like macro, token pasting,
  // more than k_max_expansions combinations, anything that is not a header
  // name in the end, such as "a.h" followed by more tokens): `reason` says
  // what, for a message, of the first met. The names found are kept.
  bool unfollowable = false;
  std::string reason;
};

// At most this many combinations of values are followed for one include.
constexpr std::size_t k_max_expansions = 64;

// What the tokens of a macro include (IncludeLine::Form::macro) can expand
// to through `definitions`, taking every distinct definition of each name
// in turn (one name keeps one value within a combination, as it has one
// within a compile): object-like macros are replaced, and their results
// rescanned, until one "..." string literal or a '<' ... '>' sequence is
// left; a token that came from a macro's own expansion is not expanded by
// it again. The tokens of a '<' ... '>' are joined as GCC joins them: one
// space where a blank stood before a token, none before the first token of
// a macro's expansion ("< P/x.h>" with P "stm32" gives <stm32/x.h>; Clang
// would keep that space). A function-like macro is unfollowable only where
// a '(' follows its name; elsewhere it stays as it is.
Expansion expand_include(std::string_view tokens, const DefinitionTable& definitions);

}  // namespace fernwright::scan
