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
      {"\xe4\xb8\xad\xf0\x9f\x98\x80", 7},  // three and four bytes
      {"\xf4\x8f\xbf\xbf", 4},              // U+10FFFF
      {"abcdefgh\xff", 8},                  // after the ASCII fast path
      {"ab\xc3", 2},                        // cut sequence
      {"ab\xc3\x28", 2},                    // bad continuation
      {"\xc0\xaf", 0},                      // overlong '/'
      {"\xe0\x80\xaf", 0},                  // overlong, three bytes
      {"\xed\xa0\x80", 0},                  // surrogate
      {"\xf4\x90\x80\x80", 0},              // past U+10FFFF
      {"\x80", 0},                          // lone continuation
      {"abcdefghijklmno\xe2\x82\xac"
       "abcdefgh\xf5",
       26},
  };
  for (const Utf8Case& c : cases) {
    SCOPED_TRACE(display_text(c.text));
    EXPECT_EQ(valid_utf8_prefix(c.text), c.valid_prefix);
    EXPECT_EQ(is_valid_utf8(c.text), c.valid_prefix == c.text.size());
  }
}

TEST(DisplayText, EscapesWhatATerminalWouldMangle) {
  EXPECT_EQ(display_text("proj/caf\xc3\xa9"), "proj/caf\xc3\xa9");
  EXPECT_EQ(display_text("a\xff"
                         "b\nc\td\re\x1b"),
            "a\\xFFb\\nc\\td\\re\\x1B");
  EXPECT_EQ(display_text("cut\xe2\x82"), "cut\\xE2\\x82");
  // C1 controls (CSI among them) and bidirectional overrides and isolates.
  EXPECT_EQ(display_text("a\xc2\x9b"
                         "31mb\xc2\x80\xc2\x9f"),
            "a\\xC2\\x9B31mb\\xC2\\x80\\xC2\\x9F");
  EXPECT_EQ(display_text("x\xe2\x80\xaey\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9"),
            "x\\xE2\\x80\\xAEy\\xE2\\x80\\xAA\\xE2\\x81\\xA6\\xE2\\x81\\xA9");
  // Their neighbours stay.
  EXPECT_EQ(display_text("\xc2\xa0\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"),
            "\xc2\xa0\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa");
}

}  // namespace
}  // namespace fernwright
