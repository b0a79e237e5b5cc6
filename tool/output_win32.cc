#include "output.h"

#include <windows.h>

#include <iterator>

#include "system.h"

namespace fernwright {

namespace {

// The output keeps its HANDLE in an integer, as POSIX's descriptor: the
// value came from a HANDLE and is never dereferenced, so no pointer's
// provenance is lost.
HANDLE as_handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

// Whether `name` is a regular file once links are followed: the target of a
// link decides, and a dangling link is none.
bool is_regular_file_following_links(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information;
  bool regular = GetFileInformationByHandle(file, &information) &&
                 (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                 GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  return regular;
}

// Why the existing `path` cannot be opened as the new output: nullptr if it
// is gone or a regular file, which another run may have made meanwhile.
const char* refusal(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return nullptr;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return "it is a symbolic link or junction, which is not followed";
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return "it is a directory";
  }
  return nullptr;
}

// Waits before the next try at a file that another program holds open
// without sharing delete (a scanner, CMake reading the last output): about
// a second in all, then the run gives up with the system's reason.
constexpr DWORD k_sharing_waits_ms[] = {1, 2, 5, 10, 20, 50, 100, 200, 300, 300};

// How many names of its own a run tries for a file it sets aside: one left
// by a killed run with the same process ID takes a name for good.
constexpr unsigned k_aside_names = 64;

// SetFileInformationByHandle's FileDispositionInfoEx, from Windows 10 on:
// POSIX semantics take the name away at once, even while other programs
// hold the file open. The headers declare it only for programs that need
// Windows 10, and this one starts on 7.
constexpr auto k_disposition_info_ex = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
struct DispositionEx {
  DWORD flags;
};
constexpr DWORD k_dispose_delete = 0x1;
constexpr DWORD k_dispose_posix_semantics = 0x2;

// Deletes the file at `path` (a link itself, never its target) by handle
// with POSIX semantics. ERROR_INVALID_PARAMETER or ERROR_NOT_SUPPORTED
// where the system or the file system has no such deletion (before
// Windows 10, FAT, some shares, Wine).
DWORD delete_at_once(const std::wstring& path) {
  HANDLE file =
      CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return GetLastError();
  }
  DispositionEx disposition{k_dispose_delete | k_dispose_posix_semantics};
  DWORD code =
      SetFileInformationByHandle(file, k_disposition_info_ex, &disposition, sizeof disposition)
          ? ERROR_SUCCESS
          : GetLastError();
  CloseHandle(file);
  return code;
}

// Deletes the file at `path` by moving it to a free name of its own in
// `folder` first: a plain deletion only marks a file that another program
// holds open, and until that program closes it the name cannot be created
// again.
DWORD move_aside_and_delete(const std::wstring& folder, const std::wstring& path) {
  static unsigned counter = 0;
  std::wstring prefix = folder + L".fernwright-" + std::to_wstring(GetCurrentProcessId()) + L"-";
  for (unsigned tries = 0; tries < k_aside_names; ++tries) {
    std::wstring aside = prefix + std::to_wstring(++counter) + L".deleted";
    if (!MoveFileExW(path.c_str(), aside.c_str(), 0)) {
      DWORD code = GetLastError();
      if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
        continue;  // left by a run that was killed: try the next name
      }
      return code;
    }
    if (!DeleteFileW(aside.c_str())) {
      DWORD code = GetLastError();
      MoveFileExW(aside.c_str(), path.c_str(), 0);
      return code;
    }
    return ERROR_SUCCESS;
  }
  return ERROR_ALREADY_EXISTS;
}

// Deletes the file at `path` (a link itself, never its target) so that its
// name is free at once: by handle with POSIX semantics where Windows can,
// else moved aside in `folder` and deleted there. A read-only file is not
// deleted, as DeleteFileW would not. A file held open without sharing
// delete is tried again after a short wait, a few times. Returns
// ERROR_SUCCESS (a name already gone counts as deleted), or the reason;
// then the file is at its name as it was.
DWORD remove_old_file(const std::wstring& folder, const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : code;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return ERROR_ACCESS_DENIED;
  }
  for (std::size_t wait = 0;; ++wait) {
    DWORD code = delete_at_once(path);
    if (code != ERROR_SUCCESS && code != ERROR_SHARING_VIOLATION && code != ERROR_FILE_NOT_FOUND) {
      code = move_aside_and_delete(folder, path);
    }
    if (code == ERROR_SUCCESS || code == ERROR_FILE_NOT_FOUND) {
      return ERROR_SUCCESS;  // gone already: deleted
    }
    if (code != ERROR_SHARING_VIOLATION || wait == std::size(k_sharing_waits_ms)) {
      return code;
    }
    Sleep(k_sharing_waits_ms[wait]);
  }
}

}  // namespace

OutputFile::~OutputFile() {
  if (handle_ != -1) {
    CloseHandle(as_handle(handle_));
  }
}

bool OutputFile::fail(Error& error, const char* what, unsigned long code) {
  return fail(error, what, system_reason(code).c_str());
}

bool OutputFile::fail(Error& error, const char* what, const char* reason) {
  error = name_error(what, display_native(name_), reason);
  return false;
}

bool OutputFile::open_replacing(NativeStringView directory, NativeStringView name, Error& error) {
  name_ = name;
  std::wstring folder = long_path_form(directory);
  if (folder.back() != L'\\') {
    folder += L'\\';
  }
  std::wstring path = folder + std::wstring(name);
  // CREATE_NEW: whatever appears at the name meanwhile (another run's file,
  // a link) is never opened; a regular file there is set aside and the name
  // taken again, a bounded number of times.
  for (int attempt = 0; attempt < k_create_attempts; ++attempt) {
    if (is_regular_file_following_links(path)) {
      DWORD code = remove_old_file(folder, path);
      if (code != ERROR_SUCCESS) {
        return fail(error, "cannot delete", code);
      }
    }
    // FILE_FLAG_OPEN_REPARSE_POINT: a link that appears at the name in the
    // last moment is neither followed nor created through. FILE_SHARE_DELETE:
    // a run started meanwhile can replace this file while it is written, so
    // that of runs at once the last one's complete file stays.
    HANDLE file =
        CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(file);
      return true;
    }
    DWORD code = GetLastError();
    if (const char* reason = refusal(path)) {
      return fail(error, "cannot open", reason);
    }
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      return fail(error, "cannot open", code);
    }
  }
  return fail(error, "cannot open", "another program created it again each time it was deleted");
}

bool OutputFile::flush(Error& error) {
  const char* data = buffer_.data();
  std::size_t left = buffer_.size();
  while (left > 0) {
    DWORD piece = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(as_handle(handle_), data, piece, &written, nullptr)) {
      return fail(error, "cannot write", GetLastError());
    }
    if (written == 0) {
      return fail(error, "cannot write", ERROR_DISK_FULL);
    }
    data += written;
    left -= written;
  }
  buffer_.clear();
  return true;
}

bool OutputFile::close(Error& error) {
  if (!flush(error)) {
    return false;
  }
  HANDLE file = as_handle(handle_);
  handle_ = -1;
  if (!CloseHandle(file)) {
    return fail(error, "cannot close", GetLastError());
  }
  return true;
}

}  // namespace fernwright
