// Preloaded into the tool to make every Nth openat() fail with ENFILE, as
// when the system's table of open files is full: FAIL_OPENAT_EVERY=N.

#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

int every() {
  static const int n = [] {
    const char* text = std::getenv("FAIL_OPENAT_EVERY");
    return text == nullptr ? 0 : std::atoi(text);
  }();
  return n;
}

std::atomic<long> calls{0};

}  // namespace

extern "C" int openat(int dir_fd, const char* path, int flags, ...) {
  static const auto real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  if (every() > 0 && ++calls % every() == 0) {
    errno = ENFILE;
    return -1;
  }
  return real(dir_fd, path, flags, mode);
}
