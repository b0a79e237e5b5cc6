#include "check.h"

#include "suffixes.h"

namespace fernwright::scan {

namespace {

constexpr std::size_t k_room = 1024;

// One option as a GNU driver writes it into COLLECT_GCC_OPTIONS: '<text>'
// and a space, each ' as '\''.
std::size_t gnu_option(std::string_view text, bool windows) {
  std::size_t quotes = 0;
  for (char c : text) {
    quotes += c == '\'' ? 1 : 0;
  }
  return command_line_units(text, windows) + 3 * quotes + 3;
}

// One option on a plain command line: itself and a space, quoted where it
// holds one.
std::size_t plain_option(std::string_view text, bool windows) {
  bool space = text.find(' ') != std::string_view::npos;
  return command_line_units(text, windows) + 1 + (space ? 2 : 0);
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t begin = text.find_first_not_of(" \t\n", at);
    if (begin == std::string_view::npos) {
      break;
    }
    std::size_t end = text.find_first_of(" \t\n", begin);
    end = end == std::string_view::npos ? text.size() : end;
    out.push_back(text.substr(begin, end - begin));
    at = end;
  }
  return out;
}

}  // namespace

std::size_t command_line_units(std::string_view text, bool windows) {
  if (!windows) {
    return text.size();
  }
  std::size_t units = 0;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) {
      ++units;  // a lead byte or ASCII begins a character
    }
    if (byte >= 0xF0) {
      ++units;  // four bytes: a surrogate pair
    }
  }
  return units;
}

LineLength compile_line_length(const CompileLine& line, const Compiler& compiler, bool windows) {
  bool gnu = compiler.id == "GNU";
  LineLength length;
  for (const std::string& directory : line.include_directories) {
    length.include_flags += gnu ? gnu_option("-I", windows) + gnu_option(directory, windows)
                                : plain_option("-I" + directory, windows);
  }
  for (const std::string& definition : line.definitions) {
    length.rest += gnu ? gnu_option("-D", windows) + gnu_option(definition, windows)
                       : plain_option("-D" + definition, windows);
  }
  for (const std::string& option : line.options) {
    length.rest += gnu ? gnu_option(option, windows) : plain_option(option, windows);
  }
  for (std::string_view flag : words(compiler.flags)) {
    length.rest += gnu ? gnu_option(flag, windows) : plain_option(flag, windows);
  }
  length.rest += k_room;
  return length;
}

std::size_t command_line_limit(const Compiler& compiler, bool windows) {
  if (compiler.id != "GNU" && compiler.response_file) {
    return 0;
  }
  return windows ? 32767 : 131072;
}

bool is_toolchain_header(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (has_header_suffix(name)) {
    return true;
  }
  bool lower = false;
  for (char c : name) {
    if (c == '.') {
      return false;
    }
    lower = lower || (c >= 'a' && c <= 'z');
  }
  return lower;
}

std::string plain_include_directory(std::string_view item) {
  constexpr std::string_view k_build_interface = "$<BUILD_INTERFACE:";
  if (item.rfind(k_build_interface, 0) == 0 && !item.empty() && item.back() == '>') {
    item = item.substr(k_build_interface.size(), item.size() - k_build_interface.size() - 1);
  }
  if (item.find("$<") != std::string_view::npos) {
    return "";
  }
  return std::string(item);
}

}  // namespace fernwright::scan
