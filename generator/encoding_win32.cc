#include "encoding.h"

#include <windows.h>

namespace fernwright {

TextEncoder TextEncoder::system_default() {
  return for_code_page(GetACP());
}

TextEncoder TextEncoder::for_code_page(unsigned code_page) {
  TextEncoder encoder;
  encoder.code_page_ = code_page;
  encoder.utf8_ = code_page == CP_UTF8;
  encoder.name_ = encoder.utf8_ ? "UTF-8" : "code page " + std::to_string(code_page);
  return encoder;
}

bool TextEncoder::append(NativeStringView text, std::string& out) const {
  bool ascii = true;
  for (wchar_t c : text) {
    ascii = ascii && c < 0x80;
  }
  std::size_t old_size = out.size();
  if (ascii) {
    // Every ANSI code page and UTF-8 keep ASCII as it is.
    out.resize(old_size + text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      out[old_size + i] = static_cast<char>(text[i]);
    }
    return true;
  }
  // A UTF-16 unit needs at most three bytes in UTF-8 and two in an ANSI page.
  int capacity = static_cast<int>(text.size() * 3);
  out.resize(old_size + static_cast<std::size_t>(capacity));
  int size;
  if (utf8_) {
    // UTF-8 takes no best-fit flag and no default character: a lone
    // surrogate fails the call instead.
    size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                               static_cast<int>(text.size()), out.data() + old_size, capacity,
                               nullptr, nullptr);
  } else {
    // Without WC_NO_BEST_FIT_CHARS a character such as U+0100 would quietly
    // become 'A'; a default character used means one could not be held.
    BOOL used_default = FALSE;
    size = WideCharToMultiByte(code_page_, WC_NO_BEST_FIT_CHARS, text.data(),
                               static_cast<int>(text.size()), out.data() + old_size, capacity,
                               nullptr, &used_default);
    if (used_default) {
      size = 0;
    }
  }
  if (size <= 0) {
    out.resize(old_size);
    return false;
  }
  out.resize(old_size + static_cast<std::size_t>(size));
  return true;
}

}  // namespace fernwright
