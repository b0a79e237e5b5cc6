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

const std::vector<std::string> k_steps = {"mkdir",  "touch",   "write", "link",       "mkfifo",
                                          "remove", "shell",   "sleep", "fernwright", "configure",
                                          "build",  "install", "run"};
const std::vector<std::string> k_subjects = {"stdout", "stderr",   "file",    "record",
                                             "nm",     "includes", "sources", "groups"};

bool is_one_of(const std::string& word, const std::vector<std::string>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

std::string first_word(const std::string& text) {
  return text.substr(0, text.find(' '));
}

// One run of a case's steps, for one generator, in a fresh copy of its
// folder.
class CaseRun {
 public:
  CaseRun(const Settings& settings, const std::string& generator, const std::string& dir)
      : settings_(settings), generator_(generator), dir_(dir) {}

  void run(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
      std::string word = first_word(entry.text);
      if (word.back() == ':' && is_one_of(word, {"generators:", "source:", "environment:"})) {
        continue;
      }
      if (is_one_of(word, k_steps)) {
        if (!step(entry)) {
          return;
        }
      } else if (is_one_of(word.substr(0, word.find(':')), k_subjects) ||
                 entry.text == "nothing to do") {
        expect(entry);
      } else {
        fault(entry, "neither a step nor an expectation");
        return;
      }
    }
  }

 private:
  void fault(const Entry& entry, const std::string& what) {
    ADD_FAILURE_AT(case_file().c_str(), entry.line)
        << "in case.txt: " << what << ": " << entry.text;
  }

  static std::string case_file() { return g_folder + "/case.txt"; }

  std::string build_dir() const { return path(build_); }

  std::string path(const std::string& relative) const {
    if (relative == ".") {
      return dir_;
    }
    return relative.empty() || relative.front() == '/' ? relative : dir_ + "/" + relative;
  }

  std::string replaced(std::string text, bool for_regex = false) const {
    const std::pair<std::string, std::string> places[] = {
        {"<case>", dir_},
        {"<build>", build_dir()},
        {"<fernwright>", tool_path()},
        {"<fernwright-scan>", scan_path()},
        {"<sources>", source_dir()},
        {"<package>", package_dir()},
    };
    for (const auto& [name, value] : places) {
      std::string with = for_regex ? regex_escaped(value) : value;
      for (std::size_t at = 0; (at = text.find(name, at)) != std::string::npos; at += with.size()) {
        text.replace(at, name.size(), with);
      }
    }
    return text;
  }

  // The environment of every program a step runs, and of CMake in
  // particular: what case.txt sets, and where a project finds fernwright's
  // sources and program (FERNWRIGHT_SOURCE_DIR, FERNWRIGHT_SCAN).
  RunOptions options() const {
    RunOptions options;
    options.environment = {"FERNWRIGHT_SOURCE_DIR=" + source_dir(),
                           "FERNWRIGHT_SCAN=" + scan_path()};
    for (const std::string& setting : settings_.environment) {
      options.environment.push_back(replaced(setting));
    }
    return options;
  }

  // The words after the step's name, decoded and with placeholders replaced.
  bool arguments(const Entry& entry, std::vector<std::string>& words) {
    std::string why;
    std::size_t space = entry.text.find(' ');
    if (!words_of(space == std::string::npos ? "" : entry.text.substr(space + 1), words, why)) {
      fault(entry, why);
      return false;
    }
    return true;
  }

  // The rest of the line after the step's name as one path, decoded.
  bool path_argument(const Entry& entry, std::string& out) {
    std::size_t space = entry.text.find(' ');
    std::string why;
    if (space == std::string::npos || !unescape(entry.text.substr(space + 1), out, why)) {
      fault(entry, space == std::string::npos ? "names no path" : why);
      return false;
    }
    out = replaced(out);
    return true;
  }

  // A step's program must end as the step says; otherwise the case stops.
  bool finished(const Entry& entry, const RunResult& result, bool must_fail) {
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

  bool step(const Entry& entry) {
    std::string name = first_word(entry.text);
    if (name == "configure" || name == "build") {
      std::vector<std::string> words;
      if (!arguments(entry, words)) {
        return false;
      }
      bool must_fail = !words.empty() && words.front() == "fails";
      std::size_t at = must_fail ? 1 : 0;
      if (at < words.size() && words[at].front() != '-') {
        build_ = words[at++];
      }
      std::vector<std::string> rest;
      for (; at < words.size(); ++at) {
        rest.push_back(replaced(words[at]));
      }
      CMakeProject project(path(replaced(settings_.source)));
      project.generator = generator_;
      if (name == "build") {
        if (!rest.empty()) {
          fault(entry, "build takes a build directory alone");
          return false;
        }
        last_is_build_ = true;
        return finished(entry, project.build(build_dir(), options()), must_fail);
      }
      last_is_build_ = false;
      return finished(entry, project.configure(rest, build_dir(), options()), must_fail);
    }
    last_is_build_ = false;
    if (name == "shell") {
      RunOptions shell = options();
      shell.environment.push_back("CMAKE=" + cmake_program());
      shell.environment.push_back("CTEST=" + ctest_program());
      // A command continued on the lines below is one script.
      std::string script = entry.text.substr(6);
      for (const std::string& line : entry.more) {
        script += "\n" + line;
      }
      return finished(entry, run_program({"sh", "-c", script}, dir_, shell), false);
    }
    if (name == "sleep") {
      std::this_thread::sleep_for(
          std::chrono::duration<double>(std::atof(entry.text.substr(6).c_str())));
      return true;
    }
    if (name == "install" || name == "run") {
      std::vector<std::string> words;
      if (!arguments(entry, words) || words.empty()) {
        fault(entry, "names nothing to " + name);
        return false;
      }
      for (std::string& word : words) {
        word = replaced(word);
      }
      if (name == "install") {
        return finished(
            entry, run_cmake({"--install", build_dir(), "--prefix", path(words[0])}, dir_), false);
      }
      words[0] = build_dir() + "/" + words[0];
      return finished(entry, run_program(words, build_dir(), options()), false);
    }
    std::string target;
    if (!path_argument(entry, target)) {
      return false;
    }
    if (name == "fernwright") {
      return finished(entry, run_tool(path(target), options()), false);
    }
    if (name == "write") {
      std::string text;
      for (const std::string& line : entry.more) {
        text += line + "\n";
      }
      CMakeProject(dir_).write(target, text);
      return true;
    }
    if (name == "remove") {
      return finished(entry, run_program({"rm", "-rf", "--", path(target)}, dir_), false);
    }
    std::string link_to;
    if (name == "link") {
      std::size_t arrow = target.find(" -> ");
      if (arrow == std::string::npos) {
        fault(entry, "link takes '<path> -> <target>'");
        return false;
      }
      link_to = target.substr(arrow + 4);
      target = target.substr(0, arrow);
    }
    std::string full = path(target);
    make_directories(name == "mkdir" ? full : full.substr(0, full.rfind('/')));
    bool made = true;
    if (name == "touch") {
      made = read_file(full).has_value() ? utimensat(AT_FDCWD, full.c_str(), nullptr, 0) == 0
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

  // The text an expectation is about; false when there is none.
  bool subject_text(const std::string& subject, const std::string& argument, std::string& text) {
    std::optional<std::string> read;
    if (subject == "stdout") {
      read = last_.out;
    } else if (subject == "stderr") {
      read = last_.err;
    } else if (subject == "file") {
      read = read_file(path(argument));
    } else if (subject == "record") {
      read = read_file(build_dir() + "/fernwright/" + argument + ".txt");
    } else if (subject == "nm") {
      std::string listed;
      for (const std::string& symbol : defined_symbols(build_dir() + "/" + argument)) {
        listed += symbol + "\n";
      }
      read = listed;
    }
    text = read.value_or("");
    return read.has_value();
  }

  std::string relative(const std::string& path) const {
    if (path == dir_) {
      return ".";
    }
    return path.rfind(dir_ + "/", 0) == 0 ? path.substr(dir_.size() + 1) : path;
  }

  std::vector<std::string> subject_list(const std::string& subject, const std::string& target) {
    std::vector<std::string> list;
    if (subject == "groups") {
      // The file API's reply, asked for by a query the case made.
      std::string reply;
      std::error_code error;
      for (const auto& file :
           std::filesystem::directory_iterator(build_dir() + "/.cmake/api/v1/reply", error)) {
        std::string name = file.path().filename().string();
        if (name.rfind("target-" + target + "-", 0) == 0) {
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
    CMakeProject project(dir_);
    list = subject == "includes" ? project.includes(target, build_dir())
                                 : project.sources(target, build_dir());
    for (std::string& entry : list) {
      entry = relative(entry);
    }
    return list;
  }

  void expect(const Entry& entry) {
    const std::string where = case_file();
    if (entry.text == "nothing to do") {
      if (!last_is_build_) {
        fault(entry, "follows no build");
      } else if (did_work(last_)) {
        ADD_FAILURE_AT(where.c_str(), entry.line) << "the build did something:\n" << last_.out;
      }
      return;
    }
    // "<subject> [<argument>] [<verb>]: <value>", or with no value.
    std::size_t colon = std::string::npos;
    for (std::size_t at = 0; (at = entry.text.find(':', at)) != std::string::npos; ++at) {
      if (at + 1 == entry.text.size() || entry.text[at + 1] == ' ') {
        colon = at;
        break;
      }
    }
    std::vector<std::string> head;
    std::string why;
    if (!words_of(entry.text.substr(0, colon), head, why)) {
      fault(entry, why);
      return;
    }
    const std::string& subject = head[0];
    bool takes_argument = subject != "stdout" && subject != "stderr";
    if (takes_argument && head.size() < 2) {
      fault(entry, subject + " names nothing");
      return;
    }
    std::string argument = takes_argument ? replaced(head[1]) : "";
    std::string label = subject + (takes_argument ? " " + argument : "");
    std::string verb = joined(head, takes_argument ? 2 : 1);
    std::string raw_value = colon == std::string::npos || colon + 2 > entry.text.size()
                                ? ""
                                : entry.text.substr(colon + 2);
    bool is_list = subject == "includes" || subject == "sources" || subject == "groups";

    if (is_list) {
      if (colon == std::string::npos ||
          !(verb.empty() || verb == "in any order" || verb == "holds")) {
        fault(entry, "a list is compared with ':', 'in any order:' or 'holds:'");
        return;
      }
      std::vector<std::string> expected;
      std::vector<std::string> lines = entry.more;
      if (!raw_value.empty()) {
        lines.insert(lines.begin(), raw_value);
      }
      for (const std::string& line : lines) {
        std::string decoded;
        if (!unescape(line.substr(line.find_first_not_of(' ') == std::string::npos
                                      ? line.size()
                                      : line.find_first_not_of(' ')),
                      decoded, why)) {
          fault(entry, why);
          return;
        }
        expected.push_back(replaced(decoded));
      }
      std::vector<std::string> actual = subject_list(subject, argument);
      bool good = true;
      if (verb.empty()) {
        good = actual == expected;
      } else if (verb == "in any order") {
        good = sorted(actual) == sorted(expected);
      } else {
        for (const std::string& each : expected) {
          good = good && std::find(actual.begin(), actual.end(), each) != actual.end();
        }
      }
      if (!good) {
        ADD_FAILURE_AT(where.c_str(), entry.line)
            << label << (verb.empty() ? "" : " (" + verb + ")") << "\nexpected:\n"
            << shown(expected) << "seen:\n"
            << shown(actual);
      }
      return;
    }

    std::string text;
    bool exists = subject_text(subject, argument, text);
    if (colon == std::string::npos) {
      if (verb == "is missing" && subject == "file") {
        struct stat status {};
        if (lstat(path(argument).c_str(), &status) == 0) {
          ADD_FAILURE_AT(where.c_str(), entry.line) << argument << " is there";
        }
      } else if (verb == "is empty") {
        if (!exists || !text.empty()) {
          ADD_FAILURE_AT(where.c_str(), entry.line)
              << label << (exists ? " is not empty:\n" + text : " is missing");
        }
      } else {
        fault(entry, "an expectation without ':' is 'is empty' or 'is missing'");
      }
      return;
    }
    if (!exists) {
      ADD_FAILURE_AT(where.c_str(), entry.line) << label << " is missing";
      return;
    }
    if (verb == "matches") {
      std::string pattern = raw_value;
      for (const std::string& line : entry.more) {
        pattern += (pattern.empty() ? "" : " ") +
                   line.substr(std::min(line.find_first_not_of(' '), line.size()));
      }
      if (!std::regex_search(flat(text), std::regex(replaced(pattern, true)))) {
        ADD_FAILURE_AT(where.c_str(), entry.line) << label << " does not match " << pattern << ":\n"
                                                  << text;
      }
      return;
    }
    std::string value;
    if (!unescape(raw_value, value, why)) {
      fault(entry, why);
      return;
    }
    for (const std::string& line : entry.more) {
      std::string decoded;
      if (!unescape(line.substr(std::min(line.find_first_not_of(' '), line.size())), decoded,
                    why)) {
        fault(entry, why);
        return;
      }
      value += (value.empty() ? "" : " ") + decoded;
    }
    value = replaced(value);
    bool good = true;
    if (verb.empty()) {
      good = flat(text).find(flat(value)) != std::string::npos;
    } else if (verb == "lacks") {
      good = flat(text).find(flat(value)) == std::string::npos;
    } else if (verb == "is") {
      good = text == value;
    } else if (verb == "line" || verb == "lacks line") {
      std::vector<std::string> lines = split(text, '\n');
      good = (std::find(lines.begin(), lines.end(), value) != lines.end()) == (verb == "line");
    } else if (verb == "same as" && subject == "file") {
      std::optional<std::string> other = read_file(path(value));
      good = other.has_value() && *other == text;
    } else if (verb.rfind("count ", 0) == 0) {
      good = count_of(flat(text), flat(value)) == std::atoi(verb.substr(6).c_str());
    } else {
      fault(entry, "'" + verb + "' is no comparison of a text");
      return;
    }
    if (!good) {
      ADD_FAILURE_AT(where.c_str(), entry.line)
          << label << (verb.empty() ? "" : " (" + verb + ")") << ": " << value << "\nseen:\n"
          << (subject == "file" && verb == "same as" ? "" : text);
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
  Settings settings;
  for (const Entry& entry : entries) {
    std::string word = first_word(entry.text);
    std::string value = entry.text.substr(std::min(word.size() + 1, entry.text.size()));
    if (word == "generators:") {
      settings.generators.clear();
      for (std::string name : split(value, ',')) {
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        settings.generators.push_back(name);
      }
    } else if (word == "source:") {
      settings.source = value;
    } else if (word == "environment:") {
      settings.environment.push_back(value);
    }
  }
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
