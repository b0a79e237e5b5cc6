#include "program.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "check.h"
#include "cmake_text.h"
#include "error.h"
#include "follow.h"
#include "host.h"
#include "scan_walk.h"
#include "selection.h"
#include "tree_files.h"

namespace fernwright::scan {

namespace {

#if defined(_WIN32) || defined(__APPLE__)
constexpr bool k_fold_case = true;
#else
constexpr bool k_fold_case = false;
#endif
#ifdef _WIN32
constexpr bool k_windows = true;
#else
constexpr bool k_windows = false;
#endif

struct WalkRequest {
  std::string top;
  std::string build;
  std::string record;
  std::string state;
  SelectOptions options;
  // FOLLOW_INCLUDES, and what it needs: the compile definitions, the scope
  // the include directories are given in, where the build's check keeps
  // its state and the file it touches when the set is stale.
  bool follow = false;
  std::vector<std::string> definitions;
  std::string scope = "PRIVATE";
  std::string follow_state;
  std::string stale;
};

// What the build's check of the #include lines needs: the tree as the walk
// saw it, the candidates, and the include directories given.
struct FollowState {
  std::string top;
  bool fold_case = false;
  std::string stale;
  std::vector<std::string> directories;
  std::vector<std::string> files;
  std::vector<std::string> given;
  FollowInput input;
};

bool is_language_name(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) {
    return false;
  }
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// ".s", or ".s.gcc=ASM".
bool parse_suffix(const std::string& text, Suffix& suffix, std::string& error) {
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
  return true;
}

bool parse_walk_request(const RequestLines& lines, WalkRequest& request, std::string& error) {
  for (const auto& [key, value] : lines) {
    if (key == "top") {
      request.top = value;
    } else if (key == "build") {
      request.build = value;
    } else if (key == "record") {
      request.record = value;
    } else if (key == "state") {
      request.state = value;
    } else if (key == "keep_hidden") {
      request.options.keep_hidden = value == "1";
    } else if (key == "all_include_directories") {
      request.options.all_include_directories = value == "1";
    } else if (key == "exclude" || key == "first") {
      if (value.find(';') != std::string::npos) {
        error = std::string(key == "exclude" ? "EXCLUDE" : "FIRST") + " pattern '" + value +
                "' holds a ';': give each pattern as an argument of its own (a CMake list "
                "expanded unquoted does that)";
        return false;
      }
      (key == "exclude" ? request.options.exclude : request.options.first).push_back(value);
    } else if (key == "allow_shadowing") {
      request.options.allow_shadowing.push_back(value);
    } else if (key == "follow_includes") {
      request.follow = value == "1";
    } else if (key == "definition") {
      request.definitions.push_back(value);
    } else if (key == "scope") {
      request.scope = value;
    } else if (key == "follow_state") {
      request.follow_state = value;
    } else if (key == "stale") {
      request.stale = value;
    } else if (key == "suffix") {
      Suffix suffix;
      if (!parse_suffix(value, suffix, error)) {
        return false;
      }
      request.options.extra_suffixes.push_back(std::move(suffix));
    } else {
      error = "the request has an unknown key '" + key + "'";
      return false;
    }
  }
  if (request.top.empty() || request.build.empty()) {
    error = "the request names no top or no build directory";
    return false;
  }
  return true;
}

}  // namespace

bool is_file_system_root(const std::string& path, bool windows) {
  if (path == "/") {
    return true;
  }
  if (!windows) {
    return false;
  }
  // "C:/", and a share's "//server/share".
  if (path.size() <= 3 && path.size() >= 2 && path[1] == ':') {
    return true;
  }
  if (path.rfind("//", 0) == 0) {
    std::size_t server_end = path.find('/', 2);
    return server_end == std::string::npos ||
           path.find('/', server_end + 1) == std::string::npos ||
           path.find('/', server_end + 1) + 1 == path.size();
  }
  return false;
}

namespace {

// Why CMake could not be told the top's path exactly, or "".
std::string top_trouble(const std::string& top) {
  if (top.find(';') != std::string::npos || top.find("$<") != std::string::npos ||
      (!k_windows && top.find('\\') != std::string::npos) || !fits_in_list(top)) {
    return "CMake cannot be told the path '" + top +
           "' exactly (it holds ';', '\\', '$<' or '[' and ']' that do not pair up)";
  }
  return "";
}

std::string absolute(const std::string& top, const std::string& relative) {
  return relative.empty() ? top : top + "/" + relative;
}

std::vector<std::string> absolute_all(const std::string& top,
                                      const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  out.reserve(paths.size());
  for (const std::string& path : paths) {
    out.push_back(absolute(top, path));
  }
  return out;
}

std::string answer_text(const std::string& top, const Selection& selection,
                        const std::vector<std::string>& read) {
  std::string out = "# Written by fernwright-scan; every text from the tree in brackets.\n";
  static constexpr const char* k_variables[] = {
      "_fernwright_top",     "_fernwright_directories", "_fernwright_sources",
      "_fernwright_headers", "_fernwright_include_directories", "_fernwright_languages",
      };
  for (const char* variable : k_variables) {
    out += "set(" + std::string(variable) + " \"\")\n";
  }
  append_list(out, "_fernwright_top", {top});
  append_texts(out, "_fernwright_error", selection.errors);
  append_texts(out, "_fernwright_warning", selection.warnings);
  if (!selection.errors.empty()) {
    return out;
  }
  append_list(out, "_fernwright_directories", absolute_all(top, selection.directories));
  std::vector<std::string> sources;
  std::vector<std::string> languages;
  for (const Source& source : selection.sources) {
    sources.push_back(absolute(top, source.path));
    if (!source.language.empty() &&
        std::find(languages.begin(), languages.end(), source.language) == languages.end()) {
      languages.push_back(source.language);
    }
  }
  append_list(out, "_fernwright_sources", sources);
  std::sort(languages.begin(), languages.end());
  append_list(out, "_fernwright_languages", languages);
  for (const std::string& language : languages) {
    std::vector<std::string> in_language;
    std::vector<std::string> to_set;
    for (const Source& source : selection.sources) {
      if (source.language == language) {
        in_language.push_back(absolute(top, source.path));
        if (source.set_language) {
          to_set.push_back(in_language.back());
        }
      }
    }
    if (in_language.size() == sources.size()) {
      // The usual tree, in one language: its list once in the answer (at
      // 50,000 directories 5.3 MB for CMake to read instead of 7.4 MB).
      out += "set(_fernwright_sources_" + language + " \"${_fernwright_sources}\")\n";
    } else {
      out += "set(_fernwright_sources_" + language + " \"\")\n";
      append_list(out, "_fernwright_sources_" + language, in_language);
    }
    out += "set(_fernwright_set_language_" + language + " \"\")\n";
    append_list(out, "_fernwright_set_language_" + language, to_set);
  }
  std::vector<std::string> unknown;
  for (const Source& source : selection.sources) {
    if (source.unknown_to_driver) {
      unknown.push_back(absolute(top, source.path));
    }
  }
  out += "set(_fernwright_assembler_with_cpp \"\")\n";
  append_list(out, "_fernwright_assembler_with_cpp", unknown);
  append_list(out, "_fernwright_headers", absolute_all(top, selection.headers));
  append_list(out, "_fernwright_include_directories",
              absolute_all(top, selection.include_directories));
  out += "set(_fernwright_read \"\")\n";
  append_list(out, "_fernwright_read", absolute_all(top, read));
  return out;
}

// The record for a person: what was taken, and what was left out by what,
// one a line, as "git check-ignore -v" names a pattern.
std::string record_text(const std::string& top, const Selection& selection,
                        const FollowResult* followed) {
  std::string out = "# What fernwright took from " + display_text(top) + "\n";
  out += "# include directories, in order";
  out += followed != nullptr ? ", each with an #include that needs it\n" : "\n";
  for (const std::string& directory : selection.include_directories) {
    out += "include\t" + display_text(directory.empty() ? "." : directory);
    if (followed != nullptr) {
      for (const NeededDirectory& needed : followed->needed) {
        if (needed.directory == directory) {
          out += "\t" + display_text(needed.by.file) + ":" + std::to_string(needed.by.line) +
                 ": " + display_text(needed.by.written);
        }
      }
    }
    out += "\n";
  }
  out += "# sources\n";
  for (const Source& source : selection.sources) {
    out += "source\t" + display_text(source.path) + "\n";
  }
  out += "# left out\n";
  for (const LeftOut& left : selection.left_out) {
    out += display_text(left.reason) + "\t" + display_text(left.path) + "\n";
  }
  return out;
}

// What the check at the end of the configure needs of this walk.
std::string state_text(const std::string& top, const WalkRequest& request,
                       const Selection& selection, const FollowResult* followed) {
  std::string out;
  out += "top " + request_value(top) + "\n";
  if (followed != nullptr && !request.follow_state.empty()) {
    out += "follow_state " + request_value(request.follow_state) + "\n";
  }
  if (followed != nullptr) {
    // Only what an #include found through an include directory can hide a
    // toolchain's header.
    for (const FoundThroughDirectory& found : followed->found) {
      out += "found " + request_value(found.name) + "\n";
      out += "found_file " + request_value(found.file) + "\n";
      out += "found_at " + request_value(found.site.file + ":" + std::to_string(found.site.line)) +
             "\n";
    }
  }
  out += std::string("fold_case ") + (request.options.fold_case ? "1" : "0") + "\n";
  for (const std::string& name : request.options.allow_shadowing) {
    out += "allow_shadowing " + request_value(name) + "\n";
  }
  for (const std::string& directory : selection.include_directories) {
    out += "include " + request_value(directory) + "\n";
  }
  if (followed == nullptr) {
    for (const std::string& file : selection.files) {
      out += "file " + request_value(file) + "\n";
    }
  }
  for (const Source& source : selection.sources) {
    out += "source " + request_value(source.language + " " + source.path) + "\n";
  }
  return out;
}

std::string follow_state_text(const FollowState& state) {
  std::string out = "top " + request_value(state.top) + "\n";
  out += std::string("fold_case ") + (state.fold_case ? "1" : "0") + "\n";
  out += "stale " + request_value(state.stale) + "\n";
  auto lines = [&](const char* key, const std::vector<std::string>& values) {
    for (const std::string& value : values) {
      out += std::string(key) + " " + request_value(value) + "\n";
    }
  };
  lines("directory", state.directories);
  lines("file", state.files);
  lines("given", state.given);
  lines("source", state.input.sources);
  lines("with_cpp", state.input.assembler_with_cpp);
  lines("candidate", state.input.candidates);
  lines("definition", state.input.compile_definitions);
  lines("allow_shadowing", state.input.allow_shadowing);
  return out;
}

bool parse_follow_state(const RequestLines& lines, FollowState& state, std::string& error) {
  for (const auto& [key, value] : lines) {
    if (key == "top") {
      state.top = value;
    } else if (key == "fold_case") {
      state.fold_case = value == "1";
      state.input.fold_case = state.fold_case;
    } else if (key == "stale") {
      state.stale = value;
    } else if (key == "directory") {
      state.directories.push_back(value);
    } else if (key == "file") {
      state.files.push_back(value);
    } else if (key == "given") {
      state.given.push_back(value);
    } else if (key == "source") {
      state.input.sources.push_back(value);
    } else if (key == "with_cpp") {
      state.input.assembler_with_cpp.push_back(value);
    } else if (key == "candidate") {
      state.input.candidates.push_back(value);
    } else if (key == "definition") {
      state.input.compile_definitions.push_back(value);
    } else if (key == "allow_shadowing") {
      state.input.allow_shadowing.push_back(value);
    } else {
      error = "unknown key '" + key + "'";
      return false;
    }
  }
  return true;
}

// Follows the #include lines of the selection's sources: the include
// directories become those needed, unless a macro include cannot be
// followed or they are given to others (PUBLIC, INTERFACE), where the
// default rule's stay; warnings name every ambiguous #include.
FollowResult follow_selection(const std::string& top, const WalkRequest& request,
                              Selection& selection, FollowState& state) {
  state.top = top;
  state.fold_case = request.options.fold_case;
  state.stale = request.stale;
  state.directories = selection.directories;
  state.files = selection.files;
  FollowInput& input = state.input;
  for (const Source& source : selection.sources) {
    input.sources.push_back(source.path);
    if (source.unknown_to_driver) {
      input.assembler_with_cpp.push_back(source.path);
    }
  }
  input.candidates = selection.include_directories;
  input.compile_definitions = request.definitions;
  input.allow_shadowing = request.options.allow_shadowing;
  input.fold_case = request.options.fold_case;
  WalkedTreeFiles files(top, state.directories, state.files, state.fold_case);
  FollowResult result = follow_includes(input, files);

  auto shown = [&](const std::string& path) { return absolute(top, path); };
  if (!result.ambiguous.empty()) {
    std::vector<std::string> lines;
    for (const AmbiguousInclude& ambiguous : result.ambiguous) {
      std::string line = shown(ambiguous.site.file) + ":" + std::to_string(ambiguous.site.line) +
                         ": " + ambiguous.site.written + " finds " + shown(ambiguous.found);
      for (const std::string& hidden : ambiguous.hidden) {
        line += "\n      and hides " + shown(hidden);
      }
      lines.push_back(line);
    }
    std::string text =
        "these #include lines find a file in more than one include directory, and the compiler "
        "takes the first (ALLOW_SHADOWING <name> says that is meant, and silences this):";
    for (std::size_t i = 0; i < lines.size() && i < 40; ++i) {
      text += "\n  " + lines[i];
    }
    if (lines.size() > 40) {
      text += "\n  ... and " + std::to_string(lines.size() - 40) + " more";
    }
    selection.warnings.push_back(text);
  }
  if (!result.unfollowable.empty()) {
    std::string text =
        "FOLLOW_INCLUDES cannot follow these macro includes, so the include directories of the "
        "default rule stay; define the macro (a #define in the tree or a compile definition) or "
        "name the header:";
    for (const std::string& line : result.unfollowable) {
      text += "\n  " + absolute(top, line);
    }
    selection.warnings.push_back(text);
  } else if (request.scope == "PRIVATE") {
    std::vector<std::string> needed;
    for (const NeededDirectory& directory : result.needed) {
      needed.push_back(directory.directory);
    }
    selection.include_directories = needed;
  }
  state.given = selection.include_directories;
  return result;
}

bool run_walk(const std::string& request_path, const std::string& answer_path, Error& error) {
  std::string text;
  std::string reason;
  RequestLines lines;
  WalkRequest request;
  if (!read_whole_file(request_path, text, reason) || !parse_request(text, lines, reason) ||
      !parse_walk_request(lines, request, reason)) {
    error = Error{"cannot take the request '" + request_path + "': " + reason};
    return false;
  }
  request.options.fold_case = k_fold_case;
  request.options.report_names_held_twice = !request.follow;
  request.options.windows_names = k_windows;

  Selection selection;
  std::string top;
  if (!real_directory_path(request.top, top, reason)) {
    selection.errors.push_back(reason);
  } else if (is_file_system_root(top, k_windows)) {
    selection.errors.push_back("'" + top +
                               "' is the root of a file system; its paths are absolute and need "
                               "no helper: run fernwright there and include its fernwright.txt");
  } else if (std::string trouble = top_trouble(top); !trouble.empty()) {
    selection.errors.push_back(trouble);
  } else {
    std::string build;
    if (!real_directory_path(request.build, build, reason)) {
      build = request.build;
    }
    if (build == top) {
      selection.errors.push_back("'" + top +
                                 "' is the build directory; configure in a build directory of "
                                 "its own (cmake -B build)");
    } else {
      // The build directory is left out only where it lies in the tree: a
      // tree in the build tree (FetchContent's _deps/<name>-src) is taken
      // whole.
      if (build.size() > top.size() && build.compare(0, top.size(), top) == 0 &&
          build[top.size()] == '/') {
        request.options.build_directory = build.substr(top.size() + 1);
      }
      request.options.top = top;
      Selector selector(request.options);
      if (!walk_into(top, selector, reason)) {
        error = Error{reason};
        return false;
      }
      selection = selector.finish();
    }
  }
  FollowResult followed;
  FollowState follow_state;
  if (request.follow && selection.errors.empty()) {
    followed = follow_selection(top, request, selection, follow_state);
  }
  const FollowResult* follow = request.follow && selection.errors.empty() ? &followed : nullptr;
  if (!write_whole_file(answer_path, answer_text(top, selection, followed.files_read), reason) ||
      (!request.record.empty() && selection.errors.empty() &&
       !write_whole_file(request.record, record_text(top, selection, follow), reason)) ||
      (!request.state.empty() && selection.errors.empty() &&
       !write_whole_file(request.state, state_text(top, request, selection, follow), reason)) ||
      (follow != nullptr && !request.follow_state.empty() &&
       !write_whole_file(request.follow_state, follow_state_text(follow_state), reason))) {
    error = Error{reason};
    return false;
  }
  return true;
}

// At build time, when a file the follow read has changed: the same follow
// again. Include directories the configure did not give, and macro includes
// that cannot be followed, fail the build, naming the #include, and make
// the next build configure again; otherwise the stamp and its depfile (every
// file read) are written, and no configure runs.
bool run_includes(const std::string& state_path, const std::string& stamp_path, Error& error) {
  std::string text;
  std::string reason;
  RequestLines lines;
  FollowState state;
  if (!read_whole_file(state_path, text, reason) || !parse_request(text, lines, reason) ||
      !parse_follow_state(lines, state, reason)) {
    error = Error{"cannot take the state '" + state_path + "': " + reason};
    return false;
  }
  WalkedTreeFiles files(state.top, state.directories, state.files, state.fold_case);
  FollowResult result = follow_includes(state.input, files);
  std::unordered_set<std::string> given(state.given.begin(), state.given.end());
  std::vector<std::string> problems;
  for (const NeededDirectory& needed : result.needed) {
    if (given.count(needed.directory) == 0) {
      problems.push_back(absolute(state.top, needed.by.file) + ":" +
                         std::to_string(needed.by.line) + ": " + needed.by.written + " needs " +
                         absolute(state.top, needed.directory) +
                         ", which is not among the include directories the configure gave");
    }
  }
  if (given.size() < state.input.candidates.size()) {
    for (const std::string& line : result.unfollowable) {
      problems.push_back(absolute(state.top, line) + ": cannot be followed");
    }
  }
  if (!problems.empty()) {
    // The next build configures again: the stale file is one of the
    // configure's dependencies.
    write_whole_file(state.stale, "stale\n", reason);
    std::string message = "the #include lines of '" + state.top +
                          "' changed what the build needs; build again, and the configure "
                          "runs by itself and takes it:";
    for (const std::string& problem : problems) {
      message += "\n  " + problem;
    }
    error = Error{message};
    return false;
  }
  std::string depfile = stamp_path + ":";
  for (const std::string& path : result.files_read) {
    std::string full = absolute(state.top, path);
    depfile += " \\\n ";
    for (char c : full) {
      if (c == ' ' || c == '#' || c == '\\') {
        depfile += '\\';
      } else if (c == '$') {
        depfile += '$';
      }
      depfile += c;
    }
  }
  depfile += "\n";
  if (!write_whole_file(stamp_path + ".d", depfile, reason) ||
      !write_whole_file(stamp_path, "checked\n", reason)) {
    error = Error{reason};
    return false;
  }
  return true;
}

// What a walk left for the check.
struct WalkState {
  std::string top;
  std::string follow_state;  // with FOLLOW_INCLUDES
  // With FOLLOW_INCLUDES: what the includes found through include
  // directories, by name, file and the include's place.
  std::vector<std::string> found_names;
  std::vector<std::string> found_files;
  std::vector<std::string> found_at;
  std::vector<std::string> allow_shadowing;
  std::vector<std::string> include_directories;
  std::vector<std::string> files;
  std::vector<std::pair<std::string, std::string>> sources;  // language, path
};

struct CheckRequest {
  bool windows = false;
  bool has_limit = false;
  std::size_t limit = 0;
  std::vector<std::string> states;
  std::vector<std::string> check_targets;  // of each state, "" for none
  std::vector<Compiler> compilers;
  std::vector<CompileLine> lines;
};

bool parse_check_request(const RequestLines& lines, CheckRequest& request, std::string& error) {
  for (const auto& [key, value] : lines) {
    if (key == "host_windows") {
      request.windows = value == "1";
    } else if (key == "limit") {
      request.has_limit = true;
      request.limit = static_cast<std::size_t>(std::strtoull(value.c_str(), nullptr, 10));
    } else if (key == "state") {
      request.states.push_back(value);
      request.check_targets.emplace_back();
    } else if (key == "check_target" && !request.check_targets.empty()) {
      request.check_targets.back() = value;
    } else if (key == "language") {
      request.compilers.push_back(Compiler{value, "", "", false, {}});
    } else if (key == "target") {
      request.lines.push_back(CompileLine{value, {}, {}, {}, {}});
    } else if (!request.compilers.empty() &&
               (key == "compiler" || key == "flags" || key == "response_file" ||
                key == "implicit") &&
               (request.lines.empty())) {
      Compiler& compiler = request.compilers.back();
      if (key == "compiler") {
        compiler.id = value;
      } else if (key == "flags") {
        compiler.flags = value;
      } else if (key == "response_file") {
        compiler.response_file = value == "1";
      } else {
        compiler.implicit_directories.push_back(value);
      }
    } else if (!request.lines.empty() && key == "source") {
      request.lines.back().sources.push_back(value);
    } else if (!request.lines.empty() && (key == "include" || key == "define" || key == "option")) {
      CompileLine& line = request.lines.back();
      (key == "include" ? line.include_directories
       : key == "define" ? line.definitions
                         : line.options)
          .push_back(value);
    } else {
      error = "the request has an unexpected key '" + key + "'";
      return false;
    }
  }
  return true;
}

bool read_state(const std::string& path, WalkState& state, std::string& error) {
  std::string text;
  RequestLines lines;
  if (!read_whole_file(path, text, error) || !parse_request(text, lines, error)) {
    return false;
  }
  for (auto& [key, value] : lines) {
    if (key == "top") {
      state.top = value;
    } else if (key == "follow_state") {
      state.follow_state = value;
    } else if (key == "allow_shadowing") {
      state.allow_shadowing.push_back(value);
    } else if (key == "found") {
      state.found_names.push_back(value);
    } else if (key == "found_file") {
      state.found_files.push_back(value);
    } else if (key == "found_at") {
      state.found_at.push_back(value);
    } else if (key == "include") {
      state.include_directories.push_back(value);
    } else if (key == "file") {
      state.files.push_back(value);
    } else if (key == "source") {
      std::size_t space = value.find(' ');
      state.sources.emplace_back(value.substr(0, space), value.substr(space + 1));
    }
  }
  return true;
}

std::string folded_name(std::string text) {
  if (k_fold_case) {
    for (char& c : text) {
      c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  return text;
}

// The tree's files that an #include finds before the toolchain's own of
// the same name: for each name, the first include directory in order that
// gives it.
void report_hidden_toolchain_headers(const WalkState& state,
                                     const std::unordered_map<std::string, std::string>& toolchain,
                                     std::vector<std::string>& warnings) {
  std::unordered_map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < state.include_directories.size(); ++i) {
    position.emplace(state.include_directories[i], i);
  }
  std::unordered_set<std::string> allowed;
  for (const std::string& name : state.allow_shadowing) {
    allowed.insert(folded_name(name));
  }
  // name -> (position of the include directory, file)
  std::map<std::string, std::pair<std::size_t, std::string>> found;
  // Followed: what the includes really found, and where.
  for (std::size_t i = 0; i < state.found_names.size() && i < state.found_files.size(); ++i) {
    std::string key = folded_name(state.found_names[i]);
    if (toolchain.count(key) != 0 && allowed.count(key) == 0) {
      found[key] = {0, state.found_files[i] + "\t" + state.top + "/" + state.found_at[i]};
    }
  }
  for (const std::string& file : state.files) {
    std::string directory = file;
    for (;;) {
      std::size_t slash = directory.rfind('/');
      directory = slash == std::string::npos ? std::string() : directory.substr(0, slash);
      auto at = position.find(directory);
      if (at != position.end()) {
        std::string name = directory.empty() ? file : file.substr(directory.size() + 1);
        std::string key = folded_name(name);
        if (toolchain.count(key) != 0 && allowed.count(key) == 0) {
          auto known = found.find(key);
          if (known == found.end() || at->second < known->second.first) {
            found[key] = {at->second, file};
          }
        }
      }
      if (directory.empty()) {
        break;
      }
    }
  }
  if (found.empty()) {
    return;
  }
  std::string text = "headers of '" + state.top +
                     "' hide the toolchain's of the same name from every #include of the name "
                     "(ALLOW_SHADOWING <name> says that is meant, and silences this):";
  for (const auto& [key, where] : found) {
    // "<file>" or, followed, "<file>\t<the #include's place>".
    std::string file = where.second;
    std::string place;
    std::size_t tab = file.find('\t');
    if (tab != std::string::npos) {
      place = " (the #include at " + file.substr(tab + 1) + ")";
      file.resize(tab);
    }
    text += "\n  " + state.top + "/" + file + " hides " + toolchain.at(key) + place;
  }
  warnings.push_back(text);
}

bool compiled_suffix(const std::string& path) {
  static constexpr const char* k_suffixes[] = {".c", ".cpp", ".cc", ".cxx", ".c++", ".C",
                                               ".S", ".s", ".sx", ".asm"};
  return std::any_of(std::begin(k_suffixes), std::end(k_suffixes), [&](const char* suffix) {
    std::string_view tail(suffix);
    return path.size() > tail.size() &&
           path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
  });
}

// Follows the #include lines of `extra` (sources of targets that take the
// walk's include directories, absolute) besides the walk's own: those that
// need a directory the walk did not give are errors of the configure. The
// walk's state for the build's check gains them.
bool follow_extra_sources(const WalkState& walk, const std::vector<std::string>& extra,
                          std::vector<std::string>& errors, std::string& reason) {
  std::string text;
  RequestLines lines;
  FollowState state;
  if (!read_whole_file(walk.follow_state, text, reason) || !parse_request(text, lines, reason) ||
      !parse_follow_state(lines, state, reason)) {
    reason = "cannot take the state '" + walk.follow_state + "': " + reason;
    return false;
  }
  std::set<std::string> known(state.input.sources.begin(), state.input.sources.end());
  bool added = false;
  for (const std::string& source : extra) {
    if (source.find("$<") != std::string::npos || !compiled_suffix(source)) {
      continue;
    }
    // A source of the tree is named by its path below the top, as the
    // walk's are; another keeps its absolute path.
    std::string path = source;
    if (source.size() > state.top.size() + 1 && source.compare(0, state.top.size(), state.top) == 0 &&
        source[state.top.size()] == '/') {
      path = source.substr(state.top.size() + 1);
    }
    if (known.insert(path).second) {
      state.input.sources.push_back(path);
      added = true;
    }
  }
  if (!added) {
    return true;
  }
  WalkedTreeFiles files(state.top, state.directories, state.files, state.fold_case);
  FollowResult result = follow_includes(state.input, files);
  std::unordered_set<std::string> given(state.given.begin(), state.given.end());
  bool fallback = given.size() == state.input.candidates.size();
  for (const NeededDirectory& needed : result.needed) {
    if (!fallback && given.count(needed.directory) == 0) {
      errors.push_back(absolute(state.top, needed.by.file) + ":" + std::to_string(needed.by.line) +
                       ": " + needed.by.written + " needs " +
                       absolute(state.top, needed.directory) +
                       ", which FOLLOW_INCLUDES did not give, as that source is not among the "
                       "walk's: walk its tree with the same call, or give the directory to the "
                       "target yourself");
    }
  }
  return write_whole_file(walk.follow_state, follow_state_text(state), reason);
}

bool run_check(const std::string& request_path, const std::string& answer_path, Error& error) {
  std::string text;
  std::string reason;
  RequestLines lines;
  CheckRequest request;
  if (!read_whole_file(request_path, text, reason) || !parse_request(text, lines, reason) ||
      !parse_check_request(lines, request, reason)) {
    error = Error{"cannot take the request '" + request_path + "': " + reason};
    return false;
  }
  std::vector<WalkState> states(request.states.size());
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (!read_state(request.states[i], states[i], reason)) {
      error = Error{"cannot read what a walk left: " + reason};
      return false;
    }
  }
  std::vector<std::string> warnings;
  std::vector<std::string> errors;

  // The toolchain's own headers, by the names an #include gives them, each
  // as the first of the compiler's directories has it.
  std::unordered_map<std::string, std::string> toolchain;
  std::unordered_set<std::string> listed;
  for (const Compiler& compiler : request.compilers) {
    for (const std::string& directory : compiler.implicit_directories) {
      std::string real;
      if (!listed.insert(directory).second || !real_directory_path(directory, real, reason)) {
        continue;
      }
      std::vector<std::string> files;
      if (!list_files(real, files, reason)) {
        continue;
      }
      for (const std::string& file : files) {
        if (is_toolchain_header(file)) {
          toolchain.emplace(folded_name(file), directory + "/" + file);
        }
      }
    }
  }
  for (const WalkState& state : states) {
    report_hidden_toolchain_headers(state, toolchain, warnings);
  }

  // Sources in a language the project does not enable, which CMake leaves
  // out of the build without a word: a firmware without its startup file
  // links, but does not boot.
  std::map<std::string, std::vector<std::string>> unbuilt;
  for (const WalkState& state : states) {
    for (const auto& [language, path] : state.sources) {
      bool enabled = false;
      for (const Compiler& compiler : request.compilers) {
        enabled = enabled || compiler.language == language;
      }
      if (!enabled && !language.empty()) {
        unbuilt[language].push_back(state.top + "/" + path);
      }
    }
  }
  for (const auto& [language, paths] : unbuilt) {
    std::string message = "the project does not enable " + language +
                          ", so CMake builds none of these sources: enable it (project(<name> "
                          "LANGUAGES ... " + language + ") or enable_language(" + language +
                          ")) or EXCLUDE them:";
    for (const std::string& path : paths) {
      message += "\n  " + path;
    }
    warnings.push_back(message);
  }

  // The compile lines of every target that takes a walk's include
  // directories.
  std::unordered_set<std::string> walked;
  for (const WalkState& state : states) {
    for (const std::string& directory : state.include_directories) {
      walked.insert(directory.empty() ? state.top : state.top + "/" + directory);
    }
  }
  for (const CompileLine& line : request.lines) {
    std::vector<std::string> flagged;
    bool takes = false;
    for (const std::string& item : line.include_directories) {
      std::string directory = plain_include_directory(item);
      takes = takes || walked.count(directory) != 0;
      flagged.push_back(directory.empty() ? item : directory);
    }
    if (!takes) {
      continue;
    }
    CompileLine plain = line;
    plain.include_directories = flagged;
    for (const Compiler& compiler : request.compilers) {
      std::size_t limit = request.has_limit ? request.limit
                                            : command_line_limit(compiler, request.windows);
      std::string source = request.has_limit ? "FERNWRIGHT_COMMAND_LINE_LIMIT"
                                             : "the limit of " + compiler.id + " on this host";
      LineLength length = compile_line_length(plain, compiler, request.windows);
      if (limit == 0 || length.total() <= limit) {
        continue;
      }
      errors.push_back(
          "the " + compiler.language + " compile lines of '" + line.target + "' can take " +
          std::to_string(length.total()) + " characters: " +
          std::to_string(plain.include_directories.size()) + " include directories take " +
          std::to_string(length.include_flags) + ", and its definitions, options and flags with " +
          "room for the source and the object " + std::to_string(length.rest) +
          ", more than " + std::to_string(limit) + " (" + source +
          "). Leave out what the firmware does not build with EXCLUDE, move the tree to a "
          "shorter path, or drop ALL_INCLUDE_DIRECTORIES if it is given.");
      break;
    }
  }

  // Each target that takes a followed walk's include directories compiles
  // after that walk's check of the #include lines.
  std::vector<std::string> depends;
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (request.check_targets[i].empty()) {
      continue;
    }
    std::unordered_set<std::string> directories;
    for (const std::string& directory : states[i].include_directories) {
      directories.insert(directory.empty() ? states[i].top : states[i].top + "/" + directory);
    }
    for (const CompileLine& line : request.lines) {
      bool takes = std::any_of(line.include_directories.begin(), line.include_directories.end(),
                               [&](const std::string& item) {
                                 return directories.count(plain_include_directory(item)) != 0;
                               });
      if (takes) {
        depends.push_back(line.target);
        depends.push_back(request.check_targets[i]);
      }
    }
  }
  // A target that takes a followed walk's include directories may compile
  // sources the walk did not read (its own, or another tree's): their
  // #include lines are read now, against the same directories, and the
  // build's check reads them from now on too.
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (states[i].follow_state.empty()) {
      continue;
    }
    std::unordered_set<std::string> directories;
    for (const std::string& directory : states[i].include_directories) {
      directories.insert(directory.empty() ? states[i].top : states[i].top + "/" + directory);
    }
    std::vector<std::string> extra;
    for (const CompileLine& line : request.lines) {
      bool takes = std::any_of(line.include_directories.begin(), line.include_directories.end(),
                               [&](const std::string& item) {
                                 return directories.count(plain_include_directory(item)) != 0;
                               });
      if (takes) {
        extra.insert(extra.end(), line.sources.begin(), line.sources.end());
      }
    }
    if (!extra.empty() && !follow_extra_sources(states[i], extra, errors, reason)) {
      error = Error{reason};
      return false;
    }
  }

  std::string out;
  out += "set(_fernwright_depends \"\")\n";
  append_list(out, "_fernwright_depends", depends);
  append_texts(out, "_fernwright_warning", warnings);
  append_texts(out, "_fernwright_error", errors);
  if (!write_whole_file(answer_path, out, reason)) {
    error = Error{reason};
    return false;
  }
  return true;
}

}  // namespace

bool run_program(const std::vector<std::string>& arguments, Error& error) {
  if (arguments.size() == 3 && arguments[0] == "walk") {
    return run_walk(arguments[1], arguments[2], error);
  }
  if (arguments.size() == 3 && arguments[0] == "check") {
    return run_check(arguments[1], arguments[2], error);
  }
  if (arguments.size() == 3 && arguments[0] == "includes") {
    return run_includes(arguments[1], arguments[2], error);
  }
  error = Error{"usage: fernwright-scan walk|check|includes <request> <answer>"};
  return false;
}

}  // namespace fernwright::scan
