#include "selection.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>

#include "block.h"
#include "error.h"
#include "paths.h"
#include "suffixes.h"

namespace fernwright::scan {

namespace {

// A file of this name is what fernwright leaves when it is run by hand: no
// source, and nothing an #include looks for.
constexpr std::string_view k_tool_output = "fernwright.txt";
constexpr std::size_t k_shown_lines = 40;

bool is_version_directory(std::string_view name) {
  std::size_t digits = 0;
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') {
    ++digits;
  }
  return digits > 0 && digits + 1 < name.size() && name[digits] == '.' && name[digits + 1] >= '0' &&
         name[digits + 1] <= '9';
}

std::string folded(std::string_view text, bool fold_case) {
  return ascii_folded<char>(text, fold_case);
}

// What a regular expression given as an EXCLUDE pattern likely meant, as a
// pattern ("^bootloaders(/|$)" gives "/bootloaders/"), or "" where no one
// pattern says it.
std::string pattern_for_regular_expression(std::string_view pattern) {
  bool caret = !pattern.empty() && pattern.front() == '^';
  std::string_view body = pattern;
  std::string out;
  if (caret) {
    body.remove_prefix(1);
    out += '/';
  }
  std::string tail;
  for (std::string_view ending : {"(/|$)", "(/.*)?$", "/.*$", "/.*", "/$", "/"}) {
    if (body.size() > ending.size() && body.substr(body.size() - ending.size()) == ending) {
      body.remove_suffix(ending.size());
      tail = "/";
      break;
    }
  }
  if (tail.empty() && !body.empty() && body.back() == '$') {
    body.remove_suffix(1);
  }
  for (std::size_t i = 0; i < body.size(); ++i) {
    char c = body[i];
    if (c == '\\' && i + 1 < body.size()) {
      out += body[++i];
    } else if (body.substr(i, 5) == "[^/]*") {
      out += '*';
      i += 4;
    } else if (c == '.' && i + 1 < body.size() && body[i + 1] == '*') {
      out += '*';
      ++i;
    } else if (c == '.') {
      out += '?';
    } else if (c == '(' || c == ')' || c == '|' || c == '+' || c == '^' || c == '$') {
      return "";  // nothing a single pattern says
    } else {
      out += c;
    }
  }
  return out.empty() || out == "/" ? "" : out + tail;
}

// Whether a directory's entries look like the build output a vendor's IDE
// leaves beside its project (a Debug/ with a makefile, *.o, *.d, *.su):
// object files, with a makefile or dependency files beside them.
bool is_build_output(const std::vector<WalkedEntry>& entries) {
  bool objects = false;
  bool made = false;
  for (const WalkedEntry& entry : entries) {
    if (entry.kind == EntryKind::directory || entry.kind == EntryKind::link_to_directory) {
      continue;
    }
    std::string_view name = entry.name;
    objects = objects || ends_with_ascii<char>(name, ".o", true) ||
              ends_with_ascii<char>(name, ".obj", true);
    made =
        made || name == "makefile" || name == "Makefile" || ends_with_ascii<char>(name, ".d", true);
  }
  return objects && made;
}

// The EXCLUDE argument that leaves out the directory `path` and all beneath
// it: the line "/<path>/" with git's escapes, quoted for CMake.
std::string exclude_argument(std::string_view path) {
  std::string line = "/";
  for (char c : path) {
    if (c == '\\' || c == '*' || c == '?' || c == '[') {
      line += '\\';
    }
    line += c;
  }
  line += '/';
  std::string quoted = "\"";
  for (char c : line) {
    if (c == '\\' || c == '"' || c == '$') {
      quoted += '\\';
    }
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::string listed_lines(const std::vector<std::string>& items) {
  std::string text;
  std::size_t count = 0;
  for (const std::string& item : items) {
    if (++count > k_shown_lines) {
      text += "\n  ... and " + std::to_string(items.size() - k_shown_lines) + " more";
      break;
    }
    text += "\n  " + item;
  }
  return text;
}

const char* path_trouble(std::string_view path, PathStyle style) {
  if (path.find_first_of("\r\n") != std::string_view::npos) {
    return "the build files of Ninja and Makefiles cannot hold a line break in a path";
  }
  return cmake_cannot_read<char>(path, style);
}

bool path_less(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) {
      // '/' before every other byte: a directory's names before a sibling's
      // that only begins like it.
      if (a[i] == '/') {
        return true;
      }
      if (b[i] == '/') {
        return false;
      }
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
  }
  return a.size() < b.size();
}

RegularExpressionLook regular_expression_look(std::string_view line) {
  // The line's parts as git reads them: an escape ("\\x"), a bracket
  // expression ("[...]", with "]" first and "[:class:]" inside), or one byte
  // that may be special.
  struct Part {
    std::string_view text;
    bool plain;  // a byte that is neither escaped nor in brackets
  };
  std::vector<Part> parts;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t end = i + 1;
    if (line[i] == '\\' && end < line.size()) {
      end = i + 2;
    } else if (line[i] == '[') {
      std::size_t j = i + 1;
      if (j < line.size() && (line[j] == '!' || line[j] == '^')) {
        ++j;
      }
      if (j < line.size() && line[j] == ']') {
        ++j;
      }
      while (j < line.size() && line[j] != ']') {
        if (line.compare(j, 2, "[:") == 0 && line.find(":]", j + 2) != std::string_view::npos) {
          j = line.find(":]", j + 2) + 2;
        } else {
          j += line[j] == '\\' && j + 1 < line.size() ? 2 : 1;
        }
      }
      end = j < line.size() ? j + 1 : i + 1;  // an unclosed "[" is a byte
    }
    parts.push_back({line.substr(i, end - i), end == i + 1});
    i = end;
  }
  auto is = [&](std::size_t at, char c) {
    return at < parts.size() && parts[at].plain && parts[at].text[0] == c;
  };
  std::size_t start = is(0, '!') ? 1 : 0;
  bool caret = is(start, '^');
  bool dollar = !parts.empty() && is(parts.size() - 1, '$');
  std::size_t open = parts.size();
  std::size_t bar = parts.size();
  bool alternation = false;
  std::vector<bool> any(parts.size(), false);  // the "." of a ".*" inside a name
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (is(i, '(') && open == parts.size()) {
      open = i;
    } else if (is(i, '|') && open < i) {
      bar = i;
    } else if (is(i, ')') && bar < i) {
      alternation = true;
    }
    any[i] = is(i, '.') && is(i + 1, '*') && i > start && !is(i - 1, '/') && i + 2 < parts.size() &&
             !is(i + 2, '/');
  }
  RegularExpressionLook look;
  look.looks =
      caret || dollar || alternation || std::find(any.begin(), any.end(), true) != any.end();
  if (!look.looks) {
    return look;
  }
  look.likely = pattern_for_regular_expression(line.substr(start));
  if (start == 1 && !look.likely.empty()) {
    look.likely = "!" + look.likely;
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i == start && caret) {
      look.as_git_reads += "\\^";
    } else if (i + 1 == parts.size() && dollar) {
      look.as_git_reads += "[$]";
    } else if (is(i, '(') || is(i, ')')) {
      look.as_git_reads += "[" + std::string(parts[i].text) + "]";
    } else if (any[i]) {
      look.as_git_reads += "[.]";
    } else {
      look.as_git_reads += parts[i].text;
    }
  }
  return look;
}

Selector::Selector(SelectOptions options)
    : options_(std::move(options)),
      exclude_(options_.exclude, options_.fold_case),
      first_(options_.first, options_.fold_case),
      matched_(options_.exclude.size(), false) {}

std::string Selector::shown(std::string_view path) const {
  return path.empty() ? options_.top : options_.top + "/" + std::string(path);
}

// Marks the EXCLUDE patterns that match `path`, deciding or not: one that
// matches only what is never looked at is named as matching nothing.
void Selector::note_matches(std::string_view path, bool is_directory) {
  const std::vector<Pattern>& patterns = exclude_.patterns();
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (!matched_[i] && patterns[i].matches(path, is_directory, options_.fold_case)) {
      matched_[i] = true;
    }
  }
}

// The index of the EXCLUDE pattern that leaves `path` out, or -1.
int Selector::decide(std::string_view path, bool is_directory) {
  if (exclude_.empty()) {
    return -1;
  }
  int at = exclude_.last_match(path, is_directory);
  // Only a path that some pattern matches is asked of each pattern in turn:
  // the list rejects the others quickly, where asking each of 200 patterns
  // about every path took 40% of the program's time outside the kernel.
  if (at >= 0) {
    note_matches(path, is_directory);
  }
  if (at < 0 || exclude_.patterns()[static_cast<std::size_t>(at)].negated()) {
    return -1;
  }
  return at;
}

bool Selector::enter(const std::string& path) {
  if (!options_.build_directory.empty() && path == options_.build_directory) {
    left_out_.push_back({path + "/", "the build directory"});
    build_directories_.push_back(path);
    return false;
  }
  std::string_view name = name_of(path);
  if (!options_.keep_hidden && !name.empty() && name.front() == '.') {
    left_out_.push_back({path + "/", "hidden"});
    return false;
  }
  int excluded = decide(path, /*is_directory=*/true);
  if (excluded >= 0) {
    left_out_.push_back(
        {path + "/", "EXCLUDE:" + std::to_string(excluded + 1) + ":" +
                         exclude_.patterns()[static_cast<std::size_t>(excluded)].text()});
    return false;
  }
  // Nothing beneath a build directory found so far is walked.
  std::string parent = parent_of(path);
  return std::find(build_directories_.begin(), build_directories_.end(), parent) ==
         build_directories_.end();
}

void Selector::visit(const std::string& path, std::vector<WalkedEntry> entries) {
  bool build = false;
  for (const WalkedEntry& entry : entries) {
    if (entry.name == "CMakeCache.txt") {
      build = true;
    }
  }
  if (name_of(path) == "CMakeFiles" && !path.empty()) {
    for (const WalkedEntry& entry : entries) {
      if (entry.kind == EntryKind::directory && is_version_directory(entry.name)) {
        build_directories_.push_back(parent_of(path));
        break;
      }
    }
  }
  if (build) {
    build_directories_.push_back(path);
  }
  directories_.push_back(Directory{path, std::move(entries), /*gone=*/false});
}

struct Selector::Findings {
  std::vector<std::string> untaken;           // named like other sources
  std::vector<std::string> not_regular;       // named like a source, and no regular file
  std::vector<std::string> unknown_language;  // a suffix CMake knows no language for
  std::vector<std::string> unlistable;        // paths CMake cannot be told
  std::vector<std::string> lost_headers;      // headers CMake would not find
  std::vector<std::string> build_output;      // directories of an IDE's build output
};

// Why CMake would not find the header at `path` as a target's source, where
// the configure would fail ("Cannot find source file") though no #include
// names it, or nullptr.
const char* Selector::header_trouble(const std::string& path, EntryKind kind,
                                     PathStyle style) const {
  if (kind == EntryKind::link_to_other) {
    return "a link to no file";
  }
  if (const char* reason = path_trouble(path, style)) {
    return reason;
  }
  if (options_.cmake_finds && !options_.cmake_finds(path)) {
    return "unreadable";
  }
  return nullptr;
}

Selection Selector::finish() {
  Selection selection;
  if (!index_walk(selection)) {
    return selection;
  }
  leave_out_build_directories();
  // For each kept directory, whether it holds what an #include can find.
  std::vector<bool> holds_other(directories_.size(), false);
  Findings findings;
  take_files(selection, holds_other, findings);
  put_first(selection, include_directories(std::move(holds_other)));
  report_unmatched_excludes(selection);
  report_files(selection, findings);
  report_names_held_twice(selection);

  for (LeftOut& left : left_out_) {
    selection.left_out.push_back(std::move(left));
  }
  std::sort(selection.left_out.begin(), selection.left_out.end(),
            [](const LeftOut& a, const LeftOut& b) { return path_less(a.path, b.path); });
  return selection;
}

// The directories in path order, and their index; false, with the error,
// when the top was not listed or is a build directory.
bool Selector::index_walk(Selection& selection) {
  std::sort(directories_.begin(), directories_.end(),
            [](const Directory& a, const Directory& b) { return path_less(a.path, b.path); });
  // (Made once the order is known: at 50,000 directories a map kept up
  // during the walk too took a fifth of the program's time outside the
  // kernel.)
  index_.clear();
  index_.reserve(directories_.size());
  for (std::size_t i = 0; i < directories_.size(); ++i) {
    index_.emplace(directories_[i].path, i);
  }
  if (directories_.empty() || !directories_.front().path.empty()) {
    selection.errors.push_back("cannot list '" + options_.top + "': is it readable?");
    return false;
  }
  if (std::find(build_directories_.begin(), build_directories_.end(), "") !=
      build_directories_.end()) {
    selection.errors.push_back("'" + options_.top +
                               "' holds a CMakeCache.txt or CMakeFiles/<version>/: it is a build "
                               "directory, of which nothing is taken");
    return false;
  }
  return true;
}

// Build directories go with everything beneath them, and so do the
// directories between them and the top that hold nothing else.
void Selector::leave_out_build_directories() {
  std::unordered_set<std::string> builds(build_directories_.begin(), build_directories_.end());
  std::unordered_set<std::string> gone = builds;
  for (const std::string& build : builds) {
    if (index_.count(build) != 0) {
      left_out_.push_back({build + "/", "a build directory"});
    }
  }
  std::vector<std::string> candidates;
  for (const std::string& build : builds) {
    if (build.find('/') != std::string::npos) {
      candidates.push_back(parent_of(build));
    }
  }
  while (!candidates.empty()) {
    std::vector<std::string> next;
    for (const std::string& candidate : candidates) {
      auto found = index_.find(candidate);
      if (found == index_.end() || gone.count(candidate) != 0) {
        continue;
      }
      const Directory& directory = directories_[found->second];
      bool only_builds = std::all_of(directory.entries.begin(), directory.entries.end(),
                                     [&](const WalkedEntry& entry) {
                                       return entry.kind == EntryKind::directory &&
                                              gone.count(join_path(candidate, entry.name)) != 0;
                                     });
      if (only_builds) {
        gone.insert(candidate);
        left_out_.push_back({candidate + "/", "holds only build directories"});
        if (candidate.find('/') != std::string::npos) {
          next.push_back(parent_of(candidate));
        }
      }
    }
    candidates = std::move(next);
  }
  auto is_gone = [&](std::string path) {
    for (;;) {
      if (gone.count(path) != 0) {
        return true;
      }
      if (path.empty()) {
        return false;
      }
      path = parent_of(path);
    }
  };
  for (Directory& directory : directories_) {
    directory.gone = !directory.path.empty() && is_gone(directory.path);
  }
}

// The kept directories and their files: sources by suffix, headers, what an
// #include can find, what is left out by a pattern, and what to name.
void Selector::take_files(Selection& selection, std::vector<bool>& holds_other,
                          Findings& findings) {
  // The suffixes taken, longest first so that ".s.gcc" wins over ".gcc".
  std::vector<Suffix> suffixes;
  for (const KnownSuffix& known : known_suffixes()) {
    if (known.taken) {
      suffixes.push_back({std::string(known.text), ""});
    }
  }
  suffixes.insert(suffixes.end(), options_.extra_suffixes.begin(), options_.extra_suffixes.end());
  std::stable_sort(suffixes.begin(), suffixes.end(),
                   [](const Suffix& a, const Suffix& b) { return a.text.size() > b.text.size(); });
  PathStyle style = options_.windows_names ? PathStyle::windows : PathStyle::posix;

  for (std::size_t d = 0; d < directories_.size(); ++d) {
    const Directory& directory = directories_[d];
    if (directory.gone) {
      continue;
    }
    if (const char* reason = path_trouble(directory.path, style)) {
      if (!directory.path.empty()) {
        findings.unlistable.push_back(display_text(shown(directory.path)) + "/ (" + reason + ")");
      }
    }
    selection.directories.push_back(directory.path);
    if (!directory.path.empty() && is_build_output(directory.entries) &&
        std::none_of(findings.build_output.begin(), findings.build_output.end(),
                     [&](const std::string& named) {
                       return directory.path.compare(0, named.size() + 1, named + "/") == 0;
                     })) {
      findings.build_output.push_back(directory.path);
    }
    for (const WalkedEntry& entry : directory.entries) {
      std::string path = join_path(directory.path, entry.name);
      if (entry.kind == EntryKind::directory) {
        auto found = index_.find(path);
        if (found == index_.end() || directories_[found->second].gone) {
          holds_other[d] = true;  // left out, or not walked: still found by an #include
          selection.unwalked.push_back(path);
        }
        continue;
      }
      if (entry.kind == EntryKind::link_to_directory) {
        selection.unwalked.push_back(path);
      } else {
        selection.files.push_back(path);
      }
      if (entry.name == k_tool_output) {
        continue;
      }
      int excluded = decide(path, /*is_directory=*/false);
      if (excluded >= 0) {
        holds_other[d] = true;
        selection.left_out.push_back(
            {path, "EXCLUDE:" + std::to_string(excluded + 1) + ":" +
                       exclude_.patterns()[static_cast<std::size_t>(excluded)].text()});
        continue;
      }
      const Suffix* taken = nullptr;
      for (const Suffix& suffix : suffixes) {
        if (ends_with_ascii<char>(entry.name, suffix.text, options_.fold_case)) {
          taken = &suffix;
          break;
        }
      }
      if (taken == nullptr) {
        holds_other[d] = true;
        if (has_untaken_source_suffix(entry.name, options_.fold_case)) {
          findings.untaken.push_back(shown(path));
        }
        if (has_header_suffix(entry.name)) {
          if (const char* reason = header_trouble(path, entry.kind, style)) {
            selection.left_out.push_back({path, reason});
            findings.lost_headers.push_back(display_text(shown(path)) + " (" + reason + ")");
          } else {
            selection.headers.push_back(path);
          }
        }
        continue;
      }
      if (entry.kind != EntryKind::regular && entry.kind != EntryKind::link_to_regular) {
        holds_other[d] = true;
        findings.not_regular.push_back(shown(path));
        continue;
      }
      if (const char* reason = path_trouble(path, style)) {
        findings.unlistable.push_back(display_text(shown(path)) + " (" + reason + ")");
        continue;
      }
      const KnownSuffix* known = known_suffix(taken->text, options_.fold_case);
      Source source{path, taken->language, !taken->language.empty(), /*unknown_to_driver=*/false};
      if (source.language == "ASM") {
        source.unknown_to_driver =
            known == nullptr || (known->reading != DriverReading::preprocessed_assembler &&
                                 known->reading != DriverReading::plain_assembler);
      }
      if (source.language.empty()) {
        if (known != nullptr) {
          source.language = std::string(known->language);
          source.set_language = known->set_language;
        } else {
          findings.unknown_language.push_back(shown(path));
        }
      }
      selection.sources.push_back(std::move(source));
    }
  }
  if (!findings.unlistable.empty()) {
    selection.errors.push_back(
        "CMake cannot be told these paths exactly; rename them or EXCLUDE them:" +
        listed_lines(findings.unlistable));
  }

  std::sort(selection.sources.begin(), selection.sources.end(),
            [](const Source& a, const Source& b) { return path_less(a.path, b.path); });
  std::sort(selection.headers.begin(), selection.headers.end(), path_less);
  std::sort(selection.files.begin(), selection.files.end(), path_less);
  std::sort(selection.unwalked.begin(), selection.unwalked.end(), path_less);
}

// Include directories in path order: those that hold, or have beneath
// them, anything but sources and kept directories. (In reverse path order
// every directory comes after all those beneath it.)
std::vector<std::string> Selector::include_directories(std::vector<bool> holds_other) const {
  bool all = options_.all_include_directories;
  for (std::size_t d = directories_.size(); d-- > 0 && !all;) {
    if (directories_[d].gone || !holds_other[d] || directories_[d].path.empty()) {
      continue;
    }
    auto parent = index_.find(parent_of(directories_[d].path));
    if (parent != index_.end()) {
      holds_other[parent->second] = true;
    }
  }
  std::vector<std::string> include;
  for (std::size_t d = 0; d < directories_.size(); ++d) {
    if (!directories_[d].gone && (all || holds_other[d])) {
      include.push_back(directories_[d].path);
    }
  }
  return include;
}

// FIRST: the directories each pattern matches, or that lie beneath one it
// matches (as EXCLUDE's leaves out everything beneath), in the order of the
// patterns, then the others in path order.
void Selector::put_first(Selection& selection, const std::vector<std::string>& include) const {
  const std::vector<Pattern>& first = first_.patterns();
  std::vector<std::vector<std::string>> groups(first.size() + 1);
  std::vector<bool> first_matched(first.size(), false);
  for (const Pattern& pattern : first) {
    if (pattern.negated()) {
      selection.errors.push_back("FIRST pattern '" + pattern.text() +
                                 "': a '!' takes nothing back there; give the directories to put "
                                 "first");
    }
  }
  auto matches = [&](const Pattern& pattern, const std::string& directory) {
    for (std::string at = directory; !at.empty(); at = parent_of(at)) {
      if (pattern.matches(at, /*is_directory=*/true, options_.fold_case)) {
        return true;
      }
    }
    return false;
  };
  for (const std::string& directory : include) {
    std::size_t group = first.size();
    for (std::size_t p = 0; p < first.size() && !directory.empty(); ++p) {
      if (!first[p].is_blank_or_comment() && matches(first[p], directory)) {
        group = std::min(group, p);
        first_matched[p] = true;
      }
    }
    groups[group].push_back(directory);
  }
  for (std::vector<std::string>& group : groups) {
    selection.include_directories.insert(selection.include_directories.end(), group.begin(),
                                         group.end());
  }
  std::vector<std::string> unmatched_first;
  for (std::size_t p = 0; p < first.size(); ++p) {
    if (!first_matched[p] && !first[p].is_blank_or_comment()) {
      unmatched_first.push_back(first[p].text());
    }
  }
  if (!unmatched_first.empty()) {
    selection.warnings.push_back("these FIRST patterns match no include directory in '" +
                                 options_.top +
                                 "' (mend or drop them):" + listed_lines(unmatched_first));
  }
}

// EXCLUDE lines that look like regular expressions, by their text alone
// (whether they match a file of the moment must not change what is said),
// and those that matched nothing looked at: a typo.
void Selector::report_unmatched_excludes(Selection& selection) const {
  std::vector<std::string> unmatched;
  std::vector<std::string> expressions;
  const std::vector<Pattern>& patterns = exclude_.patterns();
  for (std::size_t i = 0; i < patterns.size(); ++i) {
    if (patterns[i].is_blank_or_comment()) {
      continue;
    }
    RegularExpressionLook look = regular_expression_look(patterns[i].text());
    if (look.looks) {
      expressions.push_back(
          patterns[i].text() + "  (" +
          (look.likely.empty() ? "" : "as a pattern, perhaps " + look.likely + "; ") +
          "as git reads it, " + look.as_git_reads + ")");
    } else if (!matched_[i]) {
      unmatched.push_back(patterns[i].text());
    }
  }
  if (!expressions.empty()) {
    selection.warnings.push_back(
        "these EXCLUDE lines look like regular expressions, but each is read as git reads a line "
        "of a .gitignore (such as \"/bootloaders/\" or \"*_test.c\"); write the pattern meant, "
        "or the same line as git reads it, which silences this:" +
        listed_lines(expressions));
  }
  if (!unmatched.empty()) {
    selection.warnings.push_back("these EXCLUDE patterns match nothing in '" + options_.top +
                                 "' (nothing beneath a directory left out is looked at; mend or "
                                 "drop them):" +
                                 listed_lines(unmatched));
  }
}

// Files named like sources that are not taken, or not compiled.
void Selector::report_files(Selection& selection, const Findings& findings) const {
  if (!findings.build_output.empty()) {
    std::vector<std::string> lines;
    for (const std::string& path : findings.build_output) {
      lines.push_back(display_text(shown(path)) + "/  (EXCLUDE " + exclude_argument(path) + ")");
    }
    selection.warnings.push_back(
        "these directories look like an IDE's build output (object files beside a makefile or "
        "dependency files), and are walked as the tree's own, their directories as include "
        "directories; leave each out with the EXCLUDE line after it:" +
        listed_lines(lines));
  }
  if (!findings.untaken.empty()) {
    selection.warnings.push_back(
        "these files are not taken as sources, since their suffixes are not among .c, .cpp and "
        ".S; add them with EXTRA_SUFFIXES (such as .s for a startup file), or EXCLUDE or rename "
        "them:" +
        listed_lines(findings.untaken));
  }
  if (!findings.not_regular.empty()) {
    selection.warnings.push_back(
        "these are named like sources but are no regular files (a FIFO, a device, a link to a "
        "directory or to nothing), so they are not taken; EXCLUDE them to say so:" +
        listed_lines(findings.not_regular));
  }
  if (!findings.lost_headers.empty()) {
    selection.warnings.push_back(
        "these headers are left out of the target's sources, since CMake would not find them "
        "and fail the configure; an #include of one fails to compile:" +
        listed_lines(findings.lost_headers));
  }
  if (!findings.unknown_language.empty()) {
    selection.warnings.push_back(
        "CMake compiles none of these sources, since it knows no language for their suffixes; "
        "name it with the suffix, such as EXTRA_SUFFIXES .s.gcc=ASM:" +
        listed_lines(findings.unknown_language));
  }
}

// Header names held by more than one include directory, in search order:
// the guess at shadowing without FOLLOW_INCLUDES, which names every
// ambiguous #include exactly instead.
void Selector::report_names_held_twice(Selection& selection) const {
  if (!options_.report_names_held_twice) {
    return;
  }
  std::map<std::string, std::vector<std::string>> holders;
  std::unordered_map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < selection.include_directories.size(); ++i) {
    position.emplace(selection.include_directories[i], i);
  }
  std::unordered_set<std::string> allowed;
  for (const std::string& name : options_.allow_shadowing) {
    allowed.insert(folded(name, options_.fold_case));
  }
  std::map<std::string, std::string> spelled;
  for (const std::string& header : selection.headers) {
    std::string directory = parent_of(header);
    if (position.count(directory) == 0) {
      continue;
    }
    std::string key = folded(name_of(header), options_.fold_case);
    if (allowed.count(key) != 0) {
      continue;
    }
    holders[key].push_back(directory);
    spelled.emplace(key, std::string(name_of(header)));
  }
  for (auto& [key, directories] : holders) {
    if (directories.size() < 2) {
      continue;
    }
    std::sort(
        directories.begin(), directories.end(),
        [&](const std::string& a, const std::string& b) { return position[a] < position[b]; });
    selection.held_twice.push_back({spelled[key], directories, false});
  }
  if (selection.held_twice.empty()) {
    return;
  }
  // Cut short in name order, the list showed names no source includes and
  // never reached the one that broke the build: those an #include reaches
  // come first.
  bool cut = selection.held_twice.size() > k_shown_lines;
  std::string order;
  if (cut && options_.headers_reached) {
    std::unordered_set<std::string> reached;
    for (const std::string& file : options_.headers_reached(selection)) {
      reached.insert(folded(file, options_.fold_case));
    }
    for (HeldTwice& held : selection.held_twice) {
      held.reached = std::any_of(
          held.directories.begin(), held.directories.end(), [&](const std::string& directory) {
            return reached.count(folded(join_path(directory, held.name), options_.fold_case)) != 0;
          });
    }
    std::stable_partition(selection.held_twice.begin(), selection.held_twice.end(),
                          [](const HeldTwice& held) { return held.reached; });
    order = ", those an #include reaches first";
  }
  std::vector<std::string> shadowed;
  for (const HeldTwice& held : selection.held_twice) {
    std::string line = held.name + " in " + std::to_string(held.directories.size()) +
                       " directories, found in the first:";
    for (const std::string& directory : held.directories) {
      line += "\n      " + shown(directory);
    }
    shadowed.push_back(line);
  }
  std::string where =
      cut && !options_.record.empty()
          ? "; all " + std::to_string(shadowed.size()) + " are in " + display_text(options_.record)
          : "";
  selection.warnings.push_back(
      "headers of one name in several include directories" + order +
      ": every #include of the name finds the first (ALLOW_SHADOWING <name> says that is meant, "
      "and silences this" +
      where + "):" + listed_lines(shadowed));
}

}  // namespace fernwright::scan
