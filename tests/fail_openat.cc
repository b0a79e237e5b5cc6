// Preloaded into the tool to make the walk's system calls fail:
//   FAIL_OPENAT_EVERY=N      every Nth openat() fails with ENFILE, as when the
//                            system's table of open files is full
//   FAIL_DIRENT_UNKNOWN=1    getdents64() leaves every entry's type unknown,
//                            as some file systems do
//   FAIL_FSTATAT_ERRNO=E     fstatat() fails with errno E (a number)
//   FAIL_FSTAT_ERRNO=E       fstat() fails with errno E
//   FAIL_EINTR_EVERY=N       every Nth call of openat(), getdents64(),
//                            fstatat() and fstat() is interrupted (EINTR)
//   FAIL_LIST_NAME=<name>    getdents64() of a directory of that name fails
//                            with EIO, as a failing disk or a network file
//                            system gives

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);
using GetDents = ssize_t (*)(int, void*, size_t);
using FStatAt = int (*)(int, const char*, struct stat*, int);
using FStat = int (*)(int, struct stat*);

int setting(const char* name) {
  const char* text = std::getenv(name);
  return text == nullptr ? 0 : std::atoi(text);
}

int every() {
  static const int n = setting("FAIL_OPENAT_EVERY");
  return n;
}

std::atomic<long> calls{0};
std::atomic<long> interruptible_calls{0};

// Whether this call is one to interrupt.
bool interrupted() {
  static const int n = setting("FAIL_EINTR_EVERY");
  if (n > 0 && ++interruptible_calls % n == 0) {
    errno = EINTR;
    return true;
  }
  return false;
}

// Whether `fd` is a directory named as FAIL_LIST_NAME says.
bool is_failing_directory(int fd) {
  static const char* const name = std::getenv("FAIL_LIST_NAME");
  if (name == nullptr || *name == '\0') {
    return false;
  }
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  char path[4096];
  ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
  if (length <= 0) {
    return false;
  }
  path[length] = '\0';
  const char* last = std::strrchr(path, '/');
  return last != nullptr && std::strcmp(last + 1, name) == 0;
}

template <typename Function>
Function real(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int openat(int dir_fd, const char* path, int flags, ...) {
  static const auto real_openat = real<OpenAt>("openat");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    // clang-tidy 14's analyzer at times loses va_start's work on the line
    // above, and calls the list uninitialized.
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  if (every() > 0 && ++calls % every() == 0) {
    errno = ENFILE;
    return -1;
  }
  if (interrupted()) {
    return -1;
  }
  return real_openat(dir_fd, path, flags, mode);
}

extern "C" ssize_t getdents64(int fd, void* buffer, size_t size) {
  static const auto real_getdents64 = real<GetDents>("getdents64");
  static const bool unknown = setting("FAIL_DIRENT_UNKNOWN") != 0;
  if (interrupted()) {
    return -1;
  }
  if (is_failing_directory(fd)) {
    errno = EIO;
    return -1;
  }
  ssize_t result = real_getdents64(fd, buffer, size);
  if (unknown) {
    for (ssize_t at = 0; at < result;) {
      auto* entry = reinterpret_cast<struct dirent64*>(static_cast<char*>(buffer) + at);
      entry->d_type = DT_UNKNOWN;
      at += entry->d_reclen;
    }
  }
  return result;
}

extern "C" int fstatat(int dir_fd, const char* path, struct stat* status, int flags) {
  static const auto real_fstatat = real<FStatAt>("fstatat");
  static const int error = setting("FAIL_FSTATAT_ERRNO");
  if (error != 0) {
    errno = error;
    return -1;
  }
  if (interrupted()) {
    return -1;
  }
  return real_fstatat(dir_fd, path, status, flags);
}

extern "C" int fstat(int fd, struct stat* status) {
  static const auto real_fstat = real<FStat>("fstat");
  static const int error = setting("FAIL_FSTAT_ERRNO");
  if (error != 0) {
    errno = error;
    return -1;
  }
  if (interrupted()) {
    return -1;
  }
  return real_fstat(fd, status);
}
