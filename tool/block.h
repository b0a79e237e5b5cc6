#pragma once

// The text written for one directory: its emitted path and the seven lines of
// CMake commands around it. Pure: strings in, strings out, for either kind of
// character (char on POSIX, wchar_t on Windows).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace fernwright {

// How a directory path is split into names. Under `windows` every backslash
// (and slash) is a separator; under `posix` only the slash is, and a
// backslash is an ordinary character of a name.
enum class PathStyle { posix, windows };

template <class Char>
using Text = std::basic_string<Char>;
template <class Char>
using TextView = std::basic_string_view<Char>;

constexpr std::size_t k_block_lines = 7;

template <class Char>
using Block = std::array<Text<Char>, k_block_lines>;

// Where, in every directory path of a walk from `start_path`, the emitted path
// begins: at the first character of the start path's last name, so that each
// emitted path is that name followed by the directory's path below the start.
// 0 when the start path is the root of a file system ("/", "C:\", and under
// PathStyle::windows a share's "\\server\share"), which has no name of its
// own: then the whole absolute path is kept.
template <class Char>
std::size_t emitted_path_offset(TextView<Char> start_path, PathStyle style);

// The emitted path of `directory_path`, a path of the walk that begins with
// the start path: its text from `offset` on (see emitted_path_offset), with
// every backslash turned into "/" under PathStyle::windows. Under
// PathStyle::posix the text is kept as it is, backslashes included.
template <class Char>
Text<Char> emitted_path(TextView<Char> directory_path, std::size_t offset, PathStyle style);

// Whether CMake reads `emitted` exactly as written, both as a bare argument
// and as the directory part of a quoted glob pattern. If not, the block
// quotes and escapes it; a plain path is written as it stands.
template <class Char>
bool is_plain_path(TextView<Char> emitted);

// What CMake can be told of a name, the one place both programs ask.
//
// Why no spelling of `emitted` makes CMake see exactly that directory, or
// nullptr if one does. Escaping cannot help with "$<" (the target commands
// evaluate generator expressions, in the globbed file names too), ';' (CMake
// splits its lists there), '[' and ']' that do not pair up (list splitting
// counts them, merging the next elements) or '\' (CMake turns it into '/'
// in paths). Under PathStyle::windows a name that ends in '.' cannot be told
// either: CMake opens paths through Win32, which drops that dot, so
// "proj/trail./*.c" globs proj/trail (a trailing space is kept there, as the
// name is never the path's last). The reason is a short phrase for a message.
template <class Char>
const char* cmake_cannot_read(TextView<Char> emitted, PathStyle style);

// Why a CMake list cannot hold `item` as one element that the target
// commands take as it stands, or nullptr if one can: the reasons of
// cmake_cannot_read that are the list's (';', "$<", '[' and ']' that do not
// pair up), not those that only matter where CMake opens a path ('\', a
// trailing '.').
template <class Char>
const char* cmake_list_cannot_hold(TextView<Char> item);

// Whether a directory called `name` would be taken for a source by the
// block's glob ("*.c", "*.cpp", "*.S"; without regard to case where CMake
// globs so). Such a directory makes the block list only files.
template <class Char>
bool looks_like_source(TextView<Char> name, bool ignore_case);

// Names compared as both programs compare them where case is ignored (as
// CMake's glob ignores it on Windows and macOS): by their ASCII letters.
template <class Char>
constexpr Char ascii_lower(Char c) {
  return c >= Char('A') && c <= Char('Z') ? Char(c - Char('A') + Char('a')) : c;
}

// Whether `text` ends in the ASCII `suffix`, without regard to the case of
// ASCII letters where `ignore_case` holds.
template <class Char>
bool ends_with_ascii(TextView<Char> text, std::string_view suffix, bool ignore_case) {
  if (text.size() < suffix.size()) {
    return false;
  }
  TextView<Char> tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    Char wanted = Char(suffix[i]);
    if (ignore_case ? ascii_lower(tail[i]) != ascii_lower(wanted) : tail[i] != wanted) {
      return false;
    }
  }
  return true;
}

// `text` with its ASCII capitals in lower case where `fold` holds, else as
// it is: the key a name is looked up by.
template <class Char>
Text<Char> ascii_folded(TextView<Char> text, bool fold) {
  Text<Char> out(text);
  if (fold) {
    for (Char& c : out) {
      c = ascii_lower(c);
    }
  }
  return out;
}

// What the walk knows of a directory's entries that changes its block.
struct BlockOptions {
  // A subdirectory (or link) would match the glob: "LIST_DIRECTORIES false".
  bool files_only = false;
};

// The seven lines (without terminators) that add the directory `emitted` to
// the include directories of ${project_elf} and its .c, .cpp and .S files to
// its sources. A path that is not plain is written as one quoted argument
// with CMake's escapes, and its glob metacharacters are bracketed, so that
// CMake sees exactly that directory and no line break enters a line. A path
// that CMake would read as something else is spelt so that it reads the
// directory: one named exactly like a keyword of the include command
// ("PUBLIC") gets a trailing '/', and one beginning with '~' (the home
// directory to CMake) a leading "./". Lines 3 to 7 never depend on `emitted`.
// The caller checks cmake_cannot_read first.
template <class Char>
Block<Char> directory_block(TextView<Char> emitted, BlockOptions options = {});

// Appends the same seven lines to `out`, each followed by `line_end`: the
// form the writer uses, which reuses its buffer.
template <class Char>
void append_block(Text<Char>& out, TextView<Char> emitted, TextView<Char> line_end,
                  BlockOptions options = {});

}  // namespace fernwright
