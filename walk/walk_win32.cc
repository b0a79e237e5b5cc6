#include "walk_win32.h"

#include <winternl.h>

#include <cstring>
#include <memory>
#include <vector>

#include "system.h"
#include "walk.h"
#include "walk_source.h"

// The walk's system calls on Windows, most of them ntdll's: a subdirectory
// is opened relative to its parent's handle with FILE_OPEN_REPARSE_POINT, so
// a reparse point at its name is opened itself, never what it stands for;
// paths never go through the path parser, so they may be of any length.
// Each directory costs an open, a query of its file ID, the listing and a
// close: under Wine every query is a round trip to the server, and the
// attributes and reparse tag are asked for only where the listing showed a
// reparse point or gave no ID.
//
// File IDs are 128 bits where the file system has them (ReFS and the Dev
// Drive file system, where only these are unique): the listing's
// FileIdExtdDirectoryInformation and the handle's FileIdInformation. A file
// system that lists no such IDs (FAT, Wine, older redirectors) is compared
// by its 64-bit ones, FileIdBothDirectoryInformation and
// FileInternalInformation. The start's listing, before anything is
// described, decides which for the run: everything below it is on its
// volume, as the walk enters no mount point.

namespace fernwright {

namespace {

// Classes and codes of ntdll's that not every SDK's headers name.
constexpr int k_file_internal_information = 6;
constexpr int k_file_attribute_tag_information = 35;
constexpr int k_file_id_both_directory_information = 37;
constexpr int k_file_id_information = 59;
constexpr int k_file_id_extd_directory_information = 60;
constexpr NTSTATUS k_status_no_more_files = static_cast<NTSTATUS>(0x80000006);
constexpr NTSTATUS k_status_no_such_file = static_cast<NTSTATUS>(0xC000000F);
constexpr NTSTATUS k_status_not_implemented = static_cast<NTSTATUS>(0xC0000002);
constexpr NTSTATUS k_status_invalid_info_class = static_cast<NTSTATUS>(0xC0000003);
constexpr NTSTATUS k_status_invalid_parameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS k_status_not_supported = static_cast<NTSTATUS>(0xC00000BB);

bool is_reparse_point(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool is_unsupported(NTSTATUS status) {
  return status == k_status_invalid_info_class || status == k_status_invalid_parameter ||
         status == k_status_not_supported || status == k_status_not_implemented;
}

// The interface keeps a HANDLE in an integer, as POSIX's descriptor: the
// value came from a HANDLE and is never dereferenced, so no pointer's
// provenance is lost.
HANDLE as_handle(DirectoryHandle directory) {
  return reinterpret_cast<HANDLE>(directory);  // NOLINT(performance-no-int-to-ptr)
}

DirectoryHandle as_directory(HANDLE handle) {
  return reinterpret_cast<DirectoryHandle>(handle);
}

DirectoryId id_of(const FILE_ID_128& id) {
  DirectoryId result;
  std::memcpy(&result.low, id.Identifier, 8);
  std::memcpy(&result.high, id.Identifier + 8, 8);
  // FILE_INVALID_FILE_ID: the file system has no such ID for it.
  if (result.low == ~std::uint64_t{0} && result.high == ~std::uint64_t{0}) {
    return DirectoryId{};
  }
  return result;
}

DirectoryId id_of(std::uint64_t id) {
  DirectoryId result;
  if (id != ~std::uint64_t{0}) {
    result.low = id;
  }
  return result;
}

EntryType type_of_attributes(DWORD attributes, DWORD reparse_tag) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    if (is_link(attributes, reparse_tag)) {
      return EntryType::file_link;
    }
    return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryType::other : EntryType::regular;
  }
  return is_link(attributes, reparse_tag) ? EntryType::link : EntryType::directory;
}

class SystemDirectories final : public DirectorySource {
 public:
  SystemDirectories() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll != nullptr) {
      load(ntdll, "NtCreateFile", nt_create_file_);
      load(ntdll, "NtQueryInformationFile", nt_query_information_file_);
      load(ntdll, "NtQueryDirectoryFile", nt_query_directory_file_);
      load(ntdll, "RtlNtStatusToDosError", status_to_error_);
    }
  }

  DirectoryHandle open_start(NativeStringView path, unsigned long& error) override {
    return open_path(long_path_form(path), error);
  }

  DirectoryHandle open_child(DirectoryHandle parent, NativeStringView name,
                             bool through_placeholder, unsigned long& error) override {
    ULONG options = FILE_DIRECTORY_FILE | (through_placeholder ? 0 : FILE_OPEN_REPARSE_POINT);
    return open_relative(parent, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                         options, error);
  }

  // An NT name relative to a handle cannot hold "..": the parent is opened
  // by the path the system gives the handle.
  DirectoryHandle open_parent(DirectoryHandle directory, unsigned long& error) override {
    std::vector<wchar_t> path(1024);
    for (;;) {
      DWORD length = GetFinalPathNameByHandleW(as_handle(directory), path.data(),
                                               static_cast<DWORD>(path.size()), 0);
      if (length == 0) {
        error = GetLastError();
        return k_no_directory;
      }
      if (length < path.size()) {
        path.resize(length);
        break;
      }
      path.resize(length + 1);
    }
    std::wstring parent(path.begin(), path.end());
    std::size_t slash = parent.find_last_of(L'\\');
    if (slash == std::wstring::npos || slash + 1 == parent.size()) {
      error = ERROR_BAD_PATHNAME;
      return k_no_directory;
    }
    parent.resize(slash);
    return open_path(parent, error);
  }

  bool describe(DirectoryHandle directory, bool kind, Description& described,
                unsigned long& error) override {
    IO_STATUS_BLOCK status_block;
    NTSTATUS status;
    if (width_ == Width::wide) {
      FILE_ID_INFO id;
      status = query(directory, status_block, &id, sizeof id, k_file_id_information);
      if (status >= 0) {
        described.id = id_of(id.FileId);
      }
    } else {
      FILE_INTERNAL_INFORMATION id;
      status = query(directory, status_block, &id, sizeof id, k_file_internal_information);
      if (status >= 0) {
        described.id = id_of(static_cast<std::uint64_t>(id.IndexNumber.QuadPart));
      }
    }
    if (status < 0) {
      if (!is_unsupported(status)) {
        error = status_to_error_(status);
        return false;
      }
      // A file system without the query (a redirector's, a user-mode one)
      // has no ID to compare with the listing's; its attributes and tag
      // still tell a link, so they are asked for instead.
      described.id = DirectoryId{};
      kind = true;
    }
    described.link = false;
    described.placeholder = false;
    if (kind) {
      FILE_ATTRIBUTE_TAG_INFO tag;
      status = query(directory, status_block, &tag, sizeof tag, k_file_attribute_tag_information);
      if (status < 0) {
        error = status_to_error_(status);
        return false;
      }
      described.link = is_link(tag.FileAttributes, tag.ReparseTag);
      described.placeholder = is_reparse_point(tag.FileAttributes) && !described.link;
    }
    return true;
  }

  bool type_of(DirectoryHandle parent, NativeStringView name, EntryType& type,
               unsigned long& error) override {
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!attributes_of(parent, name, FILE_OPEN_REPARSE_POINT, tag, error)) {
      return false;
    }
    type = type_of_attributes(tag.FileAttributes, tag.ReparseTag);
    return true;
  }

  // Opened through every link, as a compiler opens the file.
  bool target_of(DirectoryHandle parent, NativeStringView name, EntryType& type,
                 unsigned long& error) override {
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!attributes_of(parent, name, 0, tag, error)) {
      return false;
    }
    type = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryType::directory
           : (tag.FileAttributes & FILE_ATTRIBUTE_DEVICE) != 0  ? EntryType::other
                                                                : EntryType::regular;
    return true;
  }

  bool list(DirectoryHandle directory, EntrySink& sink, unsigned long& error) override {
    if (width_ != Width::narrow) {
      NTSTATUS status =
          list_as<FILE_ID_EXTD_DIR_INFO>(directory, sink, k_file_id_extd_directory_information);
      if (width_ == Width::undecided && is_unsupported(status)) {
        width_ = Width::narrow;
      } else {
        width_ = Width::wide;
        return finished(status, error);
      }
    }
    return finished(
        list_as<FILE_ID_BOTH_DIR_INFO>(directory, sink, k_file_id_both_directory_information),
        error);
  }

  void close(DirectoryHandle directory) override { CloseHandle(as_handle(directory)); }

  bool is_exhaustion(unsigned long error) const override {
    return is_exhaustion_error(static_cast<DWORD>(error));
  }

  bool is_gone(unsigned long error) const override {
    // ERROR_DIRECTORY: a file by now, which FILE_DIRECTORY_FILE refuses.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_DIRECTORY;
  }

  bool opens_links_themselves() const override { return true; }

 private:
  using NtCreateFileFunction = decltype(&NtCreateFile);
  using NtQueryInformationFileFunction = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG,
                                                          int);
  using NtQueryDirectoryFileFunction = NTSTATUS(NTAPI*)(HANDLE, HANDLE, PVOID, PVOID,
                                                        PIO_STATUS_BLOCK, PVOID, ULONG, int,
                                                        BOOLEAN, PUNICODE_STRING, BOOLEAN);
  using StatusToErrorFunction = decltype(&RtlNtStatusToDosError);
  static constexpr ULONG k_listing_size = 64 * 1024;

  enum class Width { undecided, wide, narrow };

  template <typename Function>
  static void load(HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }

  bool loaded(unsigned long& error) const {
    if (nt_create_file_ == nullptr || nt_query_information_file_ == nullptr ||
        nt_query_directory_file_ == nullptr || status_to_error_ == nullptr) {
      error = ERROR_PROC_NOT_FOUND;
      return false;
    }
    return true;
  }

  static DirectoryHandle open_path(const std::wstring& path, unsigned long& error) {
    HANDLE handle =
        CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      return k_no_directory;
    }
    return as_directory(handle);
  }

  DirectoryHandle open_relative(DirectoryHandle parent, NativeStringView name, ACCESS_MASK access,
                                ULONG options, unsigned long& error) {
    if (!loaded(error)) {
      return k_no_directory;
    }
    UNICODE_STRING object_name;
    object_name.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    object_name.MaximumLength = object_name.Length;
    object_name.Buffer = const_cast<wchar_t*>(name.data());
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &object_name, 0, as_handle(parent), nullptr);
    IO_STATUS_BLOCK status_block;
    HANDLE handle = INVALID_HANDLE_VALUE;
    NTSTATUS status = nt_create_file_(
        &handle, access, &attributes, &status_block, nullptr, 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
        options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT, nullptr, 0);
    if (status < 0) {
      error = status_to_error_(status);
      return k_no_directory;
    }
    return as_directory(handle);
  }

  // The attributes and reparse tag of the entry `name` of `parent`, opened
  // with `options` (FILE_OPEN_REPARSE_POINT: the link itself).
  bool attributes_of(DirectoryHandle parent, NativeStringView name, ULONG options,
                     FILE_ATTRIBUTE_TAG_INFO& tag, unsigned long& error) {
    DirectoryHandle entry =
        open_relative(parent, name, FILE_READ_ATTRIBUTES | SYNCHRONIZE, options, error);
    if (entry == k_no_directory) {
      return false;
    }
    IO_STATUS_BLOCK status_block;
    NTSTATUS status =
        query(entry, status_block, &tag, sizeof tag, k_file_attribute_tag_information);
    CloseHandle(as_handle(entry));
    if (status < 0) {
      error = status_to_error_(status);
      return false;
    }
    return true;
  }

  NTSTATUS query(DirectoryHandle directory, IO_STATUS_BLOCK& status_block, void* information,
                 ULONG size, int information_class) {
    unsigned long error = 0;
    if (!loaded(error)) {
      return k_status_not_implemented;
    }
    return nt_query_information_file_(as_handle(directory), &status_block, information, size,
                                      information_class);
  }

  // Lists the whole directory in entries of type Info; gives the status
  // that ended the listing.
  template <typename Info>
  NTSTATUS list_as(DirectoryHandle directory, EntrySink& sink, int information_class) {
    unsigned long error = 0;
    if (!loaded(error)) {
      return k_status_not_implemented;
    }
    for (BOOLEAN restart = TRUE;; restart = FALSE) {
      IO_STATUS_BLOCK status_block;
      NTSTATUS status = nt_query_directory_file_(as_handle(directory), nullptr, nullptr, nullptr,
                                                 &status_block, buffer_.get(), k_listing_size,
                                                 information_class, FALSE, nullptr, restart);
      if (status < 0) {
        // A drive's root has no "." entry, so an empty one lists nothing.
        return restart && status == k_status_no_such_file ? k_status_no_more_files : status;
      }
      const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.get());
      for (std::size_t at = 0;;) {
        const auto* info = reinterpret_cast<const Info*>(bytes + at);
        ListedEntry entry;
        entry.name = {info->FileName, info->FileNameLength / sizeof(wchar_t)};
        DWORD tag = is_reparse_point(info->FileAttributes) ? reparse_tag_of(*info) : 0;
        entry.type = type_of_attributes(info->FileAttributes, tag);
        entry.special =
            entry.type == EntryType::directory && is_reparse_point(info->FileAttributes);
        entry.id = listed_id(*info);
        sink.take(entry);
        if (info->NextEntryOffset == 0) {
          break;
        }
        at += info->NextEntryOffset;
      }
    }
  }

  static DWORD reparse_tag_of(const FILE_ID_EXTD_DIR_INFO& info) { return info.ReparsePointTag; }
  // For a reparse point this listing gives its tag where the size of the
  // extended attributes would stand.
  static DWORD reparse_tag_of(const FILE_ID_BOTH_DIR_INFO& info) { return info.EaSize; }
  static DirectoryId listed_id(const FILE_ID_EXTD_DIR_INFO& info) { return id_of(info.FileId); }
  static DirectoryId listed_id(const FILE_ID_BOTH_DIR_INFO& info) {
    return id_of(static_cast<std::uint64_t>(info.FileId.QuadPart));
  }

  bool finished(NTSTATUS status, unsigned long& error) {
    if (status == k_status_no_more_files) {
      return true;
    }
    error = status_to_error_ != nullptr ? status_to_error_(status) : ERROR_PROC_NOT_FOUND;
    return false;
  }

  NtCreateFileFunction nt_create_file_ = nullptr;
  NtQueryInformationFileFunction nt_query_information_file_ = nullptr;
  NtQueryDirectoryFileFunction nt_query_directory_file_ = nullptr;
  StatusToErrorFunction status_to_error_ = nullptr;
  Width width_ = Width::undecided;
  // Aligned for the listing's 64-bit fields.
  std::unique_ptr<std::uint64_t[]> buffer_{new std::uint64_t[k_listing_size / 8]};
};

}  // namespace

bool is_link(DWORD attributes, DWORD reparse_tag) {
  return is_reparse_point(attributes) &&
         (reparse_tag == 0 || IsReparseTagNameSurrogate(reparse_tag));
}

bool is_exhaustion_error(DWORD code) {
  switch (code) {
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NOT_ENOUGH_QUOTA:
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

bool walk_tree(NativeStringView start_path, DirectoryVisitor& visitor, WalkFailure& failure,
               WalkOptions options) {
  SystemDirectories system;
  return walk_directories(start_path, system, visitor, failure, options);
}

}  // namespace fernwright
