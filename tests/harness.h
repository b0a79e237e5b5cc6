#pragma once

// Helpers for tests that run real programs on real trees.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace fernwright::testing {

// A fresh directory under $TMPDIR (or /tmp), open to every user so that an
// unprivileged user can reach what a test hands to it; removed with all that
// is beneath it, however deep or unreadable, when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Creates `path` and every missing parent; fails the test on error.
void make_directories(const std::string& path);
void write_file(const std::string& path, const std::string& content);
std::optional<std::string> read_file(const std::string& path);
// Gives the whole tree at `path` (links themselves included) to uid:gid.
void give_tree(const std::string& path, uid_t uid, gid_t gid);

// The user that tests of permissions run as: nobody, when the tests run as
// root (who reads everything); the current user otherwise.
constexpr uid_t k_nobody = 65534;
constexpr gid_t k_nogroup = 65534;

struct RunOptions {
  std::vector<std::string> arguments;
  // Set in the child's environment after LC_ALL=C.UTF-8, so they win.
  std::vector<std::string> environment;
  bool unprivileged = false;            // as k_nobody, if running as root
  long max_open_files = 0;              // RLIMIT_NOFILE, soft and hard; 0: unchanged
  long max_file_size = 0;               // RLIMIT_FSIZE in bytes; 0: unchanged
  long max_address_space = 0;           // RLIMIT_AS in bytes; 0: unchanged
  bool stderr_closed_pipe = false;      // standard error: a pipe nobody reads
  bool remove_directory_first = false;  // rmdir the working directory, then exec
};

struct RunResult {
  int status = -1;  // the exit status, or 128 + the signal that ended it
  std::string out;
  std::string err;
  bool could_not_switch_user = false;
};

// Runs `argv` in `directory` and collects its standard streams; standard
// input is /dev/null.
RunResult run_program(const std::vector<std::string>& argv, const std::string& directory,
                      const RunOptions& options = {});

// The fernwright under test, from the FERNWRIGHT environment variable (set by
// CTest). An unprivileged user may not reach the build tree, so a copy in
// `dir` is returned when `copy_into` is given.
std::string tool_path();
// fernwright-scan, the package's program, as this build made it.
std::string scan_path();
RunResult run_tool(const std::string& directory, const RunOptions& options = {},
                   const std::string& copy_into = "");

// The directories of the tree at `top`, in pre-order and in the order the
// file system lists them, found with readdir and lstat (links are not
// directories); each as its path relative to the parent of `top`.
std::vector<std::string> listed_tree(const std::string& top);

// The directories of listed_tree(top) that come before `stop`, one of them.
std::vector<std::string> listed_before(const std::string& top, const std::string& stop);

// The file fernwright should write for `relative_paths` on POSIX.
std::string blocks_for(const std::vector<std::string>& relative_paths);

// Lines 1 of the blocks in `output`, one per block.
std::vector<std::string> include_lines(const std::string& output);

// `text` cut at each `separator`; nothing for an empty text.
std::vector<std::string> split(const std::string& text, char separator);

std::vector<std::string> sorted(std::vector<std::string> items);

// `items` one a line, indented, for a failure message, with control
// characters escaped.
std::string shown(const std::vector<std::string>& items);

}  // namespace fernwright::testing
