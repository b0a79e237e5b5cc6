#pragma once

#include <string>

#include "native.h"

namespace fernwright {

// The output file's encoding. A character that it cannot represent is an
// error, never replaced or dropped.
class TextEncoder {
 public:
  // The platform's default text encoding. On POSIX that of the locale the
  // environment names (LC_ALL, LC_CTYPE, LANG), where the C and POSIX locales
  // count as UTF-8; native text is made of bytes there, so encoding checks
  // that they are valid in it. On Windows always UTF-8 without a byte-order
  // mark, which is what CMake reads there, whatever the ANSI code page.
  static TextEncoder system_default();

  // Appends `text`, encoded, to `out`. Returns false, leaving `out` as it
  // was, if any character of `text` cannot be represented.
  bool append(NativeStringView text, std::string& out) const;

  // The encoding's name for messages, such as "UTF-8" or "code page 1252".
  const std::string& name() const { return name_; }

 private:
  [[maybe_unused]] bool utf8_ = true;  // POSIX only: Windows is always UTF-8
  std::string name_ = "UTF-8";
};

}  // namespace fernwright
