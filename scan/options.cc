#include "options.h"

#include <algorithm>
#include <iterator>

namespace fernwright::scan {

namespace {

bool is_language_name(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// ".s", or ".s.gcc=ASM".
bool take_suffix(WalkOptions& options, const std::string& text, std::string& error) {
  Suffix suffix;
  std::size_t equals = text.find('=');
  suffix.text = text.substr(0, equals);
  suffix.language = equals == std::string::npos ? "" : text.substr(equals + 1);
  bool plain = suffix.text.size() > 1 && suffix.text[0] == '.' &&
               suffix.text.find_first_of("/\\*?[;") == std::string::npos;
  if (!plain || (equals != std::string::npos && !is_language_name(suffix.language))) {
    error = "EXTRA_SUFFIXES '" + text +
            "' is no suffix such as .s, or one with the language to compile it as, such as "
            ".s.gcc=ASM";
    return false;
  }
  options.select.extra_suffixes.push_back(std::move(suffix));
  return true;
}

// A pattern is one argument: a list quoted into one would be read as one
// pattern with ';' in it.
bool take_pattern(std::vector<std::string>& patterns, const char* option, const std::string& value,
                  std::string& error) {
  if (value.find(';') != std::string::npos) {
    error = std::string(option) + " pattern '" + value +
            "' holds a ';': give each pattern as an argument of its own (a CMake list "
            "expanded unquoted does that)";
    return false;
  }
  patterns.push_back(value);
  return true;
}

bool take_scope(WalkOptions& options, const std::string& scope, std::string& error,
                bool& scope_given) {
  if (scope_given) {
    error = "more than one of PUBLIC, PRIVATE and INTERFACE";
    return false;
  }
  scope_given = true;
  options.scope = scope;
  return true;
}

enum class Takes {
  nothing,  // a flag
  values,   // the arguments up to the next keyword, each with `take`
  itself,   // the keyword is the value (a scope)
};

struct Option {
  std::string_view keyword;
  Takes takes;
  std::string_view only_for;  // the one command that has it; "" for both
  // Takes one value (for a flag or a scope, the keyword); false with the
  // error when it refuses it.
  bool (*take)(WalkOptions& options, const std::string& value, std::string& error);
};

constexpr std::string_view k_add_directories = "fernwright_add_directories";

// The table. A scope's take is done in parse_options, which knows whether
// one was given already.
const Option k_options[] = {
    {"KEEP_HIDDEN", Takes::nothing, "",
     [](WalkOptions& o, const std::string&, std::string&) {
       o.select.keep_hidden = true;
       return true;
     }},
    {"ALL_INCLUDE_DIRECTORIES", Takes::nothing, "",
     [](WalkOptions& o, const std::string&, std::string&) {
       o.select.all_include_directories = true;
       return true;
     }},
    {"FOLLOW_INCLUDES", Takes::nothing, "",
     [](WalkOptions& o, const std::string&, std::string&) {
       o.follow_includes = true;
       return true;
     }},
    {"COMPILE_DEFINITIONS", Takes::values, "",
     [](WalkOptions& o, const std::string& value, std::string&) {
       o.compile_definitions.push_back(value);
       return true;
     }},
    {"EXCLUDE", Takes::values, "",
     [](WalkOptions& o, const std::string& value, std::string& error) {
       return take_pattern(o.select.exclude, "EXCLUDE", value, error);
     }},
    {"FIRST", Takes::values, "",
     [](WalkOptions& o, const std::string& value, std::string& error) {
       return take_pattern(o.select.first, "FIRST", value, error);
     }},
    {"EXTRA_SUFFIXES", Takes::values, "", take_suffix},
    {"ALLOW_SHADOWING", Takes::values, "",
     [](WalkOptions& o, const std::string& value, std::string&) {
       o.select.allow_shadowing.push_back(value);
       return true;
     }},
    {"PUBLIC", Takes::itself, k_add_directories, nullptr},
    {"PRIVATE", Takes::itself, k_add_directories, nullptr},
    {"INTERFACE", Takes::itself, k_add_directories, nullptr},
};

}  // namespace

bool parse_options(std::string_view command, const std::vector<std::string>& arguments,
                   WalkOptions& options, std::string& error) {
  const Option* reading = nullptr;  // the option whose values come now
  bool scope_given = false;
  for (const std::string& argument : arguments) {
    const Option* option =
        std::find_if(std::begin(k_options), std::end(k_options), [&](const Option& known) {
          return known.keyword == argument && (known.only_for.empty() || known.only_for == command);
        });
    if (option == std::end(k_options)) {
      if (reading == nullptr) {
        error = "unknown argument '" + argument + "'";
        return false;
      }
      if (!reading->take(options, argument, error)) {
        return false;
      }
      continue;
    }
    reading = option->takes == Takes::values ? option : nullptr;
    if (option->takes == Takes::itself && !take_scope(options, argument, error, scope_given)) {
      return false;
    }
    if (option->takes == Takes::nothing) {
      option->take(options, argument, error);
    }
  }
  return true;
}

}  // namespace fernwright::scan
