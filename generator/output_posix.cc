#include "output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system.h"

namespace fernwright {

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

bool OutputFile::open_replacing(NativeStringView name, Error& error) {
  name_ = name;
  struct stat status;
  if (stat(name_.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
      unlink(name_.c_str()) != 0) {
    return fail(error, "cannot delete", errno);
  }
  // O_NOFOLLOW: a link planted at the name must not redirect the output.
  // O_NONBLOCK: a FIFO there fails at once instead of waiting for a reader.
  int fd = open(name_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                0666);
  if (fd < 0) {
    int code = errno;
    if (code == ELOOP) {
      return fail(error, "cannot open", "it is a symbolic link, which is not followed");
    }
    if (code == ENXIO) {  // a FIFO without a reader, or a socket
      return fail(error, "cannot open", "it is not a regular file");
    }
    return fail(error, "cannot open", code);
  }
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return fail(error, "cannot open", "it is not a regular file");
  }
  handle_ = fd;
  return true;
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
