#pragma once

// What the helper's program needs of the system beyond the walk: its own
// text in the platform's, files read and written whole, and a real path.
// Paths given here are UTF-8 with '/' (CMake's form on every platform).
// One POSIX and one Windows implementation (host_posix.cc, host_win32.cc).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "native.h"

namespace fernwright::scan {

// UTF-8 from a native name or path: bytes as they are on POSIX; from
// UTF-16 on Windows, where an unpaired surrogate fails.
bool utf8_from_native(NativeStringView text, std::string& out);

// The native form of a UTF-8 path: as it is on POSIX; on Windows UTF-16
// with '\' for '/'. False for text that is not UTF-8 on Windows.
bool native_from_utf8(std::string_view text, NativeString& out);

// The whole content of the file at `path`; false with the system's reason.
bool read_whole_file(const std::string& path, std::string& contents, std::string& error);

// Writes `contents` to the file at `path`, replacing it as a whole: written
// beside it first and renamed over it, so that no reader sees a part.
bool write_whole_file(const std::string& path, std::string_view contents, std::string& error);

// The absolute path of the directory at `path` with every link resolved,
// in the UTF-8 '/' form; false with the system's reason.
bool real_directory_path(const std::string& path, std::string& real, std::string& error);

// Whether `path` names a file a compiler can open: not a directory, links
// followed.
bool is_file_on_disk(const std::string& path);

// Whether CMake can find the file at `path` as a target's source: on POSIX
// one this user may read (CMake asks access(R_OK), and takes a file it may
// not read for one that is not there), on Windows one that is there.
bool cmake_finds_file(const std::string& path);

// Makes the directory at `path` the one the walk starts from (on POSIX the
// walk opens "."), and gives the native form of `path` for it.
bool start_walk_at(const std::string& path, NativeString& native_path, std::string& error);

// Runs the program at `arguments[0]` (its path, not looked up in PATH; no
// shell) with the other arguments, its standard input empty, in this
// process's working directory and environment with `changes` made to it
// (each name set to its value, or removed where the value is empty), and
// waits for it: what it wrote to its
// standard output and standard error, and its exit status (128 plus the
// signal's number for one a signal ended). False, with the system's reason
// naming the program, when it cannot be started.
bool run_program(const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& changes,
                 std::string& output, std::string& errors, int& status, std::string& error);

// The value of the environment variable `name` (UTF-8), "" when it is not
// set.
std::string environment_variable(const std::string& name);

// A text that changes whenever the file at `path` (links followed) is
// written or replaced: its size and modification time in nanoseconds;
// false with the system's reason.
bool file_stamp(const std::string& path, std::string& stamp, std::string& error);

}  // namespace fernwright::scan

namespace fernwright::scan {

// What a file is, as the follow of #include lines must know before it
// reads one: its type, its size, and what tells it from every other file
// (equal for two paths of one file).
enum class FileType { regular, directory, fifo, device, socket, other };
struct FileFacts {
  FileType type = FileType::other;
  unsigned long long size = 0;
  std::string identity;  // device and inode on POSIX, volume and file index on Windows
};

// Looks at the file at `path` (links followed) without opening anything
// that could block or act when opened: only a regular file is opened (on
// POSIX without waiting and as no controlling terminal), and its type is
// checked again on the open file. With `contents`, a regular file of at
// most `limit` bytes is read whole into it; one larger, or one that grows
// past `limit` while it is read, is not, and `facts.size` says so. False
// with the system's reason when it cannot be looked at or read.
bool inspect_file(const std::string& path, unsigned long long limit, std::string* contents,
                  FileFacts& facts, std::string& error);

}  // namespace fernwright::scan
