#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "pattern.h"

// PatternList against git itself: random trees on disk, random .gitignore
// lines made of the pieces whose corners matter, and for every path the line
// that git check-ignore names compared with the one PatternList finds.

namespace fernwright::scan {
namespace {

using fernwright::testing::RunOptions;
using fernwright::testing::RunResult;
using fernwright::testing::TempDir;

constexpr int k_trees = 60;
constexpr int k_lists_per_tree = 5;

// Draws from mt19937's own output, whose sequence the standard fixes, so a
// seed gives the same cases with every standard library.
class Draw {
 public:
  explicit Draw(std::uint32_t seed) : engine_(seed) {}
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
  bool one_in(std::size_t n) { return below(n) == 0; }
  char from(std::string_view set) { return set[below(set.size())]; }

 private:
  std::mt19937 engine_;
};

// Letters of both cases, with what patterns read specially and a few more.
constexpr std::string_view k_name_bytes = "aabbABc [ ]!*#-.";
// Classes git knows and some it does not, which make the pattern match nothing.
constexpr std::string_view k_classes[] = {"alpha", "upper", "lower", "punct", "space",
                                          "alnum", "digit", "word",  "ALPHA", ""};

struct Entry {
  std::string path;
  bool is_directory;
};

std::string random_name(Draw& draw) {
  for (;;) {
    std::string name;
    std::size_t length = 1 + draw.below(3);
    for (std::size_t i = 0; i < length; ++i) {
      name += draw.from(k_name_bytes);
    }
    if (name != "." && name != "..") {
      return name;
    }
  }
}

// A tree down to `deepest` (0: the top's own entries), its entries in
// pre-order (a directory before what it holds), each name once in its
// directory; the deeper trees narrower, so that "**" has levels to span.
void random_tree(Draw& draw, const std::string& parent, int depth, int deepest,
                 std::vector<Entry>& entries) {
  std::size_t count = depth == 0 ? 4 + draw.below(5) : draw.below(deepest > 2 ? 4 : 5);
  std::vector<std::string> taken;
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = random_name(draw);
    if (std::find(taken.begin(), taken.end(), name) != taken.end()) {
      continue;
    }
    taken.push_back(name);
    std::string path = parent.empty() ? name : parent + "/" + name;
    bool directory = depth < deepest && !draw.one_in(3);
    entries.push_back({path, directory});
    if (directory) {
      random_tree(draw, path, depth + 1, deepest, entries);
    }
  }
}

std::string random_bracket(Draw& draw) {
  std::string text = "[";
  if (draw.one_in(3)) {
    text += draw.one_in(2) ? "!" : "^";
  }
  if (draw.one_in(4)) {
    text += "]";
  }
  std::size_t members = 1 + draw.below(3);
  for (std::size_t i = 0; i < members; ++i) {
    switch (draw.below(7)) {
      case 0:
        text += draw.from(k_name_bytes);
        text += '-';
        text += draw.from(k_name_bytes);
        break;
      case 1:
        text += "[:" + std::string(k_classes[draw.below(std::size(k_classes))]) + ":]";
        break;
      case 2:
        // What only looks like a class: "[:]", "[:a]", "[::]".
        text += "[:";
        text += std::string(draw.below(2), draw.from("a:"));
        break;
      case 3:
        text += '\\';
        text += draw.from(k_name_bytes);
        break;
      case 4:
        text += '-';
        break;
      default:
        text += draw.from(k_name_bytes);
    }
  }
  if (!draw.one_in(20)) {
    text += "]";
  }
  return text;
}

// One name's worth of pattern: pieces, or now and then a name of the tree.
std::string random_component(Draw& draw, const std::vector<Entry>& entries) {
  if (draw.one_in(3)) {
    const std::string& path = entries[draw.below(entries.size())].path;
    std::string name = path.substr(path.rfind('/') + 1);
    if (!draw.one_in(3)) {
      return name;
    }
    // Part of it, the rest left to a wildcard.
    std::size_t cut = draw.below(name.size() + 1);
    return draw.one_in(2) ? name.substr(0, cut) + "*" : "*" + name.substr(cut);
  }
  if (draw.one_in(8)) {
    return "**";
  }
  std::string text;
  std::size_t pieces = 1 + draw.below(3);
  for (std::size_t i = 0; i < pieces; ++i) {
    switch (draw.below(8)) {
      case 0:
        text += "*";
        break;
      case 1:
        text += "?";
        break;
      case 2:
        text += "**";
        break;
      case 3:
        text += random_bracket(draw);
        break;
      case 4:
        text += '\\';
        text += draw.from(k_name_bytes);
        break;
      default:
        text += draw.from(k_name_bytes);
    }
  }
  return text;
}

// A path of the tree with a byte or two turned into a wildcard, an escape or
// a bracket, so that the pattern comes close to matching, "/" included.
std::string near_path(Draw& draw, const std::vector<Entry>& entries) {
  std::string path = entries[draw.below(entries.size())].path;
  std::size_t changes = 1 + draw.below(2);
  for (std::size_t i = 0; i < changes; ++i) {
    std::size_t at = draw.below(path.size());
    std::string byte(1, path[at]);
    const std::string replacements[] = {
        "?", "*", "**", "\\" + byte, "[" + byte + "]", "[!" + byte + "]", "[!x]",
        // A class git does not know; "[:]", which is no class; a "-" after a range.
        "[" + byte + "[:word:]]", "[" + byte + "[:]", "[" + byte + "-" + byte + "-~]"};
    path.replace(at, 1, replacements[draw.below(std::size(replacements))]);
  }
  return path;
}

std::string random_line(Draw& draw, const std::vector<Entry>& entries) {
  switch (draw.below(25)) {
    case 0:
      return "";
    case 1:
      return "#" + random_component(draw, entries);
    case 2:
      return "\\#" + random_component(draw, entries);
    default:
      break;
  }
  std::string line;
  if (draw.one_in(4)) {
    line += "!";
  } else if (draw.one_in(12)) {
    line += "\\!";
  }
  if (draw.one_in(4)) {
    line += "/";
  }
  if (draw.one_in(4)) {
    line += near_path(draw, entries);
  } else {
    std::size_t components = 1 + draw.below(3);
    for (std::size_t i = 0; i < components; ++i) {
      line += (i > 0 ? "/" : "") + random_component(draw, entries);
    }
  }
  if (draw.one_in(4)) {
    line += "/";
  }
  if (draw.one_in(6)) {
    line += draw.one_in(2) ? "\\ " : " ";
    line += std::string(draw.below(3), ' ');
    if (draw.one_in(4)) {
      line += "\\";
    }
  }
  return line;
}

std::string shown_line(const std::string& line) {
  std::string shown = "  '";
  for (char c : line) {
    shown += c == '\'' ? std::string("\\'") : std::string(1, c);
  }
  return shown + "'\n";
}

// The line of .gitignore that git names for each path (0: none), read from
// check-ignore's -z -v -n answer: source, line, pattern and path, each
// ended by a NUL.
std::map<std::string, int> git_lines(const std::string& top, const std::string& paths_file,
                                     bool fold_case, const std::string& home) {
  RunOptions options;
  options.environment = {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "GIT_CONFIG_NOSYSTEM=1"};
  RunResult run = fernwright::testing::run_program(
      {"/bin/sh", "-c",
       "exec \"$0\" -c core.ignorecase=\"$1\" check-ignore --no-index -v -n -z --stdin < \"$2\"",
       FERNWRIGHT_GIT, fold_case ? "true" : "false", paths_file},
      top, options);
  std::map<std::string, int> lines;
  if (run.status != 0 && run.status != 1) {
    ADD_FAILURE() << "git check-ignore failed (" << run.status << "): " << run.err;
    return lines;
  }
  std::vector<std::string> fields;
  std::string field;
  for (char c : run.out) {
    if (c == '\0') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  for (std::size_t i = 0; i + 4 <= fields.size(); i += 4) {
    if (!fields[i].empty() && fields[i] != ".gitignore") {
      ADD_FAILURE() << "git read a pattern from " << fields[i];
    }
    lines[fields[i + 3]] = fields[i + 1].empty() ? 0 : std::stoi(fields[i + 1]);
  }
  return lines;
}

TEST(GitPatterns, PatternListNamesTheLineGitNames) {
  if (std::string(FERNWRIGHT_GIT).empty()) {
    GTEST_SKIP() << "no git was found when this build was configured (FERNWRIGHT_GIT is empty)";
  }
  int compared = 0;
  int matched = 0;
  int disagreements = 0;
  for (int tree = 0; tree < k_trees; ++tree) {
    Draw draw(static_cast<std::uint32_t>(1000 + tree));
    TempDir dir;
    std::string top = dir / "tree";
    std::string home = dir / "home";
    fernwright::testing::make_directories(top);
    fernwright::testing::make_directories(home);
    std::vector<Entry> entries;
    random_tree(draw, "", 0, 2 + tree % 3, entries);
    std::string paths_input;
    for (const Entry& entry : entries) {
      if (entry.is_directory) {
        fernwright::testing::make_directories(top + "/" + entry.path);
      } else {
        fernwright::testing::write_file(top + "/" + entry.path, "");
      }
      paths_input += entry.path + '\0';
    }
    fernwright::testing::write_file(dir / "paths", paths_input);
    RunResult init = fernwright::testing::run_program({FERNWRIGHT_GIT, "init", "-q"}, top);
    ASSERT_EQ(init.status, 0) << init.err;

    for (int list = 0; list < k_lists_per_tree; ++list) {
      std::vector<std::string> lines(1 + draw.below(6));
      for (std::string& line : lines) {
        line = random_line(draw, entries);
      }
      std::string file;
      for (const std::string& line : lines) {
        file += line + "\n";
      }
      fernwright::testing::write_file(top + "/.gitignore", file);

      for (bool fold_case : {false, true}) {
        std::map<std::string, int> git = git_lines(top, dir / "paths", fold_case, home);
        ASSERT_EQ(git.size(), entries.size()) << "git answered for other paths than asked";
        PatternList patterns(lines, fold_case);
        // Directories excluded so far: git does not look beneath them.
        std::vector<std::string> excluded;
        for (const Entry& entry : entries) {
          bool beneath = false;
          for (const std::string& directory : excluded) {
            beneath = beneath || entry.path.compare(0, directory.size() + 1, directory + "/") == 0;
          }
          int theirs = git[entry.path];
          if (beneath) {
            EXPECT_NE(theirs, 0) << "git names no line for '" << entry.path
                                 << "', beneath an excluded directory";
            continue;
          }
          int ours = patterns.last_match(entry.path, entry.is_directory) + 1;
          ++compared;
          matched += ours != 0 ? 1 : 0;
          if (ours != theirs) {
            ++disagreements;
            std::ostringstream lines_shown;
            for (const std::string& line : lines) {
              lines_shown << shown_line(line);
            }
            ADD_FAILURE() << "'" << entry.path << "'" << (entry.is_directory ? " (directory)" : "")
                          << (fold_case ? " with core.ignorecase" : "") << ": git names line "
                          << theirs << ", PatternList line " << ours << "; tree " << tree
                          << ", the lines:\n"
                          << lines_shown.str();
          }
          if (patterns.excluded(entry.path, entry.is_directory) && entry.is_directory) {
            excluded.push_back(entry.path);
          }
        }
      }
    }
  }
  // The random lines must match often enough to test something.
  EXPECT_GT(matched, compared / 10) << matched << " of " << compared << " paths matched";
  std::cout << compared << " paths compared, " << matched << " matched a line, " << disagreements
            << " disagreements\n";
}

}  // namespace
}  // namespace fernwright::scan
