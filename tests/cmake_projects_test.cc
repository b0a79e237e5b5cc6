// Projects laid out as firmware teams lay them out, through the helper, in
// real configures and builds: libraries whose include directories reach
// what links them, one walk split into several targets, the include order,
// an assembler suffix CMake does not know, the warnings a person reads, and
// the source groups an IDE shows.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cmake_project.h"
#include "harness.h"

namespace fernwright::testing {
namespace {

// Writes `text` to `root`/`relative`, making the directories on the way.
void put(const std::string& root, const std::string& relative, const std::string& text) {
  std::string path = root + "/" + relative;
  make_directories(path.substr(0, path.rfind('/')));
  write_file(path, text);
}

// The opening of every project here; `languages` as project() takes them.
std::string opening(const std::string& languages = "C") {
  return "cmake_minimum_required(VERSION 3.20)\nproject(p LANGUAGES " + languages +
         ")\nfind_package(fernwright CONFIG REQUIRED NO_CMAKE_FIND_ROOT_PATH)\n";
}

RunResult configure(const std::string& project, const std::string& build,
                    const std::vector<std::string>& extra = {}) {
  std::vector<std::string> arguments = {"-S",
                                        project,
                                        "-B",
                                        build,
                                        "-G",
                                        "Ninja",
                                        std::string("-Dfernwright_DIR=") + FERNWRIGHT_CONFIG_DIR};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return run_cmake(arguments, project);
}

RunResult build(const std::string& build_directory) {
  return run_cmake({"--build", build_directory}, build_directory);
}

// nm --defined-only of `file`, a program or an archive.
std::string symbols(const std::string& file, const std::string& nm = "nm") {
  RunResult listed = run_program({nm, "--defined-only", file}, "/");
  EXPECT_EQ(listed.status, 0) << listed.err;
  return listed.out;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A library whose include directories are PUBLIC, and a configuration
// directory given as an INTERFACE library: a program that links both
// includes a header of each. PRIVATE ones do not reach it. The PUBLIC
// library installs with its export, which names no directory of the tree.
TEST(CMakeProjects, PublicAndInterfaceIncludeDirectoriesReachWhatLinksThem) {
  TempDir temp;
  std::string project = temp / "project";
  put(project, "drivers/uart/inc/uart.h", "int uart_send(int value);\n");
  put(project, "drivers/uart/src/uart.c",
      "#include \"uart.h\"\nint uart_send(int value) { return value - 115200; }\n");
  put(project, "config/include/board.h", "#define BOARD_BAUD 115200\n");
  put(project, "app/main.c",
      "#include \"uart.h\"\n#include \"board.h\"\n"
      "int main(void) { return uart_send(BOARD_BAUD); }\n");
  put(project, "CMakeLists.txt", opening() + R"(
add_library(drivers STATIC)
fernwright_add_directories(drivers drivers ${SCOPE})
add_library(config INTERFACE)
fernwright_add_directories(config config INTERFACE)
add_executable(app app/main.c)
target_link_libraries(app PRIVATE drivers config)
install(TARGETS drivers EXPORT drivers ARCHIVE DESTINATION lib)
install(EXPORT drivers DESTINATION lib/cmake/drivers)
)");
  std::string public_build = project + "/build";
  RunResult configured = configure(project, public_build, {"-DSCOPE=PUBLIC"});
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  RunResult built = build(public_build);
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  EXPECT_TRUE(has(symbols(public_build + "/app"), " T uart_send\n"));
  EXPECT_EQ(run_program({public_build + "/app"}, public_build).status, 0);

  std::string prefix = temp / "prefix";
  RunResult installed = run_cmake({"--install", public_build, "--prefix", prefix}, project);
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  std::optional<std::string> exported = read_file(prefix + "/lib/cmake/drivers/drivers.cmake");
  ASSERT_TRUE(exported.has_value());
  EXPECT_TRUE(has(*exported, "add_library(drivers STATIC IMPORTED)")) << *exported;
  EXPECT_FALSE(has(*exported, project)) << *exported;

  std::string private_build = project + "/build-private";
  ASSERT_EQ(configure(project, private_build, {"-DSCOPE=PRIVATE"}).status, 0);
  RunResult refused = build(private_build);
  EXPECT_NE(refused.status, 0);
  EXPECT_TRUE(has(refused.out, "uart.h: No such file or directory")) << refused.out;
}

// CMake compiles no source of an INTERFACE library or of a custom target:
// a tree with sources given to one fails the configure, naming the target,
// the sources and the ways out, where the program that links it would fail
// to link without a word of why. Headers alone are fine.
TEST(CMakeProjects, SourcesForATargetThatCompilesNothingFailTheConfigure) {
  struct Case {
    const char* target;
    const char* tree;  // "hal" holds a source, "inc" headers only
    bool fails;
  };
  const Case cases[] = {
      {"add_library(hal INTERFACE)", "hal", true},
      {"add_custom_target(hal)", "hal", true},
      {"add_library(hal INTERFACE)", "inc", false},
      {"add_library(hal OBJECT)", "hal", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.target) + " " + c.tree);
    TempDir temp;
    std::string project = temp / "project";
    put(project, "hal/gpio.c", "int gpio(void) { return 0; }\n");
    put(project, "hal/gpio.h", "int gpio(void);\n");
    put(project, "inc/board.h", "\n");
    put(project, "CMakeLists.txt",
        opening() + c.target + "\nfernwright_add_directories(hal " + c.tree + " INTERFACE)\n");
    RunResult configured = configure(project, project + "/build");
    EXPECT_EQ(configured.status != 0, c.fails) << configured.out << configured.err;
    std::string err = flat(configured.err);
    for (const std::string& named :
         {std::string("'hal'"), project + "/hal/gpio.c", std::string("STATIC or OBJECT library"),
          std::string("fernwright_scan()")}) {
      EXPECT_EQ(has(err, named), c.fails) << named << " in:\n" << configured.err;
    }
  }
}

// One walk of a tree that holds an application and a library, split with
// list(FILTER): the library gets a definition through its sources'
// properties, which its objects show and the application's do not see.
TEST(CMakeProjects, OneWalkSplitsIntoAnApplicationAndALibrary) {
  TempDir temp;
  std::string project = temp / "project";
  std::string top = project + "/fw";
  put(top, "app/main.c",
      "#ifdef UTIL_BUILD\n#error the library's definition reached the application\n#endif\n"
      "#include \"crc.h\"\n#include \"ring.h\"\n"
      "int main(void) { return crc(3) + ring_size() - 4; }\n");
  put(top, "lib/crc/crc.h", "int crc(int value);\n");
  put(top, "lib/crc/crc.c",
      "#include \"crc.h\"\nint crc_setting = UTIL_BUILD;\n"
      "int crc(int value) { return value + crc_setting - 1; }\n");
  put(top, "lib/ring/ring.h", "int ring_size(void);\n");
  put(top, "lib/ring/ring.c",
      "#include \"ring.h\"\nint ring_setting = UTIL_BUILD;\n"
      "int ring_size(void) { return ring_setting; }\n");
  put(project, "CMakeLists.txt", opening() + R"(
fernwright_scan(fw fw)
set(util_sources ${fw_SOURCES})
list(FILTER util_sources INCLUDE REGEX "/fw/lib/")
set(app_sources ${fw_SOURCES})
list(FILTER app_sources EXCLUDE REGEX "/fw/lib/")
set_source_files_properties(${util_sources} PROPERTIES COMPILE_DEFINITIONS UTIL_BUILD=1)
add_library(util STATIC ${util_sources})
target_include_directories(util PUBLIC ${fw_INCLUDE_DIRECTORIES})
add_executable(app ${app_sources})
target_link_libraries(app PRIVATE util)
)");
  std::string build_directory = project + "/build";
  RunResult configured = configure(project, build_directory);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  RunResult built = build(build_directory);
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  RunResult members = run_program({"ar", "t", build_directory + "/libutil.a"}, "/");
  EXPECT_EQ(members.out, "crc.c.o\nring.c.o\n");
  std::string library = symbols(build_directory + "/libutil.a");
  EXPECT_TRUE(has(library, " D crc_setting\n") && has(library, " D ring_setting\n")) << library;
  EXPECT_EQ(run_program({build_directory + "/app"}, build_directory).status, 0);
}

// Two headers of one name: path order finds the first, FIRST puts the
// other before it, and the report of the name lists the directories in the
// order an #include tries them. ALLOW_SHADOWING silences the report alone.
TEST(CMakeProjects, FirstDecidesWhichHeaderOfOneNameIsFound) {
  TempDir temp;
  std::string project = temp / "project";
  std::string top = project + "/fw";
  put(top, "main.c", "#include \"board.h\"\nint BOARD_SYMBOL;\nint main(void) { return 0; }\n");
  put(top, "boards/alpha/board.h", "#define BOARD_SYMBOL board_alpha\n");
  put(top, "boards/beta/board.h", "#define BOARD_SYMBOL board_beta\n");
  put(project, "CMakeLists.txt",
      opening() +
          "add_executable(app)\n"
          "fernwright_add_directories(app fw ${OPTIONS})\n");
  struct Row {
    const char* name;
    const char* options;
    const char* symbol;
    std::string report;  // "" when none is expected
  };
  std::string alpha = top + "/boards/alpha";
  std::string beta = top + "/boards/beta";
  const Row rows[] = {
      {"path order", "", " board_alpha\n",
       "board.h in 2 directories, found in the first: " + alpha + " " + beta + " "},
      {"FIRST", "FIRST;boards/beta/", " board_beta\n",
       "board.h in 2 directories, found in the first: " + beta + " " + alpha + " "},
      {"FIRST, allowed", "FIRST;boards/beta/;ALLOW_SHADOWING;board.h", " board_beta\n", ""},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string build_directory = project + "/build-" + std::to_string(n++);
    RunResult configured =
        configure(project, build_directory, {std::string("-DOPTIONS=") + row.options});
    ASSERT_EQ(configured.status, 0) << configured.err;
    std::string err = flat(configured.err);
    if (row.report.empty()) {
      EXPECT_FALSE(has(err, "board.h")) << configured.err;
    } else {
      EXPECT_TRUE(has(err, row.report)) << configured.err;
      EXPECT_TRUE(has(err, "ALLOW_SHADOWING <name> says that is meant, and silences this"));
    }
    RunResult built = build(build_directory);
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    EXPECT_TRUE(has(symbols(build_directory + "/app"), row.symbol));
  }
}

// A tree of many platforms holds dozens of header names in several include
// directories: the warning, cut short, lists first the one an #include of
// the target reaches, and the record lists them all.
TEST(CMakeProjects, TheShadowingReportListsTheIncludedHeadersFirst) {
  TempDir temp;
  std::string project = temp / "project";
  put(project, "fw/main.c", "#include \"platform_def.h\"\nint main(void) { return 0; }\n");
  for (const char* platform : {"plat_a", "plat_b"}) {
    put(project, std::string("fw/") + platform + "/platform_def.h", "\n");
    for (int i = 10; i < 60; ++i) {
      put(project, std::string("fw/") + platform + "/drv" + std::to_string(i) + ".h", "\n");
    }
  }
  put(project, "CMakeLists.txt",
      opening() + "add_executable(app)\nfernwright_add_directories(app fw)\n");
  std::string build_directory = project + "/build";
  RunResult configured = configure(project, build_directory);
  ASSERT_EQ(configured.status, 0) << configured.err;
  std::string err = flat(configured.err);
  std::string fw = project + "/fw";
  EXPECT_TRUE(has(err,
                  "those an #include reaches first: every #include of the name finds the "
                  "first (ALLOW_SHADOWING <name> says that is meant, and silences this; all "
                  "51 are in " +
                      build_directory +
                      "/fernwright/app.txt): platform_def.h in 2 "
                      "directories, found in the first: " +
                      fw + "/plat_a " + fw + "/plat_b drv10.h"))
      << configured.err;
  std::string record = read_file(build_directory + "/fernwright/app.txt").value_or("");
  for (const char* line :
       {"\nheld\tplatform_def.h\tplat_a\tplat_b\n", "\nheld\tdrv59.h\tplat_a\tplat_b\n"}) {
    EXPECT_TRUE(has(record, line)) << line << " in:\n" << record;
  }
}

// A FIRST pattern that matches a directory puts those beneath it first
// too, as EXCLUDE's leaves out everything beneath: "b/" reaches b/sub.
TEST(CMakeProjects, FirstOfADirectoryTakesTheDirectoriesBeneathIt) {
  TempDir temp;
  std::string project = temp / "project";
  put(project, "fw/main.c", "#include \"x.h\"\nint X;\nint main(void) { return 0; }\n");
  put(project, "fw/a/x.h", "#define X from_a\n");
  put(project, "fw/b/sub/x.h", "#define X from_b\n");
  put(project, "CMakeLists.txt",
      opening() + "add_executable(app)\nfernwright_add_directories(app fw FIRST \"b/\")\n");
  std::string build_directory = project + "/build";
  RunResult configured = configure(project, build_directory);
  ASSERT_EQ(configured.status, 0) << configured.err;
  EXPECT_FALSE(has(configured.err, "FIRST patterns match no include directory")) << configured.err;
  RunResult built = build(build_directory);
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  EXPECT_TRUE(has(symbols(build_directory + "/app"), " from_b\n"));
}

// A startup file in a suffix CMake does not know, given as assembler with
// EXTRA_SUFFIXES .s.gcc=ASM, is preprocessed and assembled into the program
// wherever the target was made: in the calling directory, in the parent
// of a subdirectory that calls the helper or hands on fernwright_scan()'s
// lists, or in a sibling directory that CMake has finished.
TEST(CMakeProjects, ASuffixGivenAsAssemblerIsAssembledWhereverTheTargetIsMade) {
  TempDir temp;
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // CMakeLists.txt files
    std::string program;
  };
  std::string options = "EXTRA_SUFFIXES .s.gcc=ASM";
  const Row rows[] = {
      {"calling directory",
       {{"CMakeLists.txt",
         "add_executable(app)\nfernwright_add_directories(app fw " + options + ")\n"}},
       "app"},
      {"subdirectory",
       {{"CMakeLists.txt", "add_executable(app)\nadd_subdirectory(sub)\n"},
        {"sub/CMakeLists.txt", "fernwright_add_directories(app ../fw " + options + ")\n"}},
       "app"},
      {"lists in a subdirectory",
       {{"CMakeLists.txt", "add_executable(app)\nadd_subdirectory(sub)\n"},
        {"sub/CMakeLists.txt",
         "fernwright_scan(fw ../fw " + options + ")\ntarget_sources(app PRIVATE ${fw_SOURCES})\n"}},
       "app"},
      {"finished sibling",
       {{"CMakeLists.txt", "add_subdirectory(app)\nadd_subdirectory(sub)\n"},
        {"app/CMakeLists.txt", "add_executable(app)\n"},
        {"sub/CMakeLists.txt", "fernwright_add_directories(app ../fw " + options + ")\n"}},
       "app/app"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string project = temp / ("project-" + std::to_string(n++));
    put(project, "fw/main.c",
        "extern int startup_value;\nint main(void) { return startup_value == 7 ? 0 : 1; }\n");
    put(project, "fw/startup/start.s.gcc",
        "#define VALUE 7\n  .data\n  .globl startup_value\nstartup_value:\n  .long VALUE\n"
        "  .section .note.GNU-stack,\"\",@progbits\n");
    for (const auto& [path, text] : row.files) {
      put(project, path, (path == "CMakeLists.txt" ? opening("C ASM") : "") + text);
    }
    std::string build_directory = project + "/build";
    RunResult configured = configure(project, build_directory);
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    RunResult built = build(build_directory);
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    std::string program = build_directory + "/" + row.program;
    EXPECT_TRUE(has(symbols(program), " D startup_value\n"));
    EXPECT_EQ(run_program({program}, build_directory).status, 0);
  }
}

// The text after "hides " in `err` for the tree file `file`: the
// toolchain's file it names, "" if the file is not named.
std::string hidden_by(const std::string& err, const std::string& file) {
  std::string part = file + " hides ";
  std::size_t at = err.find(part);
  if (at == std::string::npos) {
    return "";
  }
  at += part.size();
  return err.substr(at, err.find(' ', at) - at);
}

// A tree with headers named like the C library's and POSIX's, and others
// that no toolchain has, with a README in three directories and a make
// fragment in two.
std::string write_compat_tree(const std::string& project) {
  std::string top = project + "/fw";
  put(top, "main.c", "int main(void) { return 0; }\n");
  put(top, "README", "\n");
  put(top, "compat/errno.h", "\n");
  put(top, "compat/sys/socket.h", "\n");
  put(top, "compat/fw_port.h", "\n");
  for (const char* directory : {"a", "b"}) {
    put(top, std::string(directory) + "/README", "\n");
    put(top, std::string(directory) + "/Makefile.inc", "all:\n");
    put(top, std::string(directory) + "/regs.inc", "\n");
  }
  put(project, "CMakeLists.txt",
      opening() +
          "add_executable(app)\n"
          "fernwright_add_directories(app fw ${OPTIONS})\n");
  return top;
}

// The host's toolchain: its errno.h and sys/socket.h are named with the
// file each hides, a name it does not have is not; ALLOW_SHADOWING silences
// one name. A README and a make fragment in several directories are no
// headers of one name, a .inc header is.
TEST(CMakeProjects, HeadersHidingTheHostToolchainsAreNamedWithItsFile) {
  TempDir temp;
  std::string project = temp / "project";
  std::string top = write_compat_tree(project);
  RunResult configured = configure(project, project + "/build");
  ASSERT_EQ(configured.status, 0) << configured.err;
  std::string err = flat(configured.err);
  for (const char* name : {"errno.h", "sys/socket.h"}) {
    SCOPED_TRACE(name);
    std::string toolchain = hidden_by(err, top + "/compat/" + name);
    ASSERT_FALSE(toolchain.empty()) << configured.err;
    EXPECT_EQ(toolchain.substr(toolchain.size() - std::string(name).size() - 1),
              std::string("/") + name);
    EXPECT_TRUE(read_file(toolchain).has_value()) << toolchain;
  }
  EXPECT_TRUE(
      has(err, "regs.inc in 2 directories, found in the first: " + top + "/a " + top + "/b "))
      << configured.err;
  for (const char* absent : {"fw_port.h", "README", "Makefile.inc"}) {
    EXPECT_FALSE(has(err, absent)) << absent << configured.err;
  }

  RunResult allowed = configure(project, project + "/build-allowed",
                                {"-DOPTIONS=ALLOW_SHADOWING;errno.h;regs.inc"});
  ASSERT_EQ(allowed.status, 0) << allowed.err;
  std::string allowed_err = flat(allowed.err);
  EXPECT_EQ(hidden_by(allowed_err, top + "/compat/errno.h"), "") << allowed.err;
  EXPECT_NE(hidden_by(allowed_err, top + "/compat/sys/socket.h"), "") << allowed.err;
  EXPECT_FALSE(has(allowed_err, "regs.inc")) << allowed.err;
}

// The same tree for a Cortex-M with newlib, which has an errno.h but no
// sys/socket.h, and a README among its headers (GCC's include-fixed/):
// only errno.h is named, with newlib's file.
TEST(CMakeProjects, HeadersHidingACrossToolchainsAreTheOnesItHas) {
  if (run_program({"sh", "-c", "command -v arm-none-eabi-gcc"}, "/").status != 0) {
    GTEST_SKIP() << "no arm-none-eabi-gcc";
  }
  TempDir temp;
  std::string project = temp / "project";
  std::string top = write_compat_tree(project);
  RunResult configured = configure(project, project + "/build",
                                   {std::string("-DCMAKE_TOOLCHAIN_FILE=") + FERNWRIGHT_SOURCE_DIR +
                                    "/examples/cortex-m/arm-none-eabi.cmake"});
  ASSERT_EQ(configured.status, 0) << configured.err;
  std::string err = flat(configured.err);
  std::string toolchain = hidden_by(err, top + "/compat/errno.h");
  EXPECT_TRUE(has(toolchain, "arm-none-eabi")) << configured.err;
  EXPECT_TRUE(read_file(toolchain).has_value()) << toolchain;
  EXPECT_EQ(hidden_by(err, top + "/compat/sys/socket.h"), "") << configured.err;
  EXPECT_EQ(hidden_by(err, top + "/README"), "") << configured.err;
}

// Two trees given to one target from one directory: each keeps its record,
// and the check at the end sees both.
TEST(CMakeProjects, TwoTreesOfOneTargetAreBothChecked) {
  TempDir temp;
  std::string project = temp / "project";
  put(project, "fw/main.c", "int main(void) { return 0; }\n");
  put(project, "fw/inc/errno.h", "\n");
  put(project, "sdk/src/sdk.c", "int sdk;\n");
  put(project, "sdk/compat/errno.h", "\n");
  put(project, "CMakeLists.txt",
      opening() +
          "add_executable(app)\n"
          "fernwright_add_directories(app fw)\n"
          "fernwright_add_directories(app sdk)\n");
  std::string build_directory = project + "/build";
  RunResult configured = configure(project, build_directory);
  ASSERT_EQ(configured.status, 0) << configured.err;
  std::string err = flat(configured.err);
  EXPECT_NE(hidden_by(err, project + "/fw/inc/errno.h"), "") << configured.err;
  EXPECT_NE(hidden_by(err, project + "/sdk/compat/errno.h"), "") << configured.err;
  std::optional<std::string> first = read_file(build_directory + "/fernwright/app.txt");
  std::optional<std::string> second = read_file(build_directory + "/fernwright/app-2.txt");
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_TRUE(has(*first, "\nsource\tmain.c\n")) << *first;
  EXPECT_TRUE(has(*second, "\nsource\tsrc/sdk.c\n")) << *second;
}

// A regular expression among the EXCLUDE patterns is read as git reads it
// and named in a warning, by its text alone, with the pattern it likely
// meant; that pattern builds. Git's own line for vim's swap files is no
// expression: the configure never fails on it, a swap file there or not.
TEST(CMakeProjects, ARegularExpressionAmongThePatternsIsNamedByItsText) {
  TempDir temp;
  std::string project = temp / "project";
  put(project, "core/main.c", "int main(void) { return 0; }\n");
  put(project, "core/bootloaders/optiboot/optiboot.c", "int main(void) { return 1; }\n");
  put(project, "CMakeLists.txt",
      opening() +
          "add_executable(app)\n"
          "fernwright_add_directories(app core EXCLUDE ${PATTERN})\n");
  RunResult warned = configure(project, project + "/build", {"-DPATTERN=^bootloaders(/|$)"});
  EXPECT_EQ(warned.status, 0) << warned.err;
  EXPECT_TRUE(has(flat(warned.err),
                  "these EXCLUDE lines look like regular expressions, but each is read as git "
                  "reads a line of a .gitignore (such as \"/bootloaders/\" or \"*_test.c\"); write "
                  "the pattern meant, or the same line as git reads it, which silences this: "
                  "^bootloaders(/|$) (as a pattern, perhaps /bootloaders/; as git reads it, "
                  "\\^bootloaders[(]/|$[)])"))
      << warned.err;
  std::string build_directory = project + "/build-pattern";
  RunResult configured = configure(project, build_directory, {"-DPATTERN=/bootloaders/"});
  ASSERT_EQ(configured.status, 0) << configured.err;
  EXPECT_EQ(configured.err, "");
  EXPECT_EQ(build(build_directory).status, 0);

  put(project, "core/.main.c.swp", "");
  std::string swap_build = project + "/build-swap";
  for (bool swap_file : {true, false}) {
    SCOPED_TRACE(swap_file ? "with a swap file" : "without");
    if (!swap_file) {
      std::remove((project + "/core/.main.c.swp").c_str());
    }
    RunResult swap = configure(project, swap_build, {"-DPATTERN=.*.swp"});
    EXPECT_EQ(swap.status, 0) << swap.err;
    EXPECT_FALSE(has(swap.err, "regular expression")) << swap.err;
  }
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
  std::string value;
  if (object[at] != '"') {
    std::size_t end = object.find_first_of(",}\r\n ", at);
    return object.substr(at, end - at);
  }
  for (std::size_t i = at + 1; i < object.size() && object[i] != '"'; ++i) {
    value += object[i] == '\\' ? object[++i] : object[i];
  }
  return value;
}

// Each source of <target> in the last configure's file API reply, by its
// path, with the name of its group.
std::map<std::string, std::string> source_groups(const std::string& build_directory,
                                                 const std::string& target) {
  RunResult reply = run_program(
      {"sh", "-c", "cat .cmake/api/v1/reply/target-" + target + "-*.json"}, build_directory);
  EXPECT_EQ(reply.status, 0) << reply.err;
  std::vector<std::string> groups;
  for (const std::string& group : array_objects(reply.out, "sourceGroups")) {
    groups.push_back(member(group, "name"));
  }
  std::map<std::string, std::string> out;
  for (const std::string& source : array_objects(reply.out, "sources")) {
    std::size_t index = std::stoul(member(source, "sourceGroupIndex"));
    out[member(source, "path")] = index < groups.size() ? groups[index] : "?";
  }
  return out;
}

// What an IDE shows: every source and header of the tree in the group of
// its directory, whether the helper is called where the target is made or
// in a subdirectory; a target of a directory that CMake has finished keeps
// CMake's own groups, and still configures.
TEST(CMakeProjects, SourceGroupsAreTheTreesDirectoriesForIdes) {
  TempDir temp;
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string program;
    std::map<std::string, std::string> groups;
  };
  std::map<std::string, std::string> tree_groups = {
      {"fw/main.c", ""},
      {"fw/drivers/uart/uart.c", "drivers\\uart"},
      {"fw/drivers/uart/uart.h", "drivers\\uart"},
      {"fw/inc/board.h", "inc"},
  };
  const Row rows[] = {
      {"calling directory",
       {{"CMakeLists.txt", "add_executable(app)\nfernwright_add_directories(app fw)\n"}},
       "app",
       tree_groups},
      {"subdirectory",
       {{"CMakeLists.txt", "add_executable(app)\nadd_subdirectory(sub)\n"},
        {"sub/CMakeLists.txt", "fernwright_add_directories(app ../fw)\n"}},
       "app",
       tree_groups},
      {"finished sibling",
       {{"CMakeLists.txt", "add_subdirectory(app)\nadd_subdirectory(sub)\n"},
        {"app/CMakeLists.txt", "add_executable(app)\n"},
        {"sub/CMakeLists.txt", "fernwright_add_directories(app ../fw)\n"}},
       "app/app",
       {{"fw/main.c", "Source Files"},
        {"fw/drivers/uart/uart.c", "Source Files"},
        {"fw/drivers/uart/uart.h", "Header Files"},
        {"fw/inc/board.h", "Header Files"}}},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string project = temp / ("project-" + std::to_string(n++));
    put(project, "fw/main.c",
        "#include \"board.h\"\n#include \"uart.h\"\nint main(void) { return uart(BOARD); }\n");
    put(project, "fw/inc/board.h", "#define BOARD 0\n");
    put(project, "fw/drivers/uart/uart.h", "int uart(int);\n");
    put(project, "fw/drivers/uart/uart.c", "int uart(int value) { return value; }\n");
    for (const auto& [path, text] : row.files) {
      put(project, path, (path == "CMakeLists.txt" ? opening() : "") + text);
    }
    std::string build_directory = project + "/build";
    put(build_directory, ".cmake/api/v1/query/codemodel-v2", "");
    RunResult configured = configure(project, build_directory);
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    EXPECT_EQ(source_groups(build_directory, "app"), row.groups);
    RunResult built = build(build_directory);
    EXPECT_EQ(built.status, 0) << built.out << built.err;
    EXPECT_EQ(run_program({build_directory + "/" + row.program}, build_directory).status, 0);
  }
}

// examples/modules, as its comment says to build it: one walk for the
// program and two libraries, the sensor's settings on its sources alone
// (the program's source fails on seeing them), nothing to warn of.
TEST(CMakeProjects, TheModulesExampleBuildsAndRuns) {
  TempDir temp;
  std::string build_directory = temp / "build";
  RunResult configured = configure(FERNWRIGHT_SOURCE_DIR "/examples/modules", build_directory);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  EXPECT_EQ(configured.err, "");
  RunResult built = build(build_directory);
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  RunResult ran = run_program({build_directory + "/station"}, build_directory);
  EXPECT_EQ(ran.status, 0);
  EXPECT_EQ(ran.out, "station up\nsensor read\nthermistor: 41\nsamples: 8\n");
  EXPECT_EQ(run_program({"ar", "t", build_directory + "/libsensor.a"}, "/").out,
            "average.c.o\nsensor.c.o\n");
}

}  // namespace
}  // namespace fernwright::testing
