#include "host.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "system.h"

extern char** environ;

namespace fernwright::scan {

namespace {

bool failed(const std::string& what, const std::string& path, std::string& error) {
  error = what + " '" + path + "': " + system_reason(static_cast<unsigned long>(errno));
  return false;
}

// Both ends of a pipe, closed when it goes.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() = default;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_read();
    close_write();
  }
  bool open() {
    int ends[2];
    if (pipe(ends) != 0) {
      return false;
    }
    read_end = ends[0];
    write_end = ends[1];
    fcntl(read_end, F_SETFD, FD_CLOEXEC);
    fcntl(write_end, F_SETFD, FD_CLOEXEC);
    return true;
  }
  void close_read() {
    if (read_end >= 0) {
      close(read_end);
      read_end = -1;
    }
  }
  void close_write() {
    if (write_end >= 0) {
      close(write_end);
      write_end = -1;
    }
  }
};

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

bool run_program(const std::vector<std::string>& arguments,
                 const std::vector<std::pair<std::string, std::string>>& changes,
                 std::string& output, std::string& errors, int& status, std::string& error) {
  output.clear();
  errors.clear();
  status = 0;
  if (arguments.empty()) {
    error = "no program to run";
    return false;
  }
  const std::string& program = arguments[0];
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    bool changed = false;
    for (const auto& change : changes) {
      if (text.size() > change.first.size() && text[change.first.size()] == '=' &&
          text.substr(0, change.first.size()) == change.first) {
        changed = true;
      }
    }
    if (!changed) {
      environment.emplace_back(text);
    }
  }
  for (const auto& change : changes) {
    if (!change.second.empty()) {
      environment.push_back(change.first + "=" + change.second);
    }
  }
  std::vector<char*> envp;
  envp.reserve(environment.size() + 1);
  for (std::string& entry : environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  Pipe out;
  Pipe err;
  if (!out.open() || !err.open()) {
    return failed("cannot run", program, error);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write_end, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write_end, 2);
  pid_t child;
  int code = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (code != 0) {
    errno = code;
    return failed("cannot run", program, error);
  }
  out.close_write();
  err.close_write();
  // Both at once: a compiler that fills one pipe while the other is read
  // would wait for ever.
  std::string* texts[2] = {&output, &errors};
  struct pollfd ends[2] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}};
  int open_ends = 2;
  char buffer[65536];
  int read_errno = 0;
  while (open_ends > 0) {
    if (poll(ends, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      read_errno = errno;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) {
        continue;
      }
      ssize_t got = read(ends[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        if (got < 0) {
          read_errno = errno;
        }
        ends[i].fd = -1;
        --open_ends;
        continue;
      }
      texts[i]->append(buffer, static_cast<std::size_t>(got));
    }
  }
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0) {
    if (errno != EINTR) {
      return failed("cannot wait for", program, error);
    }
  }
  if (read_errno != 0) {
    errno = read_errno;
    return failed("cannot read the output of", program, error);
  }
  if (WIFEXITED(wait_status)) {
    status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    status = 128 + WTERMSIG(wait_status);
  }
  return true;
}

std::string environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

bool file_stamp(const std::string& path, std::string& stamp, std::string& error) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) {
    return failed("cannot find", path, error);
  }
  long long nanoseconds =
      static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
  stamp =
      std::to_string(static_cast<long long>(status.st_size)) + " " + std::to_string(nanoseconds);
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
