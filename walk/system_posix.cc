#include "system.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

namespace fernwright {

namespace {

// Enough for any tree that is not built to exhaust descriptors; the walk
// reopens directories past whatever limit it gets.
constexpr rlim_t k_descriptor_cap = 1 << 16;

}  // namespace

void prepare_process() {
  // A write past a file-size limit, and a message to a closed pipe, fail
  // with an error instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    rlim_t wanted = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > k_descriptor_cap
                        ? k_descriptor_cap
                        : limit.rlim_max;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur < wanted) {
      limit.rlim_cur = wanted;
      setrlimit(RLIMIT_NOFILE, &limit);
    }
  }
}

bool current_directory(NativeString& path, Error& error) {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) {
      error = Error{"cannot find the current directory: " + system_reason(errno)};
      return false;
    }
    buffer.resize(buffer.size() * 2);
  }
  path = buffer.data();
  return true;
}

std::string system_reason(unsigned long code) {
  return std::strerror(static_cast<int>(code));
}

std::string display_native(NativeStringView text) {
  return display_text(text);
}

void print_error(const Error& error) {
  std::fprintf(stderr, "fernwright: error: %s\n", error.message.c_str());
}

}  // namespace fernwright
