#include "protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace fernwright::scan {
namespace {

// Values no line may hold as they are, and one a CMake list cannot hold.
const std::vector<std::string> k_odd = {"",       "plain", "a b",      "back\\slash", "two\nlines",
                                        "cr\rlf", "\\n",   "\xff\x01", "[]]x.c",      "x;y"};
// Items that a CMake list holds, for the keys that take a list.
const std::vector<std::string> k_items = {
    "-DA=\"1 2\"", "", "$<BUILD_INTERFACE:/a b>", "[x;y]", "back\\slash", "two\nlines"};

WalkRequest sample_request() {
  WalkRequest request;
  request.command = "fernwright_add_directories";
  request.arguments = k_odd;
  request.top = "/w/t op";
  request.build = "/w/b|x";
  request.record = "/w/b/fernwright/app.txt";
  request.state = "/w/b/fernwright/app.state";
  request.follow_state = "/w/b/fernwright/app.follow_state";
  request.stale = "/w/b/fernwright/app.stale";
  request.definitions = k_items;
  return request;
}

WalkState sample_state() {
  WalkState state;
  state.top = "/w/t\nop";
  state.follow_state = "/w/b/app.follow_state";
  state.found = {{"errno.h", "compat/errno.h", "main.c:3"}, {"a\\b.h", "", "x.c:1"}};
  state.allow_shadowing = k_odd;
  state.include_directories = {"", "inc", "sp ace"};
  state.files = k_odd;
  state.languages = {{"ASM", {"start.s", "v.sx"}}, {"C", {"main.c"}}, {"CXX", {}}};
  return state;
}

FollowState sample_follow_state() {
  FollowState state;
  state.top = "/w/t";
  state.stale = "/w/b/app.stale";
  state.directories = {"", "a", "a/b"};
  state.files = k_odd;
  state.unwalked = {"build", "link"};
  state.given = {"a"};
  state.input.sources = {"main.c", "/elsewhere/x.c"};
  state.input.assembler_with_cpp = {"start.s.gcc"};
  state.input.candidates = {"", "a", "a/b"};
  state.input.compile_definitions = {"A=1", "B"};
  state.input.allow_shadowing = {"errno.h"};
  state.fold_case = true;
  return state;
}

CheckRequest sample_check_request() {
  CheckRequest request;
  request.windows = true;
  request.limit = "4096";
  request.enabled = {"C", "ASM", "Fortran"};
  request.walks = {{"/w/b/a.state", "fernwright_includes_a_0123abcd"}, {"/w/b/b.state", ""}};
  request.compilers = {{"C", "GNU", " -O2", false, {"/usr/include", "/usr/lib/gcc"}},
                       {"ASM", "", "", true, {}}};
  request.lines = {{"app", k_items, {"A=1"}, {"-Wall", "-O2"}, "/w/p", {"main.c", "/w/x.c"}},
                   {"lib", {}, {}, {}, "/w/p/lib", {}}};
  return request;
}

auto fields(const WalkRequest& r) {
  return std::tie(r.command, r.arguments, r.top, r.build, r.record, r.state, r.follow_state,
                  r.stale, r.definitions);
}
auto fields(const WalkState::Found& f) {
  return std::tie(f.name, f.file, f.at);
}
auto fields(const WalkState::Language& l) {
  return std::tie(l.name, l.sources);
}
auto fields(const FollowState& s) {
  return std::tie(s.top, s.stale, s.directories, s.files, s.unwalked, s.given, s.input.sources,
                  s.input.assembler_with_cpp, s.input.candidates, s.input.compile_definitions,
                  s.input.allow_shadowing, s.fold_case);
}
auto fields(const Compiler& c) {
  return std::tie(c.language, c.id, c.flags, c.response_file, c.implicit_directories);
}
auto fields(const CompileLine& l) {
  return std::tie(l.target, l.include_directories, l.definitions, l.options, l.source_directory,
                  l.sources);
}

template <class T>
bool same_all(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fields(a[i]) != fields(b[i])) {
      return false;
    }
  }
  return true;
}

// Every file the program reads gives back what its writer wrote, each key
// with any value a line can carry, each key of a section in its own.
TEST(Protocol, EachFileGivesBackWhatWasWritten) {
  std::string error;

  WalkRequest request;
  const WalkRequest asked = sample_request();
  ASSERT_TRUE(parse_walk_request(walk_request_text(asked), request, error)) << error;
  EXPECT_TRUE(fields(request) == fields(asked));

  WalkState state;
  const WalkState written = sample_state();
  ASSERT_TRUE(parse_walk_state(walk_state_text(written), state, error)) << error;
  EXPECT_TRUE(std::tie(state.top, state.follow_state, state.allow_shadowing,
                       state.include_directories, state.files) ==
              std::tie(written.top, written.follow_state, written.allow_shadowing,
                       written.include_directories, written.files));
  EXPECT_TRUE(same_all(state.found, written.found));
  EXPECT_TRUE(same_all(state.languages, written.languages));

  FollowState follow;
  const FollowState followed = sample_follow_state();
  ASSERT_TRUE(parse_follow_state(follow_state_text(followed), follow, error)) << error;
  EXPECT_TRUE(fields(follow) == fields(followed));

  CheckRequest check;
  ASSERT_TRUE(parse_check_request(check_request_text(sample_check_request()), check, error))
      << error;
  CheckRequest expected = sample_check_request();
  EXPECT_TRUE(std::tie(check.windows, check.limit, check.enabled) ==
              std::tie(expected.windows, expected.limit, expected.enabled));
  ASSERT_EQ(check.walks.size(), expected.walks.size());
  for (std::size_t i = 0; i < check.walks.size(); ++i) {
    EXPECT_TRUE(std::tie(check.walks[i].state, check.walks[i].check_target) ==
                std::tie(expected.walks[i].state, expected.walks[i].check_target));
  }
  EXPECT_TRUE(same_all(check.compilers, expected.compilers));
  EXPECT_TRUE(same_all(check.lines, expected.lines));
}

// `parse` into a record of its own, for a table of the files.
template <class Record>
std::function<bool(std::string_view, std::string&)> parser(bool (*parse)(std::string_view, Record&,
                                                                         std::string&)) {
  return [parse](std::string_view text, std::string& error) {
    Record record;
    return parse(text, record, error);
  };
}

// What no writer of this version writes is refused, naming the line, in
// one form for every file.
TEST(Protocol, EachFileRefusesWhatItsWriterDoesNotWrite) {
  using Parse = std::function<bool(std::string_view, std::string&)>;
  struct File {
    const char* name;
    std::string text;  // a good one
    Parse parse;
  };
  const File files[] = {
      {"walk request", walk_request_text(sample_request()), parser(parse_walk_request)},
      {"walk state", walk_state_text(sample_state()), parser(parse_walk_state)},
      {"follow state", follow_state_text(sample_follow_state()), parser(parse_follow_state)},
      {"check request", check_request_text(sample_check_request()), parser(parse_check_request)},
  };
  struct Fault {
    const char* name;
    std::function<std::string(const std::string&)> spoil;  // the good text spoilt
    const char* error;                                     // how the error begins
    bool at_last_line;  // after "line <n> ", the spoilt text's last line
  };
  auto after_first_line = [](const std::string& text) { return text.substr(text.find('\n') + 1); };
  const Fault faults[] = {
      {"an unknown key", [](const std::string& t) { return t + "bogus 1\n"; },
       "has an unknown key 'bogus'", true},
      {"an unknown escape", [](const std::string& t) { return t + "top a\\tb\n"; },
       "has an unknown escape", true},
      {"an escape cut off", [](const std::string& t) { return t + "top trailing\\"; },
       "has an unknown escape", true},
      {"no value", [](const std::string& t) { return t + "nokey\n"; }, "has no key and value",
       true},
      {"another version",
       [&](const std::string& t) { return "format other 9\n" + after_first_line(t); },
       "its first line is not 'format ", false},
      {"no format line", after_first_line, "its first line is not 'format ", false},
      {"empty", [](const std::string&) { return std::string(); }, "it is empty", false},
  };
  for (const File& file : files) {
    std::string error;
    ASSERT_TRUE(file.parse(file.text, error)) << file.name << ": " << error;
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(file.name) + ": " + fault.name);
      std::string spoilt = fault.spoil(file.text);
      std::string expected = fault.error;
      if (fault.at_last_line) {
        std::size_t lines =
            static_cast<std::size_t>(std::count(spoilt.begin(), spoilt.end(), '\n'));
        lines += spoilt.back() != '\n' ? 1 : 0;
        expected = "line " + std::to_string(lines) + " " + expected;
      }
      EXPECT_FALSE(file.parse(spoilt, error));
      EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
    }
    // As CMake for Windows writes it, each line ending in CR LF.
    std::string crlf;
    for (char c : file.text) {
      crlf += c == '\n' ? "\r\n" : std::string(1, c);
    }
    EXPECT_TRUE(file.parse(crlf, error)) << file.name << ": " << error;
  }
}

// A key that belongs to a section is refused outside it and a second time
// in it; a key given once is refused twice; a flag is 0 or 1.
TEST(Protocol, SectionsOnceAndFlagsAreKept) {
  struct Row {
    const char* lines;  // after "format check_request 1"
    const char* error;  // "" when it is taken
  };
  const Row rows[] = {
      {"state /a\ncheck_target t\nstate /b\ncheck_target u\n", ""},
      {"check_target t\n", "line 2 has the key 'check_target' outside a 'state' section"},
      {"language C\nhost_windows 1\ncompiler GNU\n",
       "line 4 has the key 'compiler' outside a 'language' section"},
      {"target a\nlanguage C\ninclude /x\n", "line 4 has the key 'include' outside a 'target'"},
      {"language C\ncompiler GNU\ncompiler Clang\n", "line 4 has the key 'compiler' a second time"},
      {"target a\ninclude /x\ninclude /y\n", ""},
      {"limit 1\nlimit 2\n", "line 3 has the key 'limit' a second time"},
      {"host_windows yes\n", "line 2 has the flag 'host_windows' neither 0 nor 1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lines);
    CheckRequest request;
    std::string error;
    bool taken =
        parse_check_request(std::string("format check_request 1\n") + row.lines, request, error);
    EXPECT_EQ(taken, *row.error == '\0') << error;
    EXPECT_EQ(error.rfind(row.error, 0), 0u) << error;
  }
}

}  // namespace
}  // namespace fernwright::scan
