#pragma once

#include <string>
#include <string_view>

namespace fernwright {

// What ended a run, for the one line that reports it.
struct Error {
  std::string message;  // UTF-8, without the program's prefix
};

// "<what> '<name>': <reason>"; `name` is shown through display_text.
Error name_error(std::string_view what, std::string_view name, std::string_view reason);

// `text` fit for a terminal: valid UTF-8 other than control characters (C0,
// DEL and C1) and bidirectional overrides stays, every other byte becomes
// \xHH (and \n, \r, \t their usual escapes).
std::string display_text(std::string_view text);

}  // namespace fernwright
