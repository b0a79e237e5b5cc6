#pragma once

// What the helper takes from a walked tree: which directories are walked
// and kept, which files are sources, which directories are include
// directories and in what order, what is left out and why, and what to warn
// of. Pure: the walk feeds it names and kinds (see scan_walk.h); it reads no
// disk, so tests feed it made-up trees.
//
// Every path here is UTF-8, relative to the top, its names separated by
// '/': "" is the top itself, "drivers/uart" a directory below it.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "block.h"
#include "pattern.h"
#include "walk.h"

namespace fernwright::scan {

// A suffix the target's sources may end in, and the language CMake is to
// compile them as ("" where CMake's own suffixes decide).
struct Suffix {
  std::string text;      // ".c", ".s.gcc"
  std::string language;  // "", "ASM"
};

struct Selection;

struct SelectOptions {
  // The top's absolute path, for messages.
  std::string top;
  bool keep_hidden = false;
  bool all_include_directories = false;
  // Names compare without regard to case, as CMake's glob and git's
  // core.ignorecase do on Windows and macOS.
  bool fold_case = false;
  std::vector<std::string> exclude;
  std::vector<std::string> first;
  std::vector<std::string> allow_shadowing;
  std::vector<Suffix> extra_suffixes;
  // The build directory of the configure, relative to the top, when it
  // lies below the top; "" when it does not.
  std::string build_directory;
  // Windows: a name that ends in '.' cannot be told to CMake there.
  bool windows_names = false;
  // The guess at shadowing from names held twice; FOLLOW_INCLUDES names
  // every ambiguous #include exactly instead.
  bool report_names_held_twice = true;
  // Whether CMake finds the file at a path (relative to the top) as a
  // target's source (host.h's cmake_finds_file, for the selection reads no
  // disk); every file, where it is not given.
  std::function<bool(const std::string&)> cmake_finds;
  // The headers an #include of the target's sources reaches through the
  // include directories, asked only when more names are held twice than a
  // warning lists, so that the report shows those first (the follow reads
  // the #include lines for it); where it is not given, none is known.
  std::function<std::vector<std::string>(const Selection&)> headers_reached;
  // The record for a person, which lists what a warning cuts short.
  std::string record;
};

struct WalkedEntry {
  std::string name;
  EntryKind kind = EntryKind::regular;
};

struct Source {
  std::string path;
  std::string language;       // C, CXX, ASM, or the one its suffix was given
  bool set_language = false;  // CMake's suffixes alone would not make it so
  // Assembler in a file whose suffix a GNU driver does not know (.s.gcc):
  // it must be told (-x assembler-with-cpp), or it takes the file for one
  // to link. (CMake tells it for C and C++ itself.)
  bool unknown_to_driver = false;
};

// A header name that several include directories hold, for the record.
struct HeldTwice {
  std::string name;                      // as the first of them spells it
  std::vector<std::string> directories;  // in include order: an #include finds the first
  bool reached = false;                  // an #include of the target finds it
};

// A directory or file left out, and why, for the record.
struct LeftOut {
  std::string path;    // a directory's with a trailing '/'
  std::string reason;  // "hidden", "EXCLUDE:3:Projects/", ...
};

struct Selection {
  std::vector<std::string> directories;          // walked and kept, in path order
  std::vector<Source> sources;                   // in path order
  std::vector<std::string> headers;              // files with a header's suffix, in path order
  std::vector<std::string> include_directories;  // in include order
  // Every file (not directory) of the kept directories, those left out by
  // a pattern too, in path order: what an #include can find.
  std::vector<std::string> files;
  // Directories of the kept ones that were not walked (left out, or links
  // to one): what an #include finds there only the disk can say.
  std::vector<std::string> unwalked;
  std::vector<LeftOut> left_out;
  // Without FOLLOW_INCLUDES: header names held by several include
  // directories, those an #include reaches first (where that is known),
  // then by name.
  std::vector<HeldTwice> held_twice;
  std::vector<std::string> warnings;
  // What fails the configure; nothing else counts once there is one.
  std::vector<std::string> errors;
};

// Why a path cannot be handed on exactly, or nullptr: what CMake cannot be
// told (block.h's cmake_cannot_read), and a line break, which the build
// files of Ninja and Makefiles cannot hold (a CR breaks them; Ninja reads
// "nl\nx" as "nlx", so a configure dependency of that name never changes).
const char* path_trouble(std::string_view path, PathStyle style);

// Whether `a` comes before `b` in path order: name by name, so that a
// directory comes before everything beneath it and "a/b" before "a b".
bool path_less(std::string_view a, std::string_view b);

// The items of a message's list, each on a line of its own after two
// spaces; after 40 of them, how many more there are.
std::string listed_lines(const std::vector<std::string>& items);

// What an EXCLUDE line that looks like a regular expression says, by its
// text alone: `looks` when, outside escapes and bracket expressions, it has
// "^" first (after a "!"), "$" last, "(...|...)", or ".*" inside a name
// (".*.swp", git's line for vim's swap files, and "build.*" are patterns).
// `likely` is the pattern it likely meant ("^bootloaders(/|$)" gives
// "/bootloaders/"; "" where none says it), and `as_git_reads` the line
// spelt so that git reads it as it reads the line and it looks like no
// expression: "\^", "[$]", "[(]", "[)]", "[.]*".
struct RegularExpressionLook {
  bool looks = false;
  std::string likely;
  std::string as_git_reads;
};
RegularExpressionLook regular_expression_look(std::string_view line);

// Takes the walk's directories and entries, and chooses.
class Selector {
 public:
  explicit Selector(SelectOptions options);

  // Whether the walk enters the subdirectory `path`; one that is not
  // entered is recorded as left out.
  bool enter(const std::string& path);
  // The entries of the directory `path`, which the walk entered.
  void visit(const std::string& path, std::vector<WalkedEntry> entries);
  // The choice, once the walk is over.
  Selection finish();

 private:
  struct Directory {
    std::string path;
    std::vector<WalkedEntry> entries;
    bool gone = false;  // a build directory, beneath one, or a parent of nothing else
  };

  // What finish() finds among the files, for its warnings and errors.
  struct Findings;

  std::string shown(std::string_view path) const;
  const char* header_trouble(const std::string& path, EntryKind kind, PathStyle style) const;
  void note_matches(std::string_view path, bool is_directory);
  int decide(std::string_view path, bool is_directory);

  // The phases of finish(), in order.
  bool index_walk(Selection& selection);
  void leave_out_build_directories();
  void take_files(Selection& selection, std::vector<bool>& holds_other, Findings& findings);
  std::vector<std::string> include_directories(std::vector<bool> holds_other) const;
  void put_first(Selection& selection, const std::vector<std::string>& include) const;
  void report_unmatched_excludes(Selection& selection) const;
  void report_files(Selection& selection, const Findings& findings) const;
  void report_names_held_twice(Selection& selection) const;

  SelectOptions options_;
  PatternList exclude_;
  PatternList first_;
  std::vector<bool> matched_;  // EXCLUDE patterns that matched a path looked at
  std::vector<Directory> directories_;
  std::unordered_map<std::string, std::size_t> index_;
  std::vector<std::string> build_directories_;
  std::vector<LeftOut> left_out_;
};

}  // namespace fernwright::scan
