#pragma once

// FOLLOW_INCLUDES: the include directories a target's sources need, from
// their #include lines. Each source is read, and every file its includes
// reach, transitively, each in the mode of the compile that reaches it (a
// header that a C and a C++ source include is read once as each); each
// include is resolved as the target's compiler resolves it on this
// platform: a quoted include beside its file needs none; else the
// directories the target gets are searched in order (its own include
// directories before the walk's, the walk's candidates, its own after),
// and a candidate that gives the file first is needed. Every #if branch
// counts, and a macro include is followed through the definitions of the
// files read, of the compile line, of the forced includes and of the
// compiler itself. Pure: the files come through TreeFiles, so tests feed
// made-up trees.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "language_mode.h"
#include "name_case.h"

namespace fernwright::scan {

// Where the compiler runs, which decides how it takes the names of an
// include apart and compares them.
enum class Platform {
  posix,    // '/' separates; ".." after links, as the kernel takes it; names exact
  macos,    // as posix, names compared as case-insensitive APFS does (see CaseRule)
  windows,  // '/' and '\' separate; ".." by the text, as Win32 takes it; NTFS's case
};

CaseRule case_rule_of(Platform platform);

// What a file found where a text was wanted is.
enum class FileKind { regular, directory, fifo, device, socket, other };

// The largest file read; a larger one is no source text, and is reported.
constexpr std::uint64_t k_max_file_size = std::uint64_t{64} << 20;

struct ReadResult {
  enum class Status {
    read,         // the text was read whole
    failed,       // could not be opened or read: `reason`
    not_regular,  // a FIFO, device, socket or directory, not opened for reading: `kind`
    too_large,    // more than k_max_file_size bytes: `size`
  };
  Status status = Status::failed;
  FileKind kind = FileKind::other;
  std::uint64_t size = 0;
  std::string reason;
};

// The tree's files as the follow sees them. Paths are relative to the top,
// '/' between names, and may hold "." and ".."; one outside the tree (a
// target's own source, an include directory of its own, an absolute
// #include) is absolute.
class TreeFiles {
 public:
  // Whether `path` names something a compiler can open that is no
  // directory: a regular file, or a FIFO or device (which read() will not
  // read).
  virtual bool is_file(const std::string& path) = 0;
  // The text of the file at `path`: only a regular file of at most
  // k_max_file_size bytes is read, and nothing else is opened in a way
  // that can block or take memory (a FIFO, /dev/zero).
  virtual ReadResult read(const std::string& path, std::string& text) = 0;
  // Every directory D of the tree for which D/`name` is a file, in any
  // order, where the tree can tell without asking about each directory;
  // false where it cannot (then each candidate is asked with is_file).
  virtual bool directories_with(const std::string& /*name*/,
                                std::vector<std::string>& /*directories*/) {
    return false;
  }
  // `path` in the form that names its file once: "." and "x/.." taken out
  // only where x is a real directory, not a link (on POSIX a link's ".."
  // is its target's parent), and spelled as the tree spells the file where
  // names fold. False where a ".." climbs above the top. By default by the
  // text alone.
  virtual bool normal_path(const std::string& path, std::string& normal);
  // What tells the file at `path` from every other: equal for two paths of
  // one file (a link to it, a hard link, a path through a linked
  // directory). By default its normalized path.
  virtual std::string identity(const std::string& path);
  // The UTF-8 of `bytes` read in the Windows code page `code_page`; false
  // where this host cannot convert, or the bytes are no text of it. By
  // default it cannot: only Windows has its code pages.
  virtual bool from_code_page(unsigned /*code_page*/, std::string_view /*bytes*/,
                              std::string& /*utf8*/) {
    return false;
  }

 protected:
  ~TreeFiles() = default;
};

// How the target's compiler reads the sources of one language.
struct CompileLanguage {
  SourceLanguage language = SourceLanguage::c;
  CompilerFamily compiler = CompilerFamily::gnu;
  // The options of the compile line for this language as the compiler gets
  // them, (-std=gnu11, /utf-8, -trigraphs): see language_mode() and
  // encoding_for() for those that count.
  std::vector<std::string> options;
};

struct FollowInput {
  // The files compiled: below the top, or absolute outside it.
  std::vector<std::string> sources;
  // Sources preprocessed as assembler whatever their suffix.
  std::vector<std::string> assembler_with_cpp;
  // A source's language where its suffix does not tell it (CMake's
  // LANGUAGE). By suffix: .c C; .cc .cpp .cxx .c++ .cp .C C++; .S .sx
  // assembler with the preprocessor; .s .asm assembler.
  std::vector<std::pair<std::string, SourceLanguage>> source_languages;
  // How each language the target compiles is read; a language with none
  // is read as Dialect::c_family has it (C and C++ alike: raw strings and
  // digit separators, no trigraphs), or as assembler.
  std::vector<CompileLanguage> languages;
  // GetACP() of a Windows host, where a compiler reads names in it; 0
  // elsewhere.
  unsigned ansi_code_page = 0;
  // Every directory of the walk that can hold what an include names,
  // sources too, in the order the target would get them: the kept
  // directories, in include order ("" the top).
  std::vector<std::string> candidates;
  // The target's other include directories, standing before and after
  // the walk's on its compile line (its own, and those its linked targets
  // give), in order, absolute.
  std::vector<std::string> include_directories_before;
  std::vector<std::string> include_directories_after;
  // Files the compile line reads before each source (-include, /FI), in
  // order, absolute or below the top: read in each source's mode.
  std::vector<std::string> forced_includes;
  // As CMake keeps them: NAME, NAME=value.
  std::vector<std::string> compile_definitions;
  // The compiler's own macros, as `cc -dM -E` prints them (#define
  // lines), for each language the target compiles.
  std::string predefined_macros;
  // Header names whose shadowing is meant.
  std::vector<std::string> allow_shadowing;
  Platform platform = Platform::posix;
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
  std::string found;  // the file the compiler takes
  // The other files of that name in directories the target gets (the
  // needed ones and its own), each another file, in include order.
  std::vector<std::string> hidden;
};

// A header an include found through a candidate directory, by the name the
// include gave it: what may hide a toolchain's header of that name.
struct FoundThroughDirectory {
  std::string name;
  std::string file;
  IncludeSite site;
};

// An include that names no file the follow can find: the toolchain's own
// (<stdint.h>), or one missing. __has_include probes are not among them.
struct UnresolvedInclude {
  IncludeSite site;
  std::string name;  // in UTF-8 where it was converted
  std::string why;   // "" where no directory has it; else why it was not looked for
};

// A file an include reached that was not read: its includes are unknown.
struct NotRead {
  std::string path;
  ReadResult result;
  IncludeSite by;  // the first include that reached it (none for a source)
};

struct FollowResult {
  std::vector<NeededDirectory> needed;  // in include order
  // Every file reached, sorted: those read, and those of `not_read`.
  std::vector<std::string> files_read;
  std::vector<AmbiguousInclude> ambiguous;
  std::vector<FoundThroughDirectory> found;
  // Macro includes that could not be followed, each "file:line: #include
  // X (why)": with one, the default rule's directories stay.
  std::vector<std::string> unfollowable;
  std::vector<UnresolvedInclude> unresolved;
  // Files not read: too large, no regular file, or failing; with one, the
  // default rule's directories stay for what it would have needed.
  std::vector<NotRead> not_read;
  // The paths of `not_read` that failed.
  std::vector<std::string> unreadable;
};

FollowResult follow_includes(const FollowInput& input, TreeFiles& files);

// `path` with its "." and "x/.." taken out by the text, or false when a
// ".." would climb above the top (or above an absolute path's root).
bool normalize_path(const std::string& path, std::string& normal);

// Whether `path` is absolute ("/x", "C:/x", "//server/share"): a file from
// outside the tree, such as a target's own source.
bool is_absolute_path(const std::string& path);

}  // namespace fernwright::scan
