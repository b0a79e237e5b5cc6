#include "encoding.h"

#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstring>
#include <cwchar>

#include "utf8.h"

namespace fernwright {

namespace {

bool names_utf8(const char* codeset) {
  return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
}

// Checks `text` against the current locale's multibyte encoding.
bool valid_in_locale(NativeStringView text) {
  std::mbstate_t state{};
  std::size_t at = 0;
  while (at < text.size()) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    wchar_t wide;
    std::size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
    if (length == static_cast<std::size_t>(-1) || length == static_cast<std::size_t>(-2)) {
      return false;
    }
    at += length == 0 ? 1 : length;
  }
  return true;
}

}  // namespace

TextEncoder TextEncoder::system_default() {
  TextEncoder encoder;
  const char* locale = std::setlocale(LC_CTYPE, "");
  // An unknown locale leaves the C locale in place, which counts as UTF-8.
  if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) {
    return encoder;
  }
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || *codeset == '\0' || names_utf8(codeset)) {
    return encoder;
  }
  encoder.utf8_ = false;
  encoder.name_ = codeset;
  return encoder;
}

bool TextEncoder::append(NativeStringView text, std::string& out) const {
  if (utf8_ ? !is_valid_utf8(text) : !valid_in_locale(text)) {
    return false;
  }
  out += text;
  return true;
}

}  // namespace fernwright
