#include "include_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fernwright::scan {
namespace {

// "line form name flags", e.g. "3 <a/b.h> optional": short enough to read a
// whole file's worth in a failure.
std::string describe(const IncludeLine& include) {
  std::string out = std::to_string(include.line) + " ";
  switch (include.form) {
    case IncludeLine::Form::quoted:
      out += "\"" + include.name + "\"";
      break;
    case IncludeLine::Form::angled:
      out += "<" + include.name + ">";
      break;
    case IncludeLine::Form::macro:
      out += "macro " + include.name;
      break;
  }
  if (include.next) {
    out += " next";
  }
  if (include.optional) {
    out += " optional";
  }
  if (include.assembler) {
    out += " assembler";
  }
  return out;
}

// "line name body" or "line name(parameters) body".
std::string describe(const Definition& definition) {
  return std::to_string(definition.line) + " " + definition.name +
         (definition.function_like ? "(" + definition.parameters + ") " : " ") + definition.body;
}

template <class T>
std::vector<std::string> describe_all(const std::vector<T>& items) {
  std::vector<std::string> out;
  out.reserve(items.size());
  for (const T& item : items) {
    out.push_back(describe(item));
  }
  return out;
}

struct ScanCase {
  const char* label;
  std::string text;
  Dialect dialect;
  std::vector<std::string> includes;
};

constexpr Dialect c = Dialect::c_family;
constexpr Dialect asm_pp = Dialect::preprocessed_assembler;
constexpr Dialect asm_plain = Dialect::plain_assembler;

TEST(ScanText, FindsEveryIncludeAndNoneElse) {
  const std::vector<ScanCase> cases = {
      {"each directive",
       "#include \"a.h\"\n#include <b/c.h>\n#include_next <d.h>\n#import \"e.h\"\n"
       "#include_next \"f.h\"\n",
       c,
       {"1 \"a.h\"", "2 <b/c.h>", "3 <d.h> next", "4 \"e.h\"", "5 \"f.h\" next"}},
      {"blanks around '#' and the keyword; a comment after the name",
       "  #  include  <a.h>  // c\n\t#\tinclude\t\"b.h\" /* c */\n#include<c.h>\n",
       c,
       {"1 <a.h>", "2 \"b.h\"", "3 <c.h>"}},
      {"names as written: no escapes, no comments inside",
       "#include \"a\\b.h\"\n#include <a//b.h>\n#include <a/*b*/.h>\n#include < sp ace.h >\n",
       c,
       {"1 \"a\\b.h\"", "2 <a//b.h>", "3 <a/*b*/.h>", "4 < sp ace.h >"}},
      {"every #if branch is taken",
       "#if 0\n#include <a.h>\n#elif X\n#include <b.h>\n#else\n#include <c.h>\n#endif\n",
       c,
       {"2 <a.h>", "4 <b.h>", "6 <c.h>"}},
      {"a comment before '#' is a blank, even one spanning lines",
       "/* x */ # include <a.h>\n/* x\n y */ #include <b.h>\n/**//**/#include <c.h>\n",
       c,
       {"1 <a.h>", "3 <b.h>", "4 <c.h>"}},
      {"no directive where code comes first",
       "int a; #include <a.h>\nint b; /* x\n */ #include <b.h>\n#define X #include <c.h>\n",
       c,
       {}},
      {"a directive inside a block comment is none",
       "/*\n#include <a.h>\n*/\n#include <b.h>\n/* a */ /*\n#include <c.h> */\n",
       c,
       {"4 <b.h>"}},
      {"a line comment continued by a splice hides the next line",
       "// x \\\n#include <a.h>\n// y \\  \t\n#include <b.h>\n#include <c.h>\n",
       c,
       {"5 <c.h>"}},
      {"a code line continued by a splice: its next line is no directive",
       "int x; \\\n#include <a.h>\n#include <b.h>\nint y; \\ \t\r\n#include <c.h>\n"
       "#define A 1 \\ \n#include <d.h>\n",
       c,
       {"3 <b.h>"}},
      {"splices in the keyword, the name, around '#' and before it",
       "#inc\\\nlude <a.h>\n#include <x/\\\ny.h>\n\\\n#\\\n include \"c.h\"\n"
       "#include_\\\nnext <d.h>\n",
       c,
       {"1 <a.h>", "3 <x/y.h>", "6 \"c.h\"", "8 <d.h> next"}},
      {"a comment opened and closed through splices",
       "/\\\n* #include <a.h> *\\\n/ #include <b.h>\n#include <c.h>\n",
       c,
       {"3 <b.h>", "4 <c.h>"}},
      {"a comment inside the directive may span lines",
       "#include /* x\n y */ <a.h>\n# /* c\n */ include \"b.h\"\n#include <c.h>\n",
       c,
       {"1 <a.h>", "3 \"b.h\"", "5 <c.h>"}},
      {"line numbers count splices and comments",
       "#define A \\\n 1\n/*\n\n*/\n#include <a.h>\n",
       c,
       {"6 <a.h>"}},
      {"strings and characters hide comment openers and directives",
       "const char* s = \"#include <a.h>\";\nputs(\"/*\");\n#include <b.h>\n"
       "char q = '\"'; /* x */\n#include <c.h>\ns = \"a\\\" /* \";\n#include <d.h>\n"
       "char e = '\\''; /* x */\n#include <f.h>\n",
       c,
       {"3 <b.h>", "5 <c.h>", "7 <d.h>", "9 <f.h>"}},
      {"a literal left open ends at its line",
       "char c = 'a /* x\n#include <a.h>\ns = \"b /* y\n#include <b.h>\n",
       c,
       {"2 <a.h>", "4 <b.h>"}},
      {"a string continued by a splice",
       "s = \"a \\\n#include <a.h>\";\n#include <b.h>\n",
       c,
       {"3 <b.h>"}},
      {"a raw string at the start of the text",
       "R\"(\n#include <a.h>\n)\"\n#include <b.h>\n",
       c,
       {"4 <b.h>"}},
      {"raw strings span lines and end only at their delimiter",
       "auto s = R\"x(\n#include <a.h>\n)\" /*\n)x\";\n#include <b.h>\n"
       "auto t = u8R\"(\n#include <c.h>\n)\";\n#include <d.h>\n",
       c,
       {"5 <b.h>", "9 <d.h>"}},
      {"a raw string keeps its splices, quotes and comment openers",
       "auto s = R\"x(\\\n\"/*)x\";\n#include <a.h>\nauto t = R\"(x\"/*)\";\n#include <b.h>\n",
       c,
       {"3 <a.h>", "5 <b.h>"}},
      {"no raw string after a literal, whose suffix the R is, or inside an identifier",
       "x = \"s\"R\"(\n#include <a.h>\n)\";\nx = (x\\\nR\"(\n#include <b.h>\n)\";\n",
       c,
       {"2 <a.h>", "6 <b.h>"}},
      {"a raw string in a directive ends with its logical line",
       "#define R R\"(x\n#include <a.h>\n)\"\n#define S R\"(x\\\n#include <b.h>\n)\"\n"
       "#include <c.h>\n",
       c,
       {"2 <a.h>", "7 <c.h>"}},
      {"no raw string without its prefix alone or a valid delimiter",
       "x = BR\"(\n#include <a.h>\n)\";\nx = R\"a b(\n#include <b.h>\n",
       c,
       {"2 <a.h>", "5 <b.h>"}},
      {"numbers and literals before a quote",
       "x = 'a'0x1'F; /*\n#include <a.h>\n*/\nx = 1e+R\"(\n#include <b.h>\n)\";\n"
       "x = '\\''.1e+'y; /*\n#include <c.h>\n*/\nx = 'a'R\"(\n#include <d.h>\n)\";\n",
       c,
       {"5 <b.h>", "11 <d.h>"}},
      {"a digit separator after a splice",
       "int x = 1'0\\\n'0; /*\n#include <a.h>\n*/\n#include <b.h>\n",
       c,
       {"5 <b.h>"}},
      {"digit separators open no character literal",
       "int x = 1'000; /*\n#include <a.h>\n*/\nint y = 0x1F'FF'u; /*\n#include <b.h>\n*/\n"
       "#include <c.h>\n",
       c,
       {"7 <c.h>"}},
      {"CR LF line ends",
       "#include <a.h>\r\n#include \"b.h\"\r\n/* x\r\n#include <c.h>\r\n*/ #include <d.h>\r\n"
       "#define A \\\r\n x\r\n#include <e.h>\r\n",
       c,
       {"1 <a.h>", "2 \"b.h\"", "5 <d.h>", "8 <e.h>"}},
      {"__has_include in conditions, also inside larger expressions",
       "#if __has_include(<a.h>)\n"
       "#elif defined(X) && __has_include(\"b.h\") || __has_include_next( <c.h> )\n"
       "#endif\n#if defined(A) \\\n && __has_include ( CONF_FILE ) && X\n#endif\n"
       "#if __has_include(F(x, (y))) /* __has_include(<no.h>) */\n#endif\n",
       c,
       {"1 <a.h> optional", "2 \"b.h\" optional", "2 <c.h> next optional",
        "4 macro CONF_FILE optional", "7 macro F(x, (y)) optional"}},
      {"__has_include counts nowhere but in #if and #elif",
       "#ifdef __has_include\n#define H __has_include(<a.h>)\n#endif\n"
       "int x = __has_include(<b.h>);\n#if x__has_include(<c.h>)\n#endif\n"
       "#if \"__has_include(<d.h>)\"\n#endif\n",
       c,
       {}},
      {"macro includes keep their tokens, blanks made one space",
       "#include CONF\n#include CONF /* c */ // d\n#include   A(  b ,\tc )\n"
       "#include MBEDTLS_CONFIG_FILE\n#include <a.h\n#include \"b.h\n#include X/**/Y\n",
       c,
       {"1 macro CONF", "2 macro CONF", "3 macro A( b , c )", "4 macro MBEDTLS_CONFIG_FILE",
        "5 macro <a.h", "6 macro \"b.h", "7 macro X Y"}},
      {"no name at all", "#include\n#include // x\n#include <a.h>\n", c, {"3 <a.h>"}},
      {"a line that begins with ## is code, one with #%: or %:# a directive",
       "##x R\"(\n#include <a.h>\n)\"\n#\\\n#include <b.h>\n%:%:\"\n#include <c.h>\n"
       "# #include <d.h>\n#%:R\"(\n#include <e.h>\n%:#R\"(\n#include <f.h>\n",
       c,
       {"7 <c.h>", "10 <e.h>", "12 <f.h>"}},
      {"the digraph of '#' and a byte order mark",
       "\xEF\xBB\xBF#include <a.h>\n%:include <b.h>\n%\\\n:include <c.h>\n",
       c,
       {"1 <a.h>", "2 <b.h>", "3 <c.h>"}},
      {"other directives and their lines hide nothing after them",
       "#error don't /* x\n#include <a.h>\n#pragma \"x\n#include <b.h>\n# 12 \"f.c\"\n#\n",
       c,
       {"2 <a.h>", "4 <b.h>"}},
      {"assembler with the preprocessor: both kinds of include",
       "#include \"a.h\"\n .include \"b.inc\"\nx: .incbin \"c.bin\", 0, 4\n"
       "1: y: .INCLUDE \"d.inc\"\n\tnop; .include \"e.inc\" ; .incbin \"f.bin\"\n"
       "/* c */ .include \"g.inc\"\n#if __has_include(<h.h>)\n#endif\n",
       asm_pp,
       {"1 \"a.h\"", "2 \"b.inc\" assembler", "3 \"c.bin\" assembler", "4 \"d.inc\" assembler",
        "5 \"e.inc\" assembler", "5 \"f.bin\" assembler", "6 \"g.inc\" assembler",
        "7 <h.h> optional"}},
      {"assembler: what gas does not take as an include",
       ".include\"a\"\n.include a.inc\n.include <b.inc>\n.includex \"c\"\nx .include \"d\"\n"
       "mov r0, .include \"e\"\n",
       asm_pp,
       {}},
      {"assembler with the preprocessor: comments and literals",
       "# a comment .include \"a\"\n/* .include \"b\" */\n// .include \"c\"\n"
       "// x \\\n.include \"d\"\n.ascii \"; .include \\\"e\\\"\"\n/*\n#include \"f.h\"\n*/\n",
       asm_pp,
       {}},
      {"assembler with the preprocessor: no digit separators, raw strings or digraphs",
       "mov r0, 1'2 /* x\n#include \"a.h\"\ns: .ascii R\"x(\n#include \"b.h\"\n)x\"\n"
       "%:include <c.h>\nmov r0, 'a /* x\n#include \"d.h\"\n",
       asm_pp,
       {"2 \"a.h\"", "4 \"b.h\"", "8 \"d.h\""}},
      {"plain assembler: .include and .incbin only",
       "#include \"a.h\"\n.include \"b.inc\"\n# .include \"c\"\n  .incbin \"d.bin\"\n",
       asm_plain,
       {"2 \"b.inc\" assembler", "4 \"d.bin\" assembler"}},
      {"plain assembler: comments, strings, character constants, no splices",
       "/* .include \"a\" */ .include \"b\"\n/*\n.include \"c\"\n*/\n.ascii \"/*\"\n"
       ".include \"d\"\ncmp r0, #'\" ; .include \"e\"\n# x \\\n.include \"f\"\n"
       "// y /*\n.include \"g\"\n# it's /* x\n.include \"h\"\n",
       asm_plain,
       {"1 \"b\" assembler", "6 \"d\" assembler", "7 \"e\" assembler", "9 \"f\" assembler",
        "11 \"g\" assembler", "13 \"h\" assembler"}},
      {"C reads no assembler include", ".include \"a\"\n", c, {}},
  };
  for (const ScanCase& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(describe_all(scan_text(row.text, row.dialect).includes), row.includes);
  }
}

// Trigraphs are replaced before anything else, where the mode reads them:
// in a directive, a splice, a string's escape, a header name.
TEST(ScanText, ReadsTrigraphsWhereTheModeHasThem) {
  Lexing trigraphs;
  trigraphs.trigraphs = true;
  const std::vector<ScanCase> cases = {
      {"'#', and a splice in a name", "?\?=include <a?\?/\nb.h>\n", c, {"1 <ab.h>"}},
      {"an escaped quote", "s = \"?\?/\"; /*\";\n#include <a.h>\n", c, {"2 <a.h>"}},
      {"in a header name",
       "#include <x?\?!y.h>\n#include \"?\?-.h\"\n",
       c,
       {"1 <x|y.h>", "2 \"~.h\""}},
  };
  for (const ScanCase& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(describe_all(scan_text(row.text, trigraphs).includes), row.includes);
    EXPECT_NE(describe_all(scan_text(row.text, row.dialect).includes), row.includes);
  }
}

struct DefineCase {
  const char* label;
  std::string text;
  Dialect dialect;
  std::vector<std::string> definitions;
};

TEST(ScanText, ReadsDefinitions) {
  const std::vector<DefineCase> cases = {
      {"object-like and function-like",
       "#define A \"x.h\"\n#define B <x/y.h>\n#define C B\n#define F(x) #x\n#define E\n"
       "#define H(a, b) a ## b\n",
       c,
       {"1 A \"x.h\"", "2 B <x/y.h>", "3 C B", "4 F(x) #x", "5 E ", "6 H(a,b) a ## b"}},
      {"bodies: comments gone, blanks one space, literals as written",
       "# define  G  a  /* c */  b // d\n#define S \"/* x */  y\" '\"'\n#define T a/**/b\n"
       "#define M a \\\n   b\n#define R R\"(x  //)\"\n#define Q \"a\\\"b\" /* c */ '\\'' // d\n",
       c,
       {"1 G a b", "2 S \"/* x */  y\" '\"'", "3 T a b", "4 M a b", "6 R R\"(x  //)\"",
        "7 Q \"a\\\"b\" '\\''"}},
      {"function-like only with '(' right after the name",
       "#define I (x)\n#define J\\\n(y) z\n#define K/**/(x)\n#define L( a, /* ) */ b ) a\n",
       c,
       {"1 I (x)", "2 J(y) z", "4 K (x)", "5 L(a,b) a"}},
      {"variadic parameters",
       "#define V(fmt, ...) f(fmt, __VA_ARGS__)\n#define G(args...) args\n#define N()\n",
       c,
       {"1 V(fmt,...) f(fmt, __VA_ARGS__)", "2 G(args...) args", "3 N() "}},
      {"#undef is not read; no name, no definition",
       "#define A 1\n#undef A\n#define A 2\n#define 1A x\n#define\n#define \"x\"\n",
       c,
       {"1 A 1", "3 A 2"}},
      {"assembler with the preprocessor has them, plain assembler none",
       "#define CONF \"a.inc\"\n",
       asm_pp,
       {"1 CONF \"a.inc\""}},
      {"plain assembler", "#define CONF \"a.inc\"\n", asm_plain, {}},
  };
  for (const DefineCase& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(describe_all(scan_text(row.text, row.dialect).definitions), row.definitions);
  }
}

TEST(ParseCompileDefinition, ReadsWhatCMakeKeeps) {
  struct Case {
    const char* item;
    const char* described;  // as describe(), "" for no definition
  };
  const std::vector<Case> cases = {
      {"NAME", "0 NAME 1"},
      {"NAME=value", "0 NAME value"},
      {"NAME=", "0 NAME "},
      {"NAME==", "0 NAME ="},
      {"F(x)=x+1", "0 F(x) x+1"},
      {"F(x)", "0 F(x) 1"},
      {"LWIP_HOOK_FILENAME=\"hooks.h\"", "0 LWIP_HOOK_FILENAME \"hooks.h\""},
      {"CONF=<a/b c.h>", "0 CONF <a/b c.h>"},
      {"A=  b  /* c */ d  ", "0 A b d"},
      {"A=x=y", "0 A x=y"},
      {"", ""},
      {"1A=2", ""},
      {"-DX", ""},
      {"=x", ""},
      {" A", ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.item);
    Definition definition = parse_compile_definition(row.item);
    EXPECT_EQ(definition.name.empty() ? std::string() : describe(definition), row.described);
  }
}

}  // namespace
}  // namespace fernwright::scan
