#include "follow.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// The include directories the #include lines need, on made-up trees.

namespace fernwright::scan {
namespace {

class FakeTree final : public TreeFiles {
 public:
  explicit FakeTree(std::map<std::string, std::string> files) : files_(std::move(files)) {}

  bool is_file(const std::string& path) override {
    std::string normal;
    return normalize_path(path, normal) && files_.count(normal) != 0;
  }
  bool read(const std::string& path, std::string& text) override {
    std::string normal;
    if (!normalize_path(path, normal) || files_.count(normal) == 0) {
      return false;
    }
    ++reads[normal];
    text = files_.at(normal);
    return true;
  }

  std::map<std::string, int> reads;

 private:
  std::map<std::string, std::string> files_;
};

std::vector<std::string> needed_of(const FollowResult& result) {
  std::vector<std::string> directories;
  for (const NeededDirectory& needed : result.needed) {
    directories.push_back(needed.directory);
  }
  return directories;
}

TEST(Follow, NeedsOnlyTheDirectoriesTheIncludesResolveIn) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> candidates;
    std::vector<std::string> definitions;
    std::vector<std::string> needed;
  };
  const Case cases[] = {
      {"a path through a directory, not its sibling",
       {{"src/main.c", "#include \"proto/msg.h\"\n"}, {"net/proto/msg.h", ""}, {"unused/u.h", ""}},
       {"", "net", "net/proto", "unused"},
       {},
       {"net"}},
      {"beside the file: none",
       {{"src/main.c", "#include \"local.h\"\n"}, {"src/local.h", ""}, {"inc/local.h", ""}},
       {"inc", "src"},
       {},
       {}},
      {"an angled name is never looked for beside the file",
       {{"src/main.c", "#include <local.h>\n"}, {"src/local.h", ""}, {"inc/local.h", ""}},
       {"inc", "src"},
       {},
       {"inc"}},
      {"the toolchain's: none",
       {{"main.c", "#include <stdint.h>\n#include \"missing.h\"\n"}},
       {""},
       {},
       {}},
      {"transitively, through headers found and beside them",
       {{"main.c", "#include \"a.h\"\n"},
        {"inc/a.h", "#include \"b.h\"\n#include \"c.h\"\n"},
        {"inc/b.h", ""},
        {"more/c.h", "#include \"../inc/b.h\"\n"}},
       {"inc", "more"},
       {},
       {"inc", "more"}},
      {"a macro through a #define, a compile definition, and one defined nowhere",
       {{"main.c", "#define CONF \"conf.h\"\n#include CONF\n#include HOOKS\n#include NOWHERE\n"},
        {"cfg/conf.h", ""},
        {"hooks/hooks.h", ""},
        {"unused/x.h", ""}},
       {"cfg", "hooks", "unused"},
       {"HOOKS=\"hooks.h\""},
       {"cfg", "hooks"}},
      {"a macro defined in a header read later",
       {{"main.c", "#include \"opts.h\"\n#include LWIP_HOOK_FILENAME\n"},
        {"inc/opts.h", "#define LWIP_HOOK_FILENAME <port/hooks.h>\n"},
        {"port/port/hooks.h", ""}},
       {"inc", "port"},
       {},
       {"inc", "port"}},
      {"#include_next goes on after the directory that gave the file",
       {{"main.c", "#include <x.h>\n"},
        {"a/x.h", "#include_next <x.h>\n"},
        {"b/x.h", ""},
        {"c/x.h", ""}},
       {"a", "b", "c"},
       {},
       {"a", "b"}},
      {"__has_include counts where it finds one",
       {{"main.c", "#if __has_include(\"opt.h\")\n#endif\n"}, {"o/opt.h", ""}},
       {"o"},
       {},
       {"o"}},
      {"the assembler looks only in the include directories",
       {{"start.s", ".include \"defs.inc\"\n.incbin \"blob.bin\"\n"},
        {"defs.inc", ""},
        {"inc/defs.inc", ""},
        {"data/blob.bin", "#include \"never.h\"\n"},
        {"n/never.h", ""}},
       {"data", "inc", "n"},
       {},
       {"data", "inc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTree tree(c.files);
    FollowInput input;
    for (const auto& [path, text] : c.files) {
      if (path.size() > 2 &&
          (path.substr(path.size() - 2) == ".c" || path.substr(path.size() - 2) == ".s")) {
        input.sources.push_back(path);
      }
    }
    input.candidates = c.candidates;
    input.compile_definitions = c.definitions;
    FollowResult result = follow_includes(input, tree);
    EXPECT_EQ(needed_of(result), c.needed);
    EXPECT_TRUE(result.unfollowable.empty()) << result.unfollowable[0];
    for (const auto& [path, count] : tree.reads) {
      EXPECT_EQ(count, 1) << path;
    }
    EXPECT_EQ(tree.reads.count("data/blob.bin"), 0u);
  }
}

// One include that more than one directory resolves is named with its
// place, the file found and those hidden; ALLOW_SHADOWING silences it. Each
// needed directory names an include that needs it.
TEST(Follow, NamesAmbiguousIncludesExactly) {
  FakeTree tree({{"src/main.c", "\n#include \"cmsis_os.h\"\n#include <board.h>\n"},
                 {"rtos/cmsis_os.h", ""},
                 {"rtos2/cmsis_os.h", ""},
                 {"bsp/a/board.h", ""},
                 {"bsp/b/board.h", ""}});
  FollowInput input;
  input.sources = {"src/main.c"};
  input.candidates = {"rtos", "rtos2", "bsp/a", "bsp/b"};
  FollowResult result = follow_includes(input, tree);
  ASSERT_EQ(result.ambiguous.size(), 2u);
  EXPECT_EQ(result.ambiguous[0].site.file, "src/main.c");
  EXPECT_EQ(result.ambiguous[0].site.line, 2u);
  EXPECT_EQ(result.ambiguous[0].site.written, "#include \"cmsis_os.h\"");
  EXPECT_EQ(result.ambiguous[0].found, "rtos/cmsis_os.h");
  EXPECT_EQ(result.ambiguous[0].hidden, std::vector<std::string>{"rtos2/cmsis_os.h"});
  EXPECT_EQ(result.ambiguous[1].site.written, "#include <board.h>");
  ASSERT_EQ(result.needed.size(), 2u);
  EXPECT_EQ(result.needed[1].by.line, 3u);

  input.allow_shadowing = {"board.h"};
  result = follow_includes(input, tree);
  ASSERT_EQ(result.ambiguous.size(), 1u);
  EXPECT_EQ(result.ambiguous[0].found, "rtos/cmsis_os.h");
}

TEST(Follow, AMacroIncludeThatCannotBeFollowedIsNamed) {
  FakeTree tree({{"main.c", "#define F(x, y) <x.h>\n#include F(conf)\n"}, {"inc/conf.h", ""}});
  FollowInput input;
  input.sources = {"main.c"};
  input.candidates = {"inc"};
  FollowResult result = follow_includes(input, tree);
  ASSERT_EQ(result.unfollowable.size(), 1u);
  EXPECT_EQ(result.unfollowable[0].rfind("main.c:2: #include F(conf) (", 0), 0u)
      << result.unfollowable[0];
}

// A function-like macro applied to a name defined nowhere: the include is
// dead where no file of the name it makes is there (OpenSBI's
// #include STR(OPENSBI_EXTERNAL_SBI_TYPES) under #ifdef), and followed
// where one is (a board's #include BOARD(uart)).
TEST(Follow, ACallOnANameDefinedNowhere) {
  FakeTree tree({{"main.c",
                  "#define XSTR(x) #x\n#define STR(x) XSTR(x)\n#define BOARD(x) <board/x.h>\n"
                  "#ifdef OPENSBI_EXTERNAL_SBI_TYPES\n#include STR(OPENSBI_EXTERNAL_SBI_TYPES)\n"
                  "#endif\n#include BOARD(uart)\n#include STR(NAME)\n"},
                 {"bsp/board/uart.h", ""},
                 {"cfg/conf.h", ""}});
  FollowInput input;
  input.sources = {"main.c"};
  input.candidates = {"bsp", "cfg"};
  input.compile_definitions = {"NAME=conf.h"};
  FollowResult result = follow_includes(input, tree);
  EXPECT_TRUE(result.unfollowable.empty()) << result.unfollowable[0];
  EXPECT_EQ(needed_of(result), (std::vector<std::string>{"bsp", "cfg"}));
}

TEST(Follow, NamesCompareWithoutCaseWhereTheFileSystemFoldsThem) {
  FakeTree tree({{"main.c", "#include \"Board.H\"\n"}, {"bsp/board.h", ""}});
  FollowInput input;
  input.sources = {"main.c"};
  input.candidates = {"bsp"};
  // A fake that folds: what a Windows disk says.
  class Folding final : public TreeFiles {
   public:
    bool is_file(const std::string& path) override {
      std::string lower = path;
      for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      return lower == "bsp/board.h" || lower == "main.c";
    }
    bool read(const std::string&, std::string& text) override {
      text = "#include \"Board.H\"\n";
      return true;
    }
  } folding;
  input.fold_case = true;
  EXPECT_EQ(needed_of(follow_includes(input, folding)), std::vector<std::string>{"bsp"});
  EXPECT_EQ(needed_of(follow_includes(input, tree)), std::vector<std::string>{});
}

TEST(Follow, NormalizesPathsWithinTheTop) {
  const std::pair<const char*, const char*> rows[] = {
      {"a/./b/../c.h", "a/c.h"}, {"./x", "x"}, {"a//b", "a/b"}, {"a/..", ""}};
  for (const auto& [path, normal] : rows) {
    std::string out;
    ASSERT_TRUE(normalize_path(path, out)) << path;
    EXPECT_EQ(out, normal);
  }
  std::string out;
  EXPECT_FALSE(normalize_path("../x.h", out));
  EXPECT_FALSE(normalize_path("a/../../x.h", out));
}

}  // namespace
}  // namespace fernwright::scan
