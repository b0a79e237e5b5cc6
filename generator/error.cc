#include "error.h"

#include "utf8.h"

namespace fernwright {

Error name_error(std::string_view what, std::string_view name, std::string_view reason) {
  std::string message(what);
  message += " '";
  message += display_text(name);
  message += "': ";
  message += reason;
  return Error{message};
}

std::string display_text(std::string_view text) {
  static constexpr char k_hex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    auto c = static_cast<unsigned char>(text[at]);
    std::size_t length = utf8_sequence_length(text, at);
    if (length > 1 || (length == 1 && c >= 0x20 && c != 0x7f)) {
      shown.append(text, at, length);
      at += length;
      continue;
    }
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      shown += "\\x";
      shown += k_hex[c >> 4];
      shown += k_hex[c & 0xf];
    }
    ++at;
  }
  return shown;
}

}  // namespace fernwright
