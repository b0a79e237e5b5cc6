#include "walk_win32.h"

#include <winternl.h>

#include <cwchar>
#include <memory>
#include <vector>

#include "block.h"
#include "system.h"

// Every directory below the start is opened relative to its parent's handle
// without following a reparse point at its name, and checked on the handle:
// a link (or junction) is closed unentered, and so is a directory that is no
// longer the one the parent's listing named (its file ID differs: a swap,
// which is what shows under Wine, where opening a link opens its target).
// Then it is listed from that handle. Paths never go through the path
// parser, so they may be of any length; the path string only feeds the
// output. A parent's handle is closed once its last subdirectory is open, so
// only directories with subdirectories still to walk hold one.

namespace fernwright {

namespace {

struct Frame {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring names;               // subdirectories, each followed by L'\0'
  std::vector<std::uint64_t> ids;   // the listing's file ID of each
  std::size_t next = 0;             // offset in `names` of the next one to walk
  std::size_t next_id = 0;
  std::size_t path_length = 0;

  bool done() const { return next == names.size(); }
};

bool is_dot_or_dot_dot(std::wstring_view name) {
  return name == L"." || name == L"..";
}

// Errors that say the process, not the directory, cannot go on.
bool is_exhaustion(DWORD code) {
  switch (code) {
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NONPAGED_SYSTEM_RESOURCES:
    case ERROR_PAGED_SYSTEM_RESOURCES:
    case ERROR_WORKING_SET_QUOTA:
    case ERROR_PAGEFILE_QUOTA:
    case ERROR_COMMITMENT_LIMIT:
      return true;
    default:
      return false;
  }
}

bool is_reparse_point(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Collects a listing's subdirectories into a frame.
class Subdirectories final : public EntrySink {
 public:
  explicit Subdirectories(Frame& frame) : frame_(frame) {
    frame_.names.clear();
    frame_.ids.clear();
  }

  void take(const ListedEntry& entry) override {
    if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || is_dot_or_dot_dot(entry.name)) {
      return;
    }
    // A link to a directory is one to the glob as well.
    if (!source_like && looks_like_source<wchar_t>(entry.name, k_glob_ignores_case)) {
      source_like = true;
    }
    if (is_reparse_point(entry.attributes) && is_link(entry.attributes, entry.reparse_tag)) {
      return;
    }
    frame_.names.append(entry.name);
    frame_.names += L'\0';
    frame_.ids.push_back(entry.file_id);
  }

  bool source_like = false;

 private:
  Frame& frame_;
};

class Walker {
 public:
  Walker(NativeStringView start_path, DirectorySource& source, DirectoryVisitor& visitor,
         WalkFailure& failure)
      : path_(start_path), source_(source), visitor_(visitor), failure_(failure) {}

  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  ~Walker() {
    for (std::size_t i = 0; i < depth_; ++i) {
      close_frame(frames_[i]);
    }
  }

  bool walk();

 private:
  HANDLE open_checked(HANDLE parent, std::wstring_view name, std::uint64_t listed_id,
                      DWORD& error);
  bool may_skip(DWORD code) {
    if (!is_exhaustion(code)) {
      return true;
    }
    failure_.path = path_;
    failure_.code = code;
    return false;
  }
  void close_frame(Frame& frame) {
    if (frame.handle != INVALID_HANDLE_VALUE) {
      source_.close(frame.handle);
      frame.handle = INVALID_HANDLE_VALUE;
    }
  }

  NativeString path_;
  DirectorySource& source_;
  DirectoryVisitor& visitor_;
  WalkFailure& failure_;
  // frames_[0, depth_) is the chain of directories being walked; frames past
  // depth_ keep their buffers for reuse.
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
};

bool Walker::walk() {
  DWORD error = 0;
  HANDLE start = source_.open_start(long_path_form(path_), error);
  if (start == INVALID_HANDLE_VALUE) {
    return may_skip(error);
  }
  frames_.resize(1);
  Subdirectories listed(frames_[0]);
  if (!source_.list(start, listed, error)) {
    source_.close(start);
    return may_skip(error);
  }
  if (!visitor_.visit(path_, listed.source_like)) {
    source_.close(start);
    return false;
  }
  if (frames_[0].names.empty()) {
    source_.close(start);
    return true;
  }
  frames_[0].handle = start;
  frames_[0].next = 0;
  frames_[0].next_id = 0;
  frames_[0].path_length = path_.size();
  depth_ = 1;

  while (depth_ > 0) {
    Frame& parent = frames_[depth_ - 1];
    if (parent.done()) {
      close_frame(parent);
      --depth_;
      continue;
    }
    const wchar_t* name = parent.names.c_str() + parent.next;
    std::size_t name_length = std::wcslen(name);
    parent.next += name_length + 1;
    std::uint64_t listed_id = parent.ids[parent.next_id++];
    path_.resize(parent.path_length);
    if (path_.empty() || path_.back() != L'\\') {
      path_ += L'\\';
    }
    path_.append(name, name_length);

    HANDLE child = open_checked(parent.handle, {name, name_length}, listed_id, error);
    if (parent.done()) {
      close_frame(parent);
    }
    if (child == INVALID_HANDLE_VALUE) {
      if (!may_skip(error)) {
        return false;
      }
      continue;
    }
    if (frames_.size() == depth_) {
      frames_.emplace_back();  // `parent` is not used past this point
    }
    Frame& frame = frames_[depth_];
    Subdirectories subdirectories(frame);
    if (!source_.list(child, subdirectories, error)) {
      source_.close(child);
      if (!may_skip(error)) {
        return false;
      }
      continue;
    }
    if (!visitor_.visit(path_, subdirectories.source_like)) {
      source_.close(child);
      return false;
    }
    if (frame.names.empty()) {
      source_.close(child);
      continue;
    }
    frame.handle = child;
    frame.next = 0;
    frame.next_id = 0;
    frame.path_length = path_.size();
    ++depth_;
  }
  return true;
}

// Opens the subdirectory `name` of `parent` if it is still what the listing
// said: a directory that is no link, with the listed file ID. Anything else
// gives INVALID_HANDLE_VALUE with `error` set to a reason of the
// directory's own (ERROR_CANT_ACCESS_FILE: it is skipped).
HANDLE Walker::open_checked(HANDLE parent, std::wstring_view name, std::uint64_t listed_id,
                            DWORD& error) {
  // Opens and describes the name, or gives INVALID_HANDLE_VALUE.
  auto open = [&](bool through_reparse_point, OpenedDirectory& seen) {
    HANDLE child = source_.open_child(parent, name, through_reparse_point, error);
    if (child != INVALID_HANDLE_VALUE && !source_.describe(child, seen, error)) {
      source_.close(child);
      child = INVALID_HANDLE_VALUE;
    }
    return child;
  };
  auto is_other = [&](const OpenedDirectory& seen, std::uint64_t expected_id) {
    return (is_reparse_point(seen.attributes) && is_link(seen.attributes, seen.reparse_tag)) ||
           (expected_id != 0 && seen.file_id != 0 && seen.file_id != expected_id);
  };
  // A link now, or another directory: skipped as the directory's own doing.
  auto refuse = [&](HANDLE child) {
    source_.close(child);
    error = ERROR_CANT_ACCESS_FILE;
    return INVALID_HANDLE_VALUE;
  };
  OpenedDirectory opened;
  HANDLE child = open(false, opened);
  if (child == INVALID_HANDLE_VALUE) {
    return child;
  }
  if (is_other(opened, listed_id)) {
    return refuse(child);
  }
  if (!is_reparse_point(opened.attributes)) {
    return child;
  }
  // A cloud placeholder or a virtualized folder: its file system filter
  // fills in the listing only for an open that goes through the reparse
  // point. The tag is no name surrogate, so that open names the same
  // directory; the file ID shows if it was swapped meanwhile.
  source_.close(child);
  OpenedDirectory through;
  child = open(true, through);
  if (child == INVALID_HANDLE_VALUE) {
    return child;
  }
  if (is_other(through, listed_id) || (opened.file_id != 0 && through.file_id != opened.file_id)) {
    return refuse(child);
  }
  return child;
}

// The file system through the Win32 API, and ntdll for opening a name
// relative to a handle.
class SystemDirectories final : public DirectorySource {
 public:
  SystemDirectories() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll != nullptr) {
      nt_create_file_ = reinterpret_cast<NtCreateFileFunction>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "NtCreateFile")));
      status_to_error_ = reinterpret_cast<StatusToErrorFunction>(
          reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlNtStatusToDosError")));
    }
  }

  HANDLE open_start(const std::wstring& path, DWORD& error) override {
    HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = GetLastError();
    }
    return handle;
  }

  HANDLE open_child(HANDLE parent, std::wstring_view name, bool through_reparse_point,
                    DWORD& error) override {
    if (nt_create_file_ == nullptr || status_to_error_ == nullptr) {
      error = ERROR_PROC_NOT_FOUND;
      return INVALID_HANDLE_VALUE;
    }
    UNICODE_STRING object_name;
    object_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    object_name.MaximumLength = object_name.Length;
    object_name.Buffer = const_cast<wchar_t*>(name.data());
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &object_name, 0, parent, nullptr);
    IO_STATUS_BLOCK status_block;
    HANDLE handle = INVALID_HANDLE_VALUE;
    ULONG options = FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT |
                    FILE_OPEN_FOR_BACKUP_INTENT |
                    (through_reparse_point ? 0 : FILE_OPEN_REPARSE_POINT);
    NTSTATUS status = nt_create_file_(
        &handle, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE, &attributes,
        &status_block, nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        FILE_OPEN, options, nullptr, 0);
    if (status < 0) {
      error = status_to_error_(status);
      return INVALID_HANDLE_VALUE;
    }
    return handle;
  }

  bool describe(HANDLE directory, OpenedDirectory& opened, DWORD& error) override {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(directory, &information)) {
      error = GetLastError();
      return false;
    }
    opened.attributes = information.dwFileAttributes;
    opened.reparse_tag = 0;
    opened.file_id = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    // Only a reparse point has a tag to ask for.
    if (is_reparse_point(opened.attributes)) {
      FILE_ATTRIBUTE_TAG_INFO tag;
      if (!GetFileInformationByHandleEx(directory, FileAttributeTagInfo, &tag, sizeof tag)) {
        error = GetLastError();
        return false;
      }
      opened.reparse_tag = tag.ReparseTag;
    }
    return true;
  }

  bool list(HANDLE directory, EntrySink& sink, DWORD& error) override {
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (bool first = true;; first = false) {
      if (!GetFileInformationByHandleEx(directory, kind, buffer_.get(), k_listing_size)) {
        DWORD code = GetLastError();
        // A drive's root has no "." entry, so an empty one lists nothing.
        if (code == ERROR_NO_MORE_FILES || (first && code == ERROR_FILE_NOT_FOUND)) {
          return true;
        }
        error = code;
        return false;
      }
      kind = FileIdBothDirectoryInfo;
      const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.get());
      for (std::size_t at = 0;;) {
        const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + at);
        ListedEntry entry;
        entry.name = {info->FileName, info->FileNameLength / sizeof(wchar_t)};
        entry.attributes = info->FileAttributes;
        // For a reparse point the listing gives its tag where the size of
        // the extended attributes would stand.
        entry.reparse_tag = is_reparse_point(info->FileAttributes) ? info->EaSize : 0;
        entry.file_id = static_cast<std::uint64_t>(info->FileId.QuadPart);
        sink.take(entry);
        if (info->NextEntryOffset == 0) {
          break;
        }
        at += info->NextEntryOffset;
      }
    }
  }

  void close(HANDLE directory) override { CloseHandle(directory); }

 private:
  using NtCreateFileFunction = decltype(&NtCreateFile);
  using StatusToErrorFunction = decltype(&RtlNtStatusToDosError);
  static constexpr DWORD k_listing_size = 64 * 1024;

  NtCreateFileFunction nt_create_file_ = nullptr;
  StatusToErrorFunction status_to_error_ = nullptr;
  // Aligned for the listing's 64-bit fields.
  std::unique_ptr<std::uint64_t[]> buffer_{new std::uint64_t[k_listing_size / 8]};
};

}  // namespace

bool is_link(DWORD attributes, DWORD reparse_tag) {
  return is_reparse_point(attributes) && (reparse_tag == 0 || IsReparseTagNameSurrogate(reparse_tag));
}

bool walk_directories(NativeStringView start_path, DirectorySource& source,
                      DirectoryVisitor& visitor, WalkFailure& failure) {
  Walker walker(start_path, source, visitor, failure);
  return walker.walk();
}

bool walk_tree(NativeStringView start_path, DirectoryVisitor& visitor, WalkFailure& failure) {
  SystemDirectories system;
  return walk_directories(start_path, system, visitor, failure);
}

}  // namespace fernwright
