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

// How a file is read, by its kind: the follow reads each file with the
// Lexing of the compile that reaches it (see language_mode.h); a Dialect
// stands for one where no compile is known.
enum class Dialect {
  // .c, .cpp, headers and every other file an #include reaches: C and C++
  // alike, so raw strings R"x(...)x", digit separators (1'000) and the "%:"
  // spelling of '#' are read in headers of either; no trigraphs.
  c_family,
  // .S, .sx: the preprocessor's lines as GCC reads assembler (no raw strings,
  // digit separators or "%:"), and the assembler's .include and .incbin.
  preprocessed_assembler,
  // .s: the assembler's .include and .incbin only. No splices; /* */ and //
  // comments, and a line that begins with '#' is a comment, as gas reads it
  // on every target; 'c is a character constant with no closing quote.
  plain_assembler,
};

// What the lexer of one compile takes from the text, beyond what every
// mode of C, C++ and preprocessed assembler shares.
struct Lexing {
  bool preprocessed = true;      // directives, splices, comments, literals
  bool assembler = false;        // gas's .include and .incbin
  bool trigraphs = false;        // ??= is '#', ??/ a backslash that can splice
  bool digraphs = true;          // %: is '#'
  bool raw_strings = true;       // R"x(...)x" and its prefixed forms
  bool digit_separators = true;  // 1'000
  bool operator==(const Lexing& other) const;
};

// The Lexing a Dialect stands for.
Lexing lexing_of(Dialect dialect);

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
  bool function_like = false;  // a '(' right after the name
  // A function-like macro's parameters as written between the parentheses,
  // without blanks or comments: "x,y", "fmt,...", GCC's "args...".
  std::string parameters;
  std::string body;
  std::size_t line = 0;  // 0 for one from the compile line
};

struct ScannedFile {
  std::vector<IncludeLine> includes;    // in the order of the file
  std::vector<Definition> definitions;  // in the order of the file
};

// Reads `text` as `lexing` says: every #include, #include_next, #import and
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
// Trigraphs, where read, are replaced before anything else, as the
// standard's first phase does; that phase is not undone inside a raw
// string (C++11 and C++14 in ISO mode read both), where a ??) before the
// closing delimiter would end it early here.
ScannedFile scan_text(std::string_view text, const Lexing& lexing);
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

}  // namespace fernwright::scan
