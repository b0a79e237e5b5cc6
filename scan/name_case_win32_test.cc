#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <string>

#include "name_case.h"

// The generated upcase table against Windows' own, unit by unit: what
// RtlUpcaseUnicodeChar gives, and what CompareStringOrdinal takes as one
// name (run under Wine here, whose tables are its own copy of Windows').

namespace fernwright::scan {
namespace {

using Upcase = WCHAR(WINAPI*)(WCHAR);

TEST(CaseKeyOnWindows, TheTableIsWindowsUpcaseTable) {
  auto upcase = reinterpret_cast<Upcase>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
  ASSERT_NE(upcase, nullptr);
  std::string differences;
  int count = 0;
  for (unsigned unit = 0; unit < 0x10000; ++unit) {
    auto ours = static_cast<unsigned>(upcase_unit(static_cast<char16_t>(unit)));
    auto theirs = static_cast<unsigned>(upcase(static_cast<WCHAR>(unit)));
    if (ours != theirs) {
      if (++count <= 40) {
        char row[64];
        snprintf(row, sizeof row, " U+%04X: ours U+%04X, Windows U+%04X;", unit, ours, theirs);
        differences += row;
      }
    }
  }
  EXPECT_EQ(count, 0) << differences;
}

TEST(CaseKeyOnWindows, OneNameAsCompareStringOrdinalHasIt) {
  const std::pair<const wchar_t*, const wchar_t*> pairs[] = {
      {L"\u00C4PFEL.h", L"\u00E4pfel.h"},
      {L"\u0414\u0440\u0430\u0439\u0432\u0435\u0440.h",
       L"\u0434\u0440\u0430\u0439\u0432\u0435\u0440.h"},
      {L"STRASSE.h", L"stra\u00DFe.h"},
      {L"\u0130.h", L"i.h"},
      {L"\u0131.h", L"I.h"},
  };
  for (const auto& [a, b] : pairs) {
    std::string utf8_a;
    std::string utf8_b;
    for (const wchar_t* text : {a, b}) {
      int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
      std::string out(static_cast<std::size_t>(size), '\0');
      WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
      out.pop_back();
      (text == a ? utf8_a : utf8_b) = out;
    }
    SCOPED_TRACE(utf8_a + " and " + utf8_b);
    bool windows = CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
    EXPECT_EQ(
        case_key(utf8_a, CaseRule::unicode_simple) == case_key(utf8_b, CaseRule::unicode_simple),
        windows);
  }
}

}  // namespace
}  // namespace fernwright::scan
