#include "block.h"

#include <algorithm>
#include <type_traits>

namespace fernwright {

namespace {

constexpr std::string_view k_include_head = "target_include_directories(${project_elf} PRIVATE ";
constexpr std::string_view k_glob_head = "file(GLOB dir_sources ";
constexpr std::string_view k_files_only = "LIST_DIRECTORIES false ";
// Arguments that target_include_directories takes for keywords, quoted or not.
constexpr std::array<std::string_view, 6> k_include_keywords = {
    "AFTER", "BEFORE", "INTERFACE", "PRIVATE", "PUBLIC", "SYSTEM",
};
constexpr std::array<std::string_view, 3> k_suffixes = {"/*.c", "/*.cpp", "/*.S"};
constexpr std::array<std::string_view, 5> k_fixed_lines = {
    "if(dir_sources)",
    "    foreach(src ${dir_sources})",
    "        target_sources(${project_elf} PRIVATE ${src})",
    "    endforeach()",
    "endif()",
};

template <class Char>
void append_ascii(Text<Char>& out, std::string_view ascii) {
  out.append(ascii.begin(), ascii.end());
}

template <class Char>
bool equals_ascii(TextView<Char> text, std::string_view ascii) {
  return text.size() == ascii.size() && std::equal(ascii.begin(), ascii.end(), text.begin());
}

template <class Char>
bool is_include_keyword(TextView<Char> emitted) {
  return std::any_of(k_include_keywords.begin(), k_include_keywords.end(),
                     [&](std::string_view keyword) { return equals_ascii(emitted, keyword); });
}

// CMake reads a path that begins with '~' as one in a home directory.
template <class Char>
bool begins_with_tilde(TextView<Char> emitted) {
  return !emitted.empty() && emitted.front() == Char('~');
}

template <class Char>
bool is_separator(Char c, PathStyle style) {
  return c == Char('/') || (style == PathStyle::windows && c == Char('\\'));
}

// Characters that CMake reads specially in a bare argument (white space,
// quotes, escapes, variable references, comments, parentheses, control
// characters) or in a glob pattern ('[', '*', '?'), and '@', which a project
// that leaves CMP0053 unset reads as the start of an @VAR@ reference. A ';' is
// not among them: no quoting carries it through a CMake list.
template <class Char>
bool is_special(Char c) {
  // Bytes of multibyte characters are negative as a signed char.
  auto code = static_cast<std::make_unsigned_t<Char>>(c);  // NOLINT(bugprone-signed-char-misuse)
  if (code < 0x20 || code == 0x7f) {
    return true;
  }
  switch (c) {
    case Char(' '):
    case Char('('):
    case Char(')'):
    case Char('#'):
    case Char('"'):
    case Char('\\'):
    case Char('$'):
    case Char('@'):
    case Char('['):
    case Char('*'):
    case Char('?'):
      return true;
    default:
      return false;
  }
}

// Appends `c` as it must stand inside a quoted CMake argument. CMake reads
// "\@" as '@' whatever CMP0053 says; a bare '@' under its old setting can
// start a variable reference.
template <class Char>
void append_quoted_char(Text<Char>& out, Char c) {
  switch (c) {
    case Char('"'):
    case Char('\\'):
    case Char('$'):
    case Char('@'):
      out += Char('\\');
      out += c;
      break;
    case Char('\n'):
      append_ascii(out, "\\n");
      break;
    case Char('\r'):
      append_ascii(out, "\\r");
      break;
    case Char('\t'):
      append_ascii(out, "\\t");
      break;
    default:
      out += c;
  }
}

template <class Char>
void append_include_line(Text<Char>& out, TextView<Char> emitted, bool plain) {
  append_ascii(out, k_include_head);
  if (!plain) {
    out += Char('"');
  }
  if (begins_with_tilde(emitted)) {
    append_ascii(out, "./");
  }
  if (plain) {
    out += emitted;
  } else {
    for (Char c : emitted) {
      append_quoted_char(out, c);
    }
  }
  if (is_include_keyword(emitted)) {
    out += Char('/');
  }
  if (!plain) {
    out += Char('"');
  }
  out += Char(')');
}

template <class Char>
void append_glob_line(Text<Char>& out, TextView<Char> emitted, bool plain, BlockOptions options) {
  append_ascii(out, k_glob_head);
  if (options.files_only) {
    append_ascii(out, k_files_only);
  }
  for (std::string_view suffix : k_suffixes) {
    out += Char('"');
    if (begins_with_tilde(emitted)) {
      append_ascii(out, "./");
    }
    if (plain) {
      out += emitted;
    } else {
      for (Char c : emitted) {
        if (c == Char('[') || c == Char('*') || c == Char('?')) {
          out += Char('[');
          out += c;
          out += Char(']');
        } else {
          append_quoted_char(out, c);
        }
      }
    }
    append_ascii(out, suffix);
    append_ascii(out, "\"  ");
  }
  out += Char(')');
}

}  // namespace

// Whether `path` is the root of a Windows share, "\\\\server\\share" (with
// or without a trailing separator), which has no name of its own either.
template <class Char>
bool is_share_root(TextView<Char> path, PathStyle style) {
  if (style != PathStyle::windows || path.size() < 2 || !is_separator(path[0], style) ||
      !is_separator(path[1], style)) {
    return false;
  }
  std::size_t separators = 0;
  for (std::size_t i = 2; i + 1 < path.size(); ++i) {
    separators += is_separator(path[i], style) ? 1 : 0;
  }
  return separators == 1;
}

template <class Char>
std::size_t emitted_path_offset(TextView<Char> start_path, PathStyle style) {
  if (is_share_root(start_path, style)) {
    return 0;
  }
  std::size_t end = start_path.size();
  while (end > 0 && !is_separator(start_path[end - 1], style)) {
    --end;
  }
  // A path that ends in a separator is a root: its last name is empty.
  return end == start_path.size() ? 0 : end;
}

template <class Char>
Text<Char> emitted_path(TextView<Char> directory_path, std::size_t offset, PathStyle style) {
  Text<Char> emitted(directory_path.substr(offset));
  if (style == PathStyle::windows) {
    for (Char& c : emitted) {
      if (c == Char('\\')) {
        c = Char('/');
      }
    }
  }
  return emitted;
}

template <class Char>
bool is_plain_path(TextView<Char> emitted) {
  for (Char c : emitted) {
    if (is_special(c)) {
      return false;
    }
  }
  return true;
}

namespace {

// The reasons of cmake_cannot_read, or with `as_list_item` only those of a
// list: in one pass, so that the first reason in the text is the one named.
template <class Char>
const char* reason_cmake_cannot_take(TextView<Char> text, PathStyle style, bool as_list_item) {
  std::size_t open = 0;
  std::size_t close = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    Char c = text[i];
    if (!as_list_item && style == PathStyle::windows && c == Char('.') &&
        (i + 1 == text.size() || text[i + 1] == Char('/'))) {
      return "CMake for Windows would drop the '.' at the end of a name in it and read another "
             "directory";
    }
    if (c == Char('$') && i + 1 < text.size() && text[i + 1] == Char('<')) {
      return "CMake would read '$<' in it as a generator expression";
    }
    if (c == Char(';')) {
      return "CMake would split it at ';' into several paths";
    }
    if (!as_list_item && c == Char('\\')) {
      return "CMake would turn its '\\' into '/'";
    }
    open += c == Char('[') ? 1 : 0;
    close += c == Char(']') ? 1 : 0;
  }
  if (open != close) {
    return "CMake would merge the paths after it into it, as its '[' and ']' do not pair up";
  }
  return nullptr;
}

}  // namespace

template <class Char>
const char* cmake_cannot_read(TextView<Char> emitted, PathStyle style) {
  return reason_cmake_cannot_take(emitted, style, /*as_list_item=*/false);
}

template <class Char>
const char* cmake_list_cannot_hold(TextView<Char> item) {
  return reason_cmake_cannot_take(item, PathStyle::posix, /*as_list_item=*/true);
}

template <class Char>
bool looks_like_source(TextView<Char> name, bool ignore_case) {
  return std::any_of(k_suffixes.begin(), k_suffixes.end(), [&](std::string_view suffix) {
    return ends_with_ascii(name, suffix.substr(2), ignore_case);  // without "/*"
  });
}

template <class Char>
Block<Char> directory_block(TextView<Char> emitted, BlockOptions options) {
  bool plain = is_plain_path(emitted);
  Block<Char> block;
  append_include_line(block[0], emitted, plain);
  append_glob_line(block[1], emitted, plain, options);
  for (std::size_t i = 0; i < k_fixed_lines.size(); ++i) {
    append_ascii(block[i + 2], k_fixed_lines[i]);
  }
  return block;
}

template <class Char>
void append_block(Text<Char>& out, TextView<Char> emitted, TextView<Char> line_end,
                  BlockOptions options) {
  bool plain = is_plain_path(emitted);
  append_include_line(out, emitted, plain);
  out += line_end;
  append_glob_line(out, emitted, plain, options);
  out += line_end;
  for (std::string_view line : k_fixed_lines) {
    append_ascii(out, line);
    out += line_end;
  }
}

#define FERNWRIGHT_INSTANTIATE(Char)                                              \
  template std::size_t emitted_path_offset<Char>(TextView<Char>, PathStyle);      \
  template Text<Char> emitted_path<Char>(TextView<Char>, std::size_t, PathStyle); \
  template bool is_plain_path<Char>(TextView<Char>);                              \
  template const char* cmake_cannot_read<Char>(TextView<Char>, PathStyle);        \
  template const char* cmake_list_cannot_hold<Char>(TextView<Char>);              \
  template bool looks_like_source<Char>(TextView<Char>, bool);                    \
  template Block<Char> directory_block<Char>(TextView<Char>, BlockOptions);       \
  template void append_block<Char>(Text<Char>&, TextView<Char>, TextView<Char>, BlockOptions);

FERNWRIGHT_INSTANTIATE(char)
FERNWRIGHT_INSTANTIATE(wchar_t)

#undef FERNWRIGHT_INSTANTIATE

}  // namespace fernwright
