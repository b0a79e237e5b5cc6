// The documentation's CMake examples, configured for real. Every ```cmake
// block of README.md and doc/*.md follows an HTML comment that says what
// the block walks and what its configure must show (the keys are listed in
// doc/tests-and-layout.md); each becomes a project of its own around the
// block, on a tree made for it, configured by a real CMake against this
// build's package. An example that no longer works fails here, not in a
// reader's project.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "cmake_project.h"
#include "harness.h"

namespace fernwright::testing {
namespace {

// A block of a document, and what its comment says of it. A block that is
// a file of the next example's project rides along in that example.
struct Example {
  std::string where;  // "doc/cmake-package.md:120", the block's first line
  std::string code;
  std::vector<std::string> tree;      // files; a path ending in '/' is a directory
  std::vector<std::string> warnings;  // the text of each warning meant
  std::vector<std::pair<std::string, std::vector<std::string>>> compiles;  // target, sources
  std::vector<std::pair<std::string, std::string>> files;                  // path, text
  std::string file;            // this block is the next example's file at this path
  std::string fernwright_in;   // the tool runs here before the configure
  std::string output;          // the block is part of the tool's file at this path
  std::string vendored;        // fernwright's sources are copied here
  std::string not_configured;  // why the block cannot be configured
};

struct Documents {
  std::vector<Example> examples;      // those to configure
  std::vector<Example> unconfigured;  // "not configured", with the reason
  std::vector<std::string> faults;    // blocks whose comment is missing or wrong
};

std::string trimmed(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t\r");
  std::size_t end = text.find_last_not_of(" \t\r");
  return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

// The words of `text`, split at white space; "a b" in double quotes is one.
std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while (true) {
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos) {
      return words;
    }
    std::size_t end;
    if (text[at] == '"') {
      end = text.find('"', at + 1);
      end = end == std::string::npos ? text.size() : end;
      words.push_back(text.substr(at + 1, end - at - 1));
      at = end + 1;
      continue;
    }
    end = text.find_first_of(" \t\r\n", at);
    end = end == std::string::npos ? text.size() : end;
    words.push_back(text.substr(at, end - at));
    at = end;
  }
}

// Reads the comment before a block into `example`; "" or what is wrong.
std::string read_comment(const std::string& comment, Example& example) {
  static const std::vector<std::string> k_keys = {
      "tree:",       "compiles:", "warns:",    "file:",
      "fernwright:", "output:",   "vendored:", "configured:"};
  std::vector<std::string> words = words_of(comment);
  std::vector<std::pair<std::string, std::vector<std::string>>> fields;
  for (std::size_t i = 0; i < words.size(); ++i) {
    bool key = std::find(k_keys.begin(), k_keys.end(), words[i]) != k_keys.end();
    if (words[i] == "not" && i + 1 < words.size() && words[i + 1] == "configured:") {
      ++i;
      fields.emplace_back("not configured:", std::vector<std::string>{});
    } else if (key && words[i] != "configured:") {
      fields.emplace_back(words[i], std::vector<std::string>{});
    } else if (fields.empty()) {
      return "the comment begins with '" + words[i] + "', not with a key";
    } else {
      fields.back().second.push_back(words[i]);
    }
  }
  if (fields.empty()) {
    return "the comment is empty";
  }
  auto joined = [](const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& value : values) {
      text += (text.empty() ? "" : " ") + value;
    }
    return text;
  };
  for (auto& [key, values] : fields) {
    bool one = key == "file:" || key == "fernwright:" || key == "output:" || key == "vendored:";
    if (one && values.size() != 1) {
      return key + " takes one path";
    }
    if (key == "tree:") {
      example.tree.insert(example.tree.end(), values.begin(), values.end());
    } else if (key == "compiles:") {
      if (values.empty()) {
        return "compiles: names no target";
      }
      example.compiles.emplace_back(values.front(),
                                    std::vector<std::string>(values.begin() + 1, values.end()));
    } else if (key == "warns:") {
      example.warnings.push_back(joined(values));
    } else if (key == "file:") {
      example.file = values.front();
    } else if (key == "fernwright:") {
      example.fernwright_in = values.front();
    } else if (key == "output:") {
      example.output = values.front();
      if (std::filesystem::path(example.output).filename() != "fernwright.txt") {
        return "output: names no fernwright.txt";
      }
    } else if (key == "vendored:") {
      example.vendored = values.front();
    } else if (values.empty()) {
      return "not configured: gives no reason";
    } else {
      example.not_configured = joined(values);
    }
  }
  return "";
}

// Takes the ```cmake blocks of the document `name` (relative to the
// sources) into `documents`, each with the HTML comment that ends on the
// line before it.
void read_document(const std::string& name, Documents& documents) {
  std::optional<std::string> text = read_file(source_dir() + "/" + name);
  if (!text) {
    documents.faults.push_back(name + ": cannot be read");
    return;
  }
  std::vector<std::string> lines = split(*text, '\n');
  std::vector<Example> pending_files;
  std::string comment;
  std::size_t comment_end = 0;  // the line after the last comment, 1-based
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = trimmed(lines[i]);
    if (line.rfind("<!--", 0) == 0) {
      comment.clear();
      std::size_t j = i;
      for (;; ++j) {
        std::string part = j == i ? line.substr(4) : lines[j];
        std::size_t end = part.find("-->");
        comment += " " + part.substr(0, end);
        if (end != std::string::npos || j + 1 == lines.size()) {
          break;
        }
      }
      i = j;
      comment_end = j + 2;
      continue;
    }
    if (line.rfind("```", 0) != 0) {
      continue;
    }
    std::size_t first = i + 1;
    std::string code;
    for (++i; i < lines.size() && trimmed(lines[i]).rfind("```", 0) != 0; ++i) {
      code += lines[i] + "\n";
    }
    if (line != "```cmake") {
      continue;
    }
    Example example;
    example.where = name + ":" + std::to_string(first + 1);
    example.code = code;
    if (comment_end != first) {
      documents.faults.push_back(example.where +
                                 ": no comment right before the block names its tree");
      continue;
    }
    std::string wrong = read_comment(comment, example);
    if (!wrong.empty()) {
      documents.faults.push_back(example.where + ": " + wrong);
      continue;
    }
    if (!example.file.empty()) {
      pending_files.push_back(example);
      continue;
    }
    if (!example.not_configured.empty()) {
      documents.unconfigured.push_back(example);
      continue;
    }
    for (const Example& file : pending_files) {
      example.files.emplace_back(file.file, file.code);
    }
    pending_files.clear();
    documents.examples.push_back(example);
  }
  for (const Example& file : pending_files) {
    documents.faults.push_back(file.where + ": file: with no example after it");
  }
}

const Documents& documents() {
  static const std::unique_ptr<Documents> read = [] {
    auto all = std::make_unique<Documents>();
    std::vector<std::string> names = {"README.md"};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(source_dir() + "/doc", error)) {
      if (entry.path().extension() == ".md") {
        names.push_back("doc/" + entry.path().filename().string());
      }
    }
    std::sort(names.begin() + 1, names.end());
    for (const std::string& name : names) {
      read_document(name, *all);
    }
    return all;
  }();
  return *read;
}

bool starts_a_line(const std::string& code, const std::string& command) {
  for (const std::string& line : split(code, '\n')) {
    if (trimmed(line).rfind(command, 0) == 0) {
      return true;
    }
  }
  return false;
}

// The languages the example needs: C, and C++ and assembler where its tree
// holds such sources or its code names them.
std::string languages_of(const Example& example) {
  bool cxx = example.code.find("CXX") != std::string::npos;
  bool asm_ = example.code.find("ASM") != std::string::npos;
  for (const std::string& path : example.tree) {
    std::string extension = std::filesystem::path(path).extension().string();
    cxx = cxx || extension == ".cpp" || extension == ".cc" || extension == ".cxx";
    asm_ = asm_ || extension == ".s" || extension == ".S" || extension == ".sx";
  }
  return std::string("C") + (cxx ? " CXX" : "") + (asm_ ? " ASM" : "");
}

// The lines of CMake's standard error that begin a warning.
std::vector<std::string> warnings_in(const std::string& err) {
  std::vector<std::string> warnings;
  for (const std::string& line : split(err, '\n')) {
    std::size_t at = line.find("Warning");
    if (line.rfind("CMake ", 0) == 0 && at != std::string::npos && at < 30) {
      warnings.push_back(line);
    }
  }
  return warnings;
}

// Whether `path` has a header's suffix, as the helpers tell them (.h, .hh,
// .hpp, .hxx, .h++, .inc, .inl, in any case): "compiles:" leaves headers
// aside.
bool is_header(const std::string& path) {
  static const std::regex k_suffix(R"(\.(h|hh|hpp|hxx|h\+\+|inc|inl)$)", std::regex::icase);
  return std::regex_search(path, k_suffix);
}

// The sources' paths the helpers give are real paths.
std::string real_path(const std::string& path) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::canonical(path, error);
  return error ? path : real.string();
}

// Names the example in GoogleTest's messages and in the test's name.
void PrintTo(const Example& example, std::ostream* out) {
  *out << example.where;
}

class DocExample : public ::testing::TestWithParam<Example> {};

TEST_P(DocExample, Configures) {
  const Example& example = GetParam();
  SCOPED_TRACE(example.where);
  TempDir temp;
  std::string project = real_path(temp.path()) + "/project";
  make_directories(project);
  for (const std::string& path : example.tree) {
    if (path.back() == '/') {
      make_directories(project + "/" + path);
      continue;
    }
    std::string full = project + "/" + path;
    make_directories(full.substr(0, full.rfind('/')));
    write_file(full, "");
  }
  for (const auto& [path, text] : example.files) {
    std::string full = project + "/" + path;
    make_directories(full.substr(0, full.rfind('/')));
    write_file(full, text);
  }
  if (!example.vendored.empty()) {
    std::string into = project + "/" + example.vendored;
    make_directories(into);
    for (const char* part :
         {"CMakeLists.txt", "LICENSE", "README.md", "cmake", "doc", "scan", "tool", "walk"}) {
      RunResult copied = run_program({"cp", "-R", source_dir() + "/" + part, into}, "/");
      ASSERT_EQ(copied.status, 0) << copied.err;
    }
  }

  std::string code = example.code;
  std::string tool_in = example.fernwright_in;
  if (!example.output.empty()) {
    // The block is what the tool writes; the project includes the file.
    tool_in = std::filesystem::path(example.output).parent_path().string();
    code = "set(project_elf doc_example)\nadd_executable(doc_example)\ninclude(\"" +
           example.output + "\")\n";
  }
  if (!tool_in.empty()) {
    RunResult ran = run_tool(project + "/" + tool_in);
    ASSERT_EQ(ran.status, 0) << ran.err;
  }
  if (!example.output.empty()) {
    std::string written = read_file(project + "/" + example.output).value_or("");
    EXPECT_NE(written.find(example.code), std::string::npos)
        << "the tool wrote, for the tree of the comment:\n"
        << written;
  }

  std::string lists;
  if (!starts_a_line(code, "cmake_minimum_required(")) {
    lists += "cmake_minimum_required(VERSION 3.20)\n";
  }
  if (!starts_a_line(code, "project(")) {
    lists += "project(doc_example LANGUAGES " + languages_of(example) + ")\n";
    if (example.vendored.empty() && code.find("find_package(fernwright") == std::string::npos) {
      lists += "find_package(fernwright CONFIG REQUIRED)\n";
    }
  }
  lists += code;
  write_file(project + "/CMakeLists.txt", lists);

  RunOptions options;
  if (!example.vendored.empty()) {
    options.environment.push_back("CMAKE_BUILD_PARALLEL_LEVEL=4");
  }
  CMakeProject cmake_project(project);
  RunResult configured = cmake_project.configure({}, "build", options);
  ASSERT_EQ(configured.status, 0) << lists << "\n" << configured.out << configured.err;

  std::vector<std::string> warnings = warnings_in(configured.err);
  EXPECT_EQ(warnings.size(), example.warnings.size())
      << "warnings meant: " << shown(example.warnings) << "\n"
      << configured.err;
  std::string err = flat(configured.err);
  for (const std::string& meant : example.warnings) {
    EXPECT_NE(err.find(meant), std::string::npos) << meant << "\n" << configured.err;
  }

  for (const auto& [target, expected] : example.compiles) {
    std::vector<std::string> sources;
    for (std::string source : cmake_project.sources(target)) {
      if (is_header(source)) {
        continue;
      }
      if (source.rfind(project + "/", 0) == 0) {
        source = source.substr(project.size() + 1);
      }
      sources.push_back(source);
    }
    EXPECT_EQ(sorted(sources), sorted(expected)) << target << ":" << shown(sorted(sources));
  }
}

std::string test_name(const ::testing::TestParamInfo<Example>& info) {
  std::string name = info.param.where;
  for (char& c : name) {
    bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    c = word ? c : '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(CMakeDocs, DocExample, ::testing::ValuesIn(documents().examples),
                         test_name);

// Every block is read: each has its comment, and the parts a newcomer and
// a user read first hold examples that are configured.
TEST(CMakeDocs, EveryBlockSaysHowItIsConfigured) {
  const Documents& all = documents();
  EXPECT_TRUE(all.faults.empty()) << shown(all.faults);
  for (const char* document : {"README.md", "doc/cmake-package.md"}) {
    bool found = std::any_of(all.examples.begin(), all.examples.end(), [&](const Example& e) {
      return e.where.rfind(std::string(document) + ":", 0) == 0;
    });
    EXPECT_TRUE(found) << document << " has no configured example";
  }
  for (const Example& example : all.unconfigured) {
    std::cout << example.where << ": not configured: " << example.not_configured << "\n";
  }
}

}  // namespace
}  // namespace fernwright::testing
