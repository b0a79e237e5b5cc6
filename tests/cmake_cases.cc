// The CMake cases: each folder tests/cmake_cases/<group>/<case>/ holds a
// project (its CMakeLists.txt and its tree) and a case.txt that makes the
// parts of the tree git cannot hold, lists the steps to run (configure,
// build, edit, run) and what each step must show. The format is written
// down once, in doc/tests-and-layout.md ("Adding a CMake case"); ctest runs
// this program once for each folder, in a test named by its path below
// tests/.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cmake_project.h"
#include "harness.h"

namespace fernwright::testing {
namespace {

std::string g_folder;  // the case's folder, from the command line

// A line of case.txt that begins an entry, with the lines indented below it
// (two spaces of indentation removed; blank lines among them kept).
struct Entry {
  int line = 0;
  std::string text;
  std::vector<std::string> more;
};

std::vector<Entry> read_entries(const std::string& text) {
  std::vector<Entry> entries;
  std::vector<std::string> lines = split(text, '\n');
  int pending_blank = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty()) {
      ++pending_blank;
      continue;
    }
    if (line.rfind("  ", 0) == 0 && !entries.empty()) {
      entries.back().more.insert(entries.back().more.end(), pending_blank, "");
      entries.back().more.push_back(line.substr(2));
      pending_blank = 0;
      continue;
    }
    pending_blank = 0;
    if (line[0] == '#') {
      continue;
    }
    entries.push_back({static_cast<int>(i + 1), line, {}});
  }
  return entries;
}

// `text` with its escapes decoded: \\ \n \r \t \" and \xHH; false, with the
// reason in `fault`, for one it does not know.
bool unescape(const std::string& text, std::string& out, std::string& fault) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    ++i;
    if (next == '\\' || next == '"') {
      out += next;
    } else if (next == 'n') {
      out += '\n';
    } else if (next == 'r') {
      out += '\r';
    } else if (next == 't') {
      out += '\t';
    } else if (next == 'x' && i + 2 < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[i + 1])) != 0 &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2])) != 0) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      fault = "unknown escape '\\" + std::string(1, next) + "' in '" + text + "'";
      return false;
    }
  }
  return true;
}

// `text` cut at spaces; a word in double quotes may hold spaces. Escapes are
// decoded in each word.
bool words_of(const std::string& text, std::vector<std::string>& words, std::string& fault) {
  words.clear();
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      word += c;
      word += text[++i];
      in_word = true;
    } else if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) {
        words.push_back(word);
      }
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quoted) {
    fault = "a '\"' that is not closed in '" + text + "'";
    return false;
  }
  if (in_word) {
    words.push_back(word);
  }
  for (std::string& each : words) {
    std::string decoded;
    if (!unescape(each, decoded, fault)) {
      return false;
    }
    each = decoded;
  }
  return true;
}

std::string joined(const std::vector<std::string>& words, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < words.size(); ++i) {
    text += (i == from ? "" : " ") + words[i];
  }
  return text;
}

std::string regex_escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) {
      out += '\\';
    }
    out += c;
  }
  return out;
}

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = 0; !part.empty() && (at = text.find(part, at)) != std::string::npos;
       at += part.size()) {
    ++count;
  }
  return count;
}

// The objects of the JSON array that follows "<key>" in `json`, each as its
// text: enough of JSON for the file API's replies, whose strings hold no
// bracket that is not escaped or paired.
std::vector<std::string> array_objects(const std::string& json, const std::string& key) {
  std::vector<std::string> objects;
  std::size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos || (at = json.find('[', at)) == std::string::npos) {
    return objects;
  }
  int depth = 0;
  std::size_t begin = 0;
  bool in_string = false;
  for (std::size_t i = at + 1; i < json.size(); ++i) {
    char c = json[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (depth++ == 0) {
        begin = i;
      }
    } else if (c == '}' || c == ']') {
      if (depth == 0) {
        break;  // the array's own end
      }
      if (--depth == 0) {
        objects.push_back(json.substr(begin, i + 1 - begin));
      }
    }
  }
  return objects;
}

// The value of the member "<key>" of `object`: a string unescaped, or a
// number as written.
std::string member(const std::string& object, const std::string& key) {
  std::size_t at = object.find("\"" + key + "\"");
  if (at == std::string::npos) {
    return "";
  }
  at = object.find_first_not_of(" \t\r\n:", at + key.size() + 2);
  if (at == std::string::npos) {
    return "";
  }
  if (object[at] != '"') {
    std::size_t end = object.find_first_of(",}\r\n ", at);
    return object.substr(at, end - at);
  }
  std::string value;
  for (std::size_t i = at + 1; i < object.size() && object[i] != '"'; ++i) {
    value += object[i] == '\\' ? object[++i] : object[i];
  }
  return value;
}

// The case's settings, read before any step runs.
struct Settings {
  std::vector<std::string> generators = {"Ninja"};
  std::string source = ".";
  std::vector<std::string> environment;  // NAME=VALUE, placeholders not yet replaced
};

const std::vector<std::string> k_settings = {"generators:", "source:", "environment:"};
const std::vector<std::string> k_cmake_steps = {"configure", "build"};
const std::vector<std::string> k_program_steps = {"shell", "fernwright", "install", "run"};
const std::vector<std::string> k_tree_steps = {"mkdir",  "touch",  "write", "link",
                                               "mkfifo", "remove", "sleep"};
const std::vector<std::string> k_text_subjects = {"stdout", "stderr", "file", "record", "nm"};
const std::vector<std::string> k_list_subjects = {"includes", "sources", "groups"};

bool is_one_of(const std::string& word, const std::vector<std::string>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string first_word(const std::string& text) {
  return text.substr(0, text.find(' '));
}

// `line` without the spaces it begins with.
std::string unindented(const std::string& line) {
  return line.substr(std::min(line.find_first_not_of(' '), line.size()));
}

Settings read_settings(const std::vector<Entry>& entries) {
  Settings settings;
  for (const Entry& entry : entries) {
    std::string word = first_word(entry.text);
    std::string value = entry.text.substr(std::min(word.size() + 1, entry.text.size()));
    if (word == "generators:") {
      settings.generators.clear();
      for (const std::string& name : split(value, ',')) {
        std::string trimmed = unindented(name);
        settings.generators.push_back(trimmed.substr(0, trimmed.find_last_not_of(' ') + 1));
      }
    } else if (word == "source:") {
      settings.source = value;
    } else if (word == "environment:") {
      settings.environment.push_back(value);
    }
  }
  return settings;
}

// An expectation: "<subject> [<argument>] [<comparison>]: <value>", the
// value continued on the lines below it; or "<subject> [<argument>] is
// empty" and "file <path> is missing", with none.
struct Expectation {
  std::string subject;
  std::string argument;
  std::string comparison;
  bool has_value = false;
  std::vector<std::string> lines;  // the value's, as written, unindented
};

bool read_expectation(const Entry& entry, Expectation& out, std::string& fault) {
  // The colon that ends the head is the first one followed by a space or
  // by the end of the line.
  std::size_t colon = 0;
  while ((colon = entry.text.find(':', colon)) != std::string::npos &&
         colon + 1 < entry.text.size() && entry.text[colon + 1] != ' ') {
    ++colon;
  }
  std::vector<std::string> head;
  if (!words_of(entry.text.substr(0, colon), head, fault)) {
    return false;
  }
  out.subject = head[0];
  std::size_t next = 1;
  if (out.subject != "stdout" && out.subject != "stderr") {
    if (head.size() < 2) {
      fault = out.subject + " names nothing";
      return false;
    }
    out.argument = head[next++];
  }
  out.comparison = joined(head, next);
  out.has_value = colon != std::string::npos;
  if (out.has_value && colon + 2 <= entry.text.size()) {
    out.lines.push_back(entry.text.substr(colon + 2));
  }
  for (const std::string& line : entry.more) {
    out.lines.push_back(unindented(line));
  }
  return true;
}

// One run of a case's steps, for one generator, in a fresh copy of its
// folder at `dir`.
class CaseRun {
 public:
  CaseRun(const Settings& settings, std::string generator, std::string dir)
      : settings_(settings), generator_(std::move(generator)), dir_(std::move(dir)) {}

  void run(const std::vector<Entry>& entries) {
    bool any_step = false;
    for (const Entry& entry : entries) {
      std::string word = first_word(entry.text);
      std::string subject = word.substr(0, word.find(':'));
      bool going = true;
      if (is_one_of(word, k_settings)) {
        continue;
      }
      bool is_step = is_one_of(word, k_cmake_steps) || is_one_of(word, k_program_steps) ||
                     is_one_of(word, k_tree_steps);
      any_step = any_step || is_step;
      if (is_one_of(word, k_cmake_steps)) {
        going = cmake_step(entry);
      } else if (is_one_of(word, k_program_steps)) {
        going = program_step(entry);
      } else if (is_one_of(word, k_tree_steps)) {
        going = tree_step(entry);
      } else if (entry.text == "nothing to do") {
        expect_nothing_done(entry);
      } else if (is_one_of(subject, k_text_subjects) || is_one_of(subject, k_list_subjects)) {
        expect(entry);
      } else {
        going = fault(entry, "neither a setting, a step nor an expectation");
      }
      if (!going) {
        return;
      }
    }
    if (!any_step) {
      ADD_FAILURE_AT(case_file().c_str(), 1) << "the case runs nothing";
    }
  }

 private:
  // A fault of case.txt itself; false, so that a step stops the case.
  bool fault(const Entry& entry, const std::string& what) {
    ADD_FAILURE_AT(case_file().c_str(), entry.line)
        << "in case.txt: " << what << ": " << entry.text;
    return false;
  }

  static std::string case_file() { return g_folder + "/case.txt"; }

  // `relative` below the case's copy; an absolute path as it is.
  std::string path(const std::string& relative) const {
    if (relative == ".") {
      return dir_;
    }
    return !relative.empty() && relative.front() == '/' ? relative : dir_ + "/" + relative;
  }

  std::string build_dir() const { return path(build_); }

  // `path` relative to the case's copy ("." for the copy itself); others
  // as they are.
  std::string relative(const std::string& path) const {
    if (path == dir_) {
      return ".";
    }
    return path.rfind(dir_ + "/", 0) == 0 ? path.substr(dir_.size() + 1) : path;
  }

  std::string replaced(std::string text, bool for_regex = false) const {
    const std::pair<std::string, std::string> places[] = {
        {"<case>", dir_},
        {"<build>", build_dir()},
        {"<fernwright>", tool_path()},
        {"<fernwright-scan>", scan_path()},
        {"<sources>", source_dir()},
    };
    for (const auto& [name, value] : places) {
      std::string with = for_regex ? regex_escaped(value) : value;
      for (std::size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += with.size()) {
        text.replace(at, name.size(), with);
      }
    }
    return text;
  }

  // The environment of every program a step runs, CMake's in particular:
  // what case.txt sets, and where a project finds fernwright's sources and
  // program (FERNWRIGHT_SOURCE_DIR, FERNWRIGHT_SCAN).
  RunOptions options() const {
    RunOptions options;
    options.environment = {"FERNWRIGHT_SOURCE_DIR=" + source_dir(),
                           "FERNWRIGHT_SCAN=" + scan_path()};
    for (const std::string& setting : settings_.environment) {
      options.environment.push_back(replaced(setting));
    }
    return options;
  }

  // The words after the step's name, decoded, placeholders replaced.
  bool arguments(const Entry& entry, std::vector<std::string>& words) {
    std::string why;
    std::size_t space = entry.text.find(' ');
    if (!words_of(space == std::string::npos ? "" : entry.text.substr(space + 1), words, why)) {
      return fault(entry, why);
    }
    for (std::string& word : words) {
      word = replaced(word);
    }
    return true;
  }

  // The step's program must end as the step says, or the case stops.
  bool finished(const Entry& entry, const RunResult& result, bool must_fail = false) {
    last_ = result;
    if ((result.status == 0) != must_fail) {
      return true;
    }
    ADD_FAILURE_AT(case_file().c_str(), entry.line)
        << entry.text << ": exit status " << result.status
        << (must_fail ? ", where it must fail" : "") << "\n--- standard output:\n"
        << result.out << "\n--- standard error:\n"
        << result.err;
    return false;
  }

  // configure [fails] [<build>] [<argument>...], build [fails] [<build>]
  bool cmake_step(const Entry& entry) {
    std::vector<std::string> words;
    if (!arguments(entry, words)) {
      return false;
    }
    bool must_fail = !words.empty() && words.front() == "fails";
    std::size_t at = must_fail ? 1 : 0;
    if (at < words.size() && words[at].front() != '-') {
      build_ = words[at++];
    }
    std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(at), words.end());
    CMakeProject project(path(replaced(settings_.source)));
    project.generator = generator_;
    last_is_build_ = first_word(entry.text) == "build";
    if (!last_is_build_) {
      return finished(entry, project.configure(rest, build_dir(), options()), must_fail);
    }
    if (!rest.empty()) {
      return fault(entry, "build takes a build directory alone");
    }
    return finished(entry, project.build(build_dir(), options()), must_fail);
  }

  // shell <command>, fernwright <directory>, install <prefix>,
  // run <program> [<argument>...]
  bool program_step(const Entry& entry) {
    std::string name = first_word(entry.text);
    last_is_build_ = false;
    if (name == "shell") {
      RunOptions shell = options();
      shell.environment.push_back("CMAKE=" + cmake_program());
      shell.environment.push_back("CTEST=" + ctest_program());
      // The command and the lines below it are one script.
      std::string script = entry.text.substr(name.size() + 1);
      for (const std::string& line : entry.more) {
        script += "\n" + line;
      }
      return finished(entry, run_program({"sh", "-c", script}, dir_, shell));
    }
    std::vector<std::string> words;
    if (!arguments(entry, words)) {
      return false;
    }
    if (words.empty()) {
      return fault(entry, name + " names nothing");
    }
    if (name == "fernwright") {
      return finished(entry, run_tool(path(words[0]), options()));
    }
    if (name == "install") {
      return finished(entry,
                      run_cmake({"--install", build_dir(), "--prefix", path(words[0])}, dir_));
    }
    words[0] = build_dir() + "/" + words[0];
    return finished(entry, run_program(words, build_dir(), options()));
  }

  // mkdir, touch, write, link, mkfifo and remove <path> (the rest of the
  // line), sleep <seconds>
  bool tree_step(const Entry& entry) {
    std::string name = first_word(entry.text);
    std::string target;
    std::string why;
    if (entry.text.size() <= name.size() + 1 ||
        !unescape(entry.text.substr(name.size() + 1), target, why)) {
      return fault(entry, why.empty() ? name + " names nothing" : why);
    }
    target = replaced(target);
    if (name == "sleep") {
      std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(target.c_str())));
      return true;
    }
    if (name == "remove") {
      return finished(entry, run_program({"rm", "-rf", "--", path(target)}, dir_));
    }
    std::string link_to;
    if (name == "link") {
      std::size_t arrow = target.find(" -> ");
      if (arrow == std::string::npos) {
        return fault(entry, "link takes '<path> -> <target>'");
      }
      link_to = target.substr(arrow + 4);
      target = target.substr(0, arrow);
    }
    std::string full = path(target);
    make_directories(name == "mkdir" ? full : full.substr(0, full.rfind('/')));
    bool made = true;
    if (name == "write") {
      std::string text;
      for (const std::string& line : entry.more) {
        text += line + "\n";
      }
      write_file(full, text);
    } else if (name == "touch") {
      struct stat status {};
      made = lstat(full.c_str(), &status) == 0 ? utimensat(AT_FDCWD, full.c_str(), nullptr, 0) == 0
                                               : (write_file(full, ""), true);
    } else if (name == "link") {
      made = symlink(link_to.c_str(), full.c_str()) == 0;
    } else if (name == "mkfifo") {
      made = mkfifo(full.c_str(), 0644) == 0;
    }
    if (!made) {
      ADD_FAILURE_AT(case_file().c_str(), entry.line) << entry.text << ": " << std::strerror(errno);
    }
    return made;
  }

  void expect_nothing_done(const Entry& entry) {
    if (!last_is_build_) {
      fault(entry, "follows no build");
    } else if (did_work(last_)) {
      ADD_FAILURE_AT(case_file().c_str(), entry.line) << "the build did something:\n" << last_.out;
    }
  }

  // The text an expectation is about; nothing when there is none.
  std::optional<std::string> text_of(const std::string& subject, const std::string& argument) {
    if (subject == "stdout") {
      return last_.out;
    }
    if (subject == "stderr") {
      return last_.err;
    }
    if (subject == "file") {
      return read_file(path(argument));
    }
    if (subject == "record") {
      return read_file(build_dir() + "/fernwright/" + argument + ".txt");
    }
    std::string listed;
    for (const std::string& symbol : defined_symbols(build_dir() + "/" + argument)) {
      listed += symbol + "\n";
    }
    return listed;
  }

  // The list an expectation is about: what the last configure gave the
  // target, or the groups the file API's reply (which the case asked for
  // with a query) gives its sources, as "<path>=<group>" in path order.
  std::vector<std::string> list_of(const std::string& subject, const std::string& target) {
    std::vector<std::string> list;
    if (subject != "groups") {
      CMakeProject project(dir_);
      list = subject == "includes" ? project.includes(target, build_dir())
                                   : project.sources(target, build_dir());
      for (std::string& entry : list) {
        entry = relative(entry);
      }
      return list;
    }
    std::string reply;
    std::error_code error;
    for (const auto& file :
         std::filesystem::directory_iterator(build_dir() + "/.cmake/api/v1/reply", error)) {
      if (file.path().filename().string().rfind("target-" + target + "-", 0) == 0) {
        reply += read_file(file.path().string()).value_or("");
      }
    }
    std::vector<std::string> groups;
    for (const std::string& group : array_objects(reply, "sourceGroups")) {
      groups.push_back(member(group, "name"));
    }
    std::map<std::string, std::string> by_path;
    for (const std::string& source : array_objects(reply, "sources")) {
      std::size_t index = std::stoul("0" + member(source, "sourceGroupIndex"));
      by_path[member(source, "path")] = index < groups.size() ? groups[index] : "?";
    }
    for (const auto& [source, group] : by_path) {
      list.push_back(source + "=" + group);
    }
    return list;
  }

  void expect(const Entry& entry) {
    Expectation expectation;
    std::string why;
    if (!read_expectation(entry, expectation, why)) {
      fault(entry, why);
    } else if (is_one_of(expectation.subject, k_list_subjects)) {
      expect_list(entry, expectation);
    } else if (!expectation.has_value) {
      expect_state(entry, expectation);
    } else {
      expect_text(entry, expectation);
    }
  }

  void expect_list(const Entry& entry, const Expectation& e) {
    if (!e.has_value || !is_one_of(e.comparison, {"", "in any order", "holds"})) {
      fault(entry, "a list is compared with ':', 'in any order:' or 'holds:'");
      return;
    }
    std::vector<std::string> expected;
    for (const std::string& line : e.lines) {
      std::string decoded;
      std::string why;
      if (!unescape(line, decoded, why)) {
        fault(entry, why);
        return;
      }
      expected.push_back(replaced(decoded));
    }
    std::vector<std::string> seen = list_of(e.subject, e.argument);
    bool good = true;
    if (e.comparison.empty()) {
      good = seen == expected;
    } else if (e.comparison == "in any order") {
      good = sorted(seen) == sorted(expected);
    } else {
      for (const std::string& each : expected) {
        good = good && std::find(seen.begin(), seen.end(), each) != seen.end();
      }
    }
    if (!good) {
      ADD_FAILURE_AT(case_file().c_str(), entry.line) << entry.text << "\nexpected:\n"
                                                      << shown(expected) << "seen:\n"
                                                      << shown(seen);
    }
  }

  // "is empty", "is missing"
  void expect_state(const Entry& entry, const Expectation& e) {
    if (e.subject == "file" && e.comparison == "is missing") {
      struct stat status {};
      if (lstat(path(e.argument).c_str(), &status) == 0) {
        ADD_FAILURE_AT(case_file().c_str(), entry.line) << e.argument << " is there";
      }
    } else if (e.comparison == "is empty") {
      std::optional<std::string> text = text_of(e.subject, e.argument);
      if (!text || !text->empty()) {
        ADD_FAILURE_AT(case_file().c_str(), entry.line)
            << entry.text << (text ? ", but it holds:\n" + *text : ", but it is missing");
      }
    } else {
      fault(entry, "an expectation without ':' is 'is empty' or 'file <path> is missing'");
    }
  }

  void expect_text(const Entry& entry, const Expectation& e) {
    // A regular expression is written as it is; any other value with its
    // escapes. Either may go on over the lines below, joined with a space.
    std::string value;
    for (const std::string& line : e.lines) {
      std::string decoded = line;
      std::string why;
      if (e.comparison != "matches" && !unescape(line, decoded, why)) {
        fault(entry, why);
        return;
      }
      value += (value.empty() ? "" : " ") + decoded;
    }
    value = replaced(value, e.comparison == "matches");
    std::optional<std::string> text = text_of(e.subject, e.argument);
    if (!text) {
      ADD_FAILURE_AT(case_file().c_str(), entry.line) << entry.text << ": it is missing";
      return;
    }
    bool good = true;
    const std::string& c = e.comparison;
    if (c.empty() || c == "lacks") {
      good = (flat(*text).find(flat(value)) != std::string::npos) == c.empty();
    } else if (c == "is") {
      good = *text == value;
    } else if (c == "line" || c == "lacks line") {
      std::vector<std::string> lines = split(*text, '\n');
      good = (std::find(lines.begin(), lines.end(), value) != lines.end()) == (c == "line");
    } else if (c.rfind("count ", 0) == 0) {
      good = count_of(flat(*text), flat(value)) == std::atoi(c.substr(6).c_str());
    } else if (c == "matches") {
      try {
        good = std::regex_search(flat(*text), std::regex(value));
      } catch (const std::regex_error& error) {
        fault(entry, std::string("not a regular expression: ") + error.what());
        return;
      }
    } else if (c == "same as" && e.subject == "file") {
      good = read_file(path(value)) == text;
    } else {
      fault(entry, "'" + c + "' is no comparison of a text");
      return;
    }
    if (!good) {
      ADD_FAILURE_AT(case_file().c_str(), entry.line)
          << entry.text << "\nseen:\n"
          << (c == "same as" ? "(another text)" : *text);
    }
  }

  const Settings& settings_;
  std::string generator_;
  std::string dir_;
  std::string build_ = "build";
  RunResult last_;
  bool last_is_build_ = false;
};

TEST(CMakeCase, Runs) {
  ASSERT_FALSE(g_folder.empty()) << "usage: cmake_cases <case folder>";
  std::optional<std::string> text = read_file(g_folder + "/case.txt");
  ASSERT_TRUE(text.has_value()) << g_folder << " has no case.txt";
  std::vector<Entry> entries = read_entries(*text);
  Settings settings = read_settings(entries);
  for (const std::string& generator : settings.generators) {
    SCOPED_TRACE(generator);
    TempDir temp;
    std::error_code error;
    std::string dir = std::filesystem::canonical(temp.path(), error).string() + "/case";
    RunResult copied = run_program({"cp", "-R", g_folder, dir}, "/");
    ASSERT_EQ(copied.status, 0) << copied.err;
    ASSERT_EQ(unlink((dir + "/case.txt").c_str()), 0);
    CaseRun(settings, generator, dir).run(entries);
  }
}

}  // namespace
}  // namespace fernwright::testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc == 2) {
    fernwright::testing::g_folder = argv[1];
  }
  return RUN_ALL_TESTS();
}
