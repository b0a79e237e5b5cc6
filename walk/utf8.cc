#include "utf8.h"

#include <cstdint>
#include <cstring>

namespace fernwright {

std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  unsigned char c = s[at];
  if (c < 0x80) {
    return 1;
  }
  // The ranges of Unicode's table of well-formed sequences: the second byte
  // is narrowed where overlong forms, surrogates or values past U+10FFFF
  // would begin.
  std::size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xbf;
  if (c >= 0xc2 && c <= 0xdf) {
    length = 2;
  } else if (c == 0xe0) {
    length = 3;
    low = 0xa0;
  } else if (c == 0xed) {
    length = 3;
    high = 0x9f;
  } else if (c >= 0xe1 && c <= 0xef) {
    length = 3;
  } else if (c == 0xf0) {
    length = 4;
    low = 0x90;
  } else if (c >= 0xf1 && c <= 0xf3) {
    length = 4;
  } else if (c == 0xf4) {
    length = 4;
    high = 0x8f;
  } else {
    return 0;
  }
  if (n - at < length || s[at + 1] < low || s[at + 1] > high) {
    return 0;
  }
  for (std::size_t k = 2; k < length; ++k) {
    if ((s[at + k] & 0xc0) != 0x80) {
      return 0;
    }
  }
  return length;
}

std::size_t valid_utf8_prefix(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    // Paths are mostly ASCII: take eight bytes at a time while they are.
    if (text.size() - at >= 8) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + at, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        at += 8;
        continue;
      }
    }
    std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) {
      break;
    }
    at += length;
  }
  return at;
}

}  // namespace fernwright
