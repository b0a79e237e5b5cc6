#include "commands.h"
#include "program.h"

#include <algorithm>
#include <utility>

#include "host.h"
#include "scan_walk.h"
#include "selection.h"
#include "tree_files.h"

// The walk command: the request read, the tree walked and chosen from, and
// what the configure takes written into the build tree: the answer (a
// CMake script), the record for a person, the state for the check at the
// end of the configure, and with FOLLOW_INCLUDES the state for the build.

namespace fernwright::scan {

namespace {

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

// Why CMake could not be told the top's path exactly, or "".
std::string top_trouble(const std::string& top) {
  if (top.find(';') != std::string::npos || top.find("$<") != std::string::npos ||
      (!k_windows && top.find('\\') != std::string::npos) || !fits_in_list(top)) {
    return "CMake cannot be told the path '" + top +
           "' exactly (it holds ';', '\\', '$<' or '[' and ']' that do not pair up)";
  }
  return "";
}

std::string answer_text(const std::string& top, const Selection& selection,
                        const std::vector<std::string>& read) {
  std::string out = "# Written by fernwright-scan; every text from the tree in brackets.\n";
  static constexpr const char* k_variables[] = {
      "_fernwright_top",     "_fernwright_directories",         "_fernwright_sources",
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
          out += "\t" + display_text(needed.by.file) + ":" + std::to_string(needed.by.line) + ": " +
                 display_text(needed.by.written);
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

std::string not_read_reason(const ReadResult& result) {
  switch (result.status) {
    case ReadResult::Status::too_large:
      return "larger than " + std::to_string(k_max_file_size >> 20) + " MiB";
    case ReadResult::Status::not_regular:
      return result.kind == FileKind::fifo        ? "a FIFO"
             : result.kind == FileKind::device    ? "a device"
             : result.kind == FileKind::directory ? "a directory"
             : result.kind == FileKind::socket    ? "a socket"
                                                  : "no regular file";
    case ReadResult::Status::failed:
    case ReadResult::Status::read:
      break;
  }
  return result.reason;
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
  state.unwalked = selection.unwalked;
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
  input.platform = k_host_platform;
  WalkedTreeFiles files(top, state.directories, state.files, state.unwalked, state.fold_case);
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
  if (!result.not_read.empty()) {
    std::string text =
        "FOLLOW_INCLUDES did not read these files, so the include directories of the default rule "
        "stay:";
    for (const NotRead& file : result.not_read) {
      text += "\n  " + (is_absolute_path(file.path) ? file.path : absolute(top, file.path)) + " (" +
              not_read_reason(file.result) + ")";
      if (!file.by.file.empty()) {
        text += ", reached by " + absolute(top, file.by.file) + ":" + std::to_string(file.by.line) +
                ": " + file.by.written;
      }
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
  } else if (request.scope == "PRIVATE" && result.not_read.empty()) {
    std::vector<std::string> needed;
    for (const NeededDirectory& directory : result.needed) {
      needed.push_back(directory.directory);
    }
    selection.include_directories = needed;
  }
  state.given = selection.include_directories;
  return result;
}

}  // namespace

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
    return server_end == std::string::npos || path.find('/', server_end + 1) == std::string::npos ||
           path.find('/', server_end + 1) + 1 == path.size();
  }
  return false;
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
  lines("unwalked", state.unwalked);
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
      state.input.platform = k_host_platform;
    } else if (key == "stale") {
      state.stale = value;
    } else if (key == "directory") {
      state.directories.push_back(value);
    } else if (key == "file") {
      state.files.push_back(value);
    } else if (key == "unwalked") {
      state.unwalked.push_back(value);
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

bool read_follow_state(const std::string& path, FollowState& state, std::string& error) {
  std::string text;
  RequestLines lines;
  if (!read_whole_file(path, text, error) || !parse_request(text, lines, error) ||
      !parse_follow_state(lines, state, error)) {
    error = "cannot take the state '" + path + "': " + error;
    return false;
  }
  return true;
}

}  // namespace fernwright::scan
