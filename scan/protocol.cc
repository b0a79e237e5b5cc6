#include "protocol.h"

#include <cstddef>
#include <iterator>
#include <utility>

#include "cmake_text.h"
#include "tree_files.h"

namespace fernwright::scan {

namespace {

// What a key's value is.
enum class Value {
  text,  // a text as it is
  flag,  // 0 or 1
  list,  // a CMake list, every item of it
};

// How often a key stands in its file, or in each of its sections.
enum class Times { once, repeated };

// One key of a file's table. A key with a section belongs to the last line
// of that key before it, and only while no key of the file's own level
// came between; a key that opens a section is of the file's level.
template <class Key>
struct KeyRow {
  Key key;
  std::string_view name;
  Value value;
  Times times;
  std::string_view section;  // the key that opens its section, "" for the file's level
};

template <class Key>
struct Format {
  std::string_view name;
  int version;
  const KeyRow<Key>* rows;  // in the order of Key, so that a key is its row's index
  std::size_t count;
};

template <class Key, std::size_t N>
constexpr bool in_key_order(const KeyRow<Key> (&rows)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    if (static_cast<std::size_t>(rows[i].key) != i) {
      return false;
    }
  }
  return true;
}

// The tables. Each key is written here once, with what it holds.

enum class RequestKey {
  command,
  argument,
  top,
  build,
  record,
  state,
  follow_state,
  stale,
  definitions,
};
constexpr KeyRow<RequestKey> k_walk_request_keys[] = {
    // fernwright_scan or fernwright_add_directories
    {RequestKey::command, "command", Value::text, Times::once, ""},
    // each argument after <top>, in order, as the command got it
    {RequestKey::argument, "argument", Value::text, Times::repeated, ""},
    // the top, absolute (relative to the calling directory as given)
    {RequestKey::top, "top", Value::text, Times::once, ""},
    // CMAKE_BINARY_DIR
    {RequestKey::build, "build", Value::text, Times::once, ""},
    // where the record for a person, the WalkState and the FollowState go
    {RequestKey::record, "record", Value::text, Times::once, ""},
    {RequestKey::state, "state", Value::text, Times::once, ""},
    {RequestKey::follow_state, "follow_state", Value::text, Times::once, ""},
    // the file the build's check touches, a configure dependency
    {RequestKey::stale, "stale", Value::text, Times::once, ""},
    // COMPILE_DEFINITIONS of the target, then of the calling directory
    {RequestKey::definitions, "definitions", Value::list, Times::repeated, ""},
};
static_assert(in_key_order(k_walk_request_keys));
constexpr Format<RequestKey> k_walk_request{"walk_request", 1, k_walk_request_keys,
                                            std::size(k_walk_request_keys)};

enum class StateKey {
  top,
  follow_state,
  found,
  found_file,
  found_at,
  allow_shadowing,
  include,
  file,
  language,
  source,
};
constexpr KeyRow<StateKey> k_walk_state_keys[] = {
    // the top's real path
    {StateKey::top, "top", Value::text, Times::once, ""},
    // with FOLLOW_INCLUDES: the FollowState's path
    {StateKey::follow_state, "follow_state", Value::text, Times::once, ""},
    // with FOLLOW_INCLUDES: a header an #include found through an include
    // directory, by the name the #include gave, the file, and "<file>:<line>"
    {StateKey::found, "found", Value::text, Times::repeated, ""},
    {StateKey::found_file, "found_file", Value::text, Times::once, "found"},
    {StateKey::found_at, "found_at", Value::text, Times::once, "found"},
    // ALLOW_SHADOWING
    {StateKey::allow_shadowing, "allow_shadowing", Value::text, Times::repeated, ""},
    // the include directories, in include order
    {StateKey::include, "include", Value::text, Times::repeated, ""},
    // without FOLLOW_INCLUDES: each file of the kept directories
    {StateKey::file, "file", Value::text, Times::repeated, ""},
    // a language, and the sources compiled as it
    {StateKey::language, "language", Value::text, Times::repeated, ""},
    {StateKey::source, "source", Value::text, Times::repeated, "language"},
};
static_assert(in_key_order(k_walk_state_keys));
constexpr Format<StateKey> k_walk_state{"walk_state", 1, k_walk_state_keys,
                                        std::size(k_walk_state_keys)};

enum class FollowKey {
  top,
  stale,
  fold_case,
  directory,
  file,
  unwalked,
  given,
  source,
  with_cpp,
  candidate,
  definition,
  allow_shadowing,
};
constexpr KeyRow<FollowKey> k_follow_state_keys[] = {
    // the top's real path
    {FollowKey::top, "top", Value::text, Times::once, ""},
    // the file to touch when the set no longer serves
    {FollowKey::stale, "stale", Value::text, Times::once, ""},
    // names compare without regard to case
    {FollowKey::fold_case, "fold_case", Value::flag, Times::once, ""},
    // the tree as the walk saw it: its kept directories, their files, and
    // the directories in them that were not walked
    {FollowKey::directory, "directory", Value::text, Times::repeated, ""},
    {FollowKey::file, "file", Value::text, Times::repeated, ""},
    {FollowKey::unwalked, "unwalked", Value::text, Times::repeated, ""},
    // the include directories the configure gave
    {FollowKey::given, "given", Value::text, Times::repeated, ""},
    // the follow's input: the sources, those read as assembler whatever
    // their suffix, the candidate directories in include order, the compile
    // definitions, ALLOW_SHADOWING
    {FollowKey::source, "source", Value::text, Times::repeated, ""},
    {FollowKey::with_cpp, "with_cpp", Value::text, Times::repeated, ""},
    {FollowKey::candidate, "candidate", Value::text, Times::repeated, ""},
    {FollowKey::definition, "definition", Value::text, Times::repeated, ""},
    {FollowKey::allow_shadowing, "allow_shadowing", Value::text, Times::repeated, ""},
};
static_assert(in_key_order(k_follow_state_keys));
constexpr Format<FollowKey> k_follow_state{"follow_state", 1, k_follow_state_keys,
                                           std::size(k_follow_state_keys)};

enum class CheckKey {
  host_windows,
  limit,
  enabled,
  state,
  check_target,
  language,
  compiler,
  flags,
  response_file,
  implicit,
  target,
  source_directory,
  include,
  define,
  option,
  source,
};
constexpr KeyRow<CheckKey> k_check_request_keys[] = {
    // CMAKE_HOST_WIN32
    {CheckKey::host_windows, "host_windows", Value::flag, Times::once, ""},
    // FERNWRIGHT_COMMAND_LINE_LIMIT, where it is set
    {CheckKey::limit, "limit", Value::text, Times::once, ""},
    // ENABLED_LANGUAGES
    {CheckKey::enabled, "enabled", Value::list, Times::once, ""},
    // a walk's WalkState, and the target of its build's check, if any
    {CheckKey::state, "state", Value::text, Times::repeated, ""},
    {CheckKey::check_target, "check_target", Value::text, Times::once, "state"},
    // an enabled language of the C family or assembler: its compiler's id,
    // its flags and its longest configuration's, whether the compile line
    // goes in a response file, the compiler's own include directories
    {CheckKey::language, "language", Value::text, Times::repeated, ""},
    {CheckKey::compiler, "compiler", Value::text, Times::once, "language"},
    {CheckKey::flags, "flags", Value::text, Times::once, "language"},
    {CheckKey::response_file, "response_file", Value::flag, Times::once, "language"},
    {CheckKey::implicit, "implicit", Value::list, Times::once, "language"},
    // a target that compiles: the directory that made it, and the items
    // of its compile line as written, its own properties and then those
    // its linked targets pass on (each a line), and its own sources
    {CheckKey::target, "target", Value::text, Times::repeated, ""},
    {CheckKey::source_directory, "source_directory", Value::text, Times::once, "target"},
    {CheckKey::include, "include", Value::list, Times::repeated, "target"},
    {CheckKey::define, "define", Value::list, Times::repeated, "target"},
    {CheckKey::option, "option", Value::list, Times::repeated, "target"},
    {CheckKey::source, "source", Value::list, Times::once, "target"},
};
static_assert(in_key_order(k_check_request_keys));
constexpr Format<CheckKey> k_check_request{"check_request", 1, k_check_request_keys,
                                           std::size(k_check_request_keys)};

// The one reader: hands `take` each line's key and value, checked against
// the table.
template <class Key, class Take>
bool read_lines(std::string_view text, const Format<Key>& format, Take take, std::string& error) {
  const std::string first =
      "format " + std::string(format.name) + " " + std::to_string(format.version);
  std::vector<bool> seen(format.count, false);
  std::string_view section;
  std::size_t number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (number == 1) {
      if (line != first) {
        error = "its first line is not '" + first + "': another version of fernwright wrote it";
        return false;
      }
      continue;
    }
    if (line.empty()) {
      continue;
    }
    std::string at = "line " + std::to_string(number);
    std::size_t space = line.find(' ');
    if (space == 0 || space == std::string_view::npos) {
      error = at + " has no key and value";
      return false;
    }
    std::string_view name = line.substr(0, space);
    std::string value;
    value.reserve(line.size() - space - 1);
    for (std::size_t i = space + 1; i < line.size(); ++i) {
      char c = line[i];
      if (c != '\\') {
        value += c;
        continue;
      }
      char next = i + 1 < line.size() ? line[++i] : '\0';
      if (next == 'n') {
        value += '\n';
      } else if (next == 'r') {
        value += '\r';
      } else if (next == '\\') {
        value += '\\';
      } else {
        error = at + " has an unknown escape";
        return false;
      }
    }
    const KeyRow<Key>* row = nullptr;
    for (std::size_t i = 0; i < format.count && row == nullptr; ++i) {
      row = format.rows[i].name == name ? &format.rows[i] : nullptr;
    }
    if (row == nullptr) {
      error = at + " has an unknown key '" + std::string(name) + "'";
      return false;
    }
    if (!row->section.empty() && row->section != section) {
      error = at + " has the key '" + std::string(name) + "' outside a '" +
              std::string(row->section) + "' section";
      return false;
    }
    if (row->section.empty()) {
      section = row->name;
      for (std::size_t i = 0; i < format.count; ++i) {
        if (format.rows[i].section == row->name) {
          seen[i] = false;
        }
      }
    }
    std::size_t index = static_cast<std::size_t>(row->key);
    if (row->times == Times::once && seen[index]) {
      error = at + " has the key '" + std::string(name) + "' a second time";
      return false;
    }
    seen[index] = true;
    if (row->value == Value::flag && value != "0" && value != "1") {
      error = at + " has the flag '" + std::string(name) + "' neither 0 nor 1";
      return false;
    }
    take(row->key, std::move(value));
  }
  if (number == 0) {
    error = "it is empty";
    return false;
  }
  return true;
}

// The one writer: the format's first line, then a line a call.
template <class Key>
class LineWriter {
 public:
  explicit LineWriter(const Format<Key>& format) : format_(format) {
    out_ = "format " + std::string(format.name) + " " + std::to_string(format.version) + "\n";
  }

  void line(Key key, std::string_view value) {
    out_ += format_.rows[static_cast<std::size_t>(key)].name;
    out_ += ' ';
    for (char c : value) {
      if (c == '\\') {
        out_ += "\\\\";
      } else if (c == '\n') {
        out_ += "\\n";
      } else if (c == '\r') {
        out_ += "\\r";
      } else {
        out_ += c;
      }
    }
    out_ += '\n';
  }
  void lines(Key key, const std::vector<std::string>& values) {
    for (const std::string& value : values) {
      line(key, value);
    }
  }
  void flag(Key key, bool value) { line(key, value ? "1" : "0"); }
  // A CMake list of `items`, each of which a list holds.
  void list(Key key, const std::vector<std::string>& items) {
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
      joined += (i > 0 ? ";" : "") + items[i];
    }
    line(key, joined);
  }

  std::string text() { return std::move(out_); }

 private:
  const Format<Key>& format_;
  std::string out_;
};

// The start of an answer: its format, then each variable it sets, empty,
// so that none of the caller's of the same name shows through.
std::string answer_head(std::string_view format, const std::vector<std::string_view>& variables) {
  std::string out = "# format " + std::string(format) +
                    " 1, written by fernwright-scan; every text from the tree in brackets.\n";
  for (std::string_view variable : variables) {
    out += "set(" + std::string(variable) + " \"\")\n";
  }
  return out;
}

}  // namespace

bool parse_walk_request(std::string_view text, WalkRequest& request, std::string& error) {
  auto take = [&](RequestKey key, std::string&& value) {
    switch (key) {
      case RequestKey::command:
        request.command = std::move(value);
        break;
      case RequestKey::argument:
        request.arguments.push_back(std::move(value));
        break;
      case RequestKey::top:
        request.top = std::move(value);
        break;
      case RequestKey::build:
        request.build = std::move(value);
        break;
      case RequestKey::record:
        request.record = std::move(value);
        break;
      case RequestKey::state:
        request.state = std::move(value);
        break;
      case RequestKey::follow_state:
        request.follow_state = std::move(value);
        break;
      case RequestKey::stale:
        request.stale = std::move(value);
        break;
      case RequestKey::definitions:
        append_cmake_list(value, request.definitions);
        break;
    }
  };
  if (!read_lines(text, k_walk_request, take, error)) {
    return false;
  }
  if (request.command.empty() || request.top.empty() || request.build.empty()) {
    error = "it names no command, top or build directory";
    return false;
  }
  return true;
}

std::string walk_request_text(const WalkRequest& request) {
  LineWriter<RequestKey> out(k_walk_request);
  out.line(RequestKey::command, request.command);
  out.line(RequestKey::top, request.top);
  out.line(RequestKey::build, request.build);
  out.line(RequestKey::record, request.record);
  out.line(RequestKey::state, request.state);
  out.line(RequestKey::follow_state, request.follow_state);
  out.line(RequestKey::stale, request.stale);
  if (!request.definitions.empty()) {
    out.list(RequestKey::definitions, request.definitions);
  }
  out.lines(RequestKey::argument, request.arguments);
  return out.text();
}

std::string walk_answer_text(const WalkAnswer& answer) {
  std::string out = answer_head(
      "walk_answer",
      {"_fernwright_refused", "_fernwright_top", "_fernwright_directories", "_fernwright_sources",
       "_fernwright_headers", "_fernwright_include_directories", "_fernwright_languages"});
  if (!answer.refused.empty()) {
    out += "string(CONCAT _fernwright_refused ";
    append_bracket(out, answer.refused);
    out += ")\n";
    return out;
  }
  out += "set(_fernwright_scope " + answer.scope + ")\n";
  out += std::string("set(_fernwright_follow ") + (answer.follow ? "TRUE" : "FALSE") + ")\n";
  append_list(out, "_fernwright_top", {answer.top});
  append_texts(out, "_fernwright_error", answer.errors);
  append_texts(out, "_fernwright_warning", answer.warnings);
  if (!answer.errors.empty()) {
    return out;
  }
  append_list(out, "_fernwright_directories", answer.directories);
  append_list(out, "_fernwright_sources", answer.sources);
  std::vector<std::string> names;
  for (const WalkAnswer::Language& language : answer.languages) {
    names.push_back(language.name);
  }
  append_list(out, "_fernwright_languages", names);
  for (const WalkAnswer::Language& language : answer.languages) {
    if (language.sources.size() == answer.sources.size()) {
      // The usual tree, in one language: its list once in the answer (at
      // 50,000 directories 5.3 MB for CMake to read instead of 7.4 MB).
      out += "set(_fernwright_sources_" + language.name + " \"${_fernwright_sources}\")\n";
    } else {
      out += "set(_fernwright_sources_" + language.name + " \"\")\n";
      append_list(out, "_fernwright_sources_" + language.name, language.sources);
    }
    out += "set(_fernwright_set_language_" + language.name + " \"\")\n";
    append_list(out, "_fernwright_set_language_" + language.name, language.set_language);
  }
  out += "set(_fernwright_assembler_with_cpp \"\")\n";
  append_list(out, "_fernwright_assembler_with_cpp", answer.assembler_with_cpp);
  append_list(out, "_fernwright_headers", answer.headers);
  append_list(out, "_fernwright_include_directories", answer.include_directories);
  out += "set(_fernwright_read \"\")\n";
  append_list(out, "_fernwright_read", answer.read);
  return out;
}

bool parse_walk_state(std::string_view text, WalkState& state, std::string& error) {
  auto take = [&](StateKey key, std::string&& value) {
    switch (key) {
      case StateKey::top:
        state.top = std::move(value);
        break;
      case StateKey::follow_state:
        state.follow_state = std::move(value);
        break;
      case StateKey::found:
        state.found.push_back({std::move(value), "", ""});
        break;
      case StateKey::found_file:
        state.found.back().file = std::move(value);
        break;
      case StateKey::found_at:
        state.found.back().at = std::move(value);
        break;
      case StateKey::allow_shadowing:
        state.allow_shadowing.push_back(std::move(value));
        break;
      case StateKey::include:
        state.include_directories.push_back(std::move(value));
        break;
      case StateKey::file:
        state.files.push_back(std::move(value));
        break;
      case StateKey::language:
        state.languages.push_back({std::move(value), {}});
        break;
      case StateKey::source:
        state.languages.back().sources.push_back(std::move(value));
        break;
    }
  };
  return read_lines(text, k_walk_state, take, error);
}

std::string walk_state_text(const WalkState& state) {
  LineWriter<StateKey> out(k_walk_state);
  out.line(StateKey::top, state.top);
  if (!state.follow_state.empty()) {
    out.line(StateKey::follow_state, state.follow_state);
  }
  for (const WalkState::Found& found : state.found) {
    out.line(StateKey::found, found.name);
    out.line(StateKey::found_file, found.file);
    out.line(StateKey::found_at, found.at);
  }
  out.lines(StateKey::allow_shadowing, state.allow_shadowing);
  out.lines(StateKey::include, state.include_directories);
  out.lines(StateKey::file, state.files);
  for (const WalkState::Language& language : state.languages) {
    out.line(StateKey::language, language.name);
    out.lines(StateKey::source, language.sources);
  }
  return out.text();
}

bool parse_follow_state(std::string_view text, FollowState& state, std::string& error) {
  auto take = [&](FollowKey key, std::string&& value) {
    switch (key) {
      case FollowKey::top:
        state.top = std::move(value);
        break;
      case FollowKey::stale:
        state.stale = std::move(value);
        break;
      case FollowKey::fold_case:
        state.fold_case = value == "1";
        state.input.platform = k_host_platform;
        break;
      case FollowKey::directory:
        state.directories.push_back(std::move(value));
        break;
      case FollowKey::file:
        state.files.push_back(std::move(value));
        break;
      case FollowKey::unwalked:
        state.unwalked.push_back(std::move(value));
        break;
      case FollowKey::given:
        state.given.push_back(std::move(value));
        break;
      case FollowKey::source:
        state.input.sources.push_back(std::move(value));
        break;
      case FollowKey::with_cpp:
        state.input.assembler_with_cpp.push_back(std::move(value));
        break;
      case FollowKey::candidate:
        state.input.candidates.push_back(std::move(value));
        break;
      case FollowKey::definition:
        state.input.compile_definitions.push_back(std::move(value));
        break;
      case FollowKey::allow_shadowing:
        state.input.allow_shadowing.push_back(std::move(value));
        break;
    }
  };
  return read_lines(text, k_follow_state, take, error);
}

std::string follow_state_text(const FollowState& state) {
  LineWriter<FollowKey> out(k_follow_state);
  out.line(FollowKey::top, state.top);
  out.line(FollowKey::stale, state.stale);
  out.flag(FollowKey::fold_case, state.fold_case);
  out.lines(FollowKey::directory, state.directories);
  out.lines(FollowKey::file, state.files);
  out.lines(FollowKey::unwalked, state.unwalked);
  out.lines(FollowKey::given, state.given);
  out.lines(FollowKey::source, state.input.sources);
  out.lines(FollowKey::with_cpp, state.input.assembler_with_cpp);
  out.lines(FollowKey::candidate, state.input.candidates);
  out.lines(FollowKey::definition, state.input.compile_definitions);
  out.lines(FollowKey::allow_shadowing, state.input.allow_shadowing);
  return out.text();
}

bool parse_check_request(std::string_view text, CheckRequest& request, std::string& error) {
  auto take = [&](CheckKey key, std::string&& value) {
    switch (key) {
      case CheckKey::host_windows:
        request.windows = value == "1";
        break;
      case CheckKey::limit:
        request.limit = std::move(value);
        break;
      case CheckKey::enabled:
        append_cmake_list(value, request.enabled);
        break;
      case CheckKey::state:
        request.walks.push_back({std::move(value), ""});
        break;
      case CheckKey::check_target:
        request.walks.back().check_target = std::move(value);
        break;
      case CheckKey::language:
        request.compilers.push_back(
            Compiler{std::move(value), "", "", /*response_file=*/false, {}});
        break;
      case CheckKey::compiler:
        request.compilers.back().id = std::move(value);
        break;
      case CheckKey::flags:
        request.compilers.back().flags = std::move(value);
        break;
      case CheckKey::response_file:
        request.compilers.back().response_file = value == "1";
        break;
      case CheckKey::implicit:
        append_cmake_list(value, request.compilers.back().implicit_directories);
        break;
      case CheckKey::target:
        request.lines.push_back(CompileLine{std::move(value), {}, {}, {}, "", {}});
        break;
      case CheckKey::source_directory:
        request.lines.back().source_directory = std::move(value);
        break;
      case CheckKey::include:
        append_cmake_list(value, request.lines.back().include_directories);
        break;
      case CheckKey::define:
        append_cmake_list(value, request.lines.back().definitions);
        break;
      case CheckKey::option:
        append_cmake_list(value, request.lines.back().options);
        break;
      case CheckKey::source:
        append_cmake_list(value, request.lines.back().sources);
        break;
    }
  };
  return read_lines(text, k_check_request, take, error);
}

std::string check_request_text(const CheckRequest& request) {
  LineWriter<CheckKey> out(k_check_request);
  out.flag(CheckKey::host_windows, request.windows);
  if (!request.limit.empty()) {
    out.line(CheckKey::limit, request.limit);
  }
  out.list(CheckKey::enabled, request.enabled);
  for (const CheckRequest::Walk& walk : request.walks) {
    out.line(CheckKey::state, walk.state);
    out.line(CheckKey::check_target, walk.check_target);
  }
  for (const Compiler& compiler : request.compilers) {
    out.line(CheckKey::language, compiler.language);
    out.line(CheckKey::compiler, compiler.id);
    out.line(CheckKey::flags, compiler.flags);
    out.flag(CheckKey::response_file, compiler.response_file);
    out.list(CheckKey::implicit, compiler.implicit_directories);
  }
  for (const CompileLine& line : request.lines) {
    out.line(CheckKey::target, line.target);
    out.line(CheckKey::source_directory, line.source_directory);
    out.list(CheckKey::include, line.include_directories);
    out.list(CheckKey::define, line.definitions);
    out.list(CheckKey::option, line.options);
    out.list(CheckKey::source, line.sources);
  }
  return out.text();
}

std::string check_answer_text(const CheckAnswer& answer) {
  std::string out =
      answer_head("check_answer", {"_fernwright_depends", "_fernwright_unbuilt_languages"});
  append_list(out, "_fernwright_depends", answer.depends);
  append_list(out, "_fernwright_unbuilt_languages", answer.unbuilt_languages);
  append_texts(out, "_fernwright_warning", answer.warnings);
  append_texts(out, "_fernwright_error", answer.errors);
  return out;
}

}  // namespace fernwright::scan
