#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system.h"

namespace fernwright {

namespace {

// Why `name`, which exists, cannot be opened as the new output: nullptr if
// it is a regular file, which another run may have created meanwhile.
const char* refusal(const char* name) {
  struct stat status;
  if (lstat(name, &status) != 0) {
    return nullptr;  // gone again: try once more
  }
  if (S_ISLNK(status.st_mode)) {
    return "it is a symbolic link, which is not followed";
  }
  if (S_ISDIR(status.st_mode)) {
    return "it is a directory";
  }
  if (!S_ISREG(status.st_mode)) {
    return "it is not a regular file";
  }
  return nullptr;
}

}  // namespace

OutputFile::~OutputFile() {
  if (handle_ >= 0) {
    ::close(static_cast<int>(handle_));
  }
}

bool OutputFile::fail(Error& error, const char* what, unsigned long code) {
  return fail(error, what, system_reason(code).c_str());
}

bool OutputFile::fail(Error& error, const char* what, const char* reason) {
  error = name_error(what, display_native(name_), reason);
  return false;
}

bool OutputFile::open_replacing(NativeStringView /*directory*/, NativeStringView name,
                                Error& error) {
  name_ = name;
  // Another run in the same directory, or another program, may put a file at
  // the name between the deletion and the creation. The creation is
  // exclusive, so nothing this run did not create is ever written; such a
  // file is deleted and the name taken again, a bounded number of times.
  for (int attempt = 0; attempt < k_create_attempts; ++attempt) {
    struct stat status;
    if (stat(name_.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        unlink(name_.c_str()) != 0 && errno != ENOENT) {
      return fail(error, "cannot delete", errno);
    }
    int fd =
        open(name_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      handle_ = fd;
      return true;
    }
    if (errno != EEXIST) {
      return fail(error, "cannot open", errno);
    }
    if (const char* reason = refusal(name_.c_str())) {
      return fail(error, "cannot open", reason);
    }
  }
  return fail(error, "cannot open", "another program created it again each time it was deleted");
}

bool OutputFile::flush(Error& error) {
  const char* data = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    ssize_t written = ::write(static_cast<int>(handle_), data, left);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return fail(error, "cannot write", errno);
    }
    if (written == 0) {
      return fail(error, "cannot write", ENOSPC);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  buffer_.clear();
  return true;
}

bool OutputFile::close(Error& error) {
  if (!flush(error)) {
    return false;
  }
  int fd = static_cast<int>(handle_);
  handle_ = -1;
  if (::close(fd) != 0) {
    return fail(error, "cannot close", errno);
  }
  return true;
}

}  // namespace fernwright
