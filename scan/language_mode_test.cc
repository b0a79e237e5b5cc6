#include "language_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fernwright::scan {
namespace {

// Five small files, each with one include that the mode decides: found by
// a trigraph, hidden by a ??/ splice, hidden in a raw string, hidden in a
// comment that a digit separator leaves open, found by a digraph.
const std::vector<std::string> k_probes = {
    "?\?=include \"a.h\"\n",
    "// c ?\?/\n#include \"b.h\"\n",
    "#define LR \"r\"\nconst char *s = LR\"(\n#include \"r.h\"\n)\";\n",
    "int x = 1'000; /*\n#include \"d.h\"\n*/\n",
    "%:include \"g.h\"\n",
};

std::string found_by(const Lexing& lexing) {
  std::string out;
  for (const std::string& probe : k_probes) {
    for (const IncludeLine& include : scan_text(probe, lexing).includes) {
      out += include.name + " ";
    }
  }
  return out;
}

struct ModeCase {
  CompilerFamily compiler;
  SourceLanguage language;
  std::vector<std::string> options;
  // What `<compiler> <options> -E -H` opened of the five, in order.
  const char* found;
};

// Every row as gcc 12.2 and clang 14.0.6 opened the probes here, saved as
// .c, .cpp and .S (gcc/g++ for gnu, clang/clang++ for clang).
TEST(LanguageMode, ReadsAsTheCompilersRead) {
  constexpr CompilerFamily gnu = CompilerFamily::gnu;
  constexpr CompilerFamily clang = CompilerFamily::clang;
  constexpr SourceLanguage c = SourceLanguage::c;
  constexpr SourceLanguage cxx = SourceLanguage::cxx;
  constexpr SourceLanguage s = SourceLanguage::assembler_with_cpp;
  const std::vector<ModeCase> cases = {
      {gnu, c, {}, "b.h d.h g.h "},
      {gnu, c, {"-std=c89"}, "a.h r.h d.h "},
      {gnu, c, {"-std=gnu89"}, "b.h r.h d.h g.h "},
      {gnu, c, {"-std=iso9899:199409"}, "a.h r.h d.h g.h "},
      {gnu, c, {"-std=c99"}, "a.h r.h d.h g.h "},
      {gnu, c, {"-std=gnu99"}, "b.h d.h g.h "},
      {gnu, c, {"-std=c11"}, "a.h r.h d.h g.h "},
      {gnu, c, {"-std=gnu11", "-trigraphs"}, "a.h d.h g.h "},
      {gnu, c, {"-ansi"}, "a.h r.h d.h "},
      {gnu, c, {"-std=c2x"}, "a.h r.h g.h "},
      {gnu, c, {"-std=gnu2x"}, "b.h g.h "},
      {gnu, c, {"-std=c11", "-std=gnu11"}, "b.h d.h g.h "},
      {clang, c, {}, "b.h r.h d.h g.h "},
      {clang, c, {"-std=c89"}, "a.h r.h d.h "},
      {clang, c, {"-std=gnu99"}, "b.h r.h d.h g.h "},
      {clang, c, {"-std=c17"}, "a.h r.h d.h g.h "},
      {clang, c, {"-std=c2x"}, "a.h r.h g.h "},
      {clang, c, {"-std=gnu17", "-trigraphs"}, "a.h r.h d.h g.h "},
      {clang, c, {"-std=c17", "-fno-trigraphs"}, "b.h r.h d.h g.h "},
      {gnu, cxx, {}, "b.h g.h "},
      {gnu, cxx, {"-std=c++98"}, "a.h r.h d.h g.h "},
      {gnu, cxx, {"-std=gnu++98"}, "b.h r.h d.h g.h "},
      {gnu, cxx, {"-std=c++11"}, "a.h d.h g.h "},
      {gnu, cxx, {"-std=c++14"}, "a.h g.h "},
      {gnu, cxx, {"-std=gnu++14"}, "b.h g.h "},
      {gnu, cxx, {"-std=c++17"}, "b.h g.h "},
      {gnu, cxx, {"-std=c++17", "-trigraphs"}, "a.h g.h "},
      {gnu, cxx, {"-ansi"}, "a.h r.h d.h g.h "},
      {gnu, cxx, {"-std=c++20"}, "b.h g.h "},
      {clang, cxx, {}, "b.h g.h "},
      {clang, cxx, {"-std=c++11"}, "a.h d.h g.h "},
      {clang, cxx, {"-std=c++14"}, "a.h g.h "},
      {gnu, s, {}, "b.h r.h d.h "},
      {gnu, s, {"-std=c11"}, "b.h r.h d.h "},
      {gnu, s, {"-trigraphs"}, "a.h r.h d.h "},
      {clang, s, {}, "b.h r.h d.h g.h "},
      {clang, s, {"-std=c11"}, "a.h r.h d.h g.h "},
      {clang, s, {"-std=c89"}, "a.h r.h d.h "},
      {clang, s, {"-std=gnu2x"}, "b.h r.h g.h "},
  };
  for (const ModeCase& row : cases) {
    std::string label = row.compiler == gnu ? "gcc" : "clang";
    label += row.language == c ? " .c" : row.language == cxx ? " .cpp" : " .S";
    for (const std::string& option : row.options) {
      label += " " + option;
    }
    SCOPED_TRACE(label);
    EXPECT_EQ(found_by(lexing_for(language_mode(row.compiler, row.language, row.options))),
              row.found);
  }
}

// cl and clang-cl as their documentation has them: no trigraphs unless
// /Zc:trigraphs, raw strings and digit separators in C++14 (their default).
TEST(LanguageMode, ReadsAsClAndClangClRead) {
  struct Case {
    CompilerFamily compiler;
    SourceLanguage language;
    std::vector<std::string> options;
    const char* found;
  };
  const std::vector<Case> cases = {
      {CompilerFamily::msvc, SourceLanguage::cxx, {}, "b.h g.h "},
      {CompilerFamily::msvc, SourceLanguage::cxx, {"/Zc:trigraphs"}, "a.h g.h "},
      {CompilerFamily::msvc, SourceLanguage::c, {"/std:c17"}, "b.h r.h d.h g.h "},
      {CompilerFamily::clang_cl, SourceLanguage::cxx, {"-std:c++17"}, "b.h g.h "},
      {CompilerFamily::clang_cl,
       SourceLanguage::c,
       {"/Zc:trigraphs", "/Zc:trigraphs-"},
       "b.h r.h d.h g.h "},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.options.empty() ? "" : row.options.back());
    EXPECT_EQ(found_by(lexing_for(language_mode(row.compiler, row.language, row.options))),
              row.found);
  }
}

// Which encoding each Windows compiler reads an #include name in, on a
// host whose ANSI code page is 1252.
TEST(LanguageMode, NameEncodingOfEachWindowsCompiler) {
  struct Case {
    const char* label;
    CompilerFamily compiler;
    std::vector<std::string> options;
    unsigned ansi;
    Encoding expected;
  };
  const std::vector<Case> cases = {
      {"cl without /utf-8: the ANSI code page, text and names",
       CompilerFamily::msvc,
       {"/W4"},
       1252,
       {1252, true}},
      {"cl /utf-8", CompilerFamily::msvc, {"/utf-8"}, 1252, {0, false}},
      {"cl -source-charset:utf-8",
       CompilerFamily::msvc,
       {"-source-charset:utf-8"},
       1252,
       {0, false}},
      {"clang-cl: UTF-8", CompilerFamily::clang_cl, {}, 1252, {0, false}},
      {"mingw-w64 GCC: bytes lexed, names through the narrow file API",
       CompilerFamily::gnu,
       {},
       1252,
       {1252, false}},
      {"mingw-w64 Clang: UTF-8", CompilerFamily::clang, {}, 1252, {0, false}},
      {"cl where the ANSI code page is UTF-8", CompilerFamily::msvc, {}, 65001, {0, false}},
      {"a POSIX host: bytes", CompilerFamily::gnu, {}, 0, {0, false}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    Encoding encoding = encoding_for(row.compiler, row.ansi, row.options);
    EXPECT_EQ(encoding.name_code_page, row.expected.name_code_page);
    EXPECT_EQ(encoding.text_in_code_page, row.expected.text_in_code_page);
  }
}

}  // namespace
}  // namespace fernwright::scan
