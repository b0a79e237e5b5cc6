#include "commands.h"
#include "program.h"

#include <algorithm>
#include <utility>

#include "block.h"
#include "host.h"
#include "options.h"
#include "paths.h"
#include "protocol.h"
#include "scan_walk.h"
#include "selection.h"
#include "tree_files.h"

// The walk command: the request read, its options taken, the tree walked
// and chosen from, and what the configure takes written into the build
// tree: the answer (a CMake script), the record for a person, the state for
// the check at the end of the configure, and with FOLLOW_INCLUDES the state
// for the build.

namespace fernwright::scan {

namespace {

// Why CMake could not be told the top's path exactly, or "". (Read as on
// POSIX: a Windows real path has no '\\', and a name of the top that ends
// in '.' is not looked for.)
std::string top_trouble(const std::string& top) {
  if (const char* reason = path_trouble(top, PathStyle::posix)) {
    return "CMake cannot be told the path '" + display_text(top) + "' exactly: " + reason;
  }
  return "";
}

// Why CMake could not make the build step the walk needs (the check of a
// followed walk's #include lines) in the build directory the request's
// files lie in, or "": CMake lists a custom target's sources there (its
// ".rule" files) as a CMake list, which a '[' without its ']' merges into
// "Cannot find source file: .../x.rule;.../y.rule".
std::string build_step_trouble(const WalkRequest& request, const WalkOptions& options) {
  if (!options.follow_includes || request.state.empty()) {
    return "";
  }
  std::string build = parent_of(parent_of(request.state));
  if (const char* reason = cmake_list_cannot_hold<char>(build)) {
    return "CMake cannot make the build step of FOLLOW_INCLUDES in '" + display_text(build) +
           "': " + reason +
           " (CMake lists a custom target's files there); configure in a build "
           "directory without them, or walk without FOLLOW_INCLUDES";
  }
  return "";
}

// Walks the top that `request` names and chooses from it, into `top` (its
// real path) and `selection`; what the configure should fail with for the
// tree's sake goes into the selection's errors. False, with `error`, when
// the walk itself could not go on.
bool walk_and_select(const WalkRequest& request, WalkOptions& options, std::string& top,
                     Selection& selection, Error& error) {
  if (std::string trouble = top_name_trouble(request.top, k_windows); !trouble.empty()) {
    selection.errors.push_back(trouble);
    return true;
  }
  std::string reason;
  if (!real_directory_path(request.top, top, reason)) {
    selection.errors.push_back(reason);
    return true;
  }
  if (is_file_system_root(top, k_windows)) {
    selection.errors.push_back("'" + top +
                               "' is the root of a file system; its paths are absolute and need "
                               "no helper: run fernwright there and include its fernwright.txt");
    return true;
  }
  if (std::string trouble = top_trouble(top); !trouble.empty()) {
    selection.errors.push_back(trouble);
    return true;
  }
  std::string build;
  if (!real_directory_path(request.build, build, reason)) {
    build = request.build;
  }
  if (build == top) {
    selection.errors.push_back("'" + top +
                               "' is the build directory; configure in a build directory of "
                               "its own (cmake -B build)");
    return true;
  }
  // The build directory is left out only where it lies in the tree: a tree
  // in the build tree (FetchContent's _deps/<name>-src) is taken whole.
  relative_below(top, build, options.select.build_directory);
  options.select.top = top;
  options.select.cmake_finds = [top](const std::string& path) {
    return cmake_finds_file(absolute(top, path));
  };
  options.select.record = request.record;
  // The headers the #include lines reach, for a report of names held twice
  // that is cut short: without FOLLOW_INCLUDES nothing else reads them.
  std::vector<std::string> definitions = options.compile_definitions;
  definitions.insert(definitions.end(), request.definitions.begin(), request.definitions.end());
  options.select.headers_reached = [top, definitions](const Selection& chosen) {
    FollowInput input;
    for (const Source& source : chosen.sources) {
      input.sources.push_back(source.path);
      if (source.unknown_to_driver) {
        input.assembler_with_cpp.push_back(source.path);
      }
    }
    input.candidates = chosen.include_directories;
    input.compile_definitions = definitions;
    input.platform = k_host_platform;
    WalkedTreeFiles files(top, chosen.directories, chosen.files, chosen.unwalked,
                          k_names_fold_case);
    std::vector<std::string> reached;
    for (const FoundThroughDirectory& found : follow_includes(input, files).found) {
      reached.push_back(found.file);
    }
    return reached;
  };
  Selector selector(options.select);
  if (!walk_into(top, selector, reason)) {
    error = Error{reason};
    return false;
  }
  selection = selector.finish();
  return true;
}

// The languages of the selection's sources, by name.
std::vector<std::string> languages_of(const Selection& selection) {
  std::vector<std::string> languages;
  for (const Source& source : selection.sources) {
    if (!source.language.empty() &&
        std::find(languages.begin(), languages.end(), source.language) == languages.end()) {
      languages.push_back(source.language);
    }
  }
  std::sort(languages.begin(), languages.end());
  return languages;
}

// What the module takes of a selection, its paths absolute.
WalkAnswer answer_of(const std::string& top, const WalkOptions& options, const Selection& selection,
                     const std::vector<std::string>& read) {
  WalkAnswer answer;
  answer.scope = options.scope;
  answer.follow = options.follow_includes;
  answer.top = top;
  answer.errors = selection.errors;
  answer.warnings = selection.warnings;
  if (!selection.errors.empty()) {
    return answer;
  }
  answer.directories = absolute_all(top, selection.directories);
  for (const Source& source : selection.sources) {
    answer.sources.push_back(absolute(top, source.path));
    if (source.unknown_to_driver) {
      answer.assembler_with_cpp.push_back(answer.sources.back());
    }
  }
  for (const std::string& name : languages_of(selection)) {
    WalkAnswer::Language language{name, {}, {}};
    for (const Source& source : selection.sources) {
      if (source.language == name) {
        language.sources.push_back(absolute(top, source.path));
        if (source.set_language) {
          language.set_language.push_back(language.sources.back());
        }
      }
    }
    answer.languages.push_back(std::move(language));
  }
  answer.headers = absolute_all(top, selection.headers);
  answer.include_directories = absolute_all(top, selection.include_directories);
  answer.read = absolute_all(top, read);
  return answer;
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
  if (!selection.held_twice.empty()) {
    out += "# header names in several include directories, each with them in include order\n";
    for (const HeldTwice& held : selection.held_twice) {
      out += "held\t" + display_text(held.name);
      for (const std::string& directory : held.directories) {
        out += "\t" + display_text(directory.empty() ? "." : directory);
      }
      out += "\n";
    }
  }
  return out;
}

// What the check at the end of the configure needs of this walk.
WalkState state_of(const std::string& top, const WalkRequest& request, const WalkOptions& options,
                   const Selection& selection, const FollowResult* followed) {
  WalkState state;
  state.top = top;
  if (followed != nullptr) {
    state.follow_state = request.follow_state;
    for (const FoundThroughDirectory& found : followed->found) {
      state.found.push_back(
          {found.name, found.file, found.site.file + ":" + std::to_string(found.site.line)});
    }
  } else {
    state.files = selection.files;
  }
  state.allow_shadowing = options.select.allow_shadowing;
  state.include_directories = selection.include_directories;
  for (const std::string& name : languages_of(selection)) {
    WalkState::Language language{name, {}};
    for (const Source& source : selection.sources) {
      if (source.language == name) {
        language.sources.push_back(source.path);
      }
    }
    state.languages.push_back(std::move(language));
  }
  return state;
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
                              const WalkOptions& options, Selection& selection,
                              FollowState& state) {
  state.top = top;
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
  input.compile_definitions = options.compile_definitions;
  input.compile_definitions.insert(input.compile_definitions.end(), request.definitions.begin(),
                                   request.definitions.end());
  input.allow_shadowing = options.select.allow_shadowing;
  input.platform = k_host_platform;
  state.fold_case = options.select.fold_case;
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
    selection.warnings.push_back(text + listed_lines(lines));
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
  } else if (options.scope == "PRIVATE" && result.not_read.empty()) {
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
  WalkRequest request;
  std::string reason;
  if (!read_protocol_file(request_path, "walk request", parse_walk_request, request, reason)) {
    error = Error{reason};
    return false;
  }
  WalkOptions options;
  WalkAnswer refused;
  if (!parse_options(request.command, request.arguments, options, refused.refused)) {
    if (!write_whole_file(answer_path, walk_answer_text(refused), reason)) {
      error = Error{reason};
      return false;
    }
    return true;
  }
  if (std::string trouble = build_step_trouble(request, options); !trouble.empty()) {
    refused.refused = trouble;
    if (!write_whole_file(answer_path, walk_answer_text(refused), reason)) {
      error = Error{reason};
      return false;
    }
    return true;
  }
  options.select.fold_case = k_names_fold_case;
  options.select.report_names_held_twice = !options.follow_includes;
  options.select.windows_names = k_windows;

  std::string top;
  Selection selection;
  if (!walk_and_select(request, options, top, selection, error)) {
    return false;
  }
  FollowResult followed;
  FollowState follow_state;
  bool follow = options.follow_includes && selection.errors.empty();
  if (follow) {
    followed = follow_selection(top, request, options, selection, follow_state);
  }
  const FollowResult* follow_result = follow ? &followed : nullptr;
  bool taken = selection.errors.empty();
  if (!write_whole_file(answer_path,
                        walk_answer_text(answer_of(top, options, selection, followed.files_read)),
                        reason) ||
      (taken && !request.record.empty() &&
       !write_whole_file(request.record, record_text(top, selection, follow_result), reason)) ||
      (taken && !request.state.empty() &&
       !write_whole_file(request.state,
                         walk_state_text(state_of(top, request, options, selection, follow_result)),
                         reason)) ||
      (follow && !request.follow_state.empty() &&
       !write_whole_file(request.follow_state, follow_state_text(follow_state), reason))) {
    error = Error{reason};
    return false;
  }
  return true;
}

std::string top_name_trouble(const std::string& path, bool windows) {
  if (!windows) {
    return "";
  }
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') {
    --end;
  }
  for (std::size_t begin = 0; begin < end;) {
    std::size_t slash = std::min(path.find('/', begin), end);
    std::string_view name(path.data() + begin, slash - begin);
    bool last = slash == end;
    if (!name.empty() && name != "." && name != ".." &&
        (name.back() == '.' || (last && name.back() == ' '))) {
      std::string kept(name);
      while (!kept.empty() && (kept.back() == '.' || kept.back() == ' ')) {
        kept.pop_back();
      }
      return "'" + path + "': Windows drops the '" + std::string(1, name.back()) +
             "' that ends the name '" + std::string(name) + "', so the walk would take " +
             (kept.empty() ? "another directory" : "'" + kept + "'") +
             " or none instead; rename the directory";
    }
    begin = slash + 1;
  }
  return "";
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

}  // namespace fernwright::scan
