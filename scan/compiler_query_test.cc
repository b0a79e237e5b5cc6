#include "compiler_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host.h"

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

namespace fernwright::scan {
namespace {

// --- this test program as the child of run_program --------------------------

// With FERNWRIGHT_ECHO set, this program prints its arguments one a line,
// FERNWRIGHT_VALUE, whether FERNWRIGHT_GONE is set, FERNWRIGHT_ECHO_ERRORS
// bytes to standard error, and exits with FERNWRIGHT_ECHO_STATUS, before
// any test runs.
std::vector<std::string> own_arguments() {
  std::vector<std::string> arguments;
#ifdef _WIN32
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; i < count; ++i) {
    std::string argument;
    utf8_from_native(wide[i], argument);
    arguments.push_back(argument);
  }
  LocalFree(wide);
#else
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string argument;
  while (std::getline(in, argument, '\0')) {
    arguments.push_back(argument);
  }
#endif
  return arguments;
}

std::string own_path() {
#ifdef _WIN32
  wchar_t path[32768];
  DWORD length = GetModuleFileNameW(nullptr, path, 32768);
  std::string out;
  utf8_from_native(std::wstring_view(path, length), out);
  return out;
#else
  return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

bool echo_if_asked() {
  if (environment_variable("FERNWRIGHT_ECHO").empty()) {
    return false;
  }
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // "\n" as it is, not CR LF
#endif
  std::string out;
  std::vector<std::string> arguments = own_arguments();
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    out += "[" + arguments[i] + "]\n";
  }
  out += "value=" + environment_variable("FERNWRIGHT_VALUE") + "\n";
  out += "gone=" + environment_variable("FERNWRIGHT_GONE") + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::string errors(
      std::strtoul(environment_variable("FERNWRIGHT_ECHO_ERRORS").c_str(), nullptr, 10), 'e');
  std::fwrite(errors.data(), 1, errors.size(), stderr);
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(std::atoi(environment_variable("FERNWRIGHT_ECHO_STATUS").c_str()));
}

const bool k_echoed = echo_if_asked();

void set_environment(const std::string& name, const std::string& value) {
#ifdef _WIN32
  std::wstring wide_name;
  std::wstring wide_value;
  native_from_utf8(name, wide_name);
  native_from_utf8(value, wide_value);
  SetEnvironmentVariableW(wide_name.c_str(), value.empty() ? nullptr : wide_value.c_str());
#else
  if (value.empty()) {
    unsetenv(name.c_str());
  } else {
    setenv(name.c_str(), value.c_str(), 1);
  }
#endif
}

TEST(RunProgram, ArgumentsEnvironmentOutputsAndStatus) {
  ASSERT_FALSE(k_echoed);
  set_environment("FERNWRIGHT_GONE", "here");
  const std::vector<std::string> arguments = {
      own_path(), "plain", "with space", "", "q\"uote", "back\\slash\\", "tail\\\\", "\\\"", "é"};
  std::string output;
  std::string errors;
  int status = -1;
  std::string error;
  // Both streams past a pipe's buffer, so that reading one to its end first
  // would wait for ever.
  ASSERT_TRUE(run_program(arguments,
                          {{"FERNWRIGHT_ECHO", "1"},
                           {"FERNWRIGHT_VALUE", "set"},
                           {"FERNWRIGHT_GONE", ""},
                           {"FERNWRIGHT_ECHO_ERRORS", "300000"},
                           {"FERNWRIGHT_ECHO_STATUS", "3"}},
                          output, errors, status, error))
      << error;
  EXPECT_EQ(output,
            "[plain]\n[with space]\n[]\n[q\"uote]\n[back\\slash\\]\n[tail\\\\]\n[\\\"]\n[é]\n"
            "value=set\ngone=\n");
  EXPECT_EQ(errors, std::string(300000, 'e'));
  EXPECT_EQ(status, 3);
  EXPECT_EQ(environment_variable("FERNWRIGHT_GONE"), "here");  // only the child's was removed
  set_environment("FERNWRIGHT_GONE", "");
  EXPECT_EQ(environment_variable("FERNWRIGHT_GONE"), "");

  const std::string missing = own_path() + "-missing";
  EXPECT_FALSE(run_program({missing}, {}, output, errors, status, error));
  EXPECT_NE(error.find("cannot run '" + missing + "'"), std::string::npos) << error;
}

TEST(FileStamp, ChangesWithTheFile) {
  const std::string path = "file_stamp_test.txt";
  std::string error;
  ASSERT_TRUE(write_whole_file(path, "one", error)) << error;
  std::string first;
  ASSERT_TRUE(file_stamp(path, first, error)) << error;
  ASSERT_TRUE(write_whole_file(path, "three", error)) << error;
  std::string second;
  ASSERT_TRUE(file_stamp(path, second, error)) << error;
  EXPECT_NE(first, second);
  EXPECT_EQ(second.substr(0, 2), "5 ");
  std::filesystem::remove(path);
  EXPECT_FALSE(file_stamp(path, second, error));
  EXPECT_NE(error.find("'" + path + "'"), std::string::npos) << error;
}

// --- the cache, with answers from real compilers' fixtures ------------------

std::string fixture(const std::string& name) {
  std::string text;
  std::string error;
  EXPECT_TRUE(read_whole_file(std::string(FERNWRIGHT_COMPILER_FIXTURES) + "/" + name, text, error))
      << error;
  return text;
}

// A compiler that answers with a fixture, files in memory.
class FakeSystem final : public CompilerSystem {
 public:
  bool run(const std::vector<std::string>& arguments,
           const std::vector<std::pair<std::string, std::string>>& changes, std::string& output,
           std::string& errors, int& status, std::string& error) override {
    runs.push_back(arguments);
    last_changes = changes;
    if (!startable) {
      error = "cannot run '" + arguments[0] + "': No such file or directory";
      return false;
    }
    output = fixture(answer + ".out");
    errors = fixture(answer + ".err");
    status = exit_status;
    return true;
  }
  bool stamp(const std::string& path, std::string& stamp, std::string& error) override {
    auto found = stamps.find(path);
    if (found == stamps.end()) {
      error = "cannot find '" + path + "': No such file or directory";
      return false;
    }
    stamp = found->second;
    return true;
  }
  std::string environment(const std::string& name) override {
    ++environment_reads;
    auto found = variables.find(name);
    return found == variables.end() ? std::string() : found->second;
  }
  bool read(const std::string& path, std::string& text) override {
    auto found = files.find(path);
    if (found == files.end()) {
      return false;
    }
    text = found->second;
    return true;
  }
  bool write(const std::string& path, const std::string& text, std::string& error) override {
    if (!writable) {
      error = "cannot create '" + path + ".new': No space left on device";
      return false;
    }
    files[path] = text;
    return true;
  }

  std::map<std::string, std::string> files;
  std::map<std::string, std::string> stamps = {{"/usr/bin/gcc", "1000 1"}};
  std::map<std::string, std::string> variables;
  std::string answer = "gcc12-c";
  int exit_status = 0;
  bool startable = true;
  bool writable = true;
  std::vector<std::vector<std::string>> runs;
  std::vector<std::pair<std::string, std::string>> last_changes;
  int environment_reads = 0;
};

const std::string k_cache = "/tmp/fernwright-marker";  // the fixtures' marker

CompilerProgram gcc() {
  CompilerProgram compiler;
  compiler.path = "/usr/bin/gcc";
  compiler.style = CompilerStyle::gnu;
  compiler.version = "12.2.0";
  return compiler;
}

std::vector<std::string> paths(const std::vector<SearchDirectory>& directories) {
  std::vector<std::string> out;
  out.reserve(directories.size());
  for (const SearchDirectory& directory : directories) {
    out.push_back(directory.path +
                  (directory.kind == SearchDirectory::Kind::framework ? " (framework)" : ""));
  }
  return out;
}

TEST(CompilerViews, AsksOncePerQuestionAndKeepsTheAnswer) {
  FakeSystem system;
  CompilerView expected;
  std::string error;
  ASSERT_TRUE(parse_compiler_answer(gcc(), fixture("gcc12-c.out"), fixture("gcc12-c.err"), k_cache,
                                    expected, error))
      << error;
  {
    CompilerViews views(k_cache, system);
    const CompilerView* view = nullptr;
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(views.view(gcc(), Language::c, {"-O2"}, view, error)) << error;
    }
    EXPECT_EQ(views.compilers_run(), 1u);
    ASSERT_EQ(system.runs.size(), 1u);
    EXPECT_EQ(system.runs[0], compiler_query_arguments(gcc(), Language::c, {"-O2"}, k_cache,
                                                       k_cache + "/empty-input"));
    EXPECT_EQ(system.files.count(k_cache + "/empty-input"), 1u);
    EXPECT_EQ(system.last_changes[0], (std::pair<std::string, std::string>{"LC_ALL", "C"}));
    EXPECT_EQ(paths(view->angled), paths(expected.angled));
    EXPECT_EQ(view->macros->size(), expected.macros->size());
    ASSERT_TRUE(views.view(gcc(), Language::c, {"-O0"}, view, error)) << error;
    ASSERT_TRUE(views.view(gcc(), Language::cxx, {"-O2"}, view, error)) << error;
    EXPECT_EQ(views.compilers_run(), 3u);
    // Two targets of one view share its macros, as one list.
    Preprocessing first;
    Preprocessing second;
    ASSERT_TRUE(preprocessing_of(views, gcc(), Language::c,
                                 CompileArguments{{"-O2", "-I/a", "-DA"}, ""}, first, error));
    ASSERT_TRUE(preprocessing_of(views, gcc(), Language::c,
                                 CompileArguments{{"-I/b", "-O2", "-g"}, ""}, second, error));
    EXPECT_EQ(first.predefined, second.predefined);
    ASSERT_TRUE(views.view(gcc(), Language::c, {"-O2"}, view, error)) << error;
    EXPECT_EQ(first.predefined, view->macros);
    EXPECT_EQ(views.compilers_run(), 3u);
    // Its stamp and the environment once per object, not per question.
    EXPECT_EQ(system.environment_reads,
              static_cast<int>(compiler_environment_names(CompilerStyle::gnu).size()));
  }
  EXPECT_EQ(system.files.size(), 4u);  // the input and three answers

  // The next build's program: from the files, nothing run.
  CompilerViews views(k_cache, system);
  const CompilerView* view = nullptr;
  ASSERT_TRUE(views.view(gcc(), Language::c, {"-O2"}, view, error)) << error;
  EXPECT_EQ(views.compilers_run(), 0u);
  EXPECT_EQ(paths(view->angled), paths(expected.angled));
  EXPECT_EQ(paths(view->leading), paths(expected.leading));
  ASSERT_EQ(view->macros->size(), expected.macros->size());
  for (std::size_t i = 0; i < view->macros->size(); ++i) {
    EXPECT_EQ((*view->macros)[i].name, (*expected.macros)[i].name);
    EXPECT_EQ((*view->macros)[i].function_like, (*expected.macros)[i].function_like);
    EXPECT_EQ((*view->macros)[i].parameters, (*expected.macros)[i].parameters);
    EXPECT_EQ((*view->macros)[i].body, (*expected.macros)[i].body);
  }
}

TEST(CompilerViews, AsksAgainWhenTheQuestionChanges) {
  FakeSystem system;
  std::string error;
  const CompilerView* view = nullptr;
  {
    CompilerViews views(k_cache, system);
    ASSERT_TRUE(views.view(gcc(), Language::c, {"-O2"}, view, error)) << error;
  }
  struct Case {
    const char* label;
    void (*change)(FakeSystem&);
  };
  const Case cases[] = {
      {"the compiler rebuilt in place", [](FakeSystem& s) { s.stamps["/usr/bin/gcc"] = "1000 2"; }},
      {"a variable it reads", [](FakeSystem& s) { s.variables["CPATH"] = "/extra"; }},
      {"a cache file cut short",
       [](FakeSystem& s) {
         for (auto& [path, text] : s.files) {
           if (path.size() > 5 && path.substr(path.size() - 5) == ".view") {
             text.pop_back();
           }
         }
       }},
      {"a cache file with a key it does not know",
       [](FakeSystem& s) {
         for (auto& [path, text] : s.files) {
           if (path.size() > 5 && path.substr(path.size() - 5) == ".view") {
             text += "flavour sweet\n";
           }
         }
       }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    row.change(system);
    CompilerViews views(k_cache, system);
    ASSERT_TRUE(views.view(gcc(), Language::c, {"-O2"}, view, error)) << error;
    EXPECT_EQ(views.compilers_run(), 1u);
    CompilerViews again(k_cache, system);
    ASSERT_TRUE(again.view(gcc(), Language::c, {"-O2"}, view, error)) << error;
    EXPECT_EQ(again.compilers_run(), 0u);  // written over, and read back
  }
}

TEST(CompilerViews, ACacheThatCannotBeWrittenCostsAQuestionNotTheAnswer) {
  FakeSystem system;
  system.files[k_cache + "/empty-input"] = "";  // another build step's
  system.writable = false;
  std::string error;
  for (int run = 1; run <= 2; ++run) {
    CompilerViews views(k_cache, system);
    const CompilerView* view = nullptr;
    ASSERT_TRUE(views.view(gcc(), Language::c, {}, view, error)) << error;
    EXPECT_EQ(view->angled.size(), 4u);
    EXPECT_EQ(system.runs.size(), static_cast<std::size_t>(run));
  }
  system.files.clear();
  CompilerViews views(k_cache, system);
  const CompilerView* view = nullptr;
  EXPECT_FALSE(views.view(gcc(), Language::c, {}, view, error));
  EXPECT_NE(error.find("cannot create '/tmp/fernwright-marker/empty-input.new'"), std::string::npos)
      << error;
}

TEST(CompilerViews, ACompilerThatCannotAnswerIsAnError) {
  struct Case {
    const char* label;
    void (*change)(FakeSystem&);
    std::string error;
  };
  const Case cases[] = {
      {"missing", [](FakeSystem& s) { s.stamps.clear(); },
       "cannot run the compiler '/usr/bin/gcc': cannot find '/usr/bin/gcc': No such file"},
      {"cannot start", [](FakeSystem& s) { s.startable = false; },
       "cannot run '/usr/bin/gcc': No such file or directory"},
      {"fails",
       [](FakeSystem& s) {
         s.answer = "gcc12-bad-option";
         s.exit_status = 1;
       },
       "the compiler '/usr/bin/gcc' failed (exit status 1): gcc: error: unrecognized "
       "command-line option '-mno-such-option'"},
      {"answers something else", [](FakeSystem& s) { s.answer = "gcc12-bad-option"; },
       "the compiler '/usr/bin/gcc' gave no search list: gcc: error: unrecognized"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    FakeSystem system;
    row.change(system);
    CompilerViews views(k_cache, system);
    const CompilerView* view = nullptr;
    std::string error;
    EXPECT_FALSE(views.view(gcc(), Language::c, {}, view, error));
    EXPECT_NE(error.find(row.error), std::string::npos) << error;
    EXPECT_FALSE(views.view(gcc(), Language::c, {}, view, error));  // nothing kept
  }
}

TEST(CompilerViews, MsvcIsModelledFromItsEnvironment) {
  FakeSystem system;
  system.variables["INCLUDE"] = "C:\\vc\\include;C:\\sdk\\ucrt";
  CompilerProgram cl;
  cl.path = "C:/VS/bin/Hostx64/x64/cl.exe";
  cl.style = CompilerStyle::msvc;
  cl.version = "19.38.33134.0";
  cl.windows_host = true;
  CompilerViews views(k_cache, system);
  Preprocessing preprocessing;
  std::string error;
  ASSERT_TRUE(preprocessing_of(
      views, cl, Language::cxx,
      CompileArguments{split_windows_command("/I C:\\tree /std:c++17"), ""}, preprocessing, error))
      << error;
  EXPECT_EQ(views.compilers_run(), 0u);
  EXPECT_TRUE(system.files.empty());
  EXPECT_EQ(paths(preprocessing.angled),
            (std::vector<std::string>{"C:/tree", "C:/vc/include", "C:/sdk/ucrt"}));
  EXPECT_EQ(preprocessing.standard.version, 201703L);
}

// --- the rules, against the real compilers ----------------------------------

// A directory of its own for each test, removed afterwards.
class RealCompilers : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the compilers here are Linux programs";
#else
    std::random_device random;
    top_ = (std::filesystem::temp_directory_path() /
            ("fernwright-compilers-" + std::to_string(random())))
               .string();
    for (const char* directory :
         {"i1",      "i2",     "s1",     "s2",   "a1",   "a2",    "q1",    "q2",
          "pre/w1",  "pre/w2", "sr/inc", "sr/q", "sr/s", "sr/a",  "sr/x",  "sr/usr/include",
          "sr2/inc", "fw1",    "fw2",    "env1", "env2", "cache", "ms/sub"}) {
      std::filesystem::create_directories(top_ + "/" + directory);
    }
    write("input.c", "");
    // Each #define read only where its feature is off (trigraphs: on).
    write("lexing.c",
          "?\?=define T 1\n"  // ??= escaped in this file
          "const char *s = R\"x(\n#define R 1\n)x\";\n"
          "int a = 1'0; /*\n#define S 1\n*/\n"
          "trigraphs T\nraw R\nseparators S\n");
    write("ms/a.c", "#include \"sub/b.h\"\n");
    write("ms/sub/b.h", "#include \"c.h\"\n");
    write("ms/c.h", "\n");
#endif
  }
  void TearDown() override {
    if (!top_.empty()) {
      std::filesystem::remove_all(top_);
    }
  }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(top_ + "/" + name, std::ios::binary) << text;
  }

  // `text` split as a shell would, "@" being this test's directory.
  std::vector<std::string> line(const std::string& text) {
    std::string expanded;
    for (char c : text) {
      expanded += c == '@' ? top_ : std::string(1, c);
    }
    return split_unix_command(expanded);
  }

  // Whether `program` is here to be asked. Where it is not, its rows are not
  // run and say so, unless the build requires every test (CI installs them).
  static bool have(const std::string& program) {
    if (is_file_on_disk(program)) {
      return true;
    }
#ifdef FERNWRIGHT_REQUIRE_TESTS
    ADD_FAILURE() << program << " is not installed";
#else
    std::cout << "not run: " << program << " is not installed\n";
#endif
    return false;
  }

  static CompilerProgram compiler(const std::string& program, CompilerStyle style) {
    CompilerProgram out;
    out.path = program;
    out.style = style;
    out.version = "12.2.0";
    return out;
  }

  static const char* language_option(Language language) {
    return language == Language::c ? "c" : language == Language::cxx ? "c++" : "assembler-with-cpp";
  }

  // What the compiler itself says it searches with the whole line.
  bool truth(const CompilerProgram& program, Language language,
             const std::vector<std::string>& arguments, CompilerView& view, std::string& error) {
    std::vector<std::string> run{program.path};
    run.insert(run.end(), arguments.begin(), arguments.end());
    if (program.style == CompilerStyle::clang_cl) {
      run.insert(run.end(),
                 {"/E", "-v", (language == Language::cxx ? "/Tp" : "/Tc") + top_ + "/input.c"});
    } else {
      run.insert(run.end(), {"-E", "-v", "-x", language_option(language), top_ + "/input.c"});
    }
    std::string output;
    std::string errors;
    int status = 0;
    if (!run_program(run, {{"LC_ALL", "C"}}, output, errors, status, error)) {
      return false;
    }
    return parse_compiler_answer(program, "", errors, "", view, error);
  }

  // The model's directories that exist, as the compiler drops the others.
  static std::vector<std::string> existing(const std::vector<SearchDirectory>& directories) {
    std::vector<SearchDirectory> kept;
    for (const SearchDirectory& directory : directories) {
      if (std::filesystem::is_directory(directory.path)) {
        kept.push_back(directory);
      }
    }
    return paths(kept);
  }

  // The lines lexing.c gives with `arguments` ("trigraphs 1", "raw R", ...).
  std::vector<std::string> lexed(const CompilerProgram& program, Language language,
                                 const std::vector<std::string>& arguments) {
    std::vector<std::string> run{program.path};
    run.insert(run.end(), arguments.begin(), arguments.end());
    std::string path = top_ + "/lexing.c";
    if (program.style == CompilerStyle::clang_cl) {
      run.insert(run.end(), {"/EP", (language == Language::cxx ? "/Tp" : "/Tc") + path});
    } else {
      run.insert(run.end(), {"-w", "-E", "-P", "-x", language_option(language), path});
    }
    std::string output;
    std::string errors;
    int status = 0;
    std::string error;
    EXPECT_TRUE(run_program(run, {}, output, errors, status, error)) << error;
    EXPECT_EQ(status, 0) << errors;
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < output.size()) {
      std::size_t end = std::min(output.find('\n', at), output.size());
      std::vector<std::string> words = split_unix_command(output.substr(at, end - at));
      at = end + 1;
      if (words.size() == 2 &&
          (words[0] == "trigraphs" || words[0] == "raw" || words[0] == "separators")) {
        lines.push_back(words[0] + " " + words[1]);
      }
    }
    return lines;
  }

  std::string top_;
};

struct Program {
  const char* path;
  CompilerStyle style;
};
constexpr Program k_gcc{"/usr/bin/gcc", CompilerStyle::gnu};
constexpr Program k_clang{"/usr/bin/clang", CompilerStyle::clang};
constexpr Program k_arm{"/usr/bin/arm-none-eabi-gcc", CompilerStyle::gnu};
constexpr Program k_mingw{"/usr/bin/x86_64-w64-mingw32-g++-posix", CompilerStyle::gnu};
constexpr Program k_clang_cl{"/usr/bin/clang-cl-14", CompilerStyle::clang_cl};

// Each rule's smallest case: the model (the compiler asked for its view,
// the line's own directories added) against what the compiler says it
// searches with the whole line.
TEST_F(RealCompilers, SearchAsTheyDo) {
  struct Case {
    const char* label;
    Program program;
    Language language;
    std::string line;
    std::string sysroot = "";
  };
  const std::string order =
      "-I@/i1 -idirafter @/a1 -isystem @/s1 -iquote @/q1 -I@/i2 -isystem @/s2 -idirafter @/a2 "
      "-iquote @/q2";
  const std::string duplicates =
      "-I@/i1 -I@/i1 -I@/i2 -isystem @/i2 -I/usr/include -iquote @/i1 -iquote @/q1 -iquote "
      "@/q1 -isystem @/s1 -idirafter @/s1 -idirafter /usr/include -I@/./i1 -I@//i1/ -I@/s1";
  const std::string quoted_copies =
      "-iquote @/s1 -isystem @/s1 -iquote /usr/include -iquote @/i1 -I@/i1 -iquote @/a1 "
      "-idirafter @/a1";
  const std::string system_copies =
      "-isystem /usr/include -idirafter @/a1 -isystem @/a1 -I@/i1 -idirafter @/i1";
  const std::string prefixes =
      "-iprefix @/pre/ -iwithprefix w1 -isystem @/s1 -idirafter @/a1 -iwithprefixbefore w2 "
      "-I@/i1 -idirafter @/a2 -iwithprefix w2";
  const std::string sysroot =
      "--sysroot=@/sr -I=/inc -iquote =/q -idirafter=/a -isystem =/s -I$SYSROOT/x";
  const std::string sysroots = "-I=/inc --sysroot=@/sr2 -isysroot @/sr --sysroot=@/sr2";
  const std::string preprocessor =
      "-I@/i1 -Wp,-I@/i2,-isystem,@/s1 -Xpreprocessor -iquote -Xpreprocessor @/q1";
  const Case cases[] = {
      {"each kind in its place", k_gcc, Language::c, order},
      {"each kind in its place", k_clang, Language::c, order},
      {"copies", k_gcc, Language::c, duplicates},
      {"copies", k_clang, Language::c, duplicates},
      {"quoted copies of system directories", k_gcc, Language::c, quoted_copies},
      {"quoted copies of system directories", k_clang, Language::c, quoted_copies},
      {"system copies", k_gcc, Language::cxx, system_copies},
      {"system copies", k_clang, Language::cxx, system_copies},
      {"prefixes", k_gcc, Language::c, prefixes},
      {"prefixes", k_clang, Language::c, prefixes},
      {"sysroot", k_gcc, Language::c, sysroot},
      {"sysroot", k_clang, Language::c, sysroot},
      {"sysroots", k_gcc, Language::c, sysroots},
      {"sysroots", k_clang, Language::c, sysroots},
      {"CMAKE_SYSROOT before the flags' sysroot", k_gcc, Language::c, "--sysroot=@/sr2 -I=/inc",
       "@/sr"},
      {"CMAKE_SYSROOT alone", k_clang, Language::c, "-I=/inc", "@/sr"},
      {"-Wp, and -Xpreprocessor", k_gcc, Language::c, preprocessor},
      {"-Wp, and -Xpreprocessor", k_clang, Language::c, preprocessor},
      {"-I-", k_gcc, Language::c, "-I@/i1 -iquote @/q1 -I- -I@/i2"},
      {"frameworks", k_clang, Language::c, "-iframework @/fw2 -isystem @/s1 -I@/i1 -F@/fw1 -I@/i2"},
      {"-nostdinc", k_gcc, Language::cxx, "-nostdinc -I@/i1 -isystem @/s1"},
      {"-nostdinc", k_clang, Language::c, "-nostdinc -I@/i1 -isystem @/s1"},
      {"-nostdinc++", k_gcc, Language::cxx, "-nostdinc++ -I@/i1"},
      {"-nostdinc++", k_clang, Language::cxx, "-nostdinc++ -I@/i1"},
      {"newlib-nano's -isystem ahead of the line's", k_arm, Language::c,
       "-mcpu=cortex-m4 -mthumb -specs=nano.specs -I@/i1 -isystem @/s1 -isystem @/s2"},
      {"newlib-nano's even with -nostdinc", k_arm, Language::assembler,
       "-specs=nano.specs -nostdinc -I@/i1 -isystem @/s1"},
      {"nosys.specs, and a sysroot this toolchain does not use", k_arm, Language::cxx,
       "-specs=nosys.specs --sysroot=@/sr -I=/inc -isystem @/s1"},
      {"mingw-w64", k_mingw, Language::cxx, "-I@/i1 -isystem @/s1 -idirafter @/a1"},
      {"clang-cl: /I, /external:I, -imsvc, INCLUDE; a copy of INCLUDE's dropped", k_clang_cl,
       Language::cxx, "/I@/i1 /external:I @/s1 -imsvc @/a1 /I@/i2 /I@/env1 -I@/i1"},
  };
  set_environment("INCLUDE", top_ + "/env1;" + top_ + "/env2");
  CompilerViews views(top_ + "/cache", host_compiler_system());
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.program.path) + ": " + row.label);
    if (!have(row.program.path)) {
      continue;
    }
    CompilerProgram program = compiler(row.program.path, row.program.style);
    CompileArguments compile_line{line(row.line), row.sysroot.empty() ? "" : line(row.sysroot)[0]};
    std::vector<std::string> whole = compile_line.arguments;
    if (!compile_line.sysroot.empty()) {
      whole.insert(whole.begin(), "--sysroot=" + compile_line.sysroot);
    }
    CompilerView real;
    std::string error;
    ASSERT_TRUE(truth(program, row.language, whole, real, error)) << error;
    Preprocessing model;
    ASSERT_TRUE(preprocessing_of(views, program, row.language, compile_line, model, error))
        << error;
    EXPECT_EQ(existing(model.quoted), paths(real.quoted));
    EXPECT_EQ(existing(model.angled), paths(real.angled));
  }
  set_environment("INCLUDE", "");
  // Once per distinct compiler, language and view arguments.
  std::set<std::vector<std::string>> questions;
  for (const Case& row : cases) {
    if (!is_file_on_disk(row.program.path)) {
      continue;  // its rows were not run
    }
    CompileArguments compile_line{line(row.line), row.sysroot.empty() ? "" : line(row.sysroot)[0]};
    std::vector<std::string> question;
    std::string error;
    ASSERT_TRUE(compiler_view_arguments(compiler(row.program.path, row.program.style), row.language,
                                        compile_line, question, error));
    question.insert(question.begin(), {row.program.path, language_option(row.language)});
    questions.insert(question);
  }
  EXPECT_LT(questions.size(), std::size(cases));
  EXPECT_EQ(views.compilers_run(), questions.size());
}

// Trigraphs, raw strings and digit separators: what the model says of the
// line against what the compiler does with a #define that each one hides.
TEST_F(RealCompilers, LexAsTheyDo) {
  struct Case {
    Program program;
    Language language;
    std::string line;
  };
  std::vector<Case> cases;
  for (Program program : {k_gcc, k_clang}) {
    for (const char* text : {"", "-std=c89", "-ansi", "-std=c99", "-std=gnu99", "-std=c11",
                             "-std=gnu11 -trigraphs", "-std=c17", "-std=c2x", "-std=gnu2x"}) {
      cases.push_back({program, Language::c, text});
    }
    for (const char* text : {"", "-std=c++98", "-std=gnu++98", "-std=c++11", "-std=c++14",
                             "-std=c++17", "-std=c++17 -trigraphs", "-std=c++20", "-std=gnu++14"}) {
      cases.push_back({program, Language::cxx, text});
    }
    for (const char* text : {"", "-std=c11", "-trigraphs", "-std=c2x"}) {
      cases.push_back({program, Language::assembler, text});
    }
  }
  for (const char* text :
       {"-std=c11 -fno-trigraphs", "-std=gnu11 -ftrigraphs", "-trigraphs -fno-trigraphs",
        "-fno-trigraphs -trigraphs", "-std=c11 -fms-compatibility",
        "--target=x86_64-pc-windows-msvc -std=c11",
        "--target=x86_64-pc-windows-msvc -std=c11 -fno-ms-compatibility"}) {
    cases.push_back({k_clang, Language::c, text});
  }
  cases.push_back({k_clang, Language::assembler, "-std=c++11"});
  cases.push_back({k_clang, Language::assembler, "-std=c++14"});
  for (const char* text : {"", "/Zc:trigraphs", "/clang:-trigraphs", "/std:c++14"}) {
    cases.push_back({k_clang_cl, Language::cxx, text});
  }
  cases.push_back({k_clang_cl, Language::c, ""});

  CompilerViews views(top_ + "/cache", host_compiler_system());
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.program.path) + " " + language_option(row.language) + " [" +
                 row.line + "]");
    if (!have(row.program.path)) {
      continue;
    }
    CompilerProgram program = compiler(row.program.path, row.program.style);
    std::vector<std::string> arguments = line(row.line);
    Preprocessing model;
    std::string error;
    ASSERT_TRUE(preprocessing_of(views, program, row.language, CompileArguments{arguments, ""},
                                 model, error))
        << error;
    const Lexing& lexing = model.lexing;
    EXPECT_EQ(
        lexed(program, row.language, arguments),
        (std::vector<std::string>{lexing.trigraphs ? "trigraphs 1" : "trigraphs T",
                                  lexing.raw_strings ? "raw R" : "raw 1",
                                  lexing.digit_separators ? "separators S" : "separators 1"}));
  }
}

// MSVC's rule for "...": the directories of the files that included the
// current one, which a header beside the source shows.
TEST_F(RealCompilers, SearchTheIncludersWhereTheyDo) {
  struct Case {
    Program program;
    std::string line;
  };
  const Case cases[] = {
      {k_gcc, ""},
      {k_clang, ""},
      {k_clang, "-fms-compatibility"},
      {k_clang, "--target=x86_64-pc-windows-msvc"},
      {k_clang_cl, ""},
  };
  CompilerViews views(top_ + "/cache", host_compiler_system());
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.program.path) + " [" + row.line + "]");
    if (!have(row.program.path)) {
      continue;
    }
    CompilerProgram program = compiler(row.program.path, row.program.style);
    std::vector<std::string> arguments = line(row.line);
    Preprocessing model;
    std::string error;
    ASSERT_TRUE(preprocessing_of(views, program, Language::c, CompileArguments{arguments, ""},
                                 model, error))
        << error;
    std::vector<std::string> run{program.path};
    run.insert(run.end(), arguments.begin(), arguments.end());
    if (program.style == CompilerStyle::clang_cl) {
      run.insert(run.end(), {"/E", top_ + "/ms/a.c"});
    } else {
      run.insert(run.end(), {"-E", top_ + "/ms/a.c"});
    }
    std::string output;
    std::string errors;
    int status = 0;
    ASSERT_TRUE(run_program(run, {}, output, errors, status, error)) << error;
    EXPECT_EQ(model.lexing.quoted_searches_includers, status == 0) << errors;
  }
}

// The forced includes in the order the model gives: each header is read
// only after the one before it, or the chain breaks.
TEST_F(RealCompilers, ReadForcedIncludesInTheirOrder) {
  const std::string text = "-include a.h -imacros m1.h -include b.h -imacros m2.h";
  CompilerViews views(top_ + "/cache", host_compiler_system());
  for (Program program : {k_gcc, k_clang}) {
    SCOPED_TRACE(program.path);
    if (!have(program.path)) {
      continue;
    }
    CompilerProgram compiler_program = compiler(program.path, program.style);
    Preprocessing model;
    std::string error;
    ASSERT_TRUE(preprocessing_of(views, compiler_program, Language::c,
                                 CompileArguments{line(text), ""}, model, error))
        << error;
    ASSERT_EQ(model.forced_includes.size(), 4u);
    std::string previous;
    for (const ForcedInclude& include : model.forced_includes) {
      std::string name = include.name.substr(0, include.name.size() - 2);
      write(include.name, previous.empty()
                              ? "#define OK_" + name + "\n"
                              : "#ifdef OK_" + previous + "\n#define OK_" + name + "\n#endif\n");
      previous = name;
    }
    write("order.c", "#ifdef OK_" + previous + "\nin order\n#endif\n");
    std::vector<std::string> run{program.path};
    for (const std::string& argument : line(text)) {
      run.push_back(argument.back() == 'h' ? top_ + "/" + argument : argument);
    }
    run.insert(run.end(), {"-E", "-P", top_ + "/order.c"});
    std::string output;
    std::string errors;
    int status = 0;
    ASSERT_TRUE(run_program(run, {}, output, errors, status, error)) << error;
    EXPECT_EQ(status, 0) << errors;
    EXPECT_NE(output.find("in order"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace fernwright::scan
