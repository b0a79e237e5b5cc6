// A stand-in for a Windows compiler, for the Windows tests under Wine, where
// no real one is at hand: named like a GNU cross compiler and given CMake's
// GNU compile lines, it opens the headers a compiler on Windows would open,
// the way one opens them, and says which in its depfile.
//
//   <name>.exe [option...] -c SOURCE [-o OBJECT] [-MD|-MMD] [-MF DEPFILE] [-MT|-MQ TARGET]
//   <name>.exe [option...] [OBJECT...] -o OUTPUT      a link: an empty OUTPUT
//
// Options taken: -I, -iquote, -isystem (each joined to its directory or
// apart), -include FILE, -D and -U (passed over: every #if branch counts),
// -o, -c, -MD, -MMD, -MF, -MT, -MQ, -x, @FILE (a response file), and
// --utf-8, which reads include names as UTF-8 as cl's /utf-8 would; every
// other option is passed over.
//
// The text is lexed byte by byte, as GCC lexes it (a Shift_JIS second byte
// 0x5C before a line's end splices the next line on), after a UTF-8
// byte-order mark; a UTF-16 text (either order, after its mark), which cl
// compiles, is made UTF-8 first. An include's name is read in the ANSI code
// page (GetACP()), as mingw-w64's GCC 12 hands its bytes to the narrow file
// API; in UTF-8 with --utf-8, and in a UTF-16 text. Only directives are
// looked at: line splices, comments and literals as far as they hide one,
// and #include, #include_next and #import lines ("..." or <...>; a macro
// include fails, naming its line).
//
// Each header is looked up as GCC orders the search, through Win32: a quoted
// include beside the file that has it, then the -iquote directories; then,
// for both forms, the -I directories and the -isystem ones in order; each
// candidate is opened with CreateFileW, so '\' and '/' both separate, ".."
// is taken by the text, and names fold as the file system folds them. A file
// is read once. A header that is not found fails the compile as GCC does
// ("<file>:<line>:<column>: fatal error: <name>: No such file or directory")
// and writes nothing. Otherwise the object is written empty, and the depfile
// lists the source and every header opened, each by the full path Windows
// gives the open file (as the disk spells it), '/' between names, UTF-8.

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

namespace {

std::string utf8_of(const std::wstring& wide) {
  if (wide.empty()) {
    return std::string();
  }
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// `bytes` read in `code_page`; a byte that is no text of it becomes U+FFFD,
// as it would in a compiler's diagnostic.
std::wstring wide_of(const std::string& bytes, UINT code_page) {
  if (bytes.empty()) {
    return std::wstring();
  }
  int size =
      MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), size);
  return out;
}

void say(const std::string& text) {
  std::fputs(text.c_str(), stderr);
}

struct Options {
  std::vector<std::wstring> quote_directories;
  std::vector<std::wstring> directories;  // -I, then -isystem
  std::vector<std::wstring> system_directories;
  std::vector<std::wstring> forced_includes;
  std::vector<std::wstring> inputs;
  std::wstring output;
  std::wstring depfile;
  std::wstring depfile_target;
  bool compile = false;
  bool dependencies = false;
  bool utf8 = false;
};

bool read_whole_file(const std::wstring& path, std::string& bytes, HANDLE* kept = nullptr) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  bytes.clear();
  char buffer[65536];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0) {
    bytes.append(buffer, got);
  }
  if (kept != nullptr && ok) {
    *kept = file;
  } else {
    CloseHandle(file);
  }
  return ok;
}

// The arguments of a response file, split as GCC splits them: white space
// between, quotes around, '\' before a character taking it as it is.
void response_file_arguments(const std::wstring& path, std::vector<std::wstring>& arguments) {
  std::string bytes;
  if (!read_whole_file(path, bytes)) {
    return;
  }
  std::wstring text = wide_of(bytes, CP_UTF8);
  std::wstring current;
  bool in_argument = false;
  wchar_t quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == L'\\' && i + 1 < text.size()) {
      current += text[++i];
      in_argument = true;
    } else if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        current += c;
      }
    } else if (c == L'"' || c == L'\'') {
      quote = c;
      in_argument = true;
    } else if (c == L' ' || c == L'\t' || c == L'\r' || c == L'\n') {
      if (in_argument) {
        arguments.push_back(current);
      }
      current.clear();
      in_argument = false;
    } else {
      current += c;
      in_argument = true;
    }
  }
  if (in_argument) {
    arguments.push_back(current);
  }
}

// Options of GCC that take the next argument when not joined to it, of
// those passed over.
bool takes_argument(const std::wstring& option) {
  static const wchar_t* const k_taking[] = {
      L"-x",       L"-D", L"-U", L"-idirafter", L"-imacros", L"-iprefix", L"-iwithprefix",
      L"-Xlinker", L"-L", L"-l", L"-T",         L"-u",       L"-z",       L"--param"};
  for (const wchar_t* name : k_taking) {
    if (option == name) {
      return true;
    }
  }
  return false;
}

void parse_options(std::vector<std::wstring> arguments, Options& options) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring argument = arguments[i];
    auto value = [&](const wchar_t* name, std::wstring& out) {
      std::size_t length = std::wcslen(name);
      if (argument.compare(0, length, name) != 0) {
        return false;
      }
      if (argument.size() > length) {
        out = argument.substr(length);
        return true;
      }
      if (i + 1 < arguments.size()) {
        out = arguments[++i];
        return true;
      }
      say("standin-cc: error: missing argument to '" + utf8_of(argument) + "'\n");
      out.clear();
      return true;
    };
    std::wstring got;
    if (!argument.empty() && argument[0] == L'@') {
      std::vector<std::wstring> more;
      response_file_arguments(argument.substr(1), more);
      arguments.insert(arguments.begin() + static_cast<long>(i) + 1, more.begin(), more.end());
    } else if (argument == L"--utf-8") {
      options.utf8 = true;
    } else if (argument == L"-c") {
      options.compile = true;
    } else if (argument == L"-MD" || argument == L"-MMD") {
      options.dependencies = true;
    } else if (argument == L"-include") {
      if (value(L"-include", got)) {
        options.forced_includes.push_back(got);
      }
    } else if (argument.compare(0, 7, L"-iquote") == 0) {
      value(L"-iquote", got);
      options.quote_directories.push_back(got);
    } else if (argument.compare(0, 8, L"-isystem") == 0) {
      value(L"-isystem", got);
      options.system_directories.push_back(got);
    } else if (argument.compare(0, 2, L"-I") == 0) {
      value(L"-I", got);
      options.directories.push_back(got);
    } else if (argument.compare(0, 3, L"-MF") == 0) {
      value(L"-MF", options.depfile);
    } else if (argument.compare(0, 3, L"-MT") == 0 || argument.compare(0, 3, L"-MQ") == 0) {
      value(argument.substr(0, 3).c_str(), options.depfile_target);
    } else if (argument.compare(0, 2, L"-o") == 0) {
      value(L"-o", options.output);
    } else if (takes_argument(argument)) {
      ++i;
    } else if (argument.empty() || argument[0] != L'-') {
      options.inputs.push_back(argument);
    }
  }
  options.directories.insert(options.directories.end(), options.system_directories.begin(),
                             options.system_directories.end());
}

// A file's text as GCC lexes it, byte by byte; a UTF-16 one (either order,
// after its byte-order mark), which cl compiles, made UTF-8 first. A UTF-8
// mark is skipped.
struct Text {
  std::string bytes;
  bool names_in_utf8 = false;  // the names are UTF-8 whatever the options
};

Text decoded(const std::string& bytes) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  Text text;
  if (bytes.size() >= 2 &&
      ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    bool little = byte(0) == 0xFF;
    std::wstring wide;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
      wide += static_cast<wchar_t>(little ? byte(i) | (byte(i + 1) << 8)
                                          : (byte(i) << 8) | byte(i + 1));
    }
    text.bytes = utf8_of(wide);
    text.names_in_utf8 = true;
  } else if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
    text.bytes = bytes.substr(3);
  } else {
    text.bytes = bytes;
  }
  return text;
}

struct IncludeLine {
  std::size_t line = 0;
  std::size_t column = 0;
  bool angled = false;
  bool well_formed = true;
  std::string name;  // the bytes between the quotes or brackets
};

// The #include lines of `text`, every #if branch alike.
std::vector<IncludeLine> include_lines(const std::string& text) {
  // Logical lines, splices taken out (a '\' byte before the line's end,
  // even the second byte of a Shift_JIS character, as GCC takes it), each
  // with the physical line it starts on.
  std::vector<std::pair<std::string, std::size_t>> lines;
  std::string current;
  std::size_t physical = 1;
  std::size_t start = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      ++physical;
    } else if (text[i] == '\\' && i + 2 < text.size() && text[i + 1] == '\r' &&
               text[i + 2] == '\n') {
      i += 2;
      ++physical;
    } else if (text[i] == '\n') {
      lines.emplace_back(current, start);
      current.clear();
      start = ++physical;
    } else {
      current += text[i];
    }
  }
  lines.emplace_back(current, start);

  std::vector<IncludeLine> found;
  bool in_comment = false;
  for (const auto& logical : lines) {
    // (Not a structured binding: a lambda below takes `line`.)
    const std::string& line = logical.first;
    std::size_t i = 0;
    std::size_t n = line.size();
    auto skip_space = [&]() {
      for (;;) {
        if (in_comment) {
          std::size_t end = line.find("*/", i);
          if (end == std::string::npos) {
            i = n;
            return;
          }
          i = end + 2;
          in_comment = false;
        }
        while (i < n && std::strchr(" \t\f\v\r", line[i]) != nullptr) {
          ++i;
        }
        if (line.compare(i, 2, "/*") == 0) {
          in_comment = true;
          i += 2;
          continue;
        }
        if (line.compare(i, 2, "//") == 0) {
          i = n;
        }
        return;
      }
    };
    skip_space();
    if (i < n && line[i] == '#') {
      ++i;
      skip_space();
      std::size_t word = i;
      while (i < n && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_')) {
        ++i;
      }
      std::string directive = line.substr(word, i - word);
      if (directive == "include" || directive == "include_next" || directive == "import") {
        skip_space();
        IncludeLine include;
        include.line = logical.second;
        include.column = i + 1;
        char close = i < n && line[i] == '"' ? '"' : i < n && line[i] == '<' ? '>' : 0;
        std::size_t end = close != 0 ? line.find(close, i + 1) : std::string::npos;
        if (end == std::string::npos) {
          include.well_formed = false;
          include.name = line.substr(i);
        } else {
          include.angled = close == '>';
          include.name = line.substr(i + 1, end - i - 1);
          i = end + 1;
        }
        found.push_back(include);
      }
    }
    // The rest of the line, for a comment that goes on past it.
    while (i < n) {
      if (in_comment) {
        std::size_t end = line.find("*/", i);
        if (end == std::string::npos) {
          break;
        }
        i = end + 2;
        in_comment = false;
      } else if (line[i] == '"' || line[i] == '\'') {
        char quote = line[i++];
        while (i < n && line[i] != quote) {
          i += line[i] == '\\' ? 2 : 1;
        }
        ++i;
      } else if (line.compare(i, 2, "//") == 0) {
        break;
      } else if (line.compare(i, 2, "/*") == 0) {
        in_comment = true;
        i += 2;
      } else {
        ++i;
      }
    }
  }
  return found;
}

bool is_separator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool is_absolute(const std::wstring& path) {
  return (!path.empty() && is_separator(path[0])) ||
         (path.size() >= 2 && path[1] == L':' && iswalpha(path[0]));
}

std::wstring directory_of(const std::wstring& path) {
  std::size_t at = path.find_last_of(L"\\/");
  if (at == std::wstring::npos) {
    return L".";
  }
  return path.substr(0, at == 0 ? 1 : at);
}

std::wstring joined(const std::wstring& directory, const std::wstring& name) {
  if (directory.empty() || is_separator(directory.back())) {
    return directory + name;
  }
  return directory + L"\\" + name;
}

// The path Windows gives the open file, '/' between names.
std::string full_path(HANDLE file, const std::wstring& path) {
  std::wstring out(32768, L'\0');
  DWORD size = GetFinalPathNameByHandleW(file, out.data(), static_cast<DWORD>(out.size()),
                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (size == 0 || size >= out.size()) {
    size = GetFullPathNameW(path.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
  }
  out.resize(size < out.size() ? size : 0);
  if (out.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    out = L"\\\\" + out.substr(8);
  } else if (out.compare(0, 4, L"\\\\?\\") == 0) {
    out = out.substr(4);
  }
  for (wchar_t& c : out) {
    if (c == L'\\') {
      c = L'/';
    }
  }
  return utf8_of(out);
}

class Compile {
 public:
  explicit Compile(const Options& options) : options_(options) {}

  bool run(const std::wstring& source);
  const std::vector<std::string>& opened() const { return opened_; }

 private:
  // Opens and reads `path` where it is a file; false where it is not one.
  bool open(const std::wstring& path, std::string& bytes, std::string& full);
  bool read_file(const std::wstring& path, const std::string& bytes, std::size_t depth);
  // `name`: the line's, as the compiler reads it (a forced include's as
  // given on the command line).
  bool include(const std::wstring& file, const IncludeLine& line, const std::wstring& name,
               std::size_t depth, bool forced);

  const Options& options_;
  std::vector<std::string> opened_;
  std::set<std::string> seen_;
};

bool Compile::open(const std::wstring& path, std::string& bytes, std::string& full) {
  HANDLE file = INVALID_HANDLE_VALUE;
  // A directory is not opened without FILE_FLAG_BACKUP_SEMANTICS: passed
  // over, as GCC passes one over.
  if (!read_whole_file(path, bytes, &file)) {
    return false;
  }
  full = full_path(file, path);
  CloseHandle(file);
  return true;
}

bool Compile::include(const std::wstring& file, const IncludeLine& line, const std::wstring& name,
                      std::size_t depth, bool forced) {
  std::string where = forced ? "<command-line>: "
                             : utf8_of(file) + ":" + std::to_string(line.line) + ":" +
                                   std::to_string(line.column) + ": ";
  if (!line.well_formed) {
    say(where +
        "error: #include expects \"FILENAME\" or <FILENAME> (this stand-in expands no "
        "macro): " +
        utf8_of(name) + "\n");
    return false;
  }
  if (depth >= 200) {
    say(where + "error: #include nested depth 200 exceeds maximum of 200\n");
    return false;
  }
  std::vector<std::wstring> candidates;
  if (is_absolute(name)) {
    candidates.push_back(name);
  } else {
    if (!line.angled) {
      candidates.push_back(forced ? name : joined(directory_of(file), name));
      for (const std::wstring& directory : options_.quote_directories) {
        candidates.push_back(joined(directory, name));
      }
    }
    for (const std::wstring& directory : options_.directories) {
      candidates.push_back(joined(directory, name));
    }
  }
  for (const std::wstring& candidate : candidates) {
    std::string bytes;
    std::string full;
    if (!open(candidate, bytes, full)) {
      continue;
    }
    if (!seen_.insert(full).second) {
      return true;
    }
    opened_.push_back(full);
    return read_file(candidate, bytes, depth + 1);
  }
  say(where + "fatal error: " + utf8_of(name) +
      ": No such file or directory\ncompilation terminated.\n");
  return false;
}

bool Compile::read_file(const std::wstring& path, const std::string& bytes, std::size_t depth) {
  Text text = decoded(bytes);
  UINT names = text.names_in_utf8 || options_.utf8 ? CP_UTF8 : CP_ACP;
  for (const IncludeLine& line : include_lines(text.bytes)) {
    if (!include(path, line, wide_of(line.name, names), depth, false)) {
      return false;
    }
  }
  return true;
}

bool Compile::run(const std::wstring& source) {
  std::string bytes;
  std::string full;
  if (!open(source, bytes, full)) {
    say("standin-cc: error: " + utf8_of(source) + ": No such file or directory\n");
    return false;
  }
  opened_.push_back(full);
  seen_.insert(full);
  for (const std::wstring& forced : options_.forced_includes) {
    if (!include(source, IncludeLine{}, forced, 0, true)) {
      return false;
    }
  }
  return read_file(source, bytes, 0);
}

bool write_file(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    say("standin-cc: error: cannot write " + utf8_of(path) + "\n");
    return false;
  }
  DWORD written = 0;
  bool ok = bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                                        &written, nullptr) != 0 &&
                              written == bytes.size());
  ok = CloseHandle(file) != 0 && ok;
  if (!ok) {
    say("standin-cc: error: cannot write " + utf8_of(path) + "\n");
  }
  return ok;
}

// A name as a Makefile rule holds it.
std::string make_escaped(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == ' ' || c == '#') {
      out += '\\';
    } else if (c == '$') {
      out += '$';
    }
    out += c;
  }
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> arguments(argv + 1, argv + argc);
  for (const std::wstring& argument : arguments) {
    if (argument == L"--version" || argument == L"-dumpversion") {
      std::printf("12.2.0\n");
      return 0;
    }
  }
  Options options;
  parse_options(arguments, options);
  if (!options.compile) {
    return write_file(options.output.empty() ? L"a.exe" : options.output, "") ? 0 : 1;
  }
  if (options.inputs.size() != 1) {
    say("standin-cc: error: -c takes one source here\n");
    return 1;
  }
  const std::wstring& source = options.inputs[0];
  std::wstring object = options.output;
  if (object.empty()) {
    std::size_t dot = source.find_last_of(L'.');
    object = source.substr(0, dot) + L".o";
  }
  Compile compile(options);
  if (!compile.run(source)) {
    return 1;
  }
  if (!write_file(object, "")) {
    return 1;
  }
  if (options.dependencies) {
    std::wstring depfile = options.depfile;
    if (depfile.empty()) {
      depfile = object.substr(0, object.find_last_of(L'.')) + L".d";
    }
    std::string rule =
        make_escaped(utf8_of(options.depfile_target.empty() ? object : options.depfile_target)) +
        ":";
    for (const std::string& path : compile.opened()) {
      rule += " \\\n " + make_escaped(path);
    }
    rule += "\n";
    if (!write_file(depfile, rule)) {
      return 1;
    }
  }
  return 0;
}
