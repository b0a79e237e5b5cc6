#include "commands.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "block.h"
#include "check.h"
#include "host.h"
#include "paths.h"
#include "protocol.h"
#include "scan_walk.h"
#include "suffixes.h"
#include "tree_files.h"

// The check command, at the end of a configure: the compile lines' length,
// headers of the trees that hide the toolchain's, sources in a language the
// project does not enable, the targets that compile after a followed walk's
// check, and the #include lines of the sources a target takes from outside
// its walk.

namespace fernwright::scan {

namespace {

// A header's name as the host's file systems compare it.
std::string folded_name(std::string_view name) {
  return ascii_folded<char>(name, k_names_fold_case);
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
  for (const WalkState::Found& header : state.found) {
    std::string key = folded_name(header.name);
    if (toolchain.count(key) != 0 && allowed.count(key) == 0) {
      found[key] = {0, header.file + "\t" + absolute(state.top, header.at)};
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

// Follows the #include lines of `extra` (sources of targets that take the
// walk's include directories, absolute) besides the walk's own: those that
// need a directory the walk did not give are errors of the configure. The
// walk's state for the build's check gains them.
bool follow_extra_sources(const WalkState& walk, const std::vector<std::string>& extra,
                          std::vector<std::string>& errors, std::string& reason) {
  FollowState state;
  if (!read_protocol_file(walk.follow_state, "follow state", parse_follow_state, state, reason)) {
    return false;
  }
  std::set<std::string> known(state.input.sources.begin(), state.input.sources.end());
  bool added = false;
  for (const std::string& source : extra) {
    if (source.find("$<") != std::string::npos || !has_compiled_suffix(source)) {
      continue;
    }
    // A source of the tree is named by its path below the top, as the
    // walk's are; another keeps its absolute path.
    std::string path;
    if (!relative_below(state.top, source, path)) {
      path = source;
    }
    if (known.insert(path).second) {
      state.input.sources.push_back(path);
      added = true;
    }
  }
  if (!added) {
    return true;
  }
  WalkedTreeFiles files(state.top, state.directories, state.files, state.unwalked, state.fold_case);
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

// The include directories a walk gives, absolute.
std::unordered_set<std::string> given_directories(const WalkState& state) {
  std::unordered_set<std::string> directories;
  for (const std::string& directory : state.include_directories) {
    directories.insert(absolute(state.top, directory));
  }
  return directories;
}

// Whether the compile line `line` takes any of `directories` (absolute).
bool takes_any(const CompileLine& line, const std::unordered_set<std::string>& directories) {
  return std::any_of(line.include_directories.begin(), line.include_directories.end(),
                     [&](const std::string& item) {
                       return directories.count(plain_include_directory(item)) != 0;
                     });
}

// The toolchain's own headers, by the names an #include gives them
// (folded as the host folds them), each as the first of the compilers'
// directories has it.
std::unordered_map<std::string, std::string> toolchain_headers(
    const std::vector<Compiler>& compilers) {
  std::unordered_map<std::string, std::string> toolchain;
  std::unordered_set<std::string> listed;
  std::string reason;
  for (const Compiler& compiler : compilers) {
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
  return toolchain;
}

// Sources in a language the project does not enable, which CMake leaves
// out of the build without a word (a firmware without its startup file
// links, but does not boot), or, for those whose LANGUAGE the helper would
// set, fails the generate step for: named, and their languages handed to
// the module, which leaves them out.
void report_unbuilt_sources(const std::vector<WalkState>& states,
                            const std::vector<std::string>& enabled, CheckAnswer& answer) {
  std::map<std::string, std::vector<std::string>> unbuilt;
  for (const WalkState& state : states) {
    for (const WalkState::Language& language : state.languages) {
      if (std::find(enabled.begin(), enabled.end(), language.name) == enabled.end()) {
        std::vector<std::string>& paths = unbuilt[language.name];
        for (const std::string& path : language.sources) {
          paths.push_back(absolute(state.top, path));
        }
      }
    }
  }
  for (const auto& [language, paths] : unbuilt) {
    std::string message = "the project does not enable " + language +
                          ", so CMake builds none of these sources: enable it (project(<name> "
                          "LANGUAGES ... " +
                          language + ") or enable_language(" + language + ")) or EXCLUDE them:";
    for (const std::string& path : paths) {
      message += "\n  " + path;
    }
    answer.warnings.push_back(message);
    answer.unbuilt_languages.push_back(language);
  }
}

// The compile lines of every target that takes a walk's include
// directories, against the limit of each compiler.
void check_line_lengths(const CheckRequest& request, const std::vector<WalkState>& states,
                        std::vector<std::string>& errors) {
  std::unordered_set<std::string> walked;
  for (const WalkState& state : states) {
    std::unordered_set<std::string> given = given_directories(state);
    walked.insert(given.begin(), given.end());
  }
  for (const CompileLine& line : request.lines) {
    if (!takes_any(line, walked)) {
      continue;
    }
    CompileLine plain = line;
    plain.include_directories.clear();
    for (const std::string& item : line.include_directories) {
      std::string directory = plain_include_directory(item);
      plain.include_directories.push_back(directory.empty() ? item : directory);
    }
    bool has_limit = !request.limit.empty();
    for (const Compiler& compiler : request.compilers) {
      std::size_t limit =
          has_limit ? static_cast<std::size_t>(std::strtoull(request.limit.c_str(), nullptr, 10))
                    : command_line_limit(compiler, request.windows);
      std::string source = has_limit ? "FERNWRIGHT_COMMAND_LINE_LIMIT"
                                     : "the limit of " + compiler.id + " on this host";
      LineLength length = compile_line_length(plain, compiler, request.windows);
      if (limit == 0 || length.total() <= limit) {
        continue;
      }
      errors.push_back(
          "the " + compiler.language + " compile lines of '" + line.target + "' can take " +
          std::to_string(length.total()) +
          " characters: " + std::to_string(plain.include_directories.size()) +
          " include directories take " + std::to_string(length.include_flags) +
          ", and its definitions, options and flags with " + "room for the source and the object " +
          std::to_string(length.rest) + ", more than " + std::to_string(limit) + " (" + source +
          "). Leave out what the firmware does not build with EXCLUDE, move the tree to a "
          "shorter path, or drop ALL_INCLUDE_DIRECTORIES if it is given.");
      break;
    }
  }
}

// A target's own sources as FOLLOW_INCLUDES reads them: absolute, and none
// that a generator expression names.
void make_sources_absolute(CheckRequest& request) {
  for (CompileLine& line : request.lines) {
    std::vector<std::string> sources;
    for (const std::string& source : line.sources) {
      if (source.find("$<") == std::string::npos) {
        sources.push_back(absolute_for_cmake(line.source_directory, source, request.windows));
      }
    }
    line.sources = std::move(sources);
  }
}

}  // namespace

bool run_check(const std::string& request_path, const std::string& answer_path, Error& error) {
  std::string reason;
  CheckRequest request;
  if (!read_protocol_file(request_path, "check request", parse_check_request, request, reason)) {
    error = Error{reason};
    return false;
  }
  make_sources_absolute(request);
  std::vector<WalkState> states(request.walks.size());
  for (std::size_t i = 0; i < states.size(); ++i) {
    if (!read_protocol_file(request.walks[i].state, "walk state", parse_walk_state, states[i],
                            reason)) {
      error = Error{reason};
      return false;
    }
  }
  CheckAnswer answer;
  std::unordered_map<std::string, std::string> toolchain = toolchain_headers(request.compilers);
  for (const WalkState& state : states) {
    report_hidden_toolchain_headers(state, toolchain, answer.warnings);
  }
  report_unbuilt_sources(states, request.enabled, answer);
  check_line_lengths(request, states, answer.errors);

  for (std::size_t i = 0; i < states.size(); ++i) {
    const std::string& check_target = request.walks[i].check_target;
    bool followed = !states[i].follow_state.empty();
    if (check_target.empty() && !followed) {
      continue;
    }
    // The targets that take a followed walk's include directories compile
    // after its check of the #include lines, and may compile sources the
    // walk did not read (their own, or another tree's): those #include
    // lines are read now, against the same directories, and the build's
    // check reads them from now on too.
    std::unordered_set<std::string> directories = given_directories(states[i]);
    std::vector<std::string> extra;
    for (const CompileLine& line : request.lines) {
      if (!takes_any(line, directories)) {
        continue;
      }
      if (!check_target.empty()) {
        answer.depends.push_back(line.target);
        answer.depends.push_back(check_target);
      }
      extra.insert(extra.end(), line.sources.begin(), line.sources.end());
    }
    if (followed && !extra.empty() &&
        !follow_extra_sources(states[i], extra, answer.errors, reason)) {
      error = Error{reason};
      return false;
    }
  }
  if (!write_whole_file(answer_path, check_answer_text(answer), reason)) {
    error = Error{reason};
    return false;
  }
  return true;
}

}  // namespace fernwright::scan
