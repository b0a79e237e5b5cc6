#include "follow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

// The include directories the #include lines need, on made-up trees.

namespace fernwright::scan {
namespace {

// A made-up tree that answers as a file system of `platform` would: names
// compared by its case rule, ".." by the text on Windows and after links
// elsewhere, FIFOs and devices told, not read, and the code pages 1252
// and 932 (a few of its characters) converted as Windows converts them.
class FakeTree final : public TreeFiles {
 public:
  explicit FakeTree(const std::map<std::string, std::string>& files,
                    Platform platform = Platform::posix)
      : platform_(platform) {
    for (const auto& [path, text] : files) {
      files_[key(path)] = std::make_pair(path, text);
    }
  }

  bool is_file(const std::string& path) override {
    std::string normal;
    return normal_path(path, normal) &&
           (files_.count(key(normal)) != 0 || special.count(key(normal)) != 0);
  }
  ReadResult read(const std::string& path, std::string& text) override {
    std::string normal;
    ReadResult result;
    if (!normal_path(path, normal)) {
      return result;
    }
    auto at = special.find(key(normal));
    if (at != special.end()) {
      return at->second;
    }
    auto file = files_.find(key(normal));
    if (file == files_.end()) {
      result.reason = "no such file";
      return result;
    }
    ++reads[file->second.first];
    text = file->second.second;
    result.status = ReadResult::Status::read;
    result.kind = FileKind::regular;
    return result;
  }
  bool normal_path(const std::string& path, std::string& normal) override {
    std::string through = path;
    if (platform_ != Platform::windows) {
      for (const auto& [link, target] : links) {
        if (through.rfind(link + "/", 0) == 0) {
          through = target + through.substr(link.size());
        }
      }
    }
    if (!normalize_path(through, normal)) {
      return false;
    }
    auto file = files_.find(key(normal));
    if (file != files_.end()) {
      normal = file->second.first;
    }
    return true;
  }
  std::string identity(const std::string& path) override {
    std::string normal;
    normal_path(path, normal);
    auto same = same_file.find(normal);
    return key(same != same_file.end() ? same->second : normal);
  }
  bool from_code_page(unsigned code_page, std::string_view bytes, std::string& utf8) override {
    utf8.clear();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      auto c = static_cast<unsigned char>(bytes[i]);
      if (c < 0x80) {
        utf8 += static_cast<char>(c);
      } else if (code_page == 1252 && c >= 0xA0) {  // as Latin-1 there
        utf8 += static_cast<char>(0xC0 | (c >> 6));
        utf8 += static_cast<char>(0x80 | (c & 0x3F));
      } else if (code_page == 932 && i + 1 < bytes.size() && bytes.substr(i, 2) == "\x95\x5C") {
        utf8 += "\xE8\xA1\xA8";  // 表
        ++i;
      } else {
        return false;
      }
    }
    return true;
  }

  std::map<std::string, int> reads;
  std::map<std::string, ReadResult> special;     // by key: what is no text
  std::map<std::string, std::string> links;      // directory link -> its target
  std::map<std::string, std::string> same_file;  // path -> the file it is

 private:
  std::string key(const std::string& path) const { return case_key(path, case_rule_of(platform_)); }

  Platform platform_;
  std::map<std::string, std::pair<std::string, std::string>> files_;  // key -> path, text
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

// An include is ambiguous only where another directory the target gets
// (one needed, or one of its own) has another file of the name: it is
// named with its place, the file found and those hidden; ALLOW_SHADOWING
// silences it. A file reached by two paths hides nothing, and a directory
// the target does not get hides nothing.
TEST(Follow, NamesAmbiguousIncludesExactly) {
  FakeTree tree({{"src/main.c",
                  "\n#include \"cmsis_os.h\"\n#include <board.h>\n#include <other.h>\n"
                  "#include <x.h>\n#include <y.h>\n#include <solo.h>\n"},
                 {"rtos/cmsis_os.h", ""},
                 {"rtos2/cmsis_os.h", ""},
                 {"rtos2/other.h", ""},
                 {"bsp/a/board.h", ""},
                 {"bsp/b/board.h", ""},
                 {"bsp/b/solo.h", ""},
                 {"/opt/sdk/include/board.h", ""},
                 {"inc/x.h", ""},
                 {"inc2/x.h", ""},
                 {"inc2/y.h", ""},
                 {"unused/cmsis_os.h", ""}});
  tree.same_file["inc2/x.h"] = "inc/x.h";  // a link to it
  FollowInput input;
  input.sources = {"src/main.c"};
  input.candidates = {"rtos", "rtos2", "bsp/a", "inc", "inc2", "unused", "bsp/b"};
  input.include_directories_after = {"/opt/sdk/include"};
  FollowResult result = follow_includes(input, tree);
  ASSERT_EQ(result.ambiguous.size(), 2u);
  EXPECT_EQ(result.ambiguous[0].site.file, "src/main.c");
  EXPECT_EQ(result.ambiguous[0].site.line, 2u);
  EXPECT_EQ(result.ambiguous[0].site.written, "#include \"cmsis_os.h\"");
  EXPECT_EQ(result.ambiguous[0].found, "rtos/cmsis_os.h");
  EXPECT_EQ(result.ambiguous[0].hidden, std::vector<std::string>{"rtos2/cmsis_os.h"});
  EXPECT_EQ(result.ambiguous[1].site.written, "#include <board.h>");
  EXPECT_EQ(result.ambiguous[1].hidden,
            (std::vector<std::string>{"bsp/b/board.h", "/opt/sdk/include/board.h"}));
  EXPECT_EQ(needed_of(result),
            (std::vector<std::string>{"rtos", "rtos2", "bsp/a", "inc", "inc2", "bsp/b"}));
  EXPECT_EQ(result.needed[2].by.line, 3u);

  input.allow_shadowing = {"board.h"};
  result = follow_includes(input, tree);
  ASSERT_EQ(result.ambiguous.size(), 1u);
  EXPECT_EQ(result.ambiguous[0].found, "rtos/cmsis_os.h");
}

// The target's own include directories are searched where its compile
// line has them: one before the walk's gives the file, and no candidate
// is needed for it.
TEST(Follow, TheTargetsOwnDirectoriesComeWhereTheCompileLineHasThem) {
  FakeTree tree({{"main.c", "#include <conf.h>\n#include <hal.h>\n"},
                 {"/work/board/conf.h", "#include \"board_pins.h\"\n"},
                 {"/work/board/board_pins.h", ""},
                 {"cfg/conf.h", ""},
                 {"hal/hal.h", ""}});
  FollowInput input;
  input.sources = {"main.c"};
  input.candidates = {"cfg", "hal"};
  input.include_directories_before = {"/work/board"};
  FollowResult result = follow_includes(input, tree);
  EXPECT_EQ(needed_of(result), std::vector<std::string>{"hal"});
  EXPECT_TRUE(result.ambiguous.empty());
  EXPECT_EQ(tree.reads.count("/work/board/board_pins.h"), 1u);
}

// Each include is resolved as the compiler of the platform resolves it.
TEST(Follow, ResolvesAsThePlatformDoes) {
  struct Case {
    const char* label;
    Platform platform;
    std::map<std::string, std::string> files;
    std::vector<std::string> needed;
    std::vector<std::string> read;  // besides main.c
  };
  const std::string main_c =
      "#include \"drivers\\uart.h\"\n#include \"sub\\local.h\"\n#include \"..\\inc\\x.h\"\n";
  const Case cases[] = {
      {"Windows: '\\' separates, beside the file and through candidates",
       Platform::windows,
       {{"src/main.c", main_c},
        {"bsp/drivers/uart.h", ""},
        {"src/sub/local.h", "#include \"deeper.h\"\n"},
        {"src/sub/deeper.h", ""},
        {"inc/x.h", ""}},
       {"bsp"},
       {"bsp/drivers/uart.h", "inc/x.h", "src/sub/deeper.h", "src/sub/local.h"}},
      {"POSIX: '\\' is a character of the name",
       Platform::posix,
       {{"src/main.c", main_c},
        {"bsp/drivers/uart.h", ""},
        {"bsp/drivers\\uart.h", ""},
        {"src/sub/local.h", ""},
        {"inc/x.h", ""}},
       {"bsp"},
       {"bsp/drivers\\uart.h"}},
      {"Windows: every letter compares as NTFS compares it",
       Platform::windows,
       {{"src/main.c",
         "#include \"\xC3\x84PFEL.h\"\n#include "
         "<\xD0\x94\xD1\x80\xD0\xB0\xD0\xB9\xD0\xB2\xD0\xB5\xD1\x80.h>\n"
         "#include <STRASSE.h>\n"},
        {"fruit/\xC3\xA4pfel.h", ""},
        {"drv/\xD0\xB4\xD1\x80\xD0\xB0\xD0\xB9\xD0\xB2\xD0\xB5\xD1\x80.h", ""},
        {"street/stra\xC3\x9F"
         "e.h",
         ""}},
       {"fruit", "drv"},
       {"drv/\xD0\xB4\xD1\x80\xD0\xB0\xD0\xB9\xD0\xB2\xD0\xB5\xD1\x80.h", "fruit/\xC3\xA4pfel.h"}},
      {"POSIX: case counts",
       Platform::posix,
       {{"src/main.c", "#include \"\xC3\x84PFEL.h\"\n#include <Board.h>\n"},
        {"fruit/\xC3\xA4pfel.h", ""},
        {"bsp/board.h", ""}},
       {},
       {}},
      {"a source named by an include, in a directory of sources alone",
       Platform::posix,
       {{"src/main.S", "#include \"plat_macros.S\"\n"},
        {"plat/plat_macros.S", "#include \"plat_def.h\"\n"},
        {"plat/plat_def.h", ""}},
       {"plat"},
       {"plat/plat_def.h", "plat/plat_macros.S"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeTree tree(c.files, c.platform);
    FollowInput input;
    input.sources = {c.files.count("src/main.c") != 0 ? "src/main.c" : "src/main.S"};
    input.candidates = {"bsp", "inc", "fruit", "drv", "street", "plat"};
    input.platform = c.platform;
    FollowResult result = follow_includes(input, tree);
    EXPECT_EQ(needed_of(result), c.needed);
    std::vector<std::string> read = result.files_read;
    read.erase(std::remove(read.begin(), read.end(), input.sources[0]), read.end());
    EXPECT_EQ(read, c.read);
  }
}

// ".." after a link is the link's target's parent on POSIX, where the
// kernel resolves it; Win32 takes it by the text.
TEST(Follow, DotDotAfterALink) {
  for (Platform platform : {Platform::posix, Platform::windows}) {
    SCOPED_TRACE(platform == Platform::posix ? "POSIX" : "Windows");
    FakeTree tree({{"main.c", "#include \"lnk/../x.h\"\n"},
                   {"x.h", "#include <top.h>\n"},
                   {"deep/x.h", "#include <deep.h>\n"},
                   {"deep/dir/.keep", ""},
                   {"t/top.h", ""},
                   {"d/deep.h", ""}},
                  platform);
    tree.links["lnk"] = "deep/dir";
    FollowInput input;
    input.sources = {"main.c"};
    input.candidates = {"t", "d"};
    input.platform = platform;
    EXPECT_EQ(needed_of(follow_includes(input, tree)),
              std::vector<std::string>{platform == Platform::posix ? "d" : "t"});
  }
}

// A header is read in the mode of each source that includes it: C under
// clang has no raw strings, C++11 has.
TEST(Follow, AHeaderIsReadAsEachSourceReadsIt) {
  const std::map<std::string, std::string> files = {
      {"main.c", "#include \"shared.h\"\n"},
      {"main.cpp", "#include \"shared.h\"\n"},
      {"shared.h", "#define LR \"r\"\nstatic const char* s = LR\"(\n#include <r.h>\n)\";\n"},
      {"raw/r.h", ""}};
  struct Case {
    std::vector<std::string> sources;
    std::vector<std::string> needed;
  };
  const Case cases[] = {
      {{"main.cpp"}, {}}, {{"main.c"}, {"raw"}}, {{"main.c", "main.cpp"}, {"raw"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sources.back() + " of " + std::to_string(c.sources.size()));
    FakeTree tree(files);
    FollowInput input;
    input.sources = c.sources;
    input.candidates = {"raw"};
    input.languages = {{SourceLanguage::c, CompilerFamily::clang, {"-std=gnu11"}},
                       {SourceLanguage::cxx, CompilerFamily::clang, {"-std=c++11"}}};
    FollowResult result = follow_includes(input, tree);
    EXPECT_EQ(needed_of(result), c.needed);
    EXPECT_EQ(std::count(result.files_read.begin(), result.files_read.end(), "shared.h"), 1);
  }
}

// Macro includes through the forced includes' definitions and the
// compiler's own; a name none of them defines needs nothing.
TEST(Follow, DefinitionsOfForcedIncludesAndOfTheCompiler) {
  FakeTree tree({{"main.c", "#include CONF\n#include BOARD_HEADER\n#include NOWHERE\n"},
                 {"cfg/prefix.h", "#define CONF <conf.h>\n"},
                 {"c/conf.h", ""},
                 {"b/board.h", ""}});
  FollowInput input;
  input.sources = {"main.c"};
  input.candidates = {"c", "b"};
  input.forced_includes = {"cfg/prefix.h"};
  input.predefined_macros = "#define __GNUC__ 12\n#define BOARD_HEADER \"board.h\"\n";
  FollowResult result = follow_includes(input, tree);
  EXPECT_EQ(needed_of(result), (std::vector<std::string>{"c", "b"}));
  EXPECT_TRUE(result.unfollowable.empty());
  EXPECT_TRUE(result.unresolved.empty());
}

// A name no directory has is kept with its place, never dropped: the
// toolchain's, or missing. A probe with __has_include is not.
TEST(Follow, KeepsWhatItCannotResolve) {
  FakeTree tree(
      {{"main.c",
        "#include <stdint.h>\n\n#include \"missing.h\"\n#if __has_include(<opt.h>)\n#endif\n"
        "#include \"/abs/none.h\"\n"},
       {"unused.h", ""}});
  FollowInput input;
  input.sources = {"main.c"};
  FollowResult result = follow_includes(input, tree);
  ASSERT_EQ(result.unresolved.size(), 3u);
  EXPECT_EQ(result.unresolved[0].site.line, 1u);
  EXPECT_EQ(result.unresolved[0].name, "stdint.h");
  EXPECT_EQ(result.unresolved[1].site.file, "main.c");
  EXPECT_EQ(result.unresolved[1].site.line, 3u);
  EXPECT_EQ(result.unresolved[1].site.written, "#include \"missing.h\"");
  EXPECT_EQ(result.unresolved[2].name, "/abs/none.h");
}

// What is no text is told, not read: a FIFO, a device (under #if 0 too),
// a file over the limit; the follow goes on with the rest.
TEST(Follow, ReportsWhatItDoesNotRead) {
  FakeTree tree({{"main.c",
                  "#include \"pipe.h\"\n#if 0\n#include \"/dev/zero\"\n#endif\n"
                  "#include \"huge.h\"\n#include \"fine.h\"\n"},
                 {"fine.h", "#include <deep.h>\n"},
                 {"d/deep.h", ""}});
  ReadResult fifo{ReadResult::Status::not_regular, FileKind::fifo, 0, ""};
  ReadResult device{ReadResult::Status::not_regular, FileKind::device, 0, ""};
  ReadResult huge{ReadResult::Status::too_large, FileKind::regular, k_max_file_size + 1, ""};
  tree.special = {{"pipe.h", fifo}, {"/dev/zero", device}, {"huge.h", huge}};
  FollowInput input;
  input.sources = {"main.c"};
  input.candidates = {"d"};
  FollowResult result = follow_includes(input, tree);
  EXPECT_EQ(needed_of(result), std::vector<std::string>{"d"});
  ASSERT_EQ(result.not_read.size(), 3u);
  std::map<std::string, NotRead> by_path;
  for (const NotRead& not_read : result.not_read) {
    by_path[not_read.path] = not_read;
  }
  EXPECT_EQ(by_path["pipe.h"].result.kind, FileKind::fifo);
  EXPECT_EQ(by_path["pipe.h"].by.line, 1u);
  EXPECT_EQ(by_path["/dev/zero"].result.kind, FileKind::device);
  EXPECT_EQ(by_path["huge.h"].result.status, ReadResult::Status::too_large);
  EXPECT_EQ(by_path["huge.h"].by.written, "#include \"huge.h\"");
}

// Text as each compiler reads it: UTF-16 with a byte order mark as cl
// does, and names saved in the ANSI code page as each Windows compiler
// reads them (the conversion is the fake's, as Windows' would be).
TEST(Follow, ReadsEncodingsAsTheCompilerDoes) {
  struct Case {
    const char* label;
    CompilerFamily compiler;
    unsigned ansi;
    std::vector<std::string> options;
    std::string text;
    std::vector<std::string> needed;
  };
  auto utf16 = [](std::string_view ascii, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) {
      out += little ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return out;
  };
  const std::string utf16le = utf16("#include <a.h>\n", true);
  const std::string utf16be = utf16("#include <a.h>\n", false);
  const std::string kaese = "#include \"K\xE4se.h\"\n";
  // 表 in Shift_JIS ends in 0x5C: a comment's last character, then a name.
  const std::string sjis = "// \x95\x5C\n#include <b.h>\n#include \"\x95\x5C.h\"\n";
  const Case cases[] = {
      {"UTF-16 little-endian", CompilerFamily::msvc, 1252, {}, utf16le, {"a"}},
      {"UTF-16 big-endian", CompilerFamily::msvc, 1252, {}, utf16be, {"a"}},
      {"UTF-8 with a mark", CompilerFamily::gnu, 0, {}, "\xEF\xBB\xBF#include <a.h>\n", {"a"}},
      {"cl without /utf-8: 1252", CompilerFamily::msvc, 1252, {}, kaese, {"k"}},
      {"cl /utf-8: no such UTF-8 name", CompilerFamily::msvc, 1252, {"/utf-8"}, kaese, {}},
      {"clang-cl: UTF-8", CompilerFamily::clang_cl, 1252, {}, kaese, {}},
      {"mingw-w64 GCC: the narrow file API's 1252", CompilerFamily::gnu, 1252, {}, kaese, {"k"}},
      {"cl reads Shift_JIS as text: 0x5C is no splice",
       CompilerFamily::msvc,
       932,
       {},
       sjis,
       {"b", "k"}},
      {"mingw-w64 GCC lexes bytes: 0x5C splices", CompilerFamily::gnu, 932, {}, sjis, {"k"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FakeTree tree({{"main.c", c.text},
                   {"a/a.h", ""},
                   {"b/b.h", ""},
                   {"k/K\xC3\xA4se.h", ""},
                   {"k/\xE8\xA1\xA8.h", ""}},
                  Platform::windows);
    FollowInput input;
    input.sources = {"main.c"};
    input.candidates = {"a", "b", "k"};
    input.platform = Platform::windows;
    input.ansi_code_page = c.ansi;
    input.languages = {{SourceLanguage::c, c.compiler, c.options}};
    EXPECT_EQ(needed_of(follow_includes(input, tree)), c.needed);
  }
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

TEST(Follow, NormalizesPathsWithinTheTop) {
  const std::pair<const char*, const char*> rows[] = {{"a/./b/../c.h", "a/c.h"},
                                                      {"./x", "x"},
                                                      {"a//b", "a/b"},
                                                      {"a/..", ""},
                                                      {"/usr/x/../y.h", "/usr/y.h"},
                                                      {"C:/a/../b.h", "C:/b.h"}};
  for (const auto& [path, normal] : rows) {
    std::string out;
    ASSERT_TRUE(normalize_path(path, out)) << path;
    EXPECT_EQ(out, normal);
  }
  std::string out;
  EXPECT_FALSE(normalize_path("../x.h", out));
  EXPECT_FALSE(normalize_path("a/../../x.h", out));
  EXPECT_FALSE(normalize_path("/../x.h", out));
}

}  // namespace
}  // namespace fernwright::scan
