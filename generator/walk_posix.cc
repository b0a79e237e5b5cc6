#include "walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "block.h"

// Every directory is opened relative to its parent's descriptor and never
// through a link, so a directory swapped for a link after its listing is not
// entered, and paths may grow past PATH_MAX: the path string only feeds the
// output. Only directories with subdirectories still to walk keep their
// descriptor. When descriptors run out, the shallowest open one is closed
// after noting what it was, and reopened when the walk climbs back to it.
// Running out with nothing left to close, or out of memory, ends the walk
// with a failure: that directory is not the directory's own fault.

namespace fernwright {

namespace {

constexpr int k_open_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t k_listing_size = std::size_t{64} * 1024;
constexpr std::size_t k_none = static_cast<std::size_t>(-1);

struct Frame {
  int fd = -1;
  // Closed to free a descriptor; dev and ino say which directory to reopen.
  bool evicted = false;
  bool identity_known = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string names;             // subdirectories, each followed by '\0'
  std::size_t next = 0;          // offset in `names` of the next one to walk
  std::size_t name_offset = 0;   // this directory's own name in its parent's `names`
  std::size_t path_length = 0;

  bool done() const { return next == names.size(); }
};

// Errors that say the process, not the directory, cannot go on.
bool is_exhaustion(int code) {
  return code == EMFILE || code == ENFILE || code == ENOMEM;
}

bool is_dot_or_dot_dot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

class Walker {
 public:
  Walker(NativeStringView start_path, DirectoryVisitor& visitor, WalkFailure& failure)
      : path_(start_path), visitor_(visitor), failure_(failure),
        listing_(new char[k_listing_size]) {}

  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  ~Walker() {
    for (std::size_t i = 0; i < depth_; ++i) {
      close_frame(frames_[i]);
    }
  }

  bool walk();

 private:
  bool list(int fd, std::string& names, bool& source_like);
  void add_if_directory(int fd, const char* name, unsigned char type, std::string& names,
                        bool& source_like);
  // Returns whether the directory at `path` may be skipped for `code`;
  // otherwise notes the failure.
  bool may_skip(int code, NativeStringView path);
  int open_at(int dir_fd, const char* name, std::size_t keep);
  bool evict_one(std::size_t keep);
  void pop();
  bool reopen(std::size_t index);
  bool adopt_if_same(std::size_t index, int fd);

  static void close_frame(Frame& frame) {
    if (frame.fd >= 0) {
      ::close(frame.fd);
      frame.fd = -1;
    }
  }

  NativeString path_;
  DirectoryVisitor& visitor_;
  WalkFailure& failure_;
  std::unique_ptr<char[]> listing_;
  // frames_[0, depth_) is the chain of directories being walked; frames past
  // depth_ keep their buffers for reuse.
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
};

bool Walker::walk() {
  int fd = open_at(AT_FDCWD, ".", k_none);
  if (fd < 0) {
    return may_skip(errno, path_);
  }
  frames_.resize(1);
  Frame& start = frames_[0];
  bool source_like = false;
  if (!list(fd, start.names, source_like)) {
    int code = errno;
    ::close(fd);
    return may_skip(code, path_);
  }
  if (!visitor_.visit(path_, source_like)) {
    ::close(fd);
    return false;
  }
  if (start.names.empty()) {
    ::close(fd);
    return true;
  }
  start.fd = fd;
  start.path_length = path_.size();
  depth_ = 1;

  while (depth_ > 0) {
    std::size_t top = depth_ - 1;
    if (frames_[top].done()) {
      pop();
      continue;
    }
    if (frames_[top].fd < 0 && !reopen(top)) {
      if (!may_skip(errno, NativeStringView(path_).substr(0, frames_[top].path_length))) {
        return false;
      }
      frames_[top].next = frames_[top].names.size();
      continue;
    }
    Frame& parent = frames_[top];
    std::size_t name_offset = parent.next;
    const char* name = parent.names.data() + name_offset;
    std::size_t name_length = std::strlen(name);
    parent.next += name_length + 1;
    path_.resize(parent.path_length);
    if (path_.back() != '/') {
      path_ += '/';
    }
    path_.append(name, name_length);
    int child_fd = open_at(parent.fd, name, top);
    int code = errno;
    // The parent is not needed once its last subdirectory is open, unless its
    // descriptor is the way back to an evicted grandparent.
    if (parent.done() && !(top > 0 && frames_[top - 1].evicted && !frames_[top - 1].done())) {
      close_frame(parent);
    }
    if (child_fd < 0) {
      if (!may_skip(code, path_)) {
        return false;
      }
      continue;
    }

    if (frames_.size() == depth_) {
      frames_.emplace_back();  // `parent` is not used past this point
    }
    Frame& child = frames_[depth_];
    if (!list(child_fd, child.names, source_like)) {
      code = errno;
      ::close(child_fd);
      if (!may_skip(code, path_)) {
        return false;
      }
      continue;
    }
    if (!visitor_.visit(path_, source_like)) {
      ::close(child_fd);
      return false;
    }
    if (child.names.empty()) {
      ::close(child_fd);
      continue;
    }
    child.fd = child_fd;
    child.evicted = false;
    child.next = 0;
    child.name_offset = name_offset;
    child.path_length = path_.size();
    ++depth_;
  }
  return true;
}

bool Walker::may_skip(int code, NativeStringView path) {
  if (!is_exhaustion(code)) {
    return true;
  }
  failure_.path = NativeString(path);
  failure_.code = static_cast<unsigned long>(code);
  return false;
}

// Fails with errno set.
bool Walker::list(int fd, std::string& names, bool& source_like) {
  names.clear();
  source_like = false;
#if defined(__linux__) && !defined(FERNWRIGHT_USE_READDIR)
  for (;;) {
    ssize_t size = getdents64(fd, listing_.get(), k_listing_size);
    if (size == 0) {
      return true;
    }
    if (size < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    for (ssize_t at = 0; at < size;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(listing_.get() + at);
      at += entry->d_reclen;
      add_if_directory(fd, entry->d_name, entry->d_type, names, source_like);
    }
  }
#else
  // readdir needs a DIR of its own, which takes the descriptor with it.
  int copy;
  while ((copy = fcntl(fd, F_DUPFD_CLOEXEC, 0)) < 0 && errno == EMFILE && evict_one(k_none)) {
  }
  DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
  if (dir == nullptr) {
    int code = errno;
    if (copy >= 0) {
      ::close(copy);
    }
    errno = code;
    return false;
  }
  for (;;) {
    errno = 0;
    const struct dirent* entry = readdir(dir);
    if (entry == nullptr) {
      int code = errno;
      closedir(dir);
      errno = code;
      return code == 0;
    }
#ifdef DT_UNKNOWN
    add_if_directory(fd, entry->d_name, entry->d_type, names, source_like);
#else
    add_if_directory(fd, entry->d_name, 0, names, source_like);
#endif
  }
#endif
}

void Walker::add_if_directory(int fd, const char* name, unsigned char type, std::string& names,
                              bool& source_like) {
  if (is_dot_or_dot_dot(name)) {
    return;
  }
  if (type == DT_UNKNOWN) {
    // Without the listing's word, ask without following a link; an entry
    // that cannot be asked about counts as a file.
    struct stat status;
    if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
      type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISLNK(status.st_mode) ? DT_LNK : DT_REG;
    }
  }
  if (type != DT_DIR && type != DT_LNK) {
    return;
  }
  std::size_t length = std::strlen(name);
  // A link may lead to a directory, which the glob would list as well.
  if (!source_like && looks_like_source<char>({name, length}, k_glob_ignores_case)) {
    source_like = true;
  }
  if (type == DT_DIR) {
    names.append(name, length + 1);
  }
}

// Opens a subdirectory of `dir_fd`, closing descriptors of the chain (except
// frames_[keep], which `dir_fd` may be) while the process has none left.
int Walker::open_at(int dir_fd, const char* name, std::size_t keep) {
  for (;;) {
    int fd = ::openat(dir_fd, name, k_open_flags);
    if (fd >= 0) {
      return fd;
    }
    if (errno == EINTR || ((errno == EMFILE || errno == ENFILE) && evict_one(keep))) {
      continue;
    }
    return -1;
  }
}

bool Walker::evict_one(std::size_t keep) {
  for (std::size_t i = 0; i < depth_; ++i) {
    Frame& frame = frames_[i];
    if (i == keep || frame.fd < 0) {
      continue;
    }
    struct stat status;
    frame.identity_known = fstat(frame.fd, &status) == 0;
    frame.dev = status.st_dev;
    frame.ino = status.st_ino;
    close_frame(frame);
    frame.evicted = true;
    return true;
  }
  return false;
}

void Walker::pop() {
  std::size_t index = depth_ - 1;
  Frame& frame = frames_[index];
  if (frame.fd >= 0) {
    // Climbing back to an evicted parent: ".." from here is one open.
    if (index > 0 && frames_[index - 1].evicted && !frames_[index - 1].done()) {
      int parent_fd = open_at(frame.fd, "..", index);
      if (parent_fd >= 0) {
        adopt_if_same(index - 1, parent_fd);
      }
    }
    close_frame(frame);
  }
  frame.evicted = false;
  --depth_;
}

// Gives frames_[index] the descriptor `fd` if it is the directory that was
// evicted there; closes `fd` otherwise.
bool Walker::adopt_if_same(std::size_t index, int fd) {
  Frame& frame = frames_[index];
  struct stat status;
  if (frame.identity_known && fstat(fd, &status) == 0 && status.st_dev == frame.dev &&
      status.st_ino == frame.ino) {
    frame.fd = fd;
    frame.evicted = false;
    return true;
  }
  ::close(fd);
  return false;
}

// Reopens the evicted frames_[index] name by name from its nearest open
// ancestor, or from the current directory, which is the start. Fails with
// errno set.
bool Walker::reopen(std::size_t index) {
  std::size_t base = index;
  while (base > 0 && frames_[base - 1].fd < 0) {
    --base;
  }
  int fd;
  bool owned = base == 0;
  if (owned) {
    fd = open_at(AT_FDCWD, ".", k_none);
    base = 1;
  } else {
    fd = frames_[base - 1].fd;
  }
  for (std::size_t k = base; fd >= 0 && k <= index; ++k) {
    const char* name = frames_[k - 1].names.data() + frames_[k].name_offset;
    int next = open_at(fd, name, owned ? k_none : base - 1);
    if (owned) {
      ::close(fd);
    }
    fd = next;
    owned = true;
  }
  if (fd < 0) {
    return false;
  }
  if (!adopt_if_same(index, fd)) {
    errno = ESTALE;  // another directory stands there now: skipped
    return false;
  }
  return true;
}

}  // namespace

bool walk_tree(NativeStringView start_path, DirectoryVisitor& visitor, WalkFailure& failure) {
  Walker walker(start_path, visitor, failure);
  return walker.walk();
}

}  // namespace fernwright
