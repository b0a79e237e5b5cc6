#include "name_case.h"

#include <algorithm>
#include <iterator>

#include "utf8.h"

namespace fernwright::scan {

namespace {

struct UpcaseRun {
  char16_t first;
  char16_t last;
  unsigned char stride;
  int delta;
};

constexpr UpcaseRun k_upcase[] = {
#include "upcase_table.inc"
};

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

char16_t upcase_unit(char16_t unit) {
  if (unit < 0x80) {
    return unit >= 'a' && unit <= 'z' ? static_cast<char16_t>(unit - 32) : unit;
  }
  const UpcaseRun* run =
      std::upper_bound(std::begin(k_upcase), std::end(k_upcase), unit,
                       [](char16_t u, const UpcaseRun& r) { return u < r.first; });
  if (run == std::begin(k_upcase)) {
    return unit;
  }
  --run;
  if (unit > run->last || (unit - run->first) % run->stride != 0) {
    return unit;
  }
  return static_cast<char16_t>(unit + run->delta);
}

std::string case_key(std::string_view name, CaseRule rule) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x80 || rule != CaseRule::unicode_simple) {
      out += rule != CaseRule::exact && byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32)
                                                                   : name[i];
      ++i;
      continue;
    }
    std::size_t length = utf8_sequence_length(name, i);
    if (length == 0) {
      out += name[i];
      ++i;
      continue;
    }
    char32_t c = byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
    }
    if (c < 0x10000) {
      c = upcase_unit(static_cast<char16_t>(c));
    }
    append_utf8(out, c);
    i += length;
  }
  return out;
}

}  // namespace fernwright::scan
