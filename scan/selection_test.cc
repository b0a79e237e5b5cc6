#include "selection.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

// The helper's choices on made-up trees, walked as the walk would: each
// directory visited, then each subdirectory the selector enters.

namespace fernwright::scan {
namespace {

using Entries = std::vector<WalkedEntry>;
// A tree: each directory's path and its entries.
using Tree = std::map<std::string, Entries>;

WalkedEntry directory(const std::string& name) {
  return {name, EntryKind::directory};
}
// Regular unless told otherwise; a test passes another kind for a link or a special file, which a
// path string given to tree_of cannot express.
WalkedEntry file(const std::string& name, EntryKind kind = EntryKind::regular) {
  return {name, kind};
}

// A tree from paths: a trailing '/' makes a directory; every parent is one.
Tree tree_of(const std::vector<std::string>& paths) {
  // For "a/b/" the loop handles "a": it is entered in the top's list and gets a key of its own.
  // The code after the loop then enters "b" in the list of "a" and adds the key "a/b".
  Tree tree;
  // Makes the top exist even when no path is given, since walk begins with tree.at(""), which
  // throws if the key is missing.
  tree[""];
  for (const std::string& path : paths) {
    bool is_directory = !path.empty() && path.back() == '/';
    // The trailing '/' is cut off first, or the name left after the last slash would be empty.
    std::string full = is_directory ? path.substr(0, path.size() - 1) : path;
    std::string parent;
    std::size_t begin = 0;
    for (std::size_t slash; (slash = full.find('/', begin)) != std::string::npos;
         begin = slash + 1) {
      std::string name = full.substr(begin, slash - begin);
      std::string here = full.substr(0, slash);
      Entries& entries = tree[parent];
      // Paths may share parents: "a/x.c" and "a/y.c" must list "a" once in the top, or the walk
      // would visit it twice.
      bool known = false;
      for (const WalkedEntry& entry : entries) {
        known = known || entry.name == name;
      }
      if (!known) {
        entries.push_back(directory(name));
      }
      tree[here];
      parent = here;
    }
    std::string name = full.substr(begin);
    // The last name is added without looking for an earlier one, so a path is to be listed once,
    // and a directory given with its '/' must come before the paths beneath it, not after.
    tree[parent].push_back(is_directory ? directory(name) : file(name));
    if (is_directory) {
      // An empty directory needs its key as well: walk passes over a directory without one, so
      // "build/" would never be offered to the selector nor recorded as left out.
      tree[full];
    }
  }
  return tree;
}

// Goes depth first and visits a directory before asking about its children. The entries are copied
// into visit, so one tree can serve every case of a table.
void walk(const Tree& tree, const std::string& path, Selector& selector) {
  const Entries& entries = tree.at(path);
  selector.visit(path, entries);
  for (const WalkedEntry& entry : entries) {
    // The top's children get no leading '/', as paths are relative to the top and the top's own
    // path is "".
    std::string child = path.empty() ? entry.name : path + "/" + entry.name;
    // The call to enter comes last because it has an effect: it records a refused directory as
    // left out. Links to directories fail the first test, so they are neither offered nor
    // followed.
    if (entry.kind == EntryKind::directory && tree.count(child) != 0 && selector.enter(child)) {
      walk(tree, child, selector);
    }
  }
}

// Fills in a top where the test gave none; the "/w/t" in the expected messages is this value, so
// the two must change together.
Selection select(const Tree& tree, SelectOptions options) {
  if (options.top.empty()) {
    options.top = "/w/t";
  }
  Selector selector(std::move(options));
  walk(tree, "", selector);
  return selector.finish();
}

// Keeps the selection's order, so comparing the result with a list checks path order as well.
std::vector<std::string> sources_of(const Selection& selection) {
  std::vector<std::string> paths;
  for (const Source& source : selection.sources) {
    paths.push_back(source.path);
  }
  return paths;
}

// Drops the reasons; a directory still shows by its trailing '/', which the expected lists must
// include.
std::vector<std::string> left_out_of(const Selection& selection) {
  std::vector<std::string> paths;
  for (const LeftOut& left : selection.left_out) {
    paths.push_back(left.path);
  }
  return paths;
}

// Ends each warning with a newline, so that a search for a path plus "\n" finds it even at the
// very end of the text, and does not take a longer path for it.
std::string all_warnings(const Selection& selection) {
  std::string text;
  for (const std::string& warning : selection.warnings) {
    text += warning + "\n";
  }
  return text;
}

TEST(PathOrder, EachDirectoryComesRightBeforeThoseBeneathIt) {
  std::vector<std::string> paths = {"b", "",       "a b", "a/z",     "a",     "a-b", "a/c d",
                                    "A", "a\001b", "a/b", "a\x02/c", "a\x03", "a\n", "a\n/x"};
  std::sort(paths.begin(), paths.end(), path_less);
  EXPECT_EQ(paths,
            (std::vector<std::string>{"", "A", "a", "a/b", "a/c d", "a/z", "a\001b", "a\x02/c",
                                      "a\x03", "a\n", "a\n/x", "a b", "a-b", "b"}));
}

// The build directory, other build directories (a CMakeCache.txt, or the
// CMakeFiles/<version>/ of a first configure still running), the
// directories that hold nothing else, and hidden ones go with everything
// beneath them; the record says why.
TEST(Selector, LeavesOutBuildAndHiddenDirectories) {
  // "out" holds nothing but two build directories, so it goes too, while "mixed" stays for its
  // notes.txt and loses only b1. "builder" shows that the build directory is matched by its whole
  // name, not by how it begins.
  Tree tree = tree_of({"src/main.c", "src/.hidden/deep/x.c", ".git/objects/", "build/",
                       "builder/b.c", "out/one/CMakeCache.txt", "out/two/CMakeFiles/3.25.1/x.c",
                       "mixed/b1/CMakeCache.txt", "mixed/notes.txt", "tests/unit/t.c"});
  struct Case {
    bool keep_hidden;
    std::vector<std::string> directories;
    std::vector<std::string> left_out;
  };
  const Case cases[] = {
      {false,
       {"", "builder", "mixed", "src", "tests", "tests/unit"},
       {".git/", "build/", "mixed/b1/", "out/", "out/one/", "out/two/", "src/.hidden/"}},
      {true,
       {"", ".git", ".git/objects", "builder", "mixed", "src", "src/.hidden", "src/.hidden/deep",
        "tests", "tests/unit"},
       {"build/", "mixed/b1/", "out/", "out/one/", "out/two/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep_hidden ? "keep hidden" : "no hidden");
    SelectOptions options;
    options.keep_hidden = c.keep_hidden;
    options.build_directory = "build";
    Selection selection = select(tree, options);
    // The message after << is evaluated only when the check fails, so errors[0] is not read from
    // an empty list.
    ASSERT_TRUE(selection.errors.empty()) << selection.errors[0];
    EXPECT_EQ(selection.directories, c.directories);
    EXPECT_EQ(left_out_of(selection), c.left_out);
  }
  // A cache file in the top itself cannot be answered by leaving the directory out, so it is an
  // error.
  Selection top = select(tree_of({"CMakeCache.txt", "main.c"}), {});
  ASSERT_EQ(top.errors.size(), 1u);
  EXPECT_NE(top.errors[0].find("is a build directory"), std::string::npos) << top.errors[0];
}

// EXCLUDE on a vendor-like tree: what each pattern leaves out, a directory
// with everything beneath it (which is never looked at again).
TEST(Selector, ExcludePatternsLeaveOutDirectoriesAndFiles) {
  Tree tree = tree_of({"Core/Src/main.c",
                       "Core/Src/main_template.c",
                       "Core/Inc/conf.h",
                       "Core/Inc/conf_template.h",
                       "Projects/Board/Templates/",
                       "Middlewares/Templates/",
                       "Middlewares/RTOS/portable/GCC/ARM_CM4F/port.c",
                       "Middlewares/RTOS/portable/IAR/",
                       "Middlewares/RTOS/portable/MemMang/heap_1.c",
                       "Middlewares/RTOS/portable/MemMang/heap_4.c",
                       "Middlewares/RTOS/portable/MemMang/heap_5.c",
                       "sp ace/[x]/f.c",
                       "sp ace/g?.c",
                       "sp ace/ga.c",
                       "templates/",
                       "a/b/c/",
                       "a/x/b/",
                       "a/b/Templates",
                       "b/",
                       "b.c",
                       "x/y.C",
                       "x/y.c"});
  struct Case {
    const char* pattern;
    std::vector<std::string> left_out;
  };
  const Case cases[] = {
      {"Projects/", {"Projects/"}},
      {"**/Templates/", {"Middlewares/Templates/", "Projects/Board/Templates/"}},
      {"Templates", {"Middlewares/Templates/", "Projects/Board/Templates/", "a/b/Templates"}},
      {"/templates/", {"templates/"}},
      {"*_template.c", {"Core/Src/main_template.c"}},
      {"*_template.*", {"Core/Inc/conf_template.h", "Core/Src/main_template.c"}},
      {"portable/*/", {}},
      {"Middlewares/RTOS/portable/*/",
       {"Middlewares/RTOS/portable/GCC/", "Middlewares/RTOS/portable/IAR/",
        "Middlewares/RTOS/portable/MemMang/"}},
      {"**/MemMang/heap_[1235].c",
       {"Middlewares/RTOS/portable/MemMang/heap_1.c",
        "Middlewares/RTOS/portable/MemMang/heap_5.c"}},
      {"heap_[!4].c",
       {"Middlewares/RTOS/portable/MemMang/heap_1.c",
        "Middlewares/RTOS/portable/MemMang/heap_5.c"}},
      {"a/**/b", {"a/b/", "a/x/b/"}},
      {"a/**", {"a/b/", "a/x/"}},
      {"b", {"a/b/", "a/x/b/", "b/"}},
      {"/b", {"b/"}},
      {"[ab]", {"a/", "b/"}},
      {"sp ace/[[]x]/", {"sp ace/[x]/"}},
      {"g\\?.c", {"sp ace/g?.c"}},
      {"g?.c", {"sp ace/g?.c", "sp ace/ga.c"}},
      {"x/y.[[:upper:]]", {"x/y.C"}},
      {"Src/", {"Core/Src/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    SelectOptions options;
    options.exclude = {c.pattern};
    Selection selection = select(tree, options);
    EXPECT_EQ(left_out_of(selection), c.left_out);
    EXPECT_EQ(all_warnings(selection).find("match nothing") != std::string::npos,
              c.left_out.empty());
  }
}

// The last pattern that matches decides; nothing beneath a directory left
// out is taken back, and a pattern that only matches there matches nothing.
TEST(Selector, TheLastMatchingPatternDecides) {
  Tree tree = tree_of({"vendor/keep/k.c", "vendor/v.c", "portable/GCC/g.c", "portable/IAR/i.c",
                       "portable/MemMang/heap_1.c", "portable/MemMang/heap_4.c", "main.c"});
  SelectOptions options;
  options.exclude = {"portable/*/", "!portable/GCC/", "vendor/",  "!vendor/keep/",
                     "*.c",         "!heap_*.c",      "heap_1.c", "!main.c"};
  Selection selection = select(tree, options);
  EXPECT_EQ(sources_of(selection), (std::vector<std::string>{"main.c"}));
  EXPECT_EQ(left_out_of(selection), (std::vector<std::string>{"portable/GCC/g.c", "portable/IAR/",
                                                              "portable/MemMang/", "vendor/"}));
  std::string warnings = all_warnings(selection);
  EXPECT_NE(warnings.find("match nothing"), std::string::npos);
  EXPECT_NE(warnings.find("\n  !vendor/keep/"), std::string::npos) << warnings;
  EXPECT_NE(warnings.find("\n  !heap_*.c"), std::string::npos) << warnings;
  EXPECT_EQ(warnings.find("!portable/GCC/"), std::string::npos) << warnings;
}

// Sources by suffix, with regard to case unless the glob ignores it; a
// source must be a regular file or a link to one; other sources' suffixes
// are warned of; a suffix may name its language.
TEST(Selector, TakesSourcesBySuffixAndKind) {
  // util.c is a directory here, to show that a source's suffix on a directory's name does not make
  // it a source.
  Tree tree = tree_of({"a.c", "b.C", "c.cpp", "d.S", "e.s", "f.cc", "g.c++", "h.sx", "MAIN2.CPP",
                       "i.s.gcc", "util.c/inner.h"});
  // Added by hand because tree_of makes only regular files and directories. to_dir.c has no key of
  // its own, and needs none, as the walk does not follow links.
  tree[""].push_back(file("fifo.c", EntryKind::other));
  tree[""].push_back(file("to_dir.c", EntryKind::link_to_directory));
  tree[""].push_back(file("to_file.c", EntryKind::link_to_regular));
  tree[""].push_back(file("dangling.c", EntryKind::link_to_other));
  struct Case {
    const char* name;
    bool fold_case;
    std::vector<Suffix> extra;
    std::vector<std::string> sources;
    std::vector<std::string> warned;
  };
  // With case folded, ".C" counts as ".c" and ".s" as ".S", so b.C and e.s move from the warnings
  // to the sources. ".cc" stays a warning until it is given as an extra suffix.
  const Case cases[] = {
      {"with regard to case",
       false,
       {},
       {"a.c", "c.cpp", "d.S", "to_file.c"},
       {"/b.C", "/e.s", "/f.cc", "/g.c++", "/h.sx", "/fifo.c", "/to_dir.c", "/dangling.c"}},
      {"without",
       true,
       {},
       {"MAIN2.CPP", "a.c", "b.C", "c.cpp", "d.S", "e.s", "to_file.c"},
       {"/f.cc", "/g.c++", "/h.sx"}},
      {"extra suffixes",
       false,
       {{".s", ""}, {".s.gcc", "ASM"}, {".cc", ""}},
       {"a.c", "c.cpp", "d.S", "e.s", "f.cc", "i.s.gcc", "to_file.c"},
       {"/b.C", "/g.c++", "/h.sx"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectOptions options;
    options.fold_case = c.fold_case;
    options.extra_suffixes = c.extra;
    Selection selection = select(tree, options);
    EXPECT_EQ(sources_of(selection), c.sources);
    std::string warnings = all_warnings(selection);
    for (const std::string& warned : c.warned) {
      EXPECT_NE(warnings.find("/w/t" + warned + "\n"), std::string::npos) << warned << warnings;
    }
  }
  SelectOptions options;
  options.extra_suffixes = {{".s", ""}, {".s.gcc", "ASM"}};
  Selection selection = select(tree, options);
  // Looking up a path that was not selected yields an empty language and false, so a missing
  // source fails the checks below instead of passing unseen.
  std::map<std::string, std::pair<std::string, bool>> languages;
  for (const Source& source : selection.sources) {
    languages[source.path] = {source.language, source.set_language};
  }
  EXPECT_EQ(languages["a.c"], std::make_pair(std::string("C"), false));
  EXPECT_EQ(languages["c.cpp"], std::make_pair(std::string("CXX"), false));
  EXPECT_EQ(languages["d.S"], std::make_pair(std::string("ASM"), false));
  // The language is set for e.s although its extra suffix names none, whereas d.S needs no
  // setting.
  EXPECT_EQ(languages["e.s"], std::make_pair(std::string("ASM"), true));
  EXPECT_EQ(languages["i.s.gcc"], std::make_pair(std::string("ASM"), true));
  // A suffix CMake knows no language for is named.
  options.extra_suffixes = {{".s.gcc", ""}};
  std::string unknown = all_warnings(select(tree, options));
  // The warning must spell out the option to add, with the files it concerns beneath it.
  EXPECT_NE(unknown.find("EXTRA_SUFFIXES .s.gcc=ASM:\n  /w/t/i.s.gcc"), std::string::npos)
      << unknown;
}

// A directory of an IDE's build output (object files beside a makefile or
// dependency files) is named, the topmost of a tree of them, with the
// EXCLUDE argument that leaves it out; it is still walked.
TEST(Selector, NamesAnIdesBuildOutput) {
  Tree tree = tree_of({"main.c", "Debug/makefile", "Debug/main.o", "Debug/main.d",
                       "Debug/Core/Src/stm32.o", "Debug/Core/Src/stm32.d",
                       "Debug/Core/Src/stm32.su", "Release/objects.list", "lib/prebuilt.o",
                       "out/x.OBJ", "out/x.d", "we*ird [1]/a.o", "we*ird [1]/Makefile", "bin/a.d"});
  Selection selection = select(tree, {});
  std::string warnings = all_warnings(selection);
  EXPECT_NE(warnings.find("look like an IDE's build output"), std::string::npos) << warnings;
  for (const char* named :
       {"\n  /w/t/Debug/  (EXCLUDE \"/Debug/\")\n", "\n  /w/t/out/  (EXCLUDE \"/out/\")\n",
        "\n  /w/t/we*ird [1]/  (EXCLUDE \"/we\\\\*ird \\\\[1]/\")\n"}) {
    EXPECT_NE(warnings.find(named), std::string::npos) << named << warnings;
  }
  for (const char* unnamed : {"/w/t/Debug/Core", "/w/t/Release", "/w/t/lib", "/w/t/bin"}) {
    EXPECT_EQ(warnings.find(unnamed), std::string::npos) << unnamed << warnings;
  }
  EXPECT_NE(std::find(selection.directories.begin(), selection.directories.end(), "Debug/Core/Src"),
            selection.directories.end());
  // The line given leaves it out, and the warning goes.
  SelectOptions options;
  options.exclude = {"/Debug/", "/out/", "/we\\*ird \\[1]/"};
  EXPECT_EQ(all_warnings(select(tree, options)), "");
}

// Include directories: those that hold, or have beneath them, anything but
// sources and directories kept; FIRST puts some first.
TEST(Selector, IncludeDirectoriesAreWhereAnIncludeCanFindSomething) {
  Tree tree = tree_of({"src/a.c", "src/deep/b.c", "proto/msg/msg.h", "lib/Src/l.c", "lib/Inc/l.h",
                       "other/one/x.c", "other/.git/", "fernwright.txt", "only/src/x.c",
                       "bsp/board/b.h", "bsp/chip/c.h"});
  struct Case {
    const char* name;
    std::vector<std::string> first;
    bool all;
    std::vector<std::string> include;
  };
  const Case cases[] = {
      {"default",
       {},
       false,
       {"", "bsp", "bsp/board", "bsp/chip", "lib", "lib/Inc", "other", "proto", "proto/msg"}},
      {"first",
       {"chip/", "/bsp/*/"},
       false,
       {"bsp/chip", "bsp/board", "", "bsp", "lib", "lib/Inc", "other", "proto", "proto/msg"}},
      {"first, with the directories beneath",
       {"/bsp/", "proto"},
       false,
       {"bsp", "bsp/board", "bsp/chip", "proto", "proto/msg", "", "lib", "lib/Inc", "other"}},
      {"first, of the directories beneath those that are include directories",
       {"lib/"},
       false,
       {"lib", "lib/Inc", "", "bsp", "bsp/board", "bsp/chip", "other", "proto", "proto/msg"}},
      {"all",
       {},
       true,
       {"", "bsp", "bsp/board", "bsp/chip", "lib", "lib/Inc", "lib/Src", "only", "only/src",
        "other", "other/one", "proto", "proto/msg", "src", "src/deep"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectOptions options;
    options.first = c.first;
    options.all_include_directories = c.all;
    EXPECT_EQ(select(tree, options).include_directories, c.include);
  }
  // A pattern whose directories an earlier one took matched all the same.
  SelectOptions taken;
  taken.first = {"bsp/", "bsp/chip/"};
  Selection both = select(tree, taken);
  EXPECT_EQ(both.include_directories[2], "bsp/chip");
  EXPECT_EQ(all_warnings(both), "");
  SelectOptions options;
  options.first = {"!bsp/", "nowhere/"};
  Selection refused = select(tree, options);
  ASSERT_EQ(refused.errors.size(), 1u);
  EXPECT_NE(refused.errors[0].find("FIRST pattern '!bsp/'"), std::string::npos);
  EXPECT_NE(all_warnings(refused).find("FIRST patterns match no include directory"),
            std::string::npos);
  // A tree of sources alone has none; a fernwright.txt is no reason.
  EXPECT_EQ(select(tree_of({"a/a.c", "fernwright.txt"}), {}).include_directories,
            std::vector<std::string>{});
}

// Header names in several include directories, in include order; by names
// a header can have, folded where the file system folds them; silenced by
// ALLOW_SHADOWING.
TEST(Selector, NamesHeadersHeldTwice) {
  Tree tree = tree_of({"a/cfg.h", "b/cfg.h", "b/Cfg.H", "a/Makefile.inc", "b/Makefile.inc",
                       "a/board.HPP", "b/board.hpp", "a/one.h", "c/readme.txt", "d/readme.txt"});
  struct Case {
    const char* name;
    bool fold_case;
    std::vector<std::string> first;
    std::vector<std::string> allowed;
    std::vector<std::string> reported;
    std::vector<std::string> not_reported;
  };
  const Case cases[] = {
      {"in path order",
       false,
       {},
       {},
       {"cfg.h in 2 directories, found in the first:\n      /w/t/a\n      /w/t/b"},
       {"Makefile.inc", "readme", "board", "one.h"}},
      {"in the order FIRST gives",
       false,
       {"b/"},
       {},
       {"cfg.h in 2 directories, found in the first:\n      /w/t/b\n      /w/t/a"},
       {}},
      {"folded", true, {}, {}, {"in 3 directories", "board.HPP in 2"}, {"Makefile.inc"}},
      {"allowed", false, {}, {"cfg.h"}, {}, {"cfg.h"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectOptions options;
    options.fold_case = c.fold_case;
    options.first = c.first;
    options.allow_shadowing = c.allowed;
    std::string warnings = all_warnings(select(tree, options));
    for (const std::string& part : c.reported) {
      EXPECT_NE(warnings.find(part), std::string::npos) << part << "\n" << warnings;
    }
    for (const std::string& part : c.not_reported) {
      EXPECT_EQ(warnings.find(part), std::string::npos) << part << "\n" << warnings;
    }
  }
}

// Cut short in name order, the report of names held twice showed names no
// source includes: with more than it lists, those an #include reaches come
// first, and the warning says where all of them are.
TEST(Selector, NamesHeldTwiceThatAnIncludeReachesComeFirst) {
  std::vector<std::string> paths = {"main.c"};
  for (int i = 0; i < 45; ++i) {
    std::string name = "drv" + std::to_string(10 + i) + ".h";
    paths.push_back("a/" + name);
    paths.push_back("b/" + name);
  }
  paths.push_back("a/platform_def.h");
  paths.push_back("b/platform_def.h");
  Tree tree = tree_of(paths);
  struct Case {
    const char* name;
    bool known;
    const char* listed_first;
  };
  for (const Case& c : {Case{"reached first", true, "platform_def.h"},
                        Case{"by name where nothing says", false, "drv10.h"}}) {
    SCOPED_TRACE(c.name);
    SelectOptions options;
    options.record = "/w/b/fernwright/app.txt";
    int asked = 0;
    if (c.known) {
      options.headers_reached = [&](const Selection& chosen) {
        ++asked;
        EXPECT_EQ(chosen.include_directories, (std::vector<std::string>{"", "a", "b"}));
        return std::vector<std::string>{"a/platform_def.h"};
      };
    }
    Selection selection = select(tree, options);
    ASSERT_EQ(selection.held_twice.size(), 46u);
    EXPECT_EQ(selection.held_twice[0].name, c.listed_first);
    EXPECT_EQ(selection.held_twice[0].reached, c.known);
    EXPECT_EQ(asked, c.known ? 1 : 0);
    std::string warnings = all_warnings(selection);
    EXPECT_NE(warnings.find(std::string(":\n  ") + c.listed_first + " in 2 directories"),
              std::string::npos)
        << warnings;
    EXPECT_EQ(warnings.find("those an #include reaches first") != std::string::npos, c.known);
    EXPECT_NE(warnings.find("all 46 are in /w/b/fernwright/app.txt"), std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("... and 6 more"), std::string::npos) << warnings;
  }
  // Not asked where the warning lists them all.
  SelectOptions few;
  few.headers_reached = [](const Selection&) {
    ADD_FAILURE() << "asked";
    return std::vector<std::string>{};
  };
  EXPECT_EQ(select(tree_of({"a/x.h", "b/x.h"}), few).held_twice.size(), 1u);
}

// An EXCLUDE line that looks like a regular expression (release 0.1 took
// them) is read as git reads it, and named in a warning by its text alone,
// with the pattern it likely meant and the same line spelt as git reads it:
// the same warning whether it matches a file of the moment or not, and no
// failure.
TEST(Selector, RegularExpressionsAmongThePatternsAreNamedByTheirText) {
  struct Row {
    const char* line;
    bool looks;
    const char* likely;
    const char* as_git_reads;
  };
  const Row rows[] = {
      {"^bootloaders(/|$)", true, "/bootloaders/", "\\^bootloaders[(]/|$[)]"},
      {"^docs/.*", true, "/docs/", "\\^docs/.*"},
      {"_template\\.c$", true, "_template.c", "_template\\.c[$]"},
      {"src/test.*\\.c", true, "src/test*.c", "src/test[.]*\\.c"},
      {"^(a|b)/", true, "", "\\^[(]a|b[)]/"},
      {"!^keep/", true, "!/keep/", "!\\^keep/"},
      // Patterns that only look alike.
      {".*.swp", false, "", ""},
      {"build.*", false, "", ""},
      {"*.*", false, "", ""},
      {"docs/.*/", false, "", ""},
      {"[(]a|b[)]", false, "", ""},
      {"cost\\$", false, "", ""},
      {"\\^x", false, "", ""},
      {"plain/", false, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    RegularExpressionLook look = regular_expression_look(row.line);
    EXPECT_EQ(look.looks, row.looks);
    EXPECT_EQ(look.likely, row.likely);
    EXPECT_EQ(look.as_git_reads, row.as_git_reads);
  }
  // Whether it matches or not, the same warning and no error; the line
  // itself leaves out what git's reading of it matches.
  for (const char* tree : {"src/b.c", "^bootloaders(/|$)"}) {
    SCOPED_TRACE(tree);
    SelectOptions options;
    options.exclude = {"^bootloaders(/|$)"};
    Selection selection = select(tree_of({"bootloaders/b.c", tree}), options);
    EXPECT_TRUE(selection.errors.empty());
    ASSERT_EQ(selection.warnings.size(), 1u) << all_warnings(selection);
    EXPECT_NE(selection.warnings[0].find(
                  "\n  ^bootloaders(/|$)  (as a pattern, perhaps /bootloaders/; as git reads it, "
                  "\\^bootloaders[(]/|$[)])"),
              std::string::npos)
        << selection.warnings[0];
    std::vector<std::string> sources = sources_of(selection);
    EXPECT_NE(std::find(sources.begin(), sources.end(), "bootloaders/b.c"), sources.end());
    EXPECT_EQ(left_out_of(selection),
              std::vector<std::string>(*tree == '^' ? 1 : 0, "^bootloaders(/|$)"));
  }
}

// Paths CMake cannot be told exactly fail where they would reach CMake, and
// only there: not inside a directory left out.
TEST(Selector, PathsCMakeCannotBeToldFailWhereTheyAreTaken) {
  struct Case {
    const char* name;
    std::vector<std::string> tree;
    std::vector<std::string> exclude;
    bool windows;
    bool fails;
  };
  const Case cases[] = {
      {"a ';' in a source", {"x;y.c"}, {}, false, true},
      {"a '[' left open in a directory", {"a[b/c.c"}, {}, false, true},
      {"'$<' in a source", {"$<1:x>.c"}, {}, false, true},
      {"a '\\' on POSIX", {"a\\b/c.c"}, {}, false, true},
      {"a header that no list holds", {"x;y.h"}, {}, false, false},
      {"a line feed in a directory", {"nl\nx/a.c"}, {}, false, true},
      {"a CR LF in a directory of headers alone", {"inc\r\nx/a.h"}, {}, false, true},
      {"a CR in a source", {"cr\rx.c"}, {}, false, true},
      {"inside an excluded directory",
       {"vendor/x;y.c", "vendor/trail./a.c", "vendor/nl\nx/a.c"},
       {"vendor/"},
       true,
       false},
      {"a name ending in '.' on Windows", {"trail./a.c"}, {}, true, true},
      {"the same on POSIX", {"trail./a.c"}, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectOptions options;
    options.windows_names = c.windows;
    options.exclude = c.exclude;
    Selection selection = select(tree_of(c.tree), options);
    EXPECT_EQ(!selection.errors.empty(), c.fails);
  }
  // The message shows a line break as an escape, not as the end of a line.
  Selection broken = select(tree_of({"inc\r\nx/a.h"}), {});
  ASSERT_EQ(broken.errors.size(), 1u);
  EXPECT_NE(broken.errors[0].find("/w/t/inc\\r\\nx/ (the build files of Ninja and Makefiles "
                                  "cannot hold a line break in a path)"),
            std::string::npos)
      << broken.errors[0];
}

// Headers CMake would not find as a target's sources, where it would fail
// the configure though nothing includes them, are left out, named in a
// warning and in the record; the others stay.
TEST(Selector, HeadersCMakeWouldNotFindAreLeftOutAndNamed) {
  Tree tree = tree_of({"ok.h", "win\\path.h", "cr\r\nx.h", "x;y.h", "locked.h", "dir/in.h"});
  tree[""].push_back(file("dangling.h", EntryKind::link_to_other));
  tree[""].push_back(file("linked.h", EntryKind::link_to_regular));
  SelectOptions options;
  options.cmake_finds = [](const std::string& path) { return path != "locked.h"; };
  Selection selection = select(tree, options);
  EXPECT_TRUE(selection.errors.empty());
  EXPECT_EQ(selection.headers, (std::vector<std::string>{"dir/in.h", "linked.h", "ok.h"}));
  std::map<std::string, std::string> reasons;
  for (const LeftOut& left : selection.left_out) {
    reasons[left.path] = left.reason;
  }
  EXPECT_EQ(reasons["dangling.h"], "a link to no file");
  EXPECT_EQ(reasons["locked.h"], "unreadable");
  EXPECT_EQ(reasons["win\\path.h"], "CMake would turn its '\\' into '/'");
  EXPECT_EQ(reasons["cr\r\nx.h"],
            "the build files of Ninja and Makefiles cannot hold a line break in a path");
  EXPECT_EQ(reasons["x;y.h"], "CMake would split it at ';' into several paths");
  std::string warnings = all_warnings(selection);
  for (const char* named :
       {"  /w/t/dangling.h (a link to no file)\n", "  /w/t/locked.h (unreadable)\n",
        "  /w/t/win\\path.h (", "  /w/t/cr\\r\\nx.h (", "  /w/t/x;y.h ("}) {
    EXPECT_NE(warnings.find(named), std::string::npos) << named << "\n" << warnings;
  }
}

}  // namespace
}  // namespace fernwright::scan
