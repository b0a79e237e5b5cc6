#include "encoding.h"

#include <windows.h>

namespace fernwright {

TextEncoder TextEncoder::system_default() {
  // CMake reads list files as UTF-8 on Windows, whatever the ANSI code page.
  return TextEncoder();
}

bool TextEncoder::append(NativeStringView text, std::string& out) const {
  bool ascii = true;
  for (wchar_t c : text) {
    ascii = ascii && c < 0x80;
  }
  std::size_t old_size = out.size();
  if (ascii) {
    out.resize(old_size + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      out[old_size + i] = static_cast<char>(text[i]);
    }
    return true;
  }
  // A UTF-16 unit needs at most three bytes in UTF-8. An unpaired surrogate,
  // which NTFS allows in names, fails the call instead of becoming U+FFFD.
  int capacity = static_cast<int>(text.size() * 3);
  out.resize(old_size + static_cast<std::size_t>(capacity));
  int size =
      WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                          out.data() + old_size, capacity, nullptr, nullptr);
  if (size <= 0) {
    out.resize(old_size);
    return false;
  }
  out.resize(old_size + static_cast<std::size_t>(size));
  return true;
}

}  // namespace fernwright
