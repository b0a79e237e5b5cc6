#include "encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fernwright {
namespace {

struct CodePageCase {
  unsigned code_page;
  std::wstring text;
  bool representable;
  std::string bytes;
};

TEST(TextEncoder, ConvertsStrictlyToTheCodePage) {
  const std::vector<CodePageCase> cases = {
      {1252, L"proj/caf\u00e9", true, "proj/caf\xe9"},
      {1252, L"proj/\u0416\u0443\u043a", false, ""},
      {1252, L"proj/\u0100", false, ""},  // best fit would make it 'A'
      {1252, L"\u4e2d", false, ""},
      {1251, L"proj/\u0416\u0443\u043a", true, "proj/\xc6\xf3\xea"},
      {1251, L"caf\u00e9", false, ""},
      {932, L"\u0416\u4e2d", true, "\x84\x47\x92\x86"},
      {932, L"\u00e9", false, ""},
      {65001, L"caf\u00e9 \u4e2d \U0001F600", true,
       "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80"},
      {65001, std::wstring(L"lone ") + wchar_t(0xd800), false, ""},
      {65001, L"plain ascii", true, "plain ascii"},
  };
  for (const CodePageCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.code_page) + " row " + std::to_string(&c - cases.data()));
    TextEncoder encoder = TextEncoder::for_code_page(c.code_page);
    std::string out = "before|";
    EXPECT_EQ(encoder.append(c.text, out), c.representable);
    EXPECT_EQ(out, "before|" + c.bytes);
  }
}

TEST(TextEncoder, NamesItsEncoding) {
  EXPECT_EQ(TextEncoder::for_code_page(1252).name(), "code page 1252");
  EXPECT_EQ(TextEncoder::for_code_page(65001).name(), "UTF-8");
}

}  // namespace
}  // namespace fernwright
