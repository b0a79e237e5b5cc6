#pragma once

// Text in a Windows code page, made UTF-8 by the host: MultiByteToWideChar
// on Windows; no code pages elsewhere. One POSIX and one Windows
// implementation (code_page_posix.cc, code_page_win32.cc).

#include <string>
#include <string_view>

namespace fernwright::scan {

// The UTF-8 of `bytes` read in `code_page` (1252, 932, ...); false where
// the bytes are no text of it (a Shift_JIS lead byte with no second), or
// this host has no code pages.
bool utf8_from_code_page(unsigned code_page, std::string_view bytes, std::string& utf8);

}  // namespace fernwright::scan
