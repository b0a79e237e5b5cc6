#pragma once

// The commands of the helper's program (program.cc dispatches to them):
// walk_command.cc, check_command.cc, includes_command.cc. What they share:
// whether the host is Windows, and the state a followed walk
// leaves for the build's check of its #include lines.

#include <string>
#include <vector>

#include "cmake_text.h"
#include "error.h"
#include "follow.h"

namespace fernwright::scan {

#ifdef _WIN32
constexpr bool k_windows = true;
#else
constexpr bool k_windows = false;
#endif

// What the build's check of the #include lines needs: the tree as the walk
// saw it, the candidates, and the include directories given.
struct FollowState {
  std::string top;
  bool fold_case = false;
  std::string stale;
  std::vector<std::string> directories;
  std::vector<std::string> files;
  std::vector<std::string> unwalked;
  std::vector<std::string> given;
  FollowInput input;
};

std::string follow_state_text(const FollowState& state);
bool parse_follow_state(const RequestLines& lines, FollowState& state, std::string& error);
// The state at `path`, read and parsed; false with `error`.
bool read_follow_state(const std::string& path, FollowState& state, std::string& error);

// walk <request> <answer>: walks a tree and chooses what a target gets.
bool run_walk(const std::string& request_path, const std::string& answer_path, Error& error);
// check <request> <answer>: at the end of a configure.
bool run_check(const std::string& request_path, const std::string& answer_path, Error& error);
// includes <state> <stamp>: the build's check of a followed walk.
bool run_includes(const std::string& state_path, const std::string& stamp_path, Error& error);

}  // namespace fernwright::scan
