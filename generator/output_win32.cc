#include "output.h"

#include <windows.h>

#include "system.h"

namespace fernwright {

namespace {

HANDLE as_handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// Whether `name` is a regular file once links are followed: the target of a
// link decides, and a dangling link is none.
bool is_regular_file_following_links(const NativeString& name) {
  HANDLE file = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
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

bool OutputFile::open_replacing(NativeStringView name, Error& error) {
  name_ = name;
  // DeleteFileW removes a link itself, never its target. A read-only file
  // cannot be deleted: the run ends and the old file stays.
  if (is_regular_file_following_links(name_) && !DeleteFileW(name_.c_str())) {
    return fail(error, "cannot delete", GetLastError());
  }
  DWORD attributes = GetFileAttributesW(name_.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return fail(error, "cannot open", "it is a directory");
  }
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link planted at the name, not what
  // it points to; it is then refused below, before anything is written.
  HANDLE file = CreateFileW(name_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return fail(error, "cannot open", GetLastError());
  }
  BY_HANDLE_FILE_INFORMATION information;
  const char* refusal = nullptr;
  if (!GetFileInformationByHandle(file, &information) || GetFileType(file) != FILE_TYPE_DISK) {
    refusal = "it is not a regular file";
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    refusal = "it is a symbolic link or junction, which is not followed";
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    refusal = "it is a directory";
  }
  if (refusal != nullptr) {
    CloseHandle(file);
    return fail(error, "cannot open", refusal);
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return true;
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
