#pragma once

// A source's bytes as its compiler's lexer takes them. Pure.

#include <string>

namespace fernwright::scan {

enum class ByteOrderMark { none, utf8, utf16 };

// Which mark `text` begins with; a UTF-16 one (FF FE little-endian, FE FF
// big-endian, which cl reads as text) turns the whole into UTF-8 in place,
// without the mark, an unpaired surrogate becoming U+FFFD and an odd last
// byte dropped. A UTF-8 mark is left for scan_text, which skips it.
ByteOrderMark decode_byte_order(std::string& text);

}  // namespace fernwright::scan
