#include "code_page.h"

#include <windows.h>

#include <string>

namespace fernwright::scan {

bool utf8_from_code_page(unsigned code_page, std::string_view bytes, std::string& utf8) {
  utf8.clear();
  if (bytes.empty()) {
    return true;
  }
  int units = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(),
                                  static_cast<int>(bytes.size()), nullptr, 0);
  if (units <= 0) {
    return false;
  }
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                      wide.data(), units);
  int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), units, nullptr, 0,
                                 nullptr, nullptr);
  if (size <= 0) {
    return false;
  }
  utf8.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), units, utf8.data(), size, nullptr,
                      nullptr);
  return true;
}

}  // namespace fernwright::scan
