#include "system.h"

#include <windows.h>

#include <new>
#include <vector>

namespace fernwright {

namespace {

std::string to_utf8(NativeStringView text) {
  if (text.empty()) {
    return {};
  }
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

}  // namespace

void prepare_process() {
  // No dialog boxes for drives without media: the walk skips them. Added to
  // the inherited mode, which may keep crashes from waiting on a dialog.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

std::wstring long_path_form(NativeStringView path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) {
    return std::wstring(path);
  }
  if (path.rfind(L"\\\\", 0) == 0) {
    return L"\\\\?\\UNC\\" + std::wstring(path.substr(2));
  }
  return L"\\\\?\\" + std::wstring(path);
}

bool current_directory(NativeString& path, Error& error) {
  DWORD size = GetCurrentDirectoryW(0, nullptr);
  for (;;) {
    if (size == 0) {
      error = Error{"cannot find the current directory: " + system_reason(GetLastError())};
      return false;
    }
    std::vector<wchar_t> buffer(size);
    DWORD length = GetCurrentDirectoryW(size, buffer.data());
    if (length != 0 && length < size) {
      path.assign(buffer.data(), length);
      return true;
    }
    size = length;  // grew meanwhile, or failed (0)
  }
}

std::string system_reason(unsigned long code) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) {
    return "error " + std::to_string(code);
  }
  std::wstring reason(text, length);
  LocalFree(text);
  // One line, no full stop, as the other messages.
  while (!reason.empty() && (reason.back() == L'\r' || reason.back() == L'\n' ||
                             reason.back() == L'.' || reason.back() == L' ')) {
    reason.pop_back();
  }
  return to_utf8(reason);
}

std::string display_native(NativeStringView text) {
  return display_text(to_utf8(text));
}

void print_error(const Error& error) {
  HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written;
  try {
    std::string line = "fernwright: error: " + error.message + "\n";
    DWORD mode;
    if (GetConsoleMode(stream, &mode)) {
      // A console shows UTF-16 right whatever its code page.
      int size =
          MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
      std::wstring wide(static_cast<std::size_t>(size), L'\0');
      MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(),
                          size);
      WriteConsoleW(stream, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
      WriteFile(stream, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
  } catch (const std::bad_alloc&) {
    // Out of memory: the pieces as they are, as bytes.
    static constexpr char k_prefix[] = "fernwright: error: ";
    WriteFile(stream, k_prefix, sizeof k_prefix - 1, &written, nullptr);
    WriteFile(stream, error.message.data(), static_cast<DWORD>(error.message.size()), &written,
              nullptr);
    WriteFile(stream, "\n", 1, &written, nullptr);
  }
}

}  // namespace fernwright
