#include "encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fernwright {
namespace {

struct EncodingCase {
  std::wstring text;
  bool representable;
  std::string bytes;
};

// Whatever the ANSI code page, the output is UTF-8: the bytes CMake reads.
TEST(TextEncoder, WritesUtf8AndRefusesUnpairedSurrogates) {
  const std::vector<EncodingCase> cases = {
      {L"plain ascii", true, "plain ascii"},
      {L"proj/caf\u00e9", true, "proj/caf\xc3\xa9"},
      {L"proj/\u0416\u0443\u043a", true, "proj/\xd0\x96\xd1\x83\xd0\xba"},
      // In code page 932 this is 8B 40 94 5C: a '\' byte CMake would read.
      {L"proj/\u6a5f\u80fd", true, "proj/\xe6\xa9\x9f\xe8\x83\xbd"},
      {L"\U0001F600", true, "\xf0\x9f\x98\x80"},
      {std::wstring(L"lone ") + wchar_t(0xd800), false, ""},
      {std::wstring(L"lone ") + wchar_t(0xdc00) + L"x", false, ""},
      {std::wstring(L"reversed ") + wchar_t(0xde00) + wchar_t(0xd83d), false, ""},
  };
  TextEncoder encoder = TextEncoder::system_default();
  EXPECT_EQ(encoder.name(), "UTF-8");
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE("row " + std::to_string(&c - cases.data()));
    std::string out = "before|";
    EXPECT_EQ(encoder.append(c.text, out), c.representable);
    EXPECT_EQ(out, "before|" + c.bytes);
  }
}

}  // namespace
}  // namespace fernwright
