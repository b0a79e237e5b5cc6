#pragma once

// The files that the helpers' program and its CMake module hand each other
// in <build directory>/fernwright/, each behind one reader and one writer
// here, its keys in one table in protocol.cc:
//
//   file                 written by      read by           here
//   <name>.request       the module      walk              WalkRequest
//   <name>.answer        walk            the module        WalkAnswer
//   <name>.state         walk            check             WalkState
//   <name>.follow_state  walk, check     includes, check   FollowState
//   check.request        the module      check             CheckRequest
//   check.answer         check           the module        CheckAnswer
//
// All but the answers are lines of "<key> <value>", the first of them
// "format <file> <version>" (such as "format walk_request 1"), so that a
// program of another version than the module's is told so. A value keeps
// any byte but the line end, written "\n" ("\r" for a carriage return, "\\"
// for a backslash), so that a pattern or a path needs no other quoting; a
// bare CR before a line's end is dropped (CMake for Windows writes CR LF).
// Some keys hold a whole CMake list on their line, split as CMake's
// foreach(IN LISTS) splits it, so that the module hands a property on in one
// line instead of looping over its items. Some keys open a section (a walk,
// a compiler, a target) that the keys after them belong to.
//
// A reader refuses, naming the line, a key its table does not have, a key
// outside its section, a key given twice that is given once, a flag that is
// neither 0 nor 1 and an escape that is none of the three: a writer that
// has drifted from its reader fails at once instead of being ignored.
//
// The answers are CMake scripts that the module include()s: every text from
// the tree in a bracket argument (see cmake_text.h), each variable set
// before it is appended to, the first line naming the format. Pure: strings
// in, strings out.

#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "follow.h"

namespace fernwright::scan {

// <name>.request: what fernwright_scan() or fernwright_add_directories()
// asks of the walk.
struct WalkRequest {
  std::string command;                 // the command, which the options' messages name
  std::vector<std::string> arguments;  // its arguments after <top>, as given (options.h)
  std::string top;                     // the top, absolute
  std::string build;                   // the configure's build directory
  std::string record;                  // where the record for a person goes
  std::string state;                   // where the WalkState goes
  std::string follow_state;            // where the FollowState goes, with FOLLOW_INCLUDES
  std::string stale;                   // what the build's check touches when the set is stale
  // The compile definitions of the target and of the calling directory,
  // which FOLLOW_INCLUDES reads after those given as an option.
  std::vector<std::string> definitions;
};
bool parse_walk_request(std::string_view text, WalkRequest& request, std::string& error);
std::string walk_request_text(const WalkRequest& request);  // the module's form, for tests

// <name>.answer: what the walk gives the module.
struct WalkAnswer {
  // Why the arguments are refused, for the module to fail with; when it is
  // set, nothing else is.
  std::string refused;
  std::string scope;    // PRIVATE, PUBLIC or INTERFACE
  bool follow = false;  // FOLLOW_INCLUDES: the module adds the build's check
  std::string top;      // the top's real path
  // What fails the configure (then nothing below is set), and warnings.
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  // Absolute paths, in the selection's orders.
  std::vector<std::string> directories;
  std::vector<std::string> sources;
  struct Language {
    std::string name;
    std::vector<std::string> sources;       // its sources
    std::vector<std::string> set_language;  // those whose LANGUAGE the module sets
  };
  std::vector<Language> languages;  // by name
  // Assembler a GNU driver must be told is assembler (-xassembler-with-cpp).
  std::vector<std::string> assembler_with_cpp;
  std::vector<std::string> headers;
  std::vector<std::string> include_directories;
  std::vector<std::string> read;  // with FOLLOW_INCLUDES: every file read
};
std::string walk_answer_text(const WalkAnswer& answer);

// <name>.state: what the check at the end of the configure needs of a walk.
// Paths are relative to the top.
struct WalkState {
  std::string top;           // the top's real path
  std::string follow_state;  // with FOLLOW_INCLUDES: the FollowState's path
  // With FOLLOW_INCLUDES: the headers an #include found through an include
  // directory, the only ones that can hide a toolchain's of that name.
  struct Found {
    std::string name;  // as the #include gave it
    std::string file;  // the file found
    std::string at;    // "<file>:<line>" of the #include
  };
  std::vector<Found> found;
  std::vector<std::string> allow_shadowing;
  std::vector<std::string> include_directories;  // in include order
  // Without FOLLOW_INCLUDES: every file of the kept directories.
  std::vector<std::string> files;
  struct Language {
    std::string name;
    std::vector<std::string> sources;
  };
  std::vector<Language> languages;  // the sources of each language
};
bool parse_walk_state(std::string_view text, WalkState& state, std::string& error);
std::string walk_state_text(const WalkState& state);

// <name>.follow_state: what the build's check of the #include lines needs:
// the tree as the walk saw it, the follow's input, and the include
// directories given. Paths are relative to the top, but for sources from
// outside the tree.
struct FollowState {
  std::string top;
  std::string stale;
  // The file system folds the case of names (WalkedTreeFiles' rule).
  bool fold_case = false;
  std::vector<std::string> directories;
  std::vector<std::string> files;
  std::vector<std::string> unwalked;
  std::vector<std::string> given;
  FollowInput input;
};
bool parse_follow_state(std::string_view text, FollowState& state, std::string& error);
std::string follow_state_text(const FollowState& state);

// check.request: what the end of the configure knows, for the check.
struct CheckRequest {
  bool windows = false;  // the host is Windows
  // FERNWRIGHT_COMMAND_LINE_LIMIT as it is set; "" for the host's limit.
  std::string limit;
  std::vector<std::string> enabled;  // every language the project enables
  // Every walk of the configure: its state, and the target of the build's
  // check of its #include lines ("" for none).
  struct Walk {
    std::string state;
    std::string check_target;
  };
  std::vector<Walk> walks;
  std::vector<Compiler> compilers;  // the C family and assembler languages enabled
  std::vector<CompileLine> lines;   // every target that compiles
};
bool parse_check_request(std::string_view text, CheckRequest& request, std::string& error);
std::string check_request_text(const CheckRequest& request);  // the module's form, for tests

// check.answer: what the check gives the module.
struct CheckAnswer {
  // Pairs of a target and the check target it builds after.
  std::vector<std::string> depends;
  // The languages of walked sources that the project does not enable: the
  // module leaves those sources out, as the warning says, instead of
  // setting a LANGUAGE that would fail the generate step.
  std::vector<std::string> unbuilt_languages;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
};
std::string check_answer_text(const CheckAnswer& answer);

}  // namespace fernwright::scan
