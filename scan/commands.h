#pragma once

// The commands of the helper's program (program.cc dispatches to them):
// walk_command.cc, check_command.cc, includes_command.cc. Each reads its
// input from the build tree and writes its output there, in the formats of
// protocol.h.

#include <string>
#include <string_view>

#include "error.h"
#include "host.h"

namespace fernwright::scan {

#ifdef _WIN32
constexpr bool k_windows = true;
#else
constexpr bool k_windows = false;
#endif

// walk <request> <answer>: walks a tree and chooses what a target gets.
bool run_walk(const std::string& request_path, const std::string& answer_path, Error& error);
// check <request> <answer>: at the end of a configure.
bool run_check(const std::string& request_path, const std::string& answer_path, Error& error);
// includes <follow state> <stamp>: the build's check of a followed walk.
bool run_includes(const std::string& state_path, const std::string& stamp_path, Error& error);

// Reads the file at `path` with `parse` (protocol.h) into `record`; false,
// with "cannot take the <what> '<path>': <reason>".
template <class Record>
bool read_protocol_file(const std::string& path, std::string_view what,
                        bool (*parse)(std::string_view, Record&, std::string&), Record& record,
                        std::string& error) {
  std::string text;
  std::string reason;
  if (read_whole_file(path, text, reason) && parse(text, record, reason)) {
    return true;
  }
  error = "cannot take the " + std::string(what) + " '" + path + "': " + reason;
  return false;
}

}  // namespace fernwright::scan
