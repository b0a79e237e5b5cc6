#pragma once

#include <cstddef>
#include <string_view>

namespace fernwright {

// Length of the well-formed UTF-8 sequence that begins at `at` (< size):
// 1 for ASCII, up to 4; 0 if the bytes there begin none.
std::size_t utf8_sequence_length(std::string_view text, std::size_t at);

// Length of the longest prefix of `text` that is well-formed UTF-8: no
// overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence.
std::size_t valid_utf8_prefix(std::string_view text);

inline bool is_valid_utf8(std::string_view text) {
  return valid_utf8_prefix(text) == text.size();
}

}  // namespace fernwright
