#include "name_case.h"

#include <gtest/gtest.h>

#include <string>

namespace fernwright::scan {
namespace {

// Which names are one name under each rule.
TEST(CaseKey, NamesThatAreOneName) {
  struct Case {
    const char* a;
    const char* b;
    bool exact;
    bool ascii;
    bool unicode_simple;
  };
  const Case cases[] = {
      {"Board.H", "board.h", false, true, true},
      {"\xC3\x84PFEL.h", "\xC3\xA4pfel.h", false, false, true},       // ÄPFEL.h, äpfel.h
      {"\xD0\x94\xD1\x80\xD0\xB0\xD0\xB9\xD0\xB2\xD0\xB5\xD1\x80.h",  // Драйвер.h
       "\xD0\xB4\xD1\x80\xD0\xB0\xD0\xB9\xD0\xB2\xD0\xB5\xD1\x80.h", false, false, true},
      {"\xC4\x80.h", "\xC4\x81.h", false, false, true},  // Ā, ā: Latin Extended-A's pairs
      {"STRASSE.h",
       "stra\xC3\x9F"
       "e.h",
       false, false, false},  // ß has no one-unit upper case
      {"\xF0\x90\x90\x80.h", "\xF0\x90\x90\xA8.h", false, false, false},  // Deseret: beyond the BMP
      {"a\xFF.h", "A\xFF.h", false, true, true},  // not UTF-8: the bytes stay
      {"same.h", "same.h", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " and " + c.b);
    EXPECT_EQ(case_key(c.a, CaseRule::exact) == case_key(c.b, CaseRule::exact), c.exact);
    EXPECT_EQ(case_key(c.a, CaseRule::ascii) == case_key(c.b, CaseRule::ascii), c.ascii);
    EXPECT_EQ(case_key(c.a, CaseRule::unicode_simple) == case_key(c.b, CaseRule::unicode_simple),
              c.unicode_simple);
  }
  EXPECT_EQ(upcase_unit(u'\u00FF'), u'\u0178');
  EXPECT_EQ(upcase_unit(static_cast<char16_t>(0xD801)), static_cast<char16_t>(0xD801));
}

}  // namespace
}  // namespace fernwright::scan
