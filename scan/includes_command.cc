#include "commands.h"

#include <unordered_set>

#include "host.h"
#include "paths.h"
#include "protocol.h"
#include "tree_files.h"

namespace fernwright::scan {

// At build time, when a file the follow read has changed: the same follow
// again. Include directories the configure did not give, and macro includes
// that cannot be followed, fail the build, naming the #include, and make
// the next build configure again; otherwise the stamp and its depfile (every
// file read) are written, and no configure runs.
bool run_includes(const std::string& state_path, const std::string& stamp_path, Error& error) {
  std::string reason;
  FollowState state;
  if (!read_protocol_file(state_path, "follow state", parse_follow_state, state, reason)) {
    error = Error{reason};
    return false;
  }
  WalkedTreeFiles files(state.top, state.directories, state.files, state.unwalked, state.fold_case);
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
    for (const NotRead& file : result.not_read) {
      problems.push_back(
          (is_absolute_path(file.path) ? file.path : absolute(state.top, file.path)) +
          ": cannot be read as a source's text");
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

}  // namespace fernwright::scan
