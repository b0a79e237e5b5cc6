#include "host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "system.h"

namespace fernwright::scan {

namespace {

bool failed(const std::string& what, const std::string& path, std::string& error) {
  error = what + " '" + path + "': " + system_reason(static_cast<unsigned long>(errno));
  return false;
}

}  // namespace

bool utf8_from_native(NativeStringView text, std::string& out) {
  out.assign(text);
  return true;
}

bool native_from_utf8(std::string_view text, NativeString& out) {
  out.assign(text);
  return true;
}

bool read_whole_file(const std::string& path, std::string& contents, std::string& error) {
  int fd;
  while ((fd = open(path.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (fd < 0) {
    return failed("cannot open", path, error);
  }
  contents.clear();
  struct stat status;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    contents.reserve(static_cast<std::size_t>(status.st_size));
  }
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      int code = errno;
      close(fd);
      errno = code;
      return failed("cannot read", path, error);
    }
    if (got == 0) {
      break;
    }
    contents.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return true;
}

bool write_whole_file(const std::string& path, std::string_view contents, std::string& error) {
  // A name of this process's own beside the file: two configures of one
  // build directory write the same files at once, and with a shared name
  // one renamed the other's half-written file, or found it gone.
  std::string temporary;
  int fd = -1;
  for (unsigned attempt = 0; fd < 0; ++attempt) {
    temporary = path + "." + std::to_string(getpid()) + "." + std::to_string(attempt) + ".new";
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EINTR && (errno != EEXIST || attempt >= 100)) {
      return failed("cannot create", temporary, error);
    }
  }
  while (!contents.empty()) {
    ssize_t put = write(fd, contents.data(), contents.size());
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put < 0) {
      int code = errno;
      close(fd);
      unlink(temporary.c_str());
      errno = code;
      return failed("cannot write", temporary, error);
    }
    contents.remove_prefix(static_cast<std::size_t>(put));
  }
  if (close(fd) != 0) {
    int code = errno;
    unlink(temporary.c_str());
    errno = code;
    return failed("cannot write", temporary, error);
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    int code = errno;
    unlink(temporary.c_str());
    errno = code;
    return failed("cannot replace", path, error);
  }
  return true;
}

bool real_directory_path(const std::string& path, std::string& real, std::string& error) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) {
    return failed("cannot resolve", path, error);
  }
  struct stat status;
  if (stat(resolved.get(), &status) != 0) {
    return failed("cannot resolve", path, error);
  }
  if (!S_ISDIR(status.st_mode)) {
    error = "'" + path + "' is not a directory";
    return false;
  }
  real = resolved.get();
  return true;
}

bool is_file_on_disk(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

bool cmake_finds_file(const std::string& path) {
  return access(path.c_str(), R_OK) == 0;
}

bool start_walk_at(const std::string& path, NativeString& native_path, std::string& error) {
  if (chdir(path.c_str()) != 0) {
    return failed("cannot enter", path, error);
  }
  native_path = path;
  return true;
}

}  // namespace fernwright::scan

namespace fernwright::scan {

namespace {

void describe(const struct stat& status, FileFacts& facts) {
  facts.type = S_ISREG(status.st_mode)                              ? FileType::regular
               : S_ISDIR(status.st_mode)                            ? FileType::directory
               : S_ISFIFO(status.st_mode)                           ? FileType::fifo
               : S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode) ? FileType::device
               : S_ISSOCK(status.st_mode)                           ? FileType::socket
                                                                    : FileType::other;
  facts.size = static_cast<unsigned long long>(status.st_size);
  facts.identity = std::to_string(static_cast<unsigned long long>(status.st_dev)) + ":" +
                   std::to_string(static_cast<unsigned long long>(status.st_ino));
}

}  // namespace

bool inspect_file(const std::string& path, unsigned long long limit, std::string* contents,
                  FileFacts& facts, std::string& error) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    return failed("cannot open", path, error);
  }
  describe(status, facts);
  if (contents == nullptr || facts.type != FileType::regular || facts.size > limit) {
    return true;
  }
  int fd;
  while ((fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)) < 0 &&
         errno == EINTR) {
  }
  if (fd < 0) {
    return failed("cannot open", path, error);
  }
  // What was opened may not be what was looked at: it counts.
  if (fstat(fd, &status) != 0) {
    int code = errno;
    close(fd);
    errno = code;
    return failed("cannot read", path, error);
  }
  describe(status, facts);
  contents->clear();
  if (facts.type != FileType::regular || facts.size > limit) {
    close(fd);
    return true;
  }
  contents->reserve(static_cast<std::size_t>(facts.size));
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      int code = errno;
      close(fd);
      errno = code;
      contents->clear();
      return failed("cannot read", path, error);
    }
    if (got == 0) {
      break;
    }
    contents->append(buffer, static_cast<std::size_t>(got));
    if (contents->size() > limit) {  // it grew while read
      facts.size = contents->size();
      contents->clear();
      break;
    }
  }
  close(fd);
  return true;
}

}  // namespace fernwright::scan
