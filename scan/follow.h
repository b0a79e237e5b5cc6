#pragma once

// FOLLOW_INCLUDES: the include directories a target's sources need, from
// their #include lines. Each source is read, and every file of the tree its
// includes reach, transitively; each include is resolved as the compiler
// resolves it against the candidate directories (the default rule's, in
// their final order): a quoted include beside its file needs none; else the
// first candidate that has the file is where the compiler finds it, and
// that directory is needed. Every #if branch counts, and a macro include is
// followed through the definitions of the files read and of the compile
// line. Pure: the files come through TreeFiles, so tests feed made-up trees.

#include <cstddef>
#include <string>
#include <vector>

namespace fernwright::scan {

// The tree's files as the follow sees them. Paths are relative to the top,
// '/' between names, and may hold "." and ".."; one outside the tree (a
// target's own source, and what is beside it) is absolute.
class TreeFiles {
 public:
  // Whether `path` names a file (not a directory) that a compiler can open.
  virtual bool is_file(const std::string& path) = 0;
  // The text of the file at `path`; false if it cannot be read.
  virtual bool read(const std::string& path, std::string& text) = 0;
  // Every directory D of the tree for which D/`name` is a file, in any
  // order, where the tree can tell without asking about each directory;
  // false where it cannot (then each candidate is asked with is_file).
  virtual bool directories_with(const std::string& /*name*/,
                                std::vector<std::string>& /*directories*/) {
    return false;
  }

 protected:
  ~TreeFiles() = default;
};

struct FollowInput {
  std::vector<std::string> sources;  // the files compiled (absolute: outside the tree)
  std::vector<std::string>
      assembler_with_cpp;               // sources preprocessed as assembler whatever their suffix
  std::vector<std::string> candidates;  // include directories, in include order ("" the top)
  std::vector<std::string> compile_definitions;  // as CMake keeps them: NAME, NAME=value
  std::vector<std::string> allow_shadowing;      // header names whose shadowing is meant
  bool fold_case = false;                        // the file system ignores case
};

// Where an include stands, and what it says.
struct IncludeSite {
  std::string file;
  std::size_t line = 0;
  std::string written;  // as a person reads it: #include "a/b.h", .include "x.inc"
};

struct NeededDirectory {
  std::string directory;
  IncludeSite by;  // one include that needs it
};

struct AmbiguousInclude {
  IncludeSite site;
  std::string found;                // the file the compiler takes
  std::vector<std::string> hidden;  // the others of that name, in include order
};

// A header an include found through a candidate directory, by the name the
// include gave it: what may hide a toolchain's header of that name.
struct FoundThroughDirectory {
  std::string name;
  std::string file;
  IncludeSite site;
};

struct FollowResult {
  std::vector<NeededDirectory> needed;  // in include order
  std::vector<std::string> files_read;  // every file read, sorted
  std::vector<AmbiguousInclude> ambiguous;
  std::vector<FoundThroughDirectory> found;
  // Macro includes that could not be followed, each "file:line: #include
  // X (why)": with one, the default rule's directories stay.
  std::vector<std::string> unfollowable;
  // Files that could not be read.
  std::vector<std::string> unreadable;
};

FollowResult follow_includes(const FollowInput& input, TreeFiles& files);

// `path` with its "." and "x/.." taken out, or false when a ".." would
// climb above the top.
bool normalize_path(const std::string& path, std::string& normal);

// Whether `path` is absolute ("/x", "C:/x", "//server/share"): a file from
// outside the tree, such as a target's own source.
bool is_absolute_path(const std::string& path);

}  // namespace fernwright::scan
