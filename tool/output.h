#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "error.h"
#include "native.h"

namespace fernwright {

constexpr NativeStringView k_output_name = FERNWRIGHT_TEXT("fernwright.txt");

// The file is binary-clean: the line end is written as these characters.
#ifdef _WIN32
constexpr NativeStringView k_line_end = L"\r\n";
#else
constexpr NativeStringView k_line_end = "\n";
#endif

// The output file, held open for appending from before the walk until after
// it, and written through one large buffer.
class OutputFile {
 public:
  // Writes go out in pieces of at least this size, the last one excepted.
  static constexpr std::size_t k_write_size = std::size_t{64} * 1024;
  // How often the name is deleted and created again when something else
  // keeps appearing there in between.
  static constexpr int k_create_attempts = 16;

  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes a file left open by a failed run, dropping what is unwritten:
  // callers flush complete blocks before they give up.
  ~OutputFile();

  // Replaces `name` in the current directory, whose absolute path is
  // `directory` (Windows opens it by its full long-path form: a relative
  // name would be limited to MAX_PATH in all). If it is a regular file,
  // following links, it is deleted (a link is deleted, never its target; a
  // name already gone counts as deleted). Then the name is created new and
  // opened for appending: what stands there by then is never opened. A link,
  // a directory or anything but a regular file at the name fails the run, and
  // then nothing is written anywhere; a regular file that appeared there
  // meanwhile (another run's) is deleted and the name taken again, up to
  // k_create_attempts times.
  // On Windows a deletion only marks a file that another program holds
  // open, and the name stays taken until that program lets go: the old file
  // is deleted by handle with POSIX semantics, which frees the name at once,
  // or where Windows cannot, moved aside under a free name of its own and
  // deleted there. A program holding it without sharing delete is waited
  // for, about a second. The new file shares reading and deletion, so that
  // a run started meanwhile can replace it.
  bool open_replacing(NativeStringView directory, NativeStringView name, Error& error);

  // Encoded bytes waiting to be written: append whole blocks to it.
  std::string& buffer() { return buffer_; }

  // Writes the buffer once it holds k_write_size bytes or more.
  bool flush_if_full(Error& error) { return buffer_.size() < k_write_size || flush(error); }

  // Writes everything in the buffer. A short or failed write is a failure.
  bool flush(Error& error);

  // Flushes and closes; a failure of either fails.
  bool close(Error& error);

 private:
  // Fill `error` for the output's name and return false, with the system's
  // reason for `code`, or with a reason of our own.
  bool fail(Error& error, const char* what, unsigned long code);
  bool fail(Error& error, const char* what, const char* reason);

  std::string buffer_;
  std::intptr_t handle_ = -1;
  NativeString name_;
};

}  // namespace fernwright
