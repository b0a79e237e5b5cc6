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

namespace {

// Characters that a terminal acts on instead of showing: C1 controls
// (U+0080 to U+009F; U+009B starts an escape sequence) and the
// bidirectional embeddings, overrides and isolates (U+202A to U+202E, U+2066
// to U+2069), which reorder the rest of the line.
bool acts_on_terminal(std::string_view sequence) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  if (sequence.size() == 2) {
    return byte(0) == 0xc2 && byte(1) <= 0x9f;
  }
  if (sequence.size() == 3 && byte(0) == 0xe2) {
    return (byte(1) == 0x80 && byte(2) >= 0xaa && byte(2) <= 0xae) ||
           (byte(1) == 0x81 && byte(2) >= 0xa6 && byte(2) <= 0xa9);
  }
  return false;
}

}  // namespace

std::string display_text(std::string_view text) {
  static constexpr char k_hex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    auto c = static_cast<unsigned char>(text[at]);
    std::size_t length = utf8_sequence_length(text, at);
    if ((length > 1 && !acts_on_terminal(text.substr(at, length))) ||
        (length == 1 && c >= 0x20 && c != 0x7f)) {
      shown.append(text, at, length);
      at += length;
      continue;
    }
    if (length > 1) {
      for (std::size_t k = 0; k < length; ++k) {
        auto b = static_cast<unsigned char>(text[at + k]);
        shown += "\\x";
        shown += k_hex[b >> 4];
        shown += k_hex[b & 0xf];
      }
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
