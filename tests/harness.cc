#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "block.h"
#include "error.h"

namespace fernwright::testing {

namespace {

std::string quote_for_shell(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

[[noreturn]] void child_fail(int code) {
  _exit(code);
}

constexpr int k_cannot_switch_user = 125;
constexpr int k_cannot_exec = 127;

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/fernwright-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return;
  }
  path_ = buffer.data();
  chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
  if (path_.empty()) {
    return;
  }
  // rm copes with any depth; permissions are restored first for a non-root run.
  std::string command =
      "chmod -R u+rwX " + quote_for_shell(path_) + " 2>/dev/null; rm -rf " + quote_for_shell(path_);
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "could not remove " << path_;
  }
}

void make_directories(const std::string& path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      std::string prefix = path.substr(0, at);
      if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
        ADD_FAILURE() << "mkdir " << prefix << ": " << std::strerror(errno);
        return;
      }
    }
  }
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << content;
  if (!file.good()) {
    ADD_FAILURE() << "cannot write " << path;
  }
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void give_tree(const std::string& path, uid_t uid, gid_t gid) {
  std::string command =
      "chown -hR " + std::to_string(uid) + ":" + std::to_string(gid) + " " + quote_for_shell(path);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& directory,
                      const RunOptions& options) {
  RunResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  std::vector<std::string> arguments = argv;
  arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> raw;
  raw.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) {
    raw.push_back(argument.data());
  }
  raw.push_back(nullptr);

  int closed_pipe[2] = {-1, -1};
  if (options.stderr_closed_pipe) {
    if (pipe2(closed_pipe, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return result;
    }
    close(closed_pipe[0]);
  }
  int err_fd = options.stderr_closed_pipe ? closed_pipe[1] : err_pipe[1];

  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(out_pipe[1], 1) < 0 || dup2(err_fd, 2) < 0) {
      child_fail(k_cannot_exec);
    }
    // Only the standard streams, whatever this process was given: limits on
    // descriptors then mean the same under any test runner.
    close_range(3, ~0U, 0);
    setenv("LC_ALL", "C.UTF-8", 1);
    for (const std::string& entry : options.environment) {
      std::size_t equals = entry.find('=');
      setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    if (chdir(directory.c_str()) != 0) {
      child_fail(k_cannot_exec);
    }
    if (options.remove_directory_first && rmdir(directory.c_str()) != 0) {
      child_fail(k_cannot_exec);
    }
    if (options.unprivileged && geteuid() == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(k_nogroup) != 0 || setuid(k_nobody) != 0) {
        child_fail(k_cannot_switch_user);
      }
    }
    if (options.max_open_files > 0) {
      struct rlimit limit = {static_cast<rlim_t>(options.max_open_files),
                             static_cast<rlim_t>(options.max_open_files)};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (options.max_file_size > 0) {
      struct rlimit limit = {static_cast<rlim_t>(options.max_file_size),
                             static_cast<rlim_t>(options.max_file_size)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.max_address_space > 0) {
      struct rlimit limit = {static_cast<rlim_t>(options.max_address_space),
                             static_cast<rlim_t>(options.max_address_space)};
      setrlimit(RLIMIT_AS, &limit);
    }
    execvp(raw[0], raw.data());
    child_fail(k_cannot_exec);
  }
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (closed_pipe[1] >= 0) {
    close(closed_pipe[1]);
  }
  struct pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_pipes = 2;
  while (open_pipes > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd >= 0 && fds[i].revents != 0) {
        char chunk[4096];
        ssize_t size = read(fds[i].fd, chunk, sizeof chunk);
        if (size > 0) {
          sinks[i]->append(chunk, static_cast<std::size_t>(size));
        } else {
          close(fds[i].fd);
          fds[i].fd = -1;
          --open_pipes;
        }
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.could_not_switch_user = result.status == k_cannot_switch_user;
  return result;
}

std::string tool_path() {
  const char* path = std::getenv("FERNWRIGHT");
  if (path == nullptr || *path == '\0') {
    ADD_FAILURE() << "FERNWRIGHT names no program; run the tests through ctest";
    return "fernwright";
  }
  return path;
}

std::string scan_path() {
  return FERNWRIGHT_SCAN_PROGRAM;
}

RunResult run_tool(const std::string& directory, const RunOptions& options,
                   const std::string& copy_into) {
  std::string program = tool_path();
  if (!copy_into.empty()) {
    std::string copy = copy_into + "/fernwright";
    std::string command = "cp " + quote_for_shell(program) + " " + quote_for_shell(copy) +
                          " && chmod 0755 " + quote_for_shell(copy);
    if (std::system(command.c_str()) != 0) {
      ADD_FAILURE() << command;
    }
    program = copy;
  }
  return run_program({program}, directory, options);
}

namespace {

void list_into(const std::string& path, const std::string& relative,
               std::vector<std::string>& out) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    ADD_FAILURE() << "opendir " << path << ": " << std::strerror(errno);
    return;
  }
  out.push_back(relative);
  std::vector<std::string> children;
  while (const struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    struct stat status;
    if (name != "." && name != ".." && lstat((path + "/" + name).c_str(), &status) == 0 &&
        S_ISDIR(status.st_mode)) {
      children.push_back(name);
    }
  }
  closedir(dir);
  for (const std::string& name : children) {
    list_into(path + "/" + name, relative + "/" + name, out);
  }
}

}  // namespace

std::vector<std::string> listed_tree(const std::string& top) {
  std::vector<std::string> out;
  list_into(top, top.substr(top.rfind('/') + 1), out);
  return out;
}

std::vector<std::string> listed_before(const std::string& top, const std::string& stop) {
  std::vector<std::string> before;
  for (const std::string& path : listed_tree(top)) {
    if (path == stop) {
      return before;
    }
    before.push_back(path);
  }
  ADD_FAILURE() << stop << " is not in the tree at " << top;
  return before;
}

std::string blocks_for(const std::vector<std::string>& relative_paths) {
  std::string text;
  for (const std::string& path : relative_paths) {
    append_block<char>(text, path, "\n");
  }
  return text;
}

std::vector<std::string> include_lines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream stream(output);
  std::string line;
  for (std::size_t index = 0; std::getline(stream, line); ++index) {
    if (index % k_block_lines == 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  if (text.empty()) {
    return parts;
  }
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find(separator, begin)) != std::string::npos; begin = end + 1) {
    parts.push_back(text.substr(begin, end - begin));
  }
  parts.push_back(text.substr(begin));
  return parts;
}

std::vector<std::string> sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

std::string shown(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    text += "  " + display_text(item) + "\n";
  }
  return text;
}

}  // namespace fernwright::testing
