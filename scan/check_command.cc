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
      (key == "include"  ? line.include_directories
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

// Follows the #include lines of `extra` (sources of targets that take the
// walk's include directories, absolute) besides the walk's own: those that
// need a directory the walk did not give are errors of the configure. The
// walk's state for the build's check gains them.
bool follow_extra_sources(const WalkState& walk, const std::vector<std::string>& extra,
                          std::vector<std::string>& errors, std::string& reason) {
  FollowState state;
  if (!read_follow_state(walk.follow_state, state, reason)) {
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
// out of the build without a word: a firmware without its startup file
// links, but does not boot.
void report_unbuilt_sources(const std::vector<WalkState>& states,
                            const std::vector<Compiler>& compilers,
                            std::vector<std::string>& warnings) {
  std::map<std::string, std::vector<std::string>> unbuilt;
  for (const WalkState& state : states) {
    for (const auto& [language, path] : state.sources) {
      bool enabled = std::any_of(compilers.begin(), compilers.end(), [&](const Compiler& compiler) {
        return compiler.language == language;
      });
      if (!enabled && !language.empty()) {
        unbuilt[language].push_back(absolute(state.top, path));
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
    warnings.push_back(message);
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
    for (const Compiler& compiler : request.compilers) {
      std::size_t limit =
          request.has_limit ? request.limit : command_line_limit(compiler, request.windows);
      std::string source = request.has_limit ? "FERNWRIGHT_COMMAND_LINE_LIMIT"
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

}  // namespace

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
  std::unordered_map<std::string, std::string> toolchain = toolchain_headers(request.compilers);
  for (const WalkState& state : states) {
    report_hidden_toolchain_headers(state, toolchain, warnings);
  }
  report_unbuilt_sources(states, request.compilers, warnings);
  check_line_lengths(request, states, errors);

  std::vector<std::string> depends;
  for (std::size_t i = 0; i < states.size(); ++i) {
    bool followed = !states[i].follow_state.empty();
    if (request.check_targets[i].empty() && !followed) {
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
      if (!request.check_targets[i].empty()) {
        depends.push_back(line.target);
        depends.push_back(request.check_targets[i]);
      }
      extra.insert(extra.end(), line.sources.begin(), line.sources.end());
    }
    if (followed && !extra.empty() && !follow_extra_sources(states[i], extra, errors, reason)) {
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

}  // namespace fernwright::scan
