#include "compiler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host.h"

namespace fernwright::scan {
namespace {

CompilerProgram compiler_of(CompilerStyle style, std::string version = "12.2.0") {
  CompilerProgram compiler;
  compiler.path = style == CompilerStyle::msvc ? "C:/VS/bin/Hostx64/x64/cl.exe" : "/usr/bin/cc";
  compiler.style = style;
  compiler.version = std::move(version);
  return compiler;
}

SearchDirectory own(std::string path) {
  SearchDirectory directory;
  directory.path = std::move(path);
  directory.system = true;
  directory.compiler = true;
  return directory;
}

// A GNU-style view: a -specs file's -isystem, then the installation's.
CompilerView gnu_view() {
  CompilerView view;
  view.leading = {own("/spec/nano")};
  view.angled = {own("/gcc/include"), own("/usr/include")};
  return view;
}

// "path", with " s" for a system directory, " c" for the compiler's own,
// " f" for a framework directory.
std::vector<std::string> described(const std::vector<SearchDirectory>& directories) {
  std::vector<std::string> out;
  for (const SearchDirectory& directory : directories) {
    std::string flags;
    if (directory.system) {
      flags += "s";
    }
    if (directory.compiler) {
      flags += "c";
    }
    if (directory.kind == SearchDirectory::Kind::framework) {
      flags += "f";
    }
    out.push_back(flags.empty() ? directory.path : directory.path + " " + flags);
  }
  return out;
}

std::vector<std::string> words(const std::string& text) {
  return split_unix_command(text);
}

TEST(CompilerStyle, FromCmakesIdAndFrontendVariant) {
  struct Case {
    const char* id;
    const char* variant;
    CompilerStyle style;
  };
  const Case cases[] = {
      {"GNU", "GNU", CompilerStyle::gnu},
      {"GNU", "", CompilerStyle::gnu},
      {"Clang", "GNU", CompilerStyle::clang},
      {"Clang", "MSVC", CompilerStyle::clang_cl},
      {"AppleClang", "", CompilerStyle::apple_clang},
      {"MSVC", "MSVC", CompilerStyle::msvc},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.id) + "/" + row.variant);
    CompilerStyle style = CompilerStyle::msvc;
    std::string error;
    ASSERT_TRUE(compiler_style(row.id, row.variant, style, error)) << error;
    EXPECT_EQ(style, row.style);
  }
  CompilerStyle style;
  std::string error;
  EXPECT_FALSE(compiler_style("IAR", "", style, error));
  EXPECT_NE(error.find("'IAR'"), std::string::npos) << error;
  Language language;
  EXPECT_FALSE(language_named("ASM_MASM", language, error));
  EXPECT_NE(error.find("'ASM_MASM'"), std::string::npos) << error;
}

// Each row as CMake 3.25.1 and 4.3.1 split it (cmake -P, both the same);
// "{a}{b}" is the arguments.
TEST(SplitCommand, AsCmakesSeparateArguments) {
  struct Case {
    const char* text;
    const char* unix_arguments;
    const char* windows_arguments;
  };
  const Case cases[] = {
      {"-DA=1 -I/x", "{-DA=1}{-I/x}", "{-DA=1}{-I/x}"},
      {"  lead\t\ttrail \r\n\v\f", "{lead}{trail}", "{lead}{trail}"},
      {"\"a b\" c", "{a b}{c}", "{a b}{c}"},
      {"'a b' c", "{a b}{c}", "{'a}{b'}{c}"},
      {"a\"b c\"d", "{ab cd}", "{ab cd}"},
      {"a\\ b", "{a b}", "{a\\}{b}"},
      {"a\\\\b", "{a\\b}", "{a\\\\b}"},
      {"a\\nb", "{anb}", "{a\\nb}"},
      {"\"a\\\"b\"", "{a\"b}", "{a\"b}"},
      {"'a\\'b'", "{a'b}", "{'a\\'b'}"},
      {"a \"\" b", "{a}{}{b}", "{a}{}{b}"},
      {"a '' b", "{a}{}{b}", "{a}{''}{b}"},
      {"-DX=\"\\\"q\\\"\"", "{-DX=\"q\"}", "{-DX=\"q\"}"},
      {"C:\\path\\to \"C:\\sp ace\\\\\" x", "{C:pathto}{C:sp ace\\}{x}",
       "{C:\\path\\to}{C:\\sp ace\\}{x}"},
      {"a\\\\\\\"b", "{a\\\"b}", "{a\\\"b}"},
      {"\"a\\\\\\\\\"b c\"", "{a\\\\b}{c}", "{a\\\\b}{c}"},
      {"\"unterminated", "{unterminated}", "{unterminated}"},
      {"'unterminated", "{unterminated}", "{'unterminated}"},
      {"trailing\\", "{trailing}", "{trailing\\}"},
      {"$HOME `x` ~", "{$HOME}{`x`}{~}", "{$HOME}{`x`}{~}"},
      {"\"a\"\"\"b\"", "{ab}", "{ab}"},
      {"-DPATH=\"C:\\Program Files\\x\"", "{-DPATH=C:Program Filesx}",
       "{-DPATH=C:\\Program Files\\x}"},
  };
  auto joined = [](const std::vector<std::string>& arguments) {
    std::string out;
    for (const std::string& argument : arguments) {
      out += "{" + argument + "}";
    }
    return out;
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(joined(split_unix_command(row.text)), row.unix_arguments);
    EXPECT_EQ(joined(split_windows_command(row.text)), row.windows_arguments);
  }
}

TEST(ViewArguments, KeepWhatChangesTheCompilersAnswerOnly) {
  struct Case {
    const char* label;
    CompilerStyle style;
    std::string sysroot;
    std::string line;
    std::vector<std::string> view;
  };
  const Case cases[] = {
      {"what the model applies and what cannot matter go",
       CompilerStyle::gnu,
       "",
       "-DX=1 -I/a -isystem /b -iquote /q -idirafter /d -include f.h -imacros m.h -U Y "
       "-o x.o -c -MD -MT x.o -MF x.d -Wall -Wno-x -Werror -g3 -x c -pipe -O2 -mcpu=cortex-m4 "
       "-mthumb -std=gnu11 -specs=nano.specs -nostdinc -fno-common",
       {"-O2", "-mcpu=cortex-m4", "-mthumb", "-std=gnu11", "-specs=nano.specs", "-nostdinc",
        "-fno-common"}},
      {"CMAKE_SYSROOT first, then a --sysroot of the flags",
       CompilerStyle::gnu,
       "/sr",
       "--sysroot /other -isysroot /hdr",
       {"--sysroot=/sr", "--sysroot", "/other", "-isysroot", "/hdr"}},
      {"-Wp, and -Xpreprocessor read as the preprocessor's own: its -MD names a file",
       CompilerStyle::gnu,
       "",
       "-Wp,-MD,x.d,-DW,-I/w,-fdirectives-only -Xpreprocessor -MMD -Xpreprocessor y.d",
       {"-fdirectives-only"}},
      {"values kept with their options; -include-pch is not -include",
       CompilerStyle::clang,
       "",
       "-target arm-none-eabi -Xclang -fno-x -mllvm -y -include-pch p.pch -F/fw -iframework /sf",
       {"-target", "arm-none-eabi", "-Xclang", "-fno-x", "-mllvm", "-y"}},
      {"GCC has -F on Darwin only: it is asked", CompilerStyle::gnu, "", "-F/fw", {"-F/fw"}},
      {"MSVC: /I, /D, /FI and what writes files go; the linker's part too",
       CompilerStyle::msvc,
       "/ignored",
       "/nologo /DWIN32 -D_WINDOWS /W3 /GR /EHsc /MDd /Zi /Ob0 /Od /RTC1 /std:c++17 /I C:/a "
       "-IC:/b /external:I C:/e /external:W0 /FIpch.h /Fox.obj /Fdx.pdb /utf-8 /X -c /TP "
       "/link /OUT:x.exe",
       {"/GR", "/EHsc", "/MDd", "/Ob0", "/Od", "/RTC1", "/std:c++17", "/utf-8", "/X"}},
      {"clang-cl: its own options asked, GNU ones it ignores too",
       CompilerStyle::clang_cl,
       "",
       "/I a -imsvc /m /clang:-trigraphs -fms-compatibility -isystem b --target=x86_64-pc-"
       "windows-msvc",
       {"-imsvc", "/m", "/clang:-trigraphs", "-fms-compatibility", "-isystem", "b",
        "--target=x86_64-pc-windows-msvc"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    CompileArguments line{words(row.line), row.sysroot};
    std::vector<std::string> view;
    std::string error;
    ASSERT_TRUE(compiler_view_arguments(compiler_of(row.style), Language::cxx, line, view, error))
        << error;
    EXPECT_EQ(view, row.view);
  }

  std::vector<std::string> view;
  std::string error;
  for (const char* text : {"-O2 -I", "-isystem", "/I"}) {
    SCOPED_TRACE(text);
    CompilerStyle style = text[0] == '/' ? CompilerStyle::msvc : CompilerStyle::gnu;
    EXPECT_FALSE(compiler_view_arguments(compiler_of(style), Language::c,
                                         CompileArguments{words(text), ""}, view, error));
    EXPECT_NE(error.find("has no value after it"), std::string::npos) << error;
  }
  EXPECT_FALSE(compiler_view_arguments(compiler_of(CompilerStyle::msvc), Language::assembler,
                                       CompileArguments{}, view, error));
  EXPECT_NE(error.find("assembler"), std::string::npos) << error;
}

// The orders and duplicates GCC 12 and Clang 14 were seen to keep (the
// real compilers' tables in compiler_query_test.cc), here against a view
// with a -specs file's directory ahead of the line's -isystem.
TEST(ModelPreprocessing, SearchesAsTheCompilerDoes) {
  struct Case {
    const char* label;
    CompilerStyle style;
    std::string line;
    std::vector<std::string> quoted;
    std::vector<std::string> angled;
    std::string sysroot = "";
  };
  const std::string own = " /gcc/include sc /usr/include sc";
  const Case cases[] = {
      {"each kind in its place, in order",
       CompilerStyle::gnu,
       "-I i1 -idirafter a1 -isystem s1 -iquote q1 -I i2 -isystem s2 -idirafter a2 -iquote q2",
       {"q1", "q2"},
       {"i1", "i2", "/spec/nano sc", "s1 s", "s2 s", "/gcc/include sc", "/usr/include sc", "a1 s",
        "a2 s"}},
      {"a later copy goes, and so does a non-system copy of a system directory",
       CompilerStyle::gnu,
       "-I i1 -I i1 -I i2 -isystem i2 -I /usr/include -iquote i1 -iquote q1 -iquote q1 "
       "-isystem s1 -idirafter s1 -idirafter /usr/include -I d/./i1 -I d//i1/ -I s1",
       {"i1", "q1"},
       {"i1", "d/./i1", "/spec/nano sc", "i2 s", "s1 s", "/gcc/include sc", "/usr/include sc"}},
      {"GCC drops a quoted copy of a system directory",
       CompilerStyle::gnu,
       "-iquote s1 -isystem s1 -iquote /usr/include -iquote i1 -I i1 -iquote a1 -idirafter a1",
       {"i1"},
       {"i1", "/spec/nano sc", "s1 s", "/gcc/include sc", "/usr/include sc", "a1 s"}},
      {"Clang keeps it",
       CompilerStyle::clang,
       "-iquote s1 -isystem s1 -iquote /usr/include -iquote i1 -I i1 -iquote a1 -idirafter a1",
       {"s1", "/usr/include", "i1", "a1"},
       {"i1", "/spec/nano sc", "s1 s", "/gcc/include sc", "/usr/include sc", "a1 s"}},
      {"a line's copy of the compiler's own directory takes the earlier place, and stays its",
       CompilerStyle::gnu,
       "-isystem /usr/include -I /gcc/include",
       {},
       {"/spec/nano sc", "/usr/include sc", "/gcc/include sc"}},
      {"GCC's driver passes every -I before -iwithprefixbefore; -iwithprefix is -isystem",
       CompilerStyle::gnu,
       "-iprefix p/ -iwithprefix w1 -isystem s1 -idirafter a1 -iwithprefixbefore w2 -I i1",
       {},
       {"i1", "p/w2", "/spec/nano sc", "p/w1 s", "s1 s", "/gcc/include sc", "/usr/include sc",
        "a1 s"}},
      {"Clang's -iwithprefix comes before every -idirafter",
       CompilerStyle::clang,
       "-idirafter a1 -iprefix p/ -iwithprefix w1 -isystem s1 -iwithprefixbefore w2 -I i1",
       {},
       {"i1", "p/w2", "/spec/nano sc", "s1 s", "/gcc/include sc", "/usr/include sc", "p/w1 s",
        "a1 s"}},
      {"GCC: '=' and $SYSROOT are the sysroot's in -I, -iquote, -isystem, -idirafter",
       CompilerStyle::gnu,
       "--sysroot=/sr -I=/inc -iquote =/q -idirafter=/a -isystem =/s -I$SYSROOT/x",
       {"/sr/q"},
       {"/sr/inc", "/sr/x", "/spec/nano sc", "/sr/s s", "/gcc/include sc", "/usr/include sc",
        "/sr/a s"}},
      {"Clang: in -I only",
       CompilerStyle::clang,
       "--sysroot=/sr -I=/inc -iquote =/q -idirafter=/a -isystem =/s -I$SYSROOT/x",
       {"=/q"},
       {"/sr/inc", "$SYSROOT/x", "/spec/nano sc", "=/s s", "/gcc/include sc", "/usr/include sc",
        "=/a s"}},
      {"-isysroot before --sysroot, the last of each, wherever it stands",
       CompilerStyle::gnu,
       "-I=/inc --sysroot=/a -isysroot /b --sysroot=/c -isysroot /d",
       {},
       {"/d/inc", "/spec/nano sc", "/gcc/include sc", "/usr/include sc"}},
      {"CMAKE_SYSROOT, when the flags give none",
       CompilerStyle::clang,
       "-I=/inc",
       {},
       {"/cmake/inc", "/spec/nano sc", "/gcc/include sc", "/usr/include sc"},
       "/cmake"},
      {"no sysroot: '=' stays",
       CompilerStyle::gnu,
       "-I=/inc",
       {},
       {"=/inc", "/spec/nano sc", "/gcc/include sc", "/usr/include sc"}},
      {"GCC's -I-: the -I before it for \"...\" only",
       CompilerStyle::gnu,
       "-I i1 -I- -I i2",
       {"i1"},
       {"i2", "/spec/nano sc", "/gcc/include sc", "/usr/include sc"}},
      {"Clang's -F with -I in order, -iframework after -isystem",
       CompilerStyle::clang,
       "-iframework fw2 -isystem s1 -I i1 -F fw1 -I i2",
       {},
       {"i1", "fw1 f", "i2", "/spec/nano sc", "s1 s", "fw2 sf", "/gcc/include sc",
        "/usr/include sc"}},
      {"-Wp, and -Xpreprocessor as the preprocessor's own",
       CompilerStyle::gnu,
       "-I i1 -Wp,-Ii2,-isystem,s1 -Xpreprocessor -iquote -Xpreprocessor q1",
       {"q1"},
       {"i1", "i2", "/spec/nano sc", "s1 s", "/gcc/include sc", "/usr/include sc"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    Preprocessing preprocessing;
    std::string error;
    ASSERT_TRUE(model_preprocessing(compiler_of(row.style), Language::c,
                                    CompileArguments{words(row.line), row.sysroot}, gnu_view(),
                                    preprocessing, error))
        << error;
    EXPECT_EQ(described(preprocessing.quoted), row.quoted);
    EXPECT_EQ(described(preprocessing.angled), row.angled);
    EXPECT_EQ(preprocessing.lexing.quoted_skips_own_directory,
              row.line.find("-I-") != std::string::npos);
  }

  Preprocessing preprocessing;
  std::string error;
  EXPECT_FALSE(model_preprocessing(compiler_of(CompilerStyle::clang), Language::c,
                                   CompileArguments{words("-I a -I- -I b"), ""}, gnu_view(),
                                   preprocessing, error));
  EXPECT_NE(error.find("-I-"), std::string::npos) << error;
}

TEST(ModelPreprocessing, SearchesAsMsvcAndClangClDo) {
  CompilerView view;
  view.angled = {own("C:/vc/include"), own("C:/sdk/ucrt")};
  const std::string line = "/I C:\\a /external:I C:/e -IC:/b /IC:/a /I c:/VC/Include";
  struct Case {
    CompilerStyle style;
    std::vector<std::string> angled;
  };
  const Case cases[] = {
      // cl.exe (untested): in order, nothing dropped.
      {CompilerStyle::msvc,
       {"C:/a", "C:/b", "C:/a", "c:/VC/Include", "C:/e s", "C:/vc/include sc", "C:/sdk/ucrt sc"}},
      // clang-cl drops copies as Clang does, Windows's way.
      {CompilerStyle::clang_cl, {"C:/a", "C:/b", "C:/e s", "C:/vc/include sc", "C:/sdk/ucrt sc"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(static_cast<int>(row.style));
    CompilerProgram compiler = compiler_of(row.style);
    compiler.windows_host = true;
    Preprocessing preprocessing;
    std::string error;
    ASSERT_TRUE(model_preprocessing(compiler, Language::cxx,
                                    CompileArguments{split_windows_command(line), ""}, view,
                                    preprocessing, error))
        << error;
    EXPECT_TRUE(preprocessing.quoted.empty());
    EXPECT_EQ(described(preprocessing.angled), row.angled);
  }
}

TEST(ModelPreprocessing, ForcedIncludesAndMacrosInTheCompilersOrder) {
  auto forced = [](const Preprocessing& preprocessing) {
    std::vector<std::string> out;
    for (const ForcedInclude& include : preprocessing.forced_includes) {
      out.push_back(include.name + (include.macros_only ? " macros" : ""));
    }
    return out;
  };
  auto macros = [](const Preprocessing& preprocessing) {
    std::vector<std::string> out;
    for (const LineMacro& macro : preprocessing.line_macros) {
      out.push_back((macro.undefine ? "-" : "") + macro.text);
    }
    return out;
  };
  Preprocessing preprocessing;
  std::string error;
  ASSERT_TRUE(model_preprocessing(
      compiler_of(CompilerStyle::gnu), Language::c,
      CompileArguments{words("-include a.h -imacros m1.h -DX=1 -UX -includeb.h -imacrosm2.h -D X=2 "
                             "-DY -DZ(a)=a#b"),
                       ""},
      gnu_view(), preprocessing, error))
      << error;
  EXPECT_EQ(forced(preprocessing),
            (std::vector<std::string>{"m1.h macros", "m2.h macros", "a.h", "b.h"}));
  EXPECT_EQ(macros(preprocessing), (std::vector<std::string>{"X=1", "-X", "X=2", "Y", "Z(a)=a#b"}));
  EXPECT_EQ(preprocessing.predefined->size(), 0u);

  ASSERT_TRUE(model_preprocessing(compiler_of(CompilerStyle::msvc), Language::c,
                                  CompileArguments{words("/FIa.h /DX#1 /D Y=a#b -UZ /FI b.h"), ""},
                                  CompilerView{}, preprocessing, error))
      << error;
  EXPECT_EQ(forced(preprocessing), (std::vector<std::string>{"a.h", "b.h"}));
  EXPECT_EQ(macros(preprocessing), (std::vector<std::string>{"X=1", "Y=a#b", "-Z"}));
}

MacroDefinition macro(std::string name, std::string body) {
  MacroDefinition definition;
  definition.name = std::move(name);
  definition.body = std::move(body);
  return definition;
}

// What no real compiler here can show: cl.exe, clang-cl's switches and the
// MS compatibility of Clang's GNU driver, the encodings on Windows. GCC's
// and Clang's own rules are set against the compilers in
// compiler_query_test.cc.
TEST(ModelPreprocessing, LexingAndEncoding) {
  struct Case {
    const char* label;
    CompilerStyle style;
    Language language;
    std::string version;
    std::vector<MacroDefinition> macros;
    std::string line;
    long standard;
    NameEncoding encoding;
    unsigned code_page;
    bool windows_host, trigraphs, raw_strings, digit_separators, includers;
  };
  const std::vector<MacroDefinition> clang_cl_cxx17 = {
      macro("_MSC_VER", "1920"), macro("__cplusplus", "201703L"), macro("_MSVC_LANG", "201703L")};
  const std::vector<MacroDefinition> clang_c11 = {macro("__STDC_VERSION__", "201112L"),
                                                  macro("__STRICT_ANSI__", "1")};
  const std::vector<MacroDefinition> msvc_cxx = {macro("_MSVC_LANG", "201703L"),
                                                 macro("__cplusplus", "199711L")};
  const NameEncoding bytes = NameEncoding::bytes;
  const NameEncoding utf8 = NameEncoding::utf8;
  const NameEncoding ansi = NameEncoding::ansi_code_page;
  const NameEncoding page = NameEncoding::code_page;
  const Case cases[] = {
      {"clang-cl", CompilerStyle::clang_cl, Language::cxx, "14.0.6", clang_cl_cxx17, "", 201703L,
       utf8, 0, true, false, true, true, true},
      {"clang-cl /Zc:trigraphs", CompilerStyle::clang_cl, Language::cxx, "14.0.6", clang_cl_cxx17,
       "/Zc:trigraphs", 201703L, utf8, 0, true, true, true, true, true},
      {"clang-cl /clang:-trigraphs", CompilerStyle::clang_cl, Language::cxx, "14.0.6",
       clang_cl_cxx17, "/clang:-trigraphs", 201703L, utf8, 0, true, true, true, true, true},
      {"Clang -fms-compatibility: the includers searched",
       CompilerStyle::clang,
       Language::c,
       "14.0.6",
       {macro("__STDC_VERSION__", "201112L")},
       "-std=c11 -fms-compatibility",
       201112L,
       bytes,
       0,
       false,
       false,
       false,
       false,
       true},
      {"a *-windows-msvc target (its _MSC_VER) is MS compatible",
       CompilerStyle::clang,
       Language::c,
       "14.0.6",
       {macro("_MSC_VER", "1920"), macro("__STDC_VERSION__", "201112L")},
       "",
       201112L,
       bytes,
       0,
       false,
       false,
       false,
       false,
       true},
      {"unless -fno-ms-compatibility",
       CompilerStyle::clang,
       Language::c,
       "14.0.6",
       {macro("_MSC_VER", "1920"), macro("__STDC_VERSION__", "201112L"),
        macro("__STRICT_ANSI__", "1")},
       "-fno-ms-compatibility",
       201112L,
       bytes,
       0,
       false,
       true,
       false,
       false,
       false},
      {"Clang on Windows reads names as UTF-8", CompilerStyle::clang, Language::c, "14.0.6",
       clang_c11, "", 201112L, utf8, 0, true, true, false, false, false},
      {"mingw-w64 GCC 12: the ANSI code page",
       CompilerStyle::gnu,
       Language::c,
       "12.2.0",
       {macro("__STDC_VERSION__", "201710L")},
       "",
       201710L,
       ansi,
       0,
       true,
       false,
       true,
       false,
       false},
      {"mingw-w64 GCC 13: its UTF-8 manifest",
       CompilerStyle::gnu,
       Language::c,
       "13.1.0",
       {macro("__STDC_VERSION__", "201710L")},
       "",
       201710L,
       utf8,
       0,
       true,
       false,
       true,
       false,
       false},
      {"MSVC C++", CompilerStyle::msvc, Language::cxx, "19.38.33134.0", msvc_cxx, "/std:c++17",
       201703L, ansi, 0, true, false, true, true, true},
      {"MSVC C /Zc:trigraphs",
       CompilerStyle::msvc,
       Language::c,
       "19.38",
       {},
       "/Zc:trigraphs",
       0,
       ansi,
       0,
       true,
       true,
       false,
       false,
       true},
      {"MSVC /utf-8", CompilerStyle::msvc, Language::cxx, "19.38", msvc_cxx, "/utf-8", 201703L,
       utf8, 0, true, false, true, true, true},
      {"MSVC /source-charset:.932", CompilerStyle::msvc, Language::cxx, "19.38", msvc_cxx,
       "/source-charset:.932", 201703L, page, 932, true, false, true, true, true},
      {"MSVC /source-charset:Windows-1251", CompilerStyle::msvc, Language::cxx, "19.38", msvc_cxx,
       "/source-charset:Windows-1251", 201703L, page, 1251, true, false, true, true, true},
      {"MSVC: the last of /utf-8 and /source-charset", CompilerStyle::msvc, Language::cxx, "19.38",
       msvc_cxx, "/utf-8 /source-charset:.1252", 201703L, page, 1252, true, false, true, true,
       true},
      {"MSVC /source-charset:.65001 is UTF-8", CompilerStyle::msvc, Language::cxx, "19.38",
       msvc_cxx, "-source-charset:.65001", 201703L, utf8, 0, true, false, true, true, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    CompilerProgram compiler = compiler_of(row.style, row.version);
    compiler.windows_host = row.windows_host;
    CompilerView view;
    view.macros = std::make_shared<const std::vector<MacroDefinition>>(row.macros);
    Preprocessing preprocessing;
    std::string error;
    ASSERT_TRUE(model_preprocessing(compiler, row.language, CompileArguments{words(row.line), ""},
                                    view, preprocessing, error))
        << error;
    const Lexing& lexing = preprocessing.lexing;
    EXPECT_EQ(preprocessing.standard.version, row.standard);
    EXPECT_EQ(lexing.trigraphs, row.trigraphs);
    EXPECT_EQ(lexing.raw_strings, row.raw_strings);
    EXPECT_EQ(lexing.digit_separators, row.digit_separators);
    EXPECT_EQ(lexing.quoted_searches_includers, row.includers);
    EXPECT_EQ(lexing.name_encoding, row.encoding);
    EXPECT_EQ(lexing.code_page, row.code_page);
  }

  Preprocessing preprocessing;
  std::string error;
  EXPECT_FALSE(model_preprocessing(compiler_of(CompilerStyle::msvc), Language::c,
                                   CompileArguments{words("/source-charset:klingon"), ""},
                                   CompilerView{}, preprocessing, error));
  EXPECT_NE(error.find("klingon"), std::string::npos) << error;
}

TEST(ModelPreprocessing, StandardFromTheCompilersMacros) {
  struct Case {
    std::vector<MacroDefinition> macros;
    std::string line;
    std::string option;
    long version;
    Language language;
    bool gnu;
  };
  const Case cases[] = {
      {{macro("__STDC_VERSION__", "201710L")}, "", "", 201710L, Language::c, true},
      {{macro("__STRICT_ANSI__", "1")}, "-ansi", "-ansi", 0, Language::c, false},
      {{macro("__STDC_VERSION__", "201112L"), macro("__STRICT_ANSI__", "1")},
       "-std=gnu99 -std=c11",
       "-std=c11",
       201112L,
       Language::c,
       false},
      {{macro("__cplusplus", "201703L")},
       "--std c++17",
       "--std c++17",
       201703L,
       Language::cxx,
       true},
      {{macro("__ASSEMBLER__", "1")}, "", "", 0, Language::assembler, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.line);
    CompilerView view;
    view.macros = std::make_shared<const std::vector<MacroDefinition>>(row.macros);
    Preprocessing preprocessing;
    std::string error;
    ASSERT_TRUE(model_preprocessing(compiler_of(CompilerStyle::gnu), row.language,
                                    CompileArguments{words(row.line), ""}, view, preprocessing,
                                    error))
        << error;
    EXPECT_EQ(preprocessing.standard.version, row.version);
    EXPECT_EQ(preprocessing.standard.gnu_extensions, row.gnu);
    EXPECT_EQ(preprocessing.standard.option, row.option);
  }
}

std::string fixture(const std::string& name) {
  std::string text;
  std::string error;
  EXPECT_TRUE(read_whole_file(std::string(FERNWRIGHT_COMPILER_FIXTURES) + "/" + name, text, error))
      << error;
  return text;
}

std::string body_of(const CompilerView& view, const std::string& name) {
  for (const MacroDefinition& macro : *view.macros) {
    if (macro.name == name) {
      return macro.function_like ? "(" + macro.parameters + ") " + macro.body : macro.body;
    }
  }
  return "undefined";
}

// The answers real compilers gave (compiler_fixtures/README.md).
TEST(ParseCompilerAnswer, RealAnswers) {
  const std::string marker = "/tmp/fernwright-marker";
  struct Case {
    const char* name;
    CompilerStyle style;
    std::vector<std::string> leading;
    std::vector<std::string> angled;
    std::vector<std::pair<std::string, std::string>> macros;
  };
  const Case cases[] = {
      {"gcc12-c",
       CompilerStyle::gnu,
       {},
       {"/usr/lib/gcc/x86_64-linux-gnu/12/include sc", "/usr/local/include sc",
        "/usr/include/x86_64-linux-gnu sc", "/usr/include sc"},
       {{"__STDC_VERSION__", "201710L"},
        {"__GNUC__", "12"},
        {"__INT8_C", "(c) c"},
        {"__UINT64_C", "(c) c ## UL"},
        {"__DBL_MIN_EXP__", "(-1021)"},
        {"__STRICT_ANSI__", "undefined"}}},
      {"gcc12-cxx17",
       CompilerStyle::gnu,
       {},
       {"/usr/include/c++/12 sc", "/usr/include/x86_64-linux-gnu/c++/12 sc",
        "/usr/include/c++/12/backward sc", "/usr/lib/gcc/x86_64-linux-gnu/12/include sc",
        "/usr/local/include sc", "/usr/include/x86_64-linux-gnu sc", "/usr/include sc"},
       {{"__cplusplus", "201703L"}, {"__STRICT_ANSI__", "1"}}},
      {"clang14-c11",
       CompilerStyle::clang,
       {},
       {"/usr/lib/llvm-14/lib/clang/14.0.6/include sc", "/usr/local/include sc",
        "/usr/include/x86_64-linux-gnu sc", "/usr/include sc"},
       {{"__STDC_VERSION__", "201112L"}, {"__STRICT_ANSI__", "1"}, {"__clang_major__", "14"}}},
      {"clang14-frameworks",
       CompilerStyle::clang,
       {"/tmp/cm/fwk scf"},
       {"/usr/lib/llvm-14/lib/clang/14.0.6/include sc", "/usr/local/include sc",
        "/usr/include/x86_64-linux-gnu sc", "/usr/include sc"},
       {}},
      {"arm-nano-asm",
       CompilerStyle::gnu,
       {"/usr/include/newlib/nano sc"},
       {"/usr/lib/gcc/arm-none-eabi/12.2.1/include sc",
        "/usr/lib/gcc/arm-none-eabi/12.2.1/include-fixed sc",
        "/usr/lib/gcc/arm-none-eabi/12.2.1/../../../arm-none-eabi/include sc"},
       {{"__ASSEMBLER__", "1"}, {"__thumb__", "1"}, {"__STDC_VERSION__", "undefined"}}},
      {"arm-nostdinc", CompilerStyle::gnu, {}, {}, {{"__ARM_ARCH", "4"}}},
      {"mingw12-cxx",
       CompilerStyle::gnu,
       {},
       {"/usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++ sc",
        "/usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++/x86_64-w64-mingw32 sc",
        "/usr/lib/gcc/x86_64-w64-mingw32/12-posix/include/c++/backward sc",
        "/usr/lib/gcc/x86_64-w64-mingw32/12-posix/include sc",
        "/usr/lib/gcc/x86_64-w64-mingw32/12-posix/include-fixed sc",
        "/usr/lib/gcc/x86_64-w64-mingw32/12-posix/../../../../x86_64-w64-mingw32/include sc"},
       {{"__MINGW64__", "1"}, {"_WIN32", "1"}, {"__cplusplus", "201703L"}}},
      {"clang-cl14-cxx",
       CompilerStyle::clang_cl,
       {},
       {"/usr/lib/llvm-14/lib/clang/14.0.6/include sc", "/usr/include sc"},
       {{"_MSC_VER", "1920"}, {"_MSVC_LANG", "201703L"}, {"__cplusplus", "201703L"}}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    CompilerProgram compiler = compiler_of(row.style);
    CompilerView view;
    std::string error;
    ASSERT_TRUE(parse_compiler_answer(compiler, fixture(std::string(row.name) + ".out"),
                                      fixture(std::string(row.name) + ".err"), marker, view, error))
        << error;
    EXPECT_TRUE(view.quoted.empty());
    EXPECT_EQ(described(view.leading), row.leading);
    EXPECT_EQ(described(view.angled), row.angled);
    for (const auto& [name, body] : row.macros) {
      EXPECT_EQ(body_of(view, name), body) << name;
    }
  }
}

TEST(ParseCompilerAnswer, WhatIsNotAnAnswer) {
  CompilerView view;
  std::string error;
  const CompilerProgram gcc = compiler_of(CompilerStyle::gnu);
  EXPECT_FALSE(parse_compiler_answer(gcc, "", fixture("gcc12-bad-option.err"), "/m", view, error));
  EXPECT_NE(error.find("'/usr/bin/cc' gave no search list: gcc: error: unrecognized command-line "
                       "option '-mno-such-option'"),
            std::string::npos)
      << error;
  // Translated (GCC's German), or cut short: nothing is guessed.
  EXPECT_FALSE(parse_compiler_answer(gcc, "", fixture("gcc12-de.err"), "/m", view, error));
  EXPECT_NE(error.find("gave no search list: Es werden eingebaute Spezifikationen verwendet."),
            std::string::npos)
      << error;
  EXPECT_FALSE(parse_compiler_answer(gcc, "", "#include <...> search starts here:\n /usr/include\n",
                                     "/m", view, error));

  // A Windows compiler's answer: CR LF, '\', the marker in either form.
  CompilerProgram windows = gcc;
  windows.windows_host = true;
  ASSERT_TRUE(parse_compiler_answer(
      windows, "#define _WIN32 1\r\n#define EMPTY\r\n",
      "#include \"...\" search starts here:\r\n#include <...> search starts here:\r\n"
      " C:\\Build\\Fernwright\\compilers\r\n C:\\msys64\\mingw64\\include\r\n"
      "End of search list.\r\n",
      "c:/build/fernwright/compilers", view, error))
      << error;
  EXPECT_EQ(described(view.angled), (std::vector<std::string>{"C:/msys64/mingw64/include sc"}));
  EXPECT_EQ(body_of(view, "_WIN32"), "1");
  EXPECT_EQ(body_of(view, "EMPTY"), "");
}

TEST(MsvcView, MacrosAndDirectoriesItsOptionsImply) {
  auto macros = [](const CompilerView& view) {
    std::string out;
    for (const MacroDefinition& macro : *view.macros) {
      out += macro.name + "=" + macro.body + " ";
    }
    return out;
  };
  struct Case {
    const char* label;
    std::string path;
    std::string architecture;
    Language language;
    std::string line;
    std::string macros;
  };
  const std::string base = "_MSC_VER=1938 _MSC_FULL_VER=193833134 _MSC_BUILD=0 _WIN32=1 ";
  const Case cases[] = {
      {"C++ by default: /std:c++14, /MT, RTTI, no exceptions", "C:/VS/bin/Hostx64/x64/cl.exe", "",
       Language::cxx, "",
       base + "_WIN64=1 _M_X64=100 _M_AMD64=100 _MT=1 _MSC_EXTENSIONS=1 _INTEGRAL_MAX_BITS=64 "
              "__STDC_HOSTED__=1 _MSVC_TRADITIONAL=1 _MSVC_LANG=201402L __cplusplus=199711L "
              "_CPPRTTI=1 _NATIVE_WCHAR_T_DEFINED=1 _WCHAR_T_DEFINED=1 "},
      {"CMake's C++ flags and a Debug runtime", "C:/VS/cl.exe", "x64", Language::cxx,
       "/std:c++17 /Zc:__cplusplus /EHsc /GR- /MDd /Zc:wchar_t- /J /openmp",
       base + "_WIN64=1 _M_X64=100 _M_AMD64=100 _MT=1 _DLL=1 _DEBUG=1 _MSC_EXTENSIONS=1 "
              "_INTEGRAL_MAX_BITS=64 __STDC_HOSTED__=1 _MSVC_TRADITIONAL=1 _MSVC_LANG=201703L "
              "__cplusplus=201703L _CPPUNWIND=1 _CHAR_UNSIGNED=1 _OPENMP=200203 "},
      {"C11 on arm64, as the path says", "C:/VS/bin/Hostx64/ARM64/cl.exe", "", Language::c,
       "/std:c11 /EHs-c-",
       base + "_WIN64=1 _M_ARM64=1 _MT=1 _MSC_EXTENSIONS=1 _INTEGRAL_MAX_BITS=64 "
              "__STDC_HOSTED__=1 _MSVC_TRADITIONAL=0 __STDC__=1 __STDC_VERSION__=201112L "},
      {"C /Za on x86", "C:/VS/cl.exe", "X86", Language::c, "/Za /Zc:preprocessor /LD",
       base + "_M_IX86=600 _MT=1 _INTEGRAL_MAX_BITS=64 __STDC_HOSTED__=1 _MSVC_TRADITIONAL=0 "
              "__STDC__=1 "},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    CompilerProgram compiler = compiler_of(CompilerStyle::msvc, "19.38.33134.0");
    compiler.path = row.path;
    compiler.architecture = row.architecture;
    CompilerView view;
    std::string error;
    ASSERT_TRUE(msvc_view(compiler, row.language, words(row.line), {}, view, error)) << error;
    EXPECT_EQ(macros(view), row.macros);
  }

  CompilerProgram compiler = compiler_of(CompilerStyle::msvc, "19.38.33134.0");
  const std::map<std::string, std::string> environment = {
      {"INCLUDE", "C:\\vc\\include;;C:\\sdk\\ucrt;"}, {"EXT", "D:\\ext;E:/more"}};
  const std::vector<std::string> line = words("/external:env:EXT /external:env:EXT");
  EXPECT_EQ(msvc_environment_names(line), (std::vector<std::string>{"INCLUDE", "EXT"}));
  CompilerView view;
  std::string error;
  ASSERT_TRUE(msvc_view(compiler, Language::c, line, environment, view, error)) << error;
  EXPECT_EQ(described(view.angled),
            (std::vector<std::string>{"D:/ext s", "E:/more s", "D:/ext s", "E:/more s",
                                      "C:/vc/include sc", "C:/sdk/ucrt sc"}));
  ASSERT_TRUE(
      msvc_view(compiler, Language::c, words("/X /external:env:EXT"), environment, view, error))
      << error;
  EXPECT_EQ(described(view.angled), (std::vector<std::string>{"D:/ext s", "E:/more s"}));

  compiler.path = "C:/VS/bin/cl.exe";
  EXPECT_FALSE(msvc_view(compiler, Language::c, {}, {}, view, error));
  EXPECT_NE(error.find("the directory of 'C:/VS/bin/cl.exe'"), std::string::npos) << error;
  compiler.architecture = "x64";
  compiler.version = "nineteen";
  EXPECT_FALSE(msvc_view(compiler, Language::c, {}, {}, view, error));
  EXPECT_NE(error.find("'nineteen'"), std::string::npos) << error;
}

TEST(ToolchainDirectories, WhatTheCompilerSearchesWithTheFinalFlags) {
  const std::string marker = "/tmp/fernwright-marker";
  struct Case {
    const char* fixture;
    std::string line;
    std::vector<std::string> directories;
  };
  const Case cases[] = {
      {"arm-nostdinc", "-nostdinc -I /tree/inc -isystem /tree/sys", {}},
      {"arm-nano-asm",
       "-specs=nano.specs -I /tree/inc -isystem /usr/lib/gcc/arm-none-eabi/12.2.1/include",
       {"/usr/include/newlib/nano", "/usr/lib/gcc/arm-none-eabi/12.2.1/include",
        "/usr/lib/gcc/arm-none-eabi/12.2.1/include-fixed",
        "/usr/lib/gcc/arm-none-eabi/12.2.1/../../../arm-none-eabi/include"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.fixture);
    CompilerProgram compiler = compiler_of(CompilerStyle::gnu);
    CompilerView view;
    std::string error;
    ASSERT_TRUE(parse_compiler_answer(compiler, fixture(std::string(row.fixture) + ".out"),
                                      fixture(std::string(row.fixture) + ".err"), marker, view,
                                      error))
        << error;
    Preprocessing preprocessing;
    ASSERT_TRUE(model_preprocessing(compiler, Language::assembler,
                                    CompileArguments{words(row.line), ""}, view, preprocessing,
                                    error))
        << error;
    EXPECT_EQ(toolchain_directories(preprocessing), row.directories);
  }
}

}  // namespace
}  // namespace fernwright::scan
