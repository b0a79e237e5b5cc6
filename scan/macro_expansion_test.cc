#include "macro_expansion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Macro includes expanded as the preprocessor expands them; each row's
// result is what gcc -E makes of the same lines.

namespace fernwright::scan {
namespace {

DefinitionTable table_of(const std::string& text, const std::vector<std::string>& compile = {}) {
  DefinitionTable table;
  for (Definition& definition : scan_text(text, Dialect::c_family).definitions) {
    table[definition.name].push_back(std::move(definition));
  }
  for (const std::string& item : compile) {
    Definition definition = parse_compile_definition(item);
    table[definition.name].push_back(std::move(definition));
  }
  return table;
}

struct ExpandCase {
  const char* label;
  std::string definitions;
  std::vector<std::string> compile;
  const char* tokens;
  std::vector<std::string> names;
  bool defined_nowhere;
  bool unfollowable;
};

TEST(ExpandInclude, FollowsObjectLikeMacros) {
  const std::vector<ExpandCase> cases = {
      {"a string", "#define CONF \"a.h\"\n", {}, "CONF", {"\"a.h\""}, false, false},
      {"angles", "#define CONF <x/y.h>\n", {}, "CONF", {"<x/y.h>"}, false, false},
      {"through macros",
       "#define CONF CONF2\n#define CONF2 MID\n#define MID \"b.h\"\n",
       {},
       "CONF",
       {"\"b.h\""},
       false,
       false},
      {"from the compile line",
       "",
       {"LWIP_HOOK_FILENAME=\"hooks.h\""},
       "LWIP_HOOK_FILENAME",
       {"\"hooks.h\""},
       false,
       false},
      {"every value in turn, each name once",
       "#define CONF \"a.h\"\n#define CONF \"b.h\"\n#define CONF \"a.h\"\n",
       {"CONF=\"c.h\""},
       "CONF",
       {"\"a.h\"", "\"b.h\"", "\"c.h\""},
       false,
       false},
      {"values that give the same name",
       "#define A \"x.h\"\n#define B \"x.h\"\n"
       "#define CONF A\n#define CONF B\n",
       {},
       "CONF",
       {"\"x.h\""},
       false,
       false},
      {"macros inside angles, whole identifiers only",
       "#define P stm32\n#define H <P/P_hal.h>\n",
       {},
       "H",
       {"<stm32/P_hal.h>"},
       false,
       false},
      {"a name keeps one value in a combination",
       "#define P a\n#define P b\n#define H <P/P.h>\n",
       {},
       "H",
       {"<a/a.h>", "<b/b.h>"},
       false,
       false},
      {"a macro in its own expansion stays", "#define A <A.h>\n", {}, "A", {"<A.h>"}, false, false},
      {"recursion through another", "#define A B\n#define B A\n", {}, "A", {}, false, true},
      {"a macro that is itself", "#define A A\n", {}, "A", {}, false, true},
      {"defined nowhere", "", {}, "NOPE", {}, true, false},
      {"expands through a name defined nowhere",
       "#define CONF OTHER\n",
       {},
       "CONF",
       {},
       true,
       false},
      {"some values defined nowhere",
       "#define CONF \"a.h\"\n#define CONF MISSING\n",
       {},
       "CONF",
       {"\"a.h\""},
       true,
       false},
      {"a name defined nowhere inside angles stays",
       "#define H <FOO/x.h>\n",
       {},
       "H",
       {"<FOO/x.h>"},
       false,
       false},
      {"function-like, not invoked, stays",
       "#define P(x) x\n#define H <P/x.h>\n",
       {},
       "H",
       {"<P/x.h>"},
       false,
       false},
      {"function-like alone is no header name",
       "#define CONF(x) \"a.h\"\n",
       {},
       "CONF",
       {},
       false,
       true},
      {"one value function-like",
       "#define CONF \"a.h\"\n#define CONF(x) \"b.h\"\n",
       {},
       "CONF",
       {"\"a.h\""},
       false,
       true},
      {"token pasting", "#define H <a ## b.h>\n", {}, "H", {"<ab.h>"}, false, false},
      {"a number", "#define CONF 42\n", {}, "CONF", {}, false, true},
      {"a string and more", "#define CONF \"a.h\" x\n", {}, "CONF", {}, false, true},
      {"two strings", "#define CONF \"a\" \".h\"\n", {}, "CONF", {}, false, true},
      {"a prefixed string", "#define CONF L\"a.h\"\n", {}, "CONF", {}, false, true},
      {"no closing angle", "#define CONF <a.h\n", {}, "CONF", {}, false, true},
      {"'>>' is no closing angle", "#define CONF <a.h>>\n", {}, "CONF", {}, false, true},
      {"more after the angle", "#define CONF <a.h> x\n", {}, "CONF", {}, false, true},
      {"nothing", "#define CONF\n", {}, "CONF", {}, false, true},
      {"a number is no macro name",
       "#define d x\n#define H <2d/d.h>\n",
       {},
       "H",
       {"<2d/x.h>"},
       false,
       false},
  };
  for (const ExpandCase& row : cases) {
    SCOPED_TRACE(row.label);
    Expansion expansion = expand_include(row.tokens, table_of(row.definitions, row.compile));
    EXPECT_EQ(expansion.names, row.names);
    EXPECT_EQ(expansion.defined_nowhere, row.defined_nowhere);
    EXPECT_EQ(expansion.unfollowable, row.unfollowable);
    EXPECT_EQ(expansion.reason.empty(), !row.unfollowable) << expansion.reason;
  }
}

TEST(ExpandInclude, JoinsAngledTokensAsGccDoes) {
  const DefinitionTable table = table_of(
      "#define P stm32\n#define A < a.h >\n#define B < P/x.h>\n#define C <x P.h>\n"
      "#define Q <\n#define D Q sys/x.h>\n#define E <a/**/b.h>\n");
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"A", "< a.h>"},     {"B", "<stm32/x.h>"}, {"C", "<xstm32.h>"},
      {"D", "< sys/x.h>"}, {"E", "<a b.h>"},
  };
  for (const auto& [tokens, name] : cases) {
    SCOPED_TRACE(tokens);
    Expansion expansion = expand_include(tokens, table);
    EXPECT_EQ(expansion.names, std::vector<std::string>{name});
    EXPECT_FALSE(expansion.unfollowable) << expansion.reason;
  }
}

struct CallCase {
  const char* label;
  std::string definitions;
  const char* tokens;
  std::vector<std::string> names;
  std::vector<std::string> through_undefined;
  bool unfollowable;
};

// Each row's names are what gcc 12 -E tries to open for "#include <tokens>"
// after the definitions; where it is unfollowable here, gcc fails (or, for
// __VA_OPT__, which is not followed, opens <a.h>).
TEST(ExpandInclude, FollowsFunctionLikeMacrosAsGccDoes) {
  const char* str = "#define XSTR(x) #x\n#define STR(x) XSTR(x)\n";
  const std::vector<CallCase> cases = {
      {"a name made a string after its expansion",
       std::string(str) + "#define NAME conf/board.h\n",
       "STR(NAME)",
       {"\"conf/board.h\""},
       {},
       false},
      {"'#' makes a string of the argument as written",
       std::string(str) + "#define NAME conf/board.h\n",
       "XSTR(NAME)",
       {"\"NAME\""},
       {},
       false},
      {"a name defined nowhere made a string",
       str,
       "STR(OPENSBI_EXTERNAL_SBI_TYPES)",
       {},
       {"\"OPENSBI_EXTERNAL_SBI_TYPES\""},
       false},
      {"an argument pasted is not expanded first",
       "#define P(x) <platform/x##_hal.h>\n#define uart usart\n",
       "P(uart)",
       {"<platform/uart_hal.h>"},
       {},
       false},
      {"an argument put in is expanded first",
       "#define P(x) <platform/x.h>\n#define uart usart\n",
       "P(uart)",
       {"<platform/usart.h>"},
       {},
       false},
      {"a name defined nowhere put in a header name",
       "#define P(x) <platform/x.h>\n",
       "P(uart)",
       {},
       {"<platform/uart.h>"},
       false},
      {"pasting across arguments",
       "#define CAT(a,b) a##b\n#define H CAT(<plat, form.h>)\n",
       "H",
       {"<platform.h>"},
       {},
       false},
      {"the rescan takes the call's arguments from the tokens after it",
       "#define F(x) G\n#define G(y) #y\n",
       "F(1)(a.h)",
       {"\"a.h\""},
       {},
       false},
      {"a macro passed as an argument, called inside",
       "#define V(f, ...) f(__VA_ARGS__)\n#define S(x) #x\n",
       "V(S, a.h)",
       {"\"a.h\""},
       {},
       false},
      {"__VA_ARGS__ made a string",
       "#define E(...) #__VA_ARGS__\n",
       "E(a.h)",
       {"\"a.h\""},
       {},
       false},
      {"GCC's named variadic argument, its blank kept",
       "#define G(dir, rest...) <dir/rest.h>\n#define d sys\n#define n name\n",
       "G(d, n)",
       {"<sys/name.h>"},
       {},
       false},
      {"the argument's own blank, not the parameter's",
       "#define Z(x, y) <x/ y.h>\n#define a d\n",
       "Z(a, b.c)",
       {"<d/ b.c.h>"},
       {},
       false},
      {"an empty argument pasted",
       "#define J(a, b) a ## b\n#define Q \"q.h\"\n",
       "J(,Q)",
       {"\"q.h\""},
       {},
       false},
      {"GCC's comma dropped before an empty __VA_ARGS__",
       "#define C(a, ...) <a , ## __VA_ARGS__>\n#define x y\n",
       "C(x)",
       {"<y>"},
       {},
       false},
      {"blanks inside a string made one, none at its ends",
       "#define S(x) #x\n",
       "S( a   b.h )",
       {"\"a b.h\""},
       {},
       false},
      {"a string made a string keeps its quotes escaped",
       "#define S(x) #x\n",
       "S(\"a.h\")",
       {"\"\\\"a.h\\\"\""},
       {},
       false},
      {"a call that makes the '<'",
       "#define L(x) x\n#define H L(<)a.h>\n",
       "H",
       {"<a.h>"},
       {},
       false},
      {"a call with no ')'", "#define F(x) <x.h>\n", "F(a", {}, {}, true},
      {"too few arguments", "#define F(x, y) <x.h>\n", "F(a)", {}, {}, true},
      {"a paste that gives no token", "#define P(a, b) a ## b\n", "P(<, .h>)", {}, {}, true},
      {"a call of itself stays", "#define F(x) F(x)\n#define a b\n", "F(a)", {}, {}, true},
      {"__VA_OPT__", "#define O(x, ...) <x __VA_OPT__(y).h>\n", "O(a)", {}, {}, true},
      {"a built-in macro", "", "__FILE__", {}, {}, true},
  };
  for (const CallCase& row : cases) {
    SCOPED_TRACE(row.label);
    Expansion expansion = expand_include(row.tokens, table_of(row.definitions));
    EXPECT_EQ(expansion.names, row.names);
    EXPECT_EQ(expansion.through_undefined, row.through_undefined);
    EXPECT_EQ(expansion.defined_nowhere, !row.through_undefined.empty());
    EXPECT_EQ(expansion.unfollowable, row.unfollowable) << expansion.reason;
  }
}

// Two names of n values each inside one header name: n * n combinations.
DefinitionTable square(int n) {
  std::string text = "#define H <A/B.h>\n";
  for (int i = 0; i < n; ++i) {
    text += "#define A a" + std::to_string(i) + "\n#define B b" + std::to_string(i) + "\n";
  }
  return table_of(text);
}

TEST(ExpandInclude, CapsCombinations) {
  Expansion at_cap = expand_include("H", square(8));
  EXPECT_EQ(at_cap.names.size(), k_max_expansions);
  EXPECT_EQ(at_cap.names.front(), "<a0/b0.h>");
  EXPECT_EQ(at_cap.names.back(), "<a7/b7.h>");
  EXPECT_FALSE(at_cap.unfollowable) << at_cap.reason;

  Expansion over = expand_include("H", square(9));
  EXPECT_TRUE(over.unfollowable);
  EXPECT_NE(over.reason.find("combinations"), std::string::npos) << over.reason;
  EXPECT_LE(over.names.size(), k_max_expansions);

  // One value given by many files is one combination.
  std::string repeated;
  for (std::size_t i = 0; i <= k_max_expansions; ++i) {
    repeated += "#define CONF \"x.h\"\n";
  }
  Expansion once = expand_include("CONF", table_of(repeated));
  EXPECT_EQ(once.names, std::vector<std::string>{"\"x.h\""});
  EXPECT_FALSE(once.unfollowable) << once.reason;
}

TEST(ExpandInclude, StopsATokenExplosion) {
  // Each level doubles the tokens: 2^20 if nothing stopped it.
  std::string text = "#define L0 <x.h>\n";
  for (int i = 1; i <= 20; ++i) {
    text += "#define L" + std::to_string(i) + " L" + std::to_string(i - 1) + " L" +
            std::to_string(i - 1) + "\n";
  }
  Expansion expansion = expand_include("L20", table_of(text));
  EXPECT_TRUE(expansion.unfollowable);
  EXPECT_NE(expansion.reason.find("tokens"), std::string::npos) << expansion.reason;
  EXPECT_TRUE(expansion.names.empty());
}

TEST(ScanAndExpand, AMacroIncludeFromTheFilesOwnDefinitions) {
  const std::string text =
      "#ifndef MBEDTLS_CONFIG_FILE\n"
      "#define MBEDTLS_CONFIG_FILE \"mbedtls/mbedtls_config.h\"\n"
      "#endif\n"
      "#include MBEDTLS_CONFIG_FILE\n"
      "#if defined(LWIP_HOOK_FILENAME)\n"
      "#include LWIP_HOOK_FILENAME\n"
      "#endif\n";
  ScannedFile scanned = scan_text(text, Dialect::c_family);
  ASSERT_EQ(scanned.includes.size(), 2u);
  EXPECT_EQ(scanned.includes[0].name, "MBEDTLS_CONFIG_FILE");
  EXPECT_EQ(scanned.includes[1].name, "LWIP_HOOK_FILENAME");
  DefinitionTable table;
  for (Definition& definition : scanned.definitions) {
    table[definition.name].push_back(std::move(definition));
  }
  EXPECT_EQ(expand_include(scanned.includes[0].name, table).names,
            std::vector<std::string>{"\"mbedtls/mbedtls_config.h\""});
  EXPECT_TRUE(expand_include(scanned.includes[1].name, table).defined_nowhere);
  Definition hook = parse_compile_definition("LWIP_HOOK_FILENAME=\"hooks.h\"");
  table[hook.name].push_back(hook);
  EXPECT_EQ(expand_include(scanned.includes[1].name, table).names,
            std::vector<std::string>{"\"hooks.h\""});
}

}  // namespace
}  // namespace fernwright::scan
