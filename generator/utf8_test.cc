#include "utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error.h"

namespace fernwright {
namespace {

struct Utf8Case {
  std::string text;
  std::size_t valid_prefix;
};

TEST(Utf8, ValidPrefixStopsAtTheFirstIllFormedSequence) {
  const std::vector<Utf8Case> cases = {
      {"", 0},
      {"plain ascii, longer than one word", 33},
      {"caf\xc3\xa9", 5},
      {"\xe4\xb8\xad\xf0\x9f\x98\x80", 7},        // three and four bytes
      {"\xf4\x8f\xbf\xbf", 4},                    // U+10FFFF
      {"abcdefgh\xff", 8},                        // after the ASCII fast path
      {"ab\xc3", 2},                              // cut sequence
      {"ab\xc3\x28", 2},                          // bad continuation
      {"\xc0\xaf", 0},                            // overlong '/'
      {"\xe0\x80\xaf", 0},                        // overlong, three bytes
      {"\xed\xa0\x80", 0},                        // surrogate
      {"\xf4\x90\x80\x80", 0},                    // past U+10FFFF
      {"\x80", 0},                                // lone continuation
      {"abcdefghijklmno\xe2\x82\xac" "abcdefgh\xf5", 26},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(display_text(c.text));
    EXPECT_EQ(valid_utf8_prefix(c.text), c.valid_prefix);
    EXPECT_EQ(is_valid_utf8(c.text), c.valid_prefix == c.text.size());
  }
}

TEST(DisplayText, EscapesWhatATerminalWouldMangle) {
  EXPECT_EQ(display_text("proj/caf\xc3\xa9"), "proj/caf\xc3\xa9");
  EXPECT_EQ(display_text("a\xff" "b\nc\td\re\x1b"), "a\\xFFb\\nc\\td\\re\\x1B");
  EXPECT_EQ(display_text("cut\xe2\x82"), "cut\\xE2\\x82");
}

}  // namespace
}  // namespace fernwright
