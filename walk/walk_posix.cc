#include "walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "walk_source.h"

// The walk's system calls on POSIX: a directory is opened with O_NOFOLLOW,
// so a link at its name fails the open instead of being followed, and listed
// with getdents64 on Linux (4 calls for a directory: openat, two getdents64,
// close), readdir elsewhere.

namespace fernwright {

namespace {

constexpr int k_open_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t k_listing_size = std::size_t{64} * 1024;

int as_fd(DirectoryHandle handle) {
  return static_cast<int>(handle);
}

DirectoryHandle opened(int fd, unsigned long& error) {
  if (fd < 0) {
    error = static_cast<unsigned long>(errno);
    return k_no_directory;
  }
  return fd;
}

EntryType type_of_listed(unsigned char type) {
  switch (type) {
    case DT_DIR:
      return EntryType::directory;
    case DT_LNK:
      return EntryType::link;
    case DT_REG:
      return EntryType::regular;
    case DT_UNKNOWN:
      return EntryType::unknown;
    default:
      return EntryType::other;
  }
}

EntryType type_of_mode(mode_t mode) {
  return S_ISREG(mode)   ? EntryType::regular
         : S_ISDIR(mode) ? EntryType::directory
         : S_ISLNK(mode) ? EntryType::link
                         : EntryType::other;
}

class SystemDirectories final : public DirectorySource {
 public:
  DirectoryHandle open_start(NativeStringView /*path*/, unsigned long& error) override {
    // The start is the current directory.
    return open_at(AT_FDCWD, ".", error);
  }

  DirectoryHandle open_child(DirectoryHandle parent, NativeStringView name,
                             bool /*through_placeholder*/, unsigned long& error) override {
    return open_at(as_fd(parent), name.data(), error);
  }

  DirectoryHandle open_parent(DirectoryHandle directory, unsigned long& error) override {
    return open_at(as_fd(directory), "..", error);
  }

  bool describe(DirectoryHandle directory, bool /*kind*/, Description& described,
                unsigned long& error) override {
    // The open never takes a link, and there are no placeholders.
    struct stat status;
    int result;
    while ((result = fstat(as_fd(directory), &status)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
      error = static_cast<unsigned long>(errno);
      return false;
    }
    described.id.high = static_cast<std::uint64_t>(status.st_dev);
    described.id.low = static_cast<std::uint64_t>(status.st_ino);
    return true;
  }

  bool type_of(DirectoryHandle parent, NativeStringView name, EntryType& type,
               unsigned long& error) override {
    struct stat status;
    int result;
    while ((result = fstatat(as_fd(parent), name.data(), &status, AT_SYMLINK_NOFOLLOW)) != 0 &&
           errno == EINTR) {
    }
    if (result != 0) {
      error = static_cast<unsigned long>(errno);
      return false;
    }
    type = type_of_mode(status.st_mode);
    return true;
  }

  bool target_of(DirectoryHandle parent, NativeStringView name, EntryType& type,
                 unsigned long& error) override {
    struct stat status;
    int result;
    while ((result = fstatat(as_fd(parent), name.data(), &status, 0)) != 0 && errno == EINTR) {
    }
    if (result != 0) {
      error = static_cast<unsigned long>(errno);
      return false;
    }
    type = type_of_mode(status.st_mode);
    return true;
  }

  bool list(DirectoryHandle directory, EntrySink& sink, unsigned long& error) override;

  void close(DirectoryHandle directory) override { ::close(as_fd(directory)); }

  bool is_exhaustion(unsigned long error) const override {
    return error == EMFILE || error == ENFILE || error == ENOMEM;
  }

  bool is_gone(unsigned long error) const override {
    // ELOOP: O_NOFOLLOW met a link, which is never entered anyway.
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
  }

  bool opens_links_themselves() const override { return false; }

 private:
  static DirectoryHandle open_at(int dir_fd, const char* name, unsigned long& error) {
    int fd;
    while ((fd = ::openat(dir_fd, name, k_open_flags)) < 0 && errno == EINTR) {
    }
    return opened(fd, error);
  }

  std::unique_ptr<char[]> listing_{new char[k_listing_size]};
};

bool SystemDirectories::list(DirectoryHandle directory, EntrySink& sink, unsigned long& error) {
  int fd = as_fd(directory);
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
      error = static_cast<unsigned long>(errno);
      return false;
    }
    for (ssize_t at = 0; at < size;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(listing_.get() + at);
      at += entry->d_reclen;
      ListedEntry listed;
      listed.name = entry->d_name;
      listed.type = type_of_listed(entry->d_type);
      sink.take(listed);
    }
  }
#else
  // readdir needs a DIR of its own, which takes the descriptor with it.
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = copy < 0 ? nullptr : fdopendir(copy);
  if (dir == nullptr) {
    error = static_cast<unsigned long>(errno);
    if (copy >= 0) {
      ::close(copy);
    }
    return false;
  }
  for (;;) {
    errno = 0;
    const struct dirent* entry = readdir(dir);
    if (entry == nullptr) {
      int code = errno;
      closedir(dir);
      error = static_cast<unsigned long>(code);
      return code == 0;
    }
    ListedEntry listed;
    listed.name = entry->d_name;
#ifdef DT_UNKNOWN
    listed.type = type_of_listed(entry->d_type);
#else
    listed.type = EntryType::unknown;
#endif
    sink.take(listed);
  }
#endif
}

}  // namespace

bool walk_tree(NativeStringView start_path, DirectoryVisitor& visitor, WalkFailure& failure,
               WalkOptions options) {
  SystemDirectories system;
  return walk_directories(start_path, system, visitor, failure, options);
}

}  // namespace fernwright
