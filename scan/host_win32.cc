#include "host.h"

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "system.h"

namespace fernwright::scan {

namespace {

bool failed(const std::string& what, const std::string& path, std::string& error) {
  error = what + " '" + path + "': " + system_reason(GetLastError());
  return false;
}

// The length of the root of an absolute native path: "C:\" or
// "\\server\share\"; 0 for a relative one.
std::size_t root_length(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') {
    return 3;
  }
  if (path.rfind(L"\\\\", 0) != 0) {
    return 0;
  }
  std::size_t server_end = path.find(L'\\', 2);
  std::size_t share_end =
      server_end == std::wstring::npos ? server_end : path.find(L'\\', server_end + 1);
  return share_end == std::wstring::npos ? path.size() : share_end + 1;
}

// The \\?\ form of an absolute UTF-8 path, so that neither MAX_PATH nor
// Win32's rewriting of trailing dots and spaces applies. That form takes "."
// and ".." as names, where Win32 drops them by the text alone (not through
// links): done here the same way, since the module gives "<source>/../sdk".
// A relative path is left to Win32.
bool long_native(const std::string& path, std::wstring& out) {
  NativeString native;
  if (!native_from_utf8(path, native)) {
    return false;
  }
  std::size_t root = root_length(native);
  if (root == 0 || native.rfind(L"\\\\?\\", 0) == 0) {
    out = native;
    return true;
  }
  std::wstring normal = native.substr(0, root);
  if (normal.back() != L'\\') {
    normal += L'\\';
  }
  std::size_t kept = normal.size();
  for (std::size_t at = root; at < native.size();) {
    std::size_t end = std::min(native.find(L'\\', at), native.size());
    std::wstring_view name(native.data() + at, end - at);
    if (name == L"..") {
      if (normal.size() > kept) {
        normal.pop_back();
        normal.erase(normal.rfind(L'\\') + 1);
      }
    } else if (!name.empty() && name != L".") {
      normal.append(name);
      normal += L'\\';
    }
    at = end + 1;
  }
  if (normal.size() > kept) {
    normal.pop_back();
  }
  out = long_path_form(normal);
  return true;
}

// One argument as the C runtime's parser (and CommandLineToArgvW) reads it
// back: quoted when it is empty or holds a blank or a quote, a quote
// escaped, and the backslashes before a quote or the closing quote
// doubled.
void append_argument(std::wstring& line, const std::wstring& argument) {
  if (!line.empty()) {
    line += L' ';
  }
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

// Reads a pipe to its end.
void read_all(HANDLE pipe, std::string& text) {
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    text.append(buffer, got);
  }
}

struct Handle {
  HANDLE handle = nullptr;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }
  void reset() {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
      CloseHandle(handle);
    }
    handle = nullptr;
  }
};

}  // namespace

bool utf8_from_native(NativeStringView text, std::string& out) {
  out.clear();
  if (text.empty()) {
    return true;
  }
  int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                                 static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) {
    return false;
  }
  out.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      out.data(), size, nullptr, nullptr);
  return true;
}

bool native_from_utf8(std::string_view text, NativeString& out) {
  out.clear();
  if (text.empty()) {
    return true;
  }
  int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                 static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) {
    return false;
  }
  out.resize(static_cast<std::size_t>(size));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      out.data(), size);
  for (wchar_t& c : out) {
    if (c == L'/') {
      c = L'\\';
    }
  }
  return true;
}

bool read_whole_file(const std::string& path, std::string& contents, std::string& error) {
  std::wstring native;
  if (!long_native(path, native)) {
    error = "cannot open '" + path + "': not UTF-8";
    return false;
  }
  HANDLE file = CreateFileW(native.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return failed("cannot open", path, error);
  }
  contents.clear();
  LARGE_INTEGER size;
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    contents.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      DWORD code = GetLastError();
      CloseHandle(file);
      SetLastError(code);
      return failed("cannot read", path, error);
    }
    if (got == 0) {
      break;
    }
    contents.append(buffer, got);
  }
  CloseHandle(file);
  return true;
}

bool write_whole_file(const std::string& path, std::string_view contents, std::string& error) {
  std::wstring native;
  if (!long_native(path, native)) {
    error = "cannot create '" + path + "': not UTF-8";
    return false;
  }
  // A name of this process's own beside the file: two configures of one
  // build directory write the same files at once.
  std::string shown;
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
    shown =
        path + "." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(attempt) + ".new";
    if (!long_native(shown, temporary)) {
      error = "cannot create '" + shown + "': not UTF-8";
      return false;
    }
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_EXISTS || attempt >= 100)) {
      return failed("cannot create", shown, error);
    }
  }
  while (!contents.empty()) {
    DWORD chunk = contents.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(contents.size());
    DWORD put = 0;
    if (!WriteFile(file, contents.data(), chunk, &put, nullptr)) {
      DWORD code = GetLastError();
      CloseHandle(file);
      DeleteFileW(temporary.c_str());
      SetLastError(code);
      return failed("cannot write", shown, error);
    }
    contents.remove_prefix(put);
  }
  if (!CloseHandle(file)) {
    DWORD code = GetLastError();
    DeleteFileW(temporary.c_str());
    SetLastError(code);
    return failed("cannot write", shown, error);
  }
  if (!MoveFileExW(temporary.c_str(), native.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DWORD code = GetLastError();
    DeleteFileW(temporary.c_str());
    SetLastError(code);
    return failed("cannot replace", path, error);
  }
  return true;
}

bool real_directory_path(const std::string& path, std::string& real, std::string& error) {
  std::wstring native;
  if (!long_native(path, native)) {
    error = "cannot resolve '" + path + "': not UTF-8";
    return false;
  }
  HANDLE directory = CreateFileW(native.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) {
    return failed("cannot resolve", path, error);
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(directory, &information)) {
    DWORD code = GetLastError();
    CloseHandle(directory);
    SetLastError(code);
    return failed("cannot resolve", path, error);
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    CloseHandle(directory);
    error = "'" + path + "' is not a directory";
    return false;
  }
  std::vector<wchar_t> buffer(1024);
  DWORD length;
  for (;;) {
    length = GetFinalPathNameByHandleW(directory, buffer.data(), static_cast<DWORD>(buffer.size()),
                                       VOLUME_NAME_DOS);
    if (length == 0 || length < buffer.size()) {
      break;
    }
    buffer.resize(length + 1);
  }
  DWORD code = GetLastError();
  CloseHandle(directory);
  if (length == 0) {
    SetLastError(code);
    return failed("cannot resolve", path, error);
  }
  std::wstring resolved(buffer.data(), length);
  if (resolved.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    resolved = L"\\\\" + resolved.substr(8);
  } else if (resolved.rfind(L"\\\\?\\", 0) == 0) {
    resolved = resolved.substr(4);
  }
  if (!utf8_from_native(resolved, real)) {
    error = "cannot resolve '" + path + "': its real path is not UTF-16";
    return false;
  }
  for (char& c : real) {
    if (c == '\\') {
      c = '/';
    }
  }
  return true;
}

bool is_file_on_disk(const std::string& path) {
  std::wstring native;
  if (!long_native(path, native)) {
    return false;
  }
  DWORD attributes = GetFileAttributesW(native.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool cmake_finds_file(const std::string& path) {
  std::wstring native;
  return long_native(path, native) && GetFileAttributesW(native.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool start_walk_at(const std::string& path, NativeString& native_path, std::string& error) {
  if (!native_from_utf8(path, native_path)) {
    error = "cannot enter '" + path + "': not UTF-8";
    return false;
  }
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
  std::wstring application;
  std::wstring command_line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::wstring native;
    if (!native_from_utf8(arguments[i], native)) {
      error = "cannot run '" + program + "': an argument is not UTF-8";
      return false;
    }
    if (i == 0) {
      application = native;
    }
    append_argument(command_line, native);
  }
  // The environment block: this process's, with the changes (names compared
  // as Windows compares them, without regard to case).
  std::vector<std::pair<std::wstring, std::wstring>> wide_changes;
  for (const auto& change : changes) {
    std::wstring name;
    std::wstring value;
    if (!native_from_utf8(change.first, name) || !native_from_utf8(change.second, value)) {
      error = "cannot run '" + program + "': an environment variable is not UTF-8";
      return false;
    }
    wide_changes.emplace_back(name, value);
  }
  std::wstring block;
  if (wchar_t* strings = GetEnvironmentStringsW()) {
    for (const wchar_t* entry = strings; *entry != L'\0'; entry += wcslen(entry) + 1) {
      std::wstring_view text(entry);
      bool changed = false;
      for (const auto& change : wide_changes) {
        if (text.size() > change.first.size() && text[change.first.size()] == L'=' &&
            CompareStringOrdinal(text.data(), static_cast<int>(change.first.size()),
                                 change.first.data(), static_cast<int>(change.first.size()),
                                 TRUE) == CSTR_EQUAL) {
          changed = true;
        }
      }
      if (!changed) {
        block.append(text);
        block += L'\0';
      }
    }
    FreeEnvironmentStringsW(strings);
  }
  for (const auto& change : wide_changes) {
    if (!change.second.empty()) {
      block += change.first + L"=" + change.second;
      block += L'\0';
    }
  }
  if (block.empty()) {
    block += L'\0';
  }
  block += L'\0';

  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle out_read;
  Handle out_write;
  Handle err_read;
  Handle err_write;
  Handle input;
  if (!CreatePipe(&out_read.handle, &out_write.handle, &inherit, 0) ||
      !CreatePipe(&err_read.handle, &err_write.handle, &inherit, 0) ||
      !SetHandleInformation(out_read.handle, HANDLE_FLAG_INHERIT, 0) ||
      !SetHandleInformation(err_read.handle, HANDLE_FLAG_INHERIT, 0)) {
    return failed("cannot run", program, error);
  }
  input.handle = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  if (input.handle == INVALID_HANDLE_VALUE) {
    input.handle = nullptr;
    return failed("cannot run", program, error);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.handle;
  startup.hStdOutput = out_write.handle;
  startup.hStdError = err_write.handle;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(), nullptr,
                      &startup, &process)) {
    return failed("cannot run", program, error);
  }
  CloseHandle(process.hThread);
  out_write.reset();
  err_write.reset();
  input.reset();
  // Standard error on a thread of its own: a compiler that fills one pipe
  // while the other is read would wait for ever.
  std::thread error_reader([&] { read_all(err_read.handle, errors); });
  read_all(out_read.handle, output);
  error_reader.join();
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  BOOL got = GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  if (!got) {
    return failed("cannot wait for", program, error);
  }
  status = static_cast<int>(code);
  return true;
}

std::string environment_variable(const std::string& name) {
  std::wstring native;
  if (!native_from_utf8(name, native)) {
    return {};
  }
  std::vector<wchar_t> buffer(256);
  for (;;) {
    DWORD length =
        GetEnvironmentVariableW(native.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return {};
    }
    if (length < buffer.size()) {
      std::string value;
      if (!utf8_from_native(std::wstring_view(buffer.data(), length), value)) {
        return {};
      }
      return value;
    }
    buffer.resize(length);
  }
}

bool file_stamp(const std::string& path, std::string& stamp, std::string& error) {
  std::wstring native;
  if (!long_native(path, native)) {
    error = "cannot find '" + path + "': not UTF-8";
    return false;
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(native.c_str(), GetFileExInfoStandard, &data)) {
    return failed("cannot find", path, error);
  }
  unsigned long long size =
      (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  unsigned long long written =
      (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  stamp = std::to_string(size) + " " + std::to_string(written * 100);
  return true;
}

}  // namespace fernwright::scan

namespace fernwright::scan {

bool inspect_file(const std::string& path, unsigned long long limit, std::string* contents,
                  FileFacts& facts, std::string& error) {
  std::wstring native;
  if (!long_native(path, native)) {
    error = "cannot open '" + path + "': not UTF-8";
    return false;
  }
  // Backup semantics open a directory too, to be told as one; a device or
  // pipe opens without reading anything.
  HANDLE file =
      CreateFileW(native.c_str(), contents != nullptr ? GENERIC_READ : FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return failed("cannot open", path, error);
  }
  DWORD type = GetFileType(file);
  BY_HANDLE_FILE_INFORMATION information{};
  bool disk = type == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information);
  if (!disk) {
    facts.type = type == FILE_TYPE_CHAR   ? FileType::device
                 : type == FILE_TYPE_PIPE ? FileType::fifo
                                          : FileType::other;
    facts.size = 0;
    facts.identity.clear();
    CloseHandle(file);
    return true;
  }
  facts.type = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileType::directory
                                                                              : FileType::regular;
  facts.size =
      (static_cast<unsigned long long>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  facts.identity =
      std::to_string(information.dwVolumeSerialNumber) + ":" +
      std::to_string((static_cast<unsigned long long>(information.nFileIndexHigh) << 32) |
                     information.nFileIndexLow);
  if (contents == nullptr || facts.type != FileType::regular || facts.size > limit) {
    CloseHandle(file);
    return true;
  }
  contents->clear();
  contents->reserve(static_cast<std::size_t>(facts.size));
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      DWORD code = GetLastError();
      CloseHandle(file);
      SetLastError(code);
      contents->clear();
      return failed("cannot read", path, error);
    }
    if (got == 0) {
      break;
    }
    contents->append(buffer, got);
    if (contents->size() > limit) {  // it grew while read
      facts.size = contents->size();
      contents->clear();
      break;
    }
  }
  CloseHandle(file);
  return true;
}

}  // namespace fernwright::scan
