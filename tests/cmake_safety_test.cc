// fernwright_add_directories() under a real CMake, where someone other than
// the configuring user, or a name CMake could misread, would steer it: the
// configure gets exactly the tree, or fails saying why.

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cmake_project.h"
#include "error.h"
#include "harness.h"

namespace fernwright::testing {
namespace {

// The project's start: a C project "app" that dumps what each of its targets
// got (include directories and sources, separated by \x1f) to
// <build>/<target>.inc and .src.
constexpr const char* k_find_package = "find_package(fernwright CONFIG REQUIRED)\n";
const std::string k_project_head =
    std::string("project(app LANGUAGES C)\n") + k_find_package + k_dump_function;

constexpr const char* k_minimum = "cmake_minimum_required(VERSION 3.20)\n";

// One target a top: "add_executable(t<i>)", the helper on tops[i] (as the
// call spells it) with every directory as an include directory, dump(t<i>).
std::string helper_calls(const std::vector<std::string>& tops) {
  std::string calls;
  for (std::size_t i = 0; i < tops.size(); ++i) {
    std::string target = "t" + std::to_string(i);
    calls += "add_executable(" + target + ")\nfernwright_add_directories(" + target + " " +
             tops[i] + " ALL_INCLUDE_DIRECTORIES)\ndump(" + target + ")\n";
  }
  return calls;
}

// What a target must get of the tree at `top`: its directories (absolute)
// and in each the f.c that this writes there.
struct ExpectedTree {
  std::vector<std::string> directories;
  std::vector<std::string> sources;
};

ExpectedTree fill_with_sources(const std::string& top) {
  std::string base = top.substr(0, top.rfind('/'));
  ExpectedTree expected;
  for (const std::string& relative : listed_tree(top)) {
    std::string path = base + "/" + relative;
    expected.directories.push_back(path);
    write_file(path + "/f.c", "");
    expected.sources.push_back(path + "/f.c");
  }
  return expected;
}

void expect_seen(const std::string& prefix, const ExpectedTree& expected) {
  std::vector<std::string> directories = split(read_file(prefix + ".inc").value_or(""), '\x1f');
  std::vector<std::string> sources = split(read_file(prefix + ".src").value_or(""), '\x1f');
  EXPECT_EQ(sorted(directories), sorted(expected.directories)) << "seen:\n" << shown(directories);
  EXPECT_EQ(sorted(sources), sorted(expected.sources)) << "seen:\n" << shown(sources);
}

std::string config_dir() {
  return FERNWRIGHT_CONFIG_DIR;
}

// CMake code that imports `program` as fernwright::scan.
std::string scan_import(const std::string& program) {
  return "add_executable(fernwright::scan IMPORTED)\n"
         "set_target_properties(fernwright::scan PROPERTIES IMPORTED_LOCATION \"" +
         program + "\")\n";
}

// The whole package in `dir`, which an unprivileged user can be given: a
// copy of fernwright-scan and of the helpers, and a config that imports it.
void write_package(const std::string& dir) {
  make_directories(dir);
  ASSERT_EQ(run_program({"cp", scan_path(), dir + "/fernwright-scan"}, "/").status, 0);
  write_file(dir + "/fernwright-helpers.cmake",
             read_file(FERNWRIGHT_SOURCE_DIR "/cmake/fernwright-helpers.cmake").value_or(""));
  write_file(dir + "/fernwrightConfig.cmake",
             scan_import(dir + "/fernwright-scan") +
                 "include(\"${CMAKE_CURRENT_LIST_DIR}/fernwright-helpers.cmake\")\n");
}

RunResult configure(const std::string& project, const RunOptions& options = {},
                    const std::string& package = config_dir()) {
  return run_cmake(
      {"-S", project, "-B", project + "/build", "-G", "Ninja", "-Dfernwright_DIR=" + package},
      project, options);
}

// A user made for the test, removed with its files' owner left as they are;
// `name()` is empty where none could be made (not root, no useradd).
class TestUser {
 public:
  explicit TestUser(const std::string& role) {
    if (geteuid() != 0) {
      why_not_ = "the tests do not run as root, who alone can make users";
      return;
    }
    std::string name = "fw" + role + std::to_string(getpid() % 100000);
    RunResult made = run_program(
        {"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", name}, "/");
    const struct passwd* entry = made.status == 0 ? getpwnam(name.c_str()) : nullptr;
    if (entry == nullptr) {
      why_not_ = "useradd " + name + " failed: " + made.err;
      return;
    }
    name_ = name;
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
  }
  ~TestUser() {
    if (!name_.empty()) {
      run_program({"userdel", name_}, "/");
    }
  }
  TestUser(const TestUser&) = delete;
  TestUser& operator=(const TestUser&) = delete;

  const std::string& name() const { return name_; }
  const std::string& why_not() const { return why_not_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  // `argv` run as this user.
  std::vector<std::string> as(std::vector<std::string> argv) const {
    std::vector<std::string> wrapped = {"setpriv", "--reuid=" + std::to_string(uid_),
                                        "--regid=" + std::to_string(gid_), "--clear-groups"};
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return wrapped;
  }

 private:
  std::string name_;
  std::string why_not_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// `top`'s modification time, and every entry beneath it but those under
// `skipped` (names of the top's own entries): its path, type, size and
// modification time, one a line.
std::vector<std::string> snapshot(const std::string& top, const std::vector<std::string>& skipped,
                                  const std::string& below = "") {
  std::vector<std::string> lines;
  if (below.empty()) {
    struct stat status {};
    lstat(top.c_str(), &status);
    lines.push_back(". " + std::to_string(status.st_mtim.tv_sec) + "." +
                    std::to_string(status.st_mtim.tv_nsec));
  }
  DIR* directory = opendir((top + below).c_str());
  if (directory == nullptr) {
    ADD_FAILURE() << "cannot list " << top + below;
    return lines;
  }
  while (const struct dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." ||
        (below.empty() && std::find(skipped.begin(), skipped.end(), name) != skipped.end())) {
      continue;
    }
    std::string path = below + "/" + name;
    struct stat status {};
    lstat((top + path).c_str(), &status);
    lines.push_back(path + " " + std::to_string(status.st_mode) + " " +
                    std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_sec) +
                    "." + std::to_string(status.st_mtim.tv_nsec));
    if (S_ISDIR(status.st_mode)) {
      std::vector<std::string> more = snapshot(top, skipped, path);
      lines.insert(lines.end(), more.begin(), more.end());
    }
  }
  closedir(directory);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A configure and a build write nothing into the tree: its entries and
// their times are as they were, and two build directories in it leave each
// other alone. A fernwright run by hand in the top meanwhile, again and
// again, changes nothing that a configure takes; its file is no source.
TEST(CMakeSafety, AConfigureWritesNothingInTheTreeAndAHandRunChangesNothingItTakes) {
  TempDir temp;
  std::string project = temp / "project";
  make_directories(project + "/src/inc");
  ExpectedTree expected = fill_with_sources(project);
  write_file(project + "/src/inc/x.h", "\n");
  write_file(project + "/main.c", "int main(void) { return 0; }\n");
  expected.sources.push_back(project + "/main.c");
  write_file(
      project + "/CMakeLists.txt",
      std::string(k_minimum) + k_project_head +
          "add_executable(t0)\nfernwright_add_directories(t0 \"${CMAKE_CURRENT_SOURCE_DIR}\" "
          "ALL_INCLUDE_DIRECTORIES)\ndump(t0)\n");
  std::vector<std::string> builds = {"build-a", "build-b"};
  for (const std::string& build : builds) {
    make_directories(project + "/" + build);
  }
  std::vector<std::string> before = snapshot(project, builds);
  for (const std::string& build : builds) {
    ASSERT_EQ(run_cmake({"-S", project, "-B", project + "/" + build, "-G", "Ninja",
                         "-Dfernwright_DIR=" + config_dir()},
                        project)
                  .status,
              0);
  }
  // The first builds (build-a configures once more: build-b was an empty
  // directory of the tree then); after that, switching costs nothing.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& build : builds) {
      SCOPED_TRACE(build + " in round " + std::to_string(round));
      RunResult built = run_cmake({"--build", project + "/" + build}, project);
      EXPECT_EQ(built.status, 0) << built.err;
      if (round == 1) {
        EXPECT_NE(built.out.find("no work to do"), std::string::npos) << built.out;
      }
    }
  }
  EXPECT_EQ(snapshot(project, builds), before);

  std::atomic<bool> done{false};
  std::atomic<int> runs{0};
  std::thread by_hand([&] {
    while (!done) {
      run_tool(project);
      ++runs;
    }
  });
  for (int i = 0; i < 4; ++i) {
    RunResult configured = run_cmake({"-S", project, "-B", project + "/build-a"}, project);
    EXPECT_EQ(configured.status, 0) << configured.err;
    expect_seen(project + "/build-a/t0", expected);
  }
  done = true;
  by_hand.join();
  EXPECT_GT(runs.load(), 0);
  ASSERT_TRUE(read_file(project + "/fernwright.txt").has_value());
}

// Tops named like set()'s keywords and like a home directory, and names with
// the bytes below '/' but the line breaks (which fail the configure, below):
// each target gets its tree, and nothing else.
TEST(CMakeSafety, NamesThatCommandsCouldMisreadAreTakenAsTheyAre) {
  TempDir temp;
  std::string project = temp / "project";
  std::string home = temp / "home";
  make_directories(home + "/in-home");
  struct Top {
    std::string call;  // as the helper's call spells it
    std::string name;
    std::vector<std::string> below;
  };
  const std::vector<Top> tops = {
      {"PARENT_SCOPE", "PARENT_SCOPE", {}},
      {"CACHE", "CACHE", {"a", "b"}},
      {"\"~\"", "~", {"in-project"}},
      {"~x", "~x", {"sub"}},
      {"low",
       "low",
       {"a\x01"
        "b",
        "a/b", "a\x02", "a\x03/c", "a\t", "a b"}},
      // Every spelling of the tool's: all of it must be taken.
      {"\"odd (1) #$\"",
       "odd (1) #$",
       {"sp ace", "p(ar)en", "${VAR}", "qu\"ote", "a[*]", "[[b]]", "st*r", "q?m", "tab\tx",
        "inj)\tmessage(FATAL_ERROR injected)\t#", "caf\xc3\xa9", "util.c", "lib.cpp/x", "~",
        "PUBLIC", "@PROJECT_NAME@", "back`tick", "semi'colon"}},
  };
  std::vector<std::string> calls;
  std::vector<ExpectedTree> expected;
  for (const Top& top : tops) {
    make_directories(project + "/" + top.name);
    for (const std::string& below : top.below) {
      make_directories(project + "/" + top.name + "/" + below);
    }
    expected.push_back(fill_with_sources(project + "/" + top.name));
    calls.push_back(top.call);
  }
  write_file(project + "/CMakeLists.txt",
             std::string(k_minimum) + k_project_head + helper_calls(calls));
  RunOptions options;
  options.environment = {"HOME=" + home};
  RunResult configured = configure(project, options);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  for (std::size_t i = 0; i < tops.size(); ++i) {
    SCOPED_TRACE(tops[i].name);
    expect_seen(project + "/build/t" + std::to_string(i), expected[i]);
  }
  EXPECT_EQ(configured.err.find("injected"), std::string::npos) << configured.err;
  // Nothing in the home directory, nothing left in the cache.
  EXPECT_FALSE(read_file(home + "/fernwright.txt").has_value());
  EXPECT_EQ(read_file(project + "/build/CMakeCache.txt").value_or("").find("_fernwright"),
            std::string::npos);
  // The order: each directory before those beneath it, whatever the bytes.
  std::vector<std::string> low = split(read_file(project + "/build/t4.inc").value_or(""), '\x1f');
  std::string l = project + "/low";
  EXPECT_EQ(low, (std::vector<std::string>{l, l + "/a", l + "/a/b",
                                           l + "/a\x01"
                                               "b",
                                           l + "/a\x02", l + "/a\x03", l + "/a\x03/c", l + "/a\t",
                                           l + "/a b"}))
      << shown(low);
}

// A project that asks for CMake 3.0 leaves CMP0053 unset, which reads
// "@PROJECT_NAME@" in an argument as a variable reference: both the plain
// include() of fernwright.txt and the helper, its file included by the
// project itself, see the directory so named. (CMake 4 has no such setting
// any more: there the same project asks for 3.5.)
TEST(CMakeSafety, AnAtSignIsItselfUnderOldPolicies) {
  TempDir temp;
  std::string project = temp / "project";
  std::string top = project + "/top";
  for (const char* name : {"@PROJECT_NAME@", "a@b c", "@x"}) {
    make_directories(top + "/" + name);
  }
  ExpectedTree expected = fill_with_sources(top);
  RunResult tool = run_tool(top);
  ASSERT_EQ(tool.status, 0) << tool.err;
  write_file(project + "/CMakeLists.txt",
             std::string("if(CMAKE_VERSION VERSION_LESS 4)\n  cmake_minimum_required(VERSION 3.0)\n"
                         "else()\n  cmake_minimum_required(VERSION 3.5)\nendif()\n"
                         "project(app LANGUAGES C)\n") +
                 scan_import(scan_path()) +
                 "include(\"" FERNWRIGHT_SOURCE_DIR "/cmake/fernwright-helpers.cmake\")\n" +
                 k_dump_function +
                 "set(project_elf plain)\nadd_executable(plain)\ninclude(top/fernwright.txt)\n"
                 "dump(plain)\n" +
                 helper_calls({"top"}));
  RunResult configured = configure(project);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  for (const char* target : {"plain", "t0"}) {
    SCOPED_TRACE(target);
    expect_seen(project + "/build/" + target, expected);
  }
}

// Sources whose names no CMake list holds as one element, or that CMake
// would read as something else, fail the configure, naming them, instead of
// taking other files or losing some.
TEST(CMakeSafety, FileNamesAListCannotHoldFailTheConfigure) {
  struct Case {
    const char* file;
    const char* named;  // what the message must show
  };
  const Case cases[] = {
      {"[.c", "/top/[.c"},
      {"b].c", "/top/b].c"},
      {"x;main.c", "main.c"},
      {"$<1:x>.c", "/top/$<1:x>.c"},
      {"back\\slash.c", "/top/back\\slash.c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir temp;
    std::string project = temp / "project";
    std::string top = project + "/top";
    make_directories(top + "/sub");
    fill_with_sources(top);
    write_file(top + "/a.c", "");
    write_file(top + "/" + c.file, "");
    write_file(project + "/main.c", "");
    write_file(project + "/CMakeLists.txt",
               std::string(k_minimum) + k_project_head + helper_calls({"top"}));
    RunResult configured = configure(project);
    EXPECT_NE(configured.status, 0) << configured.out;
    EXPECT_NE(configured.err.find("CMake cannot be told these paths exactly"), std::string::npos)
        << configured.err;
    EXPECT_NE(configured.err.find(c.named), std::string::npos) << configured.err;
  }
}

// Odd names, configured and built under Ninja and Makefiles as the
// unprivileged user: a program "app" from fw/ that links "lib" from lib/.
// A path whose line break no build file can hold fails the configure,
// naming it; headers CMake would not find are left out and named, and the
// rest builds; a build directory with an unpaired '[' takes both walks, and
// a file added to the tree makes the next build configure again.
TEST(CMakeSafety, OddNamesConfigureAndBuildUnderNinjaAndMakefiles) {
  struct Row {
    const char* label;
    const char* build;                     // the build directory's name
    std::vector<std::string> directories;  // made below fw/
    std::vector<std::string> files;        // below fw/, empty; "<name> -> <target>" a link
    const char* lib_options;               // after fernwright_add_directories(lib lib PUBLIC
    std::vector<std::string> named;        // texts the configure prints, below <fw> for "<fw>"
    bool fails;
  };
  const Row rows[] = {
      {"a directory named with CR LF",
       "build",
       {"inc\r\nx"},
       {"inc\r\nx/a.h"},
       "",
       {"<fw>/inc\\r\\nx/ (the build files of Ninja and Makefiles cannot hold a line break"},
       true},
      {"a directory named with a line feed",
       "build",
       {"nl\nx", "inj)\nmessage(FATAL_ERROR injected)\n#"},
       {"nl\nx/b.c", "inj)\nmessage(FATAL_ERROR injected)\n#/c.c"},
       "",
       {"<fw>/nl\\nx/", "<fw>/inj)\\nmessage(FATAL_ERROR injected)\\n#/"},
       true},
      {"a source named with a CR", "build", {}, {"cr\rx.c"}, "", {"<fw>/cr\\rx.c ("}, true},
      {"headers CMake would not find",
       "build",
       {},
       {"dangling.h -> nowhere.h", "win\\path.h", "locked.h"},
       "",
       {"<fw>/dangling.h (a link to no file)", "<fw>/win\\path.h (CMake would turn",
        "<fw>/locked.h (unreadable)"},
       false},
      {"a build directory with an unpaired '['", "b[x", {}, {}, "", {}, false},
      {"FOLLOW_INCLUDES in a build directory with an unpaired '['",
       "b[x",
       {},
       {},
       "FOLLOW_INCLUDES",
       {"cannot make the build step of FOLLOW_INCLUDES in '<project>/b[x'"},
       true},
  };
  for (const char* generator : {"Ninja", "Unix Makefiles"}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(generator) + ": " + row.label);
      TempDir temp;
      std::string project = temp / "project";
      std::string fw = project + "/fw";
      write_file((make_directories(fw), fw + "/main.c"),
                 "#include \"lib.h\"\nint main(void) { return lib(); }\n");
      write_file((make_directories(project + "/lib/inc"), project + "/lib/inc/lib.h"),
                 "int lib(void);\n");
      write_file(project + "/lib/lib.c", "int lib(void) { return 0; }\n");
      for (const std::string& directory : row.directories) {
        make_directories(fw + "/" + directory);
      }
      for (const std::string& file : row.files) {
        std::size_t arrow = file.find(" -> ");
        if (arrow != std::string::npos) {
          ASSERT_EQ(
              symlink(file.substr(arrow + 4).c_str(), (fw + "/" + file.substr(0, arrow)).c_str()),
              0);
        } else {
          write_file(fw + "/" + file, "");
        }
      }
      write_file(project + "/CMakeLists.txt", std::string(k_minimum) + R"(project(app LANGUAGES C)
find_package(fernwright CONFIG REQUIRED)
add_library(lib STATIC)
fernwright_add_directories(lib lib PUBLIC )" + row.lib_options +
                                                  R"()
add_executable(app)
fernwright_add_directories(app fw)
target_link_libraries(app PRIVATE lib)
)");
      std::string package = temp / "package";
      write_package(package);
      make_directories(temp / "home");
      if (geteuid() == 0) {
        give_tree(temp.path(), k_nobody, k_nogroup);
      }
      if (std::find(row.files.begin(), row.files.end(), "locked.h") != row.files.end()) {
        chmod((fw + "/locked.h").c_str(), 0);
      }
      RunOptions as_user;
      as_user.unprivileged = true;
      as_user.environment = {"HOME=" + temp / "home"};
      std::string build = project + "/" + row.build;
      RunResult configured =
          run_cmake({"-S", project, "-B", build, "-G", generator, "-Dfernwright_DIR=" + package},
                    project, as_user);
      if (configured.could_not_switch_user) {
        GTEST_SKIP() << "could not switch to the unprivileged user";
      }
      EXPECT_EQ(configured.status != 0, row.fails) << configured.out << configured.err;
      std::string err = flat(configured.err);
      for (std::string named : row.named) {
        for (const auto& [mark, path] :
             {std::make_pair("<fw>", fw), std::make_pair("<project>", project)}) {
          if (std::size_t at = named.find(mark); at != std::string::npos) {
            named.replace(at, std::string(mark).size(), path);
          }
        }
        EXPECT_NE(err.find(named), std::string::npos) << named << " in:\n" << configured.err;
      }
      if (row.fails) {
        EXPECT_EQ(err.find("Cannot find source file"), std::string::npos) << configured.err;
        continue;
      }
      EXPECT_EQ(configured.err.find("CMake Error"), std::string::npos) << configured.err;
      std::string record = read_file(build + "/fernwright/app.txt").value_or("");
      for (const std::string& file : row.files) {
        std::string name = file.substr(0, file.find(" -> "));
        EXPECT_NE(record.find("\t" + name + "\n"), std::string::npos) << name << " in:\n" << record;
      }
      RunResult built = run_cmake({"--build", build}, project, as_user);
      ASSERT_EQ(built.status, 0) << built.out << built.err;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      write_file(fw + "/added.c", "int added(void) { return 0; }\n");
      write_file(project + "/lib/more.c", "int more(void) { return 0; }\n");
      RunResult again = run_cmake({"--build", build}, project, as_user);
      ASSERT_EQ(again.status, 0) << again.out << again.err;
      std::string symbols = run_program({"nm", "--defined-only", build + "/app"}, "/").out +
                            run_program({"nm", "--defined-only", build + "/liblib.a"}, "/").out;
      for (const char* function : {" T lib\n", " T added\n", " T more\n"}) {
        EXPECT_NE(symbols.find(function), std::string::npos) << function << " in:\n" << symbols;
      }
    }
  }
}

// A top that cannot be listed fails the configure, saying so, instead of
// giving the target nothing.
TEST(CMakeSafety, ATopThatCannotBeListedFailsTheConfigure) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run the configure as a user that cannot read the top";
  }
  TempDir temp;
  std::string project = temp / "project";
  std::string top = project + "/top";
  make_directories(top + "/sub");
  fill_with_sources(top);
  make_directories(temp / "home");
  write_file(project + "/CMakeLists.txt",
             std::string(k_minimum) + k_project_head + helper_calls({"top"}));
  // The package, where the unprivileged user can reach it.
  std::string package = temp / "package";
  write_package(package);
  give_tree(temp.path(), k_nobody, k_nogroup);
  chmod(top.c_str(), 0300);
  RunOptions options;
  options.unprivileged = true;
  options.environment = {"HOME=" + temp / "home"};
  RunResult configured = configure(project, options, package);
  chmod(top.c_str(), 0755);
  if (configured.could_not_switch_user) {
    GTEST_SKIP() << "could not switch to the unprivileged user";
  }
  EXPECT_NE(configured.status, 0) << configured.out;
  EXPECT_NE(flat(configured.err).find("cannot list '" + top + "'"), std::string::npos)
      << configured.err;
}

// A top directly below the root keeps single separators: "/x/a", never
// "//x/a", so hidden directories, EXCLUDE and the build directory still match.
TEST(CMakeSafety, ATopDirectlyBelowTheRoot) {
  char name[] = "/fernwright-top-XXXXXX";
  if (mkdtemp(name) == nullptr) {
    GTEST_SKIP() << "cannot make a directory in /: " << std::strerror(errno);
  }
  std::string top = name;
  chmod(name, 0755);
  make_directories(top + "/src");
  make_directories(top + "/tests");
  make_directories(top + "/.git");
  fill_with_sources(top);
  TempDir temp;
  std::string project = temp / "project";
  make_directories(project);
  write_file(project + "/CMakeLists.txt", std::string(k_minimum) + k_project_head +
                                              helper_calls({"\"" + top + "\" EXCLUDE /tests/"}));
  RunResult configured = configure(project);
  run_program({"rm", "-rf", top}, "/");
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  expect_seen(project + "/build/t0", {{top, top + "/src"}, {top + "/f.c", top + "/src/f.c"}});
}

}  // namespace
}  // namespace fernwright::testing
