// FOLLOW_INCLUDES in real configures and builds: the include directories
// the tree's #include lines need, every ambiguous #include named, and a
// build that never compiles against a stale set.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cmake_project.h"
#include "harness.h"

namespace fernwright::testing {
namespace {

// The tree below `top`, one file a path, written with `text`.
void write_tree(const std::string& top,
                const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [path, text] : files) {
    std::string full = top + "/" + path;
    make_directories(full.substr(0, full.rfind('/')));
    write_file(full, text);
  }
}

// A C project whose program "app" gets <top> through the helper with
// <options> (after <before>, lines before the call), and that writes its
// include directories, one a line, to app.inc.
void write_project(const std::string& project, const std::string& options,
                   const std::string& before = "") {
  write_file(project + "/CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.20)
project(app LANGUAGES C)
find_package(fernwright CONFIG REQUIRED)
add_executable(app)
)" + before + "fernwright_add_directories(app fw FOLLOW_INCLUDES " +
                                              options + R"()
get_target_property(directories app INCLUDE_DIRECTORIES)
list(JOIN directories "\n" directories)
file(WRITE "${CMAKE_BINARY_DIR}/app.inc" "${directories}\n")
)");
}

RunResult configure(const std::string& project) {
  return run_cmake({"-S", project, "-B", project + "/build", "-G", "Ninja",
                    "-Dfernwright_DIR=" FERNWRIGHT_CONFIG_DIR},
                   project);
}

RunResult build(const std::string& project) {
  return run_cmake({"--build", project + "/build"}, project);
}

// The include directories of the last configure, relative to <top> ("." for
// the top itself).
std::vector<std::string> include_directories(const std::string& project) {
  std::string top = project + "/fw";
  std::vector<std::string> directories;
  for (std::string line : split(read_file(project + "/build/app.inc").value_or(""), '\n')) {
    if (line.empty()) {
      continue;
    }
    if (line == top) {
      line = ".";
    } else if (line.rfind(top + "/", 0) == 0) {
      line = line.substr(top.size() + 1);
    }
    directories.push_back(line);
  }
  return directories;
}

std::string symbols(const std::string& program) {
  return run_program({"nm", "--defined-only", program}, "/").out;
}

// Only the directory an #include "proto/msg.h" needs is given, not its
// sibling of headers no one includes, nor the directory of a header found
// beside its file; the objects are those of the default rule.
TEST(CMakeFollow, GivesOnlyTheDirectoriesTheIncludesNeed) {
  TempDir temp;
  std::string project = temp / "project";
  write_tree(project + "/fw", {{"app/main.c",
                                "#include \"proto/msg.h\"\n#include \"local.h\"\n"
                                "int main(void) { return MSG + LOCAL; }\n"},
                               {"app/local.h", "#define LOCAL 2\n"},
                               {"net/proto/msg.h", "#define MSG 3\n"},
                               {"net/unused/u.h", "#define U 4\n"},
                               {"README", "docs\n"}});
  write_project(project, "");
  RunResult configured = configure(project);
  ASSERT_EQ(configured.status, 0) << configured.err;
  EXPECT_EQ(include_directories(project), std::vector<std::string>{"net"});
  RunResult built = build(project);
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  std::string record = read_file(project + "/build/fernwright/app.txt").value_or("");
  EXPECT_NE(record.find("include\tnet\tapp/main.c:1: #include \"proto/msg.h\""), std::string::npos)
      << record;
}

// A target's own sources from outside the walk are read too, at the end of
// the configure: one that needs a directory the walk did not give fails the
// configure, naming its #include; one that does not is watched by the
// build's check from then on.
TEST(CMakeFollow, ReadsTheTargetsOtherSourcesToo) {
  TempDir temp;
  std::string project = temp / "project";
  write_tree(project + "/fw",
             {{"lib/lib.c", "#include \"proto/msg.h\"\nint lib(void) { return MSG; }\n"},
              {"net/proto/msg.h", "#define MSG 3\n"},
              {"other/other.h", "#define OTHER 4\n"}});
  write_file(project + "/main.c", "#include \"proto/msg.h\"\nint main(void) { return MSG; }\n");
  write_project(project, "", "target_sources(app PRIVATE main.c)\n");
  RunResult configured = configure(project);
  ASSERT_EQ(configured.status, 0) << configured.err;
  EXPECT_EQ(include_directories(project), std::vector<std::string>{"net"});
  ASSERT_EQ(build(project).status, 0);

  write_file(project + "/main.c", "#include \"other.h\"\nint main(void) { return OTHER; }\n");
  RunResult refused = configure(project);
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(flat(refused.err)
                .find(project + "/main.c:1: #include \"other.h\" needs " + project +
                      "/fw/other, which FOLLOW_INCLUDES did not give"),
            std::string::npos)
      << refused.err;
}

// A build directory whose path holds a '|' (or anything else a separator
// could cut at) takes the same: its walk's state reaches the check at the
// end of the configure. (Only the configure: CMake 4.3.1 regenerates
// build.ninja for ever in such a directory, whatever the project.)
TEST(CMakeFollow, ABuildDirectoryOfAnyNameTakesTheSame) {
  TempDir temp;
  std::string project = temp / "project";
  write_tree(project + "/fw", {{"main.c", "#include \"msg.h\"\nint main(void) { return MSG; }\n"},
                               {"inc/msg.h", "#define MSG 0\n"}});
  write_project(project, "");
  std::string build_directory = project + "/build|x";
  RunResult configured = run_cmake({"-S", project, "-B", build_directory, "-G", "Ninja",
                                    "-Dfernwright_DIR=" FERNWRIGHT_CONFIG_DIR},
                                   project);
  ASSERT_EQ(configured.status, 0) << configured.err;
  EXPECT_EQ(read_file(build_directory + "/app.inc"), project + "/fw/inc\n");
  std::string request = read_file(build_directory + "/fernwright/check.request").value_or("");
  EXPECT_NE(request.find("state " + build_directory + "/fernwright/app.state\n"), std::string::npos)
      << request;
}

// A macro include is followed through a #define of the tree and through a
// compile definition; one that cannot be followed keeps the default rule's
// directories, and the configure names its line.
TEST(CMakeFollow, FollowsMacroIncludesOrFallsBackNamingTheLine) {
  TempDir temp;
  std::string project = temp / "project";
  write_tree(project + "/fw", {{"main.c",
                                "#include \"opts.h\"\n#include CONFIG_FILE\n#include HOOKS_FILE\n"
                                "int main(void) { return CONFIG + HOOKS; }\n"},
                               {"inc/opts.h", "#define CONFIG_FILE \"config.h\"\n"},
                               {"cfg/config.h", "#define CONFIG 1\n"},
                               {"port/hooks.h", "#define HOOKS 2\n"},
                               {"unused/u.h", "\n"}});
  write_project(project, "", "target_compile_definitions(app PRIVATE HOOKS_FILE=\"hooks.h\")\n");
  RunResult configured = configure(project);
  ASSERT_EQ(configured.status, 0) << configured.err;
  EXPECT_EQ(include_directories(project), (std::vector<std::string>{"cfg", "inc", "port"}));
  ASSERT_EQ(build(project).status, 0);

  write_file(project + "/fw/main.c",
             "#define F(x, y) #x\n#include F(cfg/config.h)\nint main(void) { return 0; }\n");
  RunResult fallen_back = configure(project);
  ASSERT_EQ(fallen_back.status, 0) << fallen_back.err;
  EXPECT_NE(flat(fallen_back.err).find("cannot follow these macro includes"), std::string::npos)
      << fallen_back.err;
  EXPECT_NE(fallen_back.err.find(project + "/fw/main.c:2: #include F(cfg/config.h)"),
            std::string::npos)
      << fallen_back.err;
  EXPECT_EQ(include_directories(project),
            (std::vector<std::string>{".", "cfg", "inc", "port", "unused"}));
}

// An include two directories the target gets resolve is named with its
// file and line, the file found and the one hidden; a tree header that hides the toolchain's
// is named with both paths.
TEST(CMakeFollow, NamesEveryAmbiguousInclude) {
  TempDir temp;
  std::string project = temp / "project";
  write_tree(project + "/fw", {{"main.c",
                                "#include <errno.h>\n\n#include \"cmsis_os.h\"\n"
                                "#include \"os2_port.h\"\nint main(void) { return OS; }\n"},
                               {"rtos/cmsis_os.h", "#define OS 1\n"},
                               {"rtos2/cmsis_os.h", "#define OS 2\n"},
                               {"rtos2/os2_port.h", "\n"},
                               {"compat/errno.h", "#define ENOENT 2\n"}});
  write_project(project, "");
  RunResult configured = configure(project);
  ASSERT_EQ(configured.status, 0) << configured.err;
  std::string err = flat(configured.err);
  std::string top = project + "/fw";
  EXPECT_NE(err.find(top + "/main.c:3: #include \"cmsis_os.h\" finds " + top +
                     "/rtos/cmsis_os.h and hides " + top + "/rtos2/cmsis_os.h"),
            std::string::npos)
      << configured.err;
  EXPECT_NE(err.find(top + "/compat/errno.h hides /usr/include/errno.h"), std::string::npos)
      << configured.err;

  write_project(project, "ALLOW_SHADOWING cmsis_os.h errno.h");
  RunResult allowed = configure(project);
  ASSERT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_EQ(allowed.err.find("cmsis_os.h"), std::string::npos) << allowed.err;
  EXPECT_EQ(allowed.err.find("errno.h"), std::string::npos) << allowed.err;
}

// The everyday loop: an edit that adds no include a new directory serves
// costs no configure; one that needs a directory outside the set, where the
// set would find a header of the same name elsewhere, fails the build
// naming the include, and the next build configures by itself and finds the
// right one.
TEST(CMakeFollow, ABuildNeverCompilesAgainstAStaleSet) {
  TempDir temp;
  std::string project = temp / "project";
  // The default rule's order: a, then b. Only b is needed at first.
  write_tree(project + "/fw", {{"main.c", "#include \"only_b.h\"\nint main(void) { return 0; }\n"},
                               {"a/config.h", "int from_a(void) { return 1; }\n"},
                               {"b/config.h", "int from_b(void) { return 2; }\n"},
                               {"b/only_b.h", "\n"}});
  write_project(project, "");
  ASSERT_EQ(configure(project).status, 0);
  EXPECT_EQ(include_directories(project), std::vector<std::string>{"b"});
  ASSERT_EQ(build(project).status, 0);

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  write_file(project + "/fw/main.c",
             "#include \"only_b.h\"\nint main(void) { return 0; } /* edited */\n");
  RunResult quiet = build(project);
  ASSERT_EQ(quiet.status, 0) << quiet.out << quiet.err;
  EXPECT_EQ(quiet.out.find("Re-running CMake"), std::string::npos) << quiet.out;
  EXPECT_NE(quiet.out.find("Building C object"), std::string::npos) << quiet.out;

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  write_file(project + "/fw/main.c",
             "#include \"only_b.h\"\n#include \"config.h\"\n"
             "int main(void) { return from_a(); }\n");
  RunResult stale = build(project);
  EXPECT_NE(stale.status, 0) << stale.out;
  EXPECT_NE(
      stale.out.find(project + "/fw/main.c:2: #include \"config.h\" needs " + project + "/fw/a"),
      std::string::npos)
      << stale.out;
  EXPECT_EQ(stale.out.find("Building C object"), std::string::npos) << stale.out;
  RunResult again = build(project);
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("Re-running CMake"), std::string::npos) << again.out;
  EXPECT_EQ(include_directories(project), (std::vector<std::string>{"a", "b"}));
  EXPECT_NE(symbols(project + "/build/app").find(" T from_a\n"), std::string::npos);
}

}  // namespace
}  // namespace fernwright::testing
