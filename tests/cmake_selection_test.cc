// What fernwright_add_directories() picks from a tree, in real configures
// and builds: the include directories an #include can find something in,
// EXCLUDE patterns, the command line's limit, headers that hide others,
// build directories' parents, and a source tree left as it was.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cmake_project.h"
#include "harness.h"

namespace fernwright::testing {
namespace {

// A C project in <project> whose program "app" gets the tree <top> through
// the helper called with <options> and those in the OPTIONS variable, and
// that writes the include directories it got to app.inc in the build tree,
// one a line.
void write_project(const std::string& project, const std::string& top,
                   const std::string& options = "") {
  write_file(project + "/CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.20)
project(app LANGUAGES C)
find_package(fernwright CONFIG REQUIRED)
add_executable(app)
fernwright_add_directories(app )" + top + " " +
                                              options + R"( ${OPTIONS})
get_target_property(directories app INCLUDE_DIRECTORIES)
list(JOIN directories "\n" directories)
file(WRITE "${CMAKE_BINARY_DIR}/app.inc" "${directories}\n")
)");
}

RunResult configure(const std::string& project, const std::string& build,
                    const std::vector<std::string>& extra = {}) {
  std::vector<std::string> arguments = {
      "-S", project, "-B", build, "-G", "Ninja", "-Dfernwright_DIR=" FERNWRIGHT_CONFIG_DIR};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return run_cmake(arguments, project);
}

RunResult build(const std::string& build_directory) {
  return run_cmake({"--build", build_directory}, build_directory);
}

// The include directories of the last configure, below `top` ("." for the
// top itself); those elsewhere in full.
std::vector<std::string> include_directories(const std::string& build_directory,
                                             const std::string& top) {
  std::vector<std::string> directories;
  std::string text = read_file(build_directory + "/app.inc").value_or("");
  for (std::size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos;
       begin = end + 1) {
    std::string line = text.substr(begin, end - begin);
    if (line == top) {
      line = ".";
    } else if (line.rfind(top + "/", 0) == 0) {
      line = line.substr(top.size() + 1);
    }
    if (!line.empty()) {
      directories.push_back(line);
    }
  }
  return directories;
}

std::string symbols(const std::string& program) {
  RunResult listed = run_program({"nm", "--defined-only", program}, "/");
  EXPECT_EQ(listed.status, 0) << listed.err;
  return listed.out;
}

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) {
    ++count;
  }
  return count;
}

// The default against ALL_INCLUDE_DIRECTORIES: source-only directories are
// no include directories, a header through a directory that holds none
// itself is still found, the objects are the same, and a source-only
// directory added rebuilds no object but its own.
TEST(CMakeSelection, IncludeDirectoriesOnlyWhereAHeaderCanBeFound) {
  TempDir temp;
  std::string project = temp / "project";
  std::string top = project + "/fw";
  make_directories(top + "/net/proto");
  make_directories(top + "/src/a/deep");
  make_directories(top + "/src/b");
  make_directories(top + "/drivers/uart/Inc");
  make_directories(top + "/drivers/uart/Src");
  write_file(top + "/net/proto/msg.h", "#define MSG 3\n");
  write_file(top + "/drivers/uart/Inc/uart.h", "int uart(void);\n");
  write_file(top + "/drivers/uart/Src/uart.c",
             "#include \"uart.h\"\nint uart(void) { return 1; }\n");
  write_file(top + "/main.c",
             "#include \"proto/msg.h\"\n#include \"uart.h\"\n"
             "int a(void);\nint main(void) { return a() + uart() + MSG; }\n");
  write_file(top + "/src/a/a.c", "int a(void) { return 2; }\n");
  write_file(top + "/src/a/deep/d.c", "int d(void) { return 4; }\n");
  write_file(top + "/src/b/b.c", "int b(void) { return 5; }\n");

  std::string fewest = project + "/build";
  std::string all = project + "/build-all";
  write_project(project, "fw");
  RunResult configured = configure(project, fewest);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  EXPECT_EQ(include_directories(fewest, top),
            (std::vector<std::string>{".", "drivers", "drivers/uart", "drivers/uart/Inc", "net",
                                      "net/proto"}));
  RunResult built = build(fewest);
  ASSERT_EQ(built.status, 0) << built.out << built.err;

  ASSERT_EQ(configure(project, all, {"-DOPTIONS=ALL_INCLUDE_DIRECTORIES"}).status, 0);
  EXPECT_EQ(include_directories(all, top).size(), 11u);
  ASSERT_EQ(build(all).status, 0);
  for (const char* object : {"main.c.o", "src/a/a.c.o", "drivers/uart/Src/uart.c.o"}) {
    std::string relative = std::string("/CMakeFiles/app.dir/fw/") + object;
    std::optional<std::string> one = read_file(fewest + relative);
    std::optional<std::string> other = read_file(all + relative);
    ASSERT_TRUE(one.has_value() && other.has_value()) << relative;
    EXPECT_EQ(*one, *other) << object;
  }

  // A new source-only directory: a configure, one object built, the link.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  make_directories(top + "/src/c");
  write_file(top + "/src/c/c.c", "int c(void) { return 6; }\n");
  RunResult again = build(fewest);
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(count_of(again.out, "Building C object"), 1) << again.out;
  EXPECT_NE(symbols(fewest + "/app").find(" T c\n"), std::string::npos);

  // A header added to a source-only directory brings it in.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  write_file(top + "/src/b/b.h", "\n");
  ASSERT_EQ(build(fewest).status, 0);
  std::vector<std::string> now = include_directories(fewest, top);
  EXPECT_NE(std::find(now.begin(), now.end(), "src/b"), now.end());
  EXPECT_NE(std::find(now.begin(), now.end(), "src"), now.end());
}

// A vendor-like tree with templates beside the real files, a port for
// another compiler, five heaps and an example project: the patterns pick
// what links, a mistyped pattern is named, and so are the headers that hide
// others.
TEST(CMakeSelection, PatternsPickAVendorTreeDownToFiles) {
  TempDir temp;
  std::string project = temp / "project";
  std::string top = project + "/sdk";
  auto file = [&](const std::string& path, const std::string& text) {
    std::string full = top + "/" + path;
    make_directories(full.substr(0, full.rfind('/')));
    write_file(full, text);
  };
  file("Core/Src/main.c",
       "#include <errno.h>\n#include \"cmsis_os.h\"\n"
       "int msp_init(void); void *port_malloc(int);\n"
       "int main(void) { port_malloc(OS_VERSION); return msp_init() + errno; }\n");
  file("Core/Src/msp.c", "int msp_init(void) { return 0; }\n");
  file("Core/Src/msp_template.c", "int msp_init(void) { return 1; }\n");
  file("Core/Inc/conf.h", "\n");
  file("Projects/Board/Templates/main.c", "int main(void) { return 7; }\n");
  file("Core/Templates/main.c", "int main(void) { return 8; }\n");
  file("Projects/Board/Inc/board.h", "\n");
  file("portable/GCC/port.c", "int port_gcc;\n");
  file("portable/IAR/port.c", "int port_iar; int port_gcc;\n");
  file("portable/RVDS/port.c", "int port_rvds; int port_gcc;\n");
  for (int heap = 1; heap <= 5; ++heap) {
    std::string n = std::to_string(heap);
    file("MemMang/heap_" + n + ".c",
         "void *port_malloc(int size) { (void)size; return 0; }\nint heap_" + n + ";\n");
  }
  file("CMSIS/RTOS/Template/cmsis_os.h", "#define OS_VERSION 1\n");
  file("CMSIS/RTOS2/cmsis_os.h", "#define OS_VERSION 2\n");
  file("lwip/compat/stdc/errno.h", "extern int errno;\n");
  file("lwip/core/errno_store.c", "int errno;\n");
  write_project(project, "sdk",
                "EXCLUDE \"Projects/\" \"**/Templates/\" \"*_template.c\" \"portable/*/\" "
                "\"!portable/GCC/\" \"MemMang/heap_[1235].c\" \"template/\"");
  std::string build_directory = project + "/build";
  RunResult configured = configure(project, build_directory);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  std::string err = flat(configured.err);
  // The mistyped pattern, and no other.
  EXPECT_NE(err.find("match nothing in '" + top +
                     "' (nothing beneath a directory left out is looked at; mend or drop them): "
                     "template/ Call Stack"),
            std::string::npos)
      << configured.err;
  // The headers that hide others: errno.h before the toolchain's, and
  // cmsis_os.h from the first of two directories in search order.
  EXPECT_NE(err.find(top + "/lwip/compat/stdc/errno.h hides /usr/include/errno.h"),
            std::string::npos)
      << configured.err;
  EXPECT_NE(err.find("cmsis_os.h in 2 directories, found in the first: " + top +
                     "/CMSIS/RTOS/Template " + top + "/CMSIS/RTOS2 "),
            std::string::npos)
      << configured.err;

  RunResult built = build(build_directory);
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  std::string defined = symbols(build_directory + "/app");
  for (const char* present : {" heap_4\n", " port_gcc\n", " msp_init\n", " main\n"}) {
    EXPECT_NE(defined.find(present), std::string::npos) << present << defined;
  }
  for (const char* absent : {" heap_1\n", " heap_5\n", " port_iar\n", " port_rvds\n"}) {
    EXPECT_EQ(defined.find(absent), std::string::npos) << absent << defined;
  }
  std::vector<std::string> directories = include_directories(build_directory, top);
  for (const std::string& directory : directories) {
    EXPECT_EQ(directory.find("Projects"), std::string::npos) << directory;
    EXPECT_EQ(directory.find("portable/IAR"), std::string::npos) << directory;
  }
}

// Each EXCLUDE argument is one pattern, whatever its brackets: "[]]x.c"
// leaves out "]x.c" and the next argument is a pattern of its own; one that
// holds a ';' (a list quoted into one argument) fails the configure.
TEST(CMakeSelection, EachPatternIsOneArgumentWhateverItsBrackets) {
  TempDir temp;
  std::string project = temp / "project";
  std::string top = project + "/fw";
  write_file((make_directories(top), top + "/main.c"), "int main(void) { return 0; }\n");
  for (const char* name : {"]x.c", "b.c", "[.c", "keep.c"}) {
    write_file(top + "/" + name, "int " + std::string(name[0] == 'k' ? "keep" : "x") +
                                     std::to_string(name[0]) + ";\n");
  }
  write_project(project, "fw", "EXCLUDE \"[]]x.c\" \"b.c\" \"\\\\[*\"");
  write_file(project + "/CMakeLists.txt",
             read_file(project + "/CMakeLists.txt").value_or("") +
                 "get_target_property(sources app SOURCES)\n"
                 "file(WRITE \"${CMAKE_BINARY_DIR}/app.src\" \"${sources}\")\n");
  RunResult configured = configure(project, project + "/build");
  ASSERT_EQ(configured.status, 0) << configured.err;
  EXPECT_EQ(configured.err.find("match nothing"), std::string::npos) << configured.err;
  EXPECT_EQ(read_file(project + "/build/app.src"), top + "/keep.c;" + top + "/main.c");

  write_project(project, "fw", "EXCLUDE \"b.c;keep.c\"");
  RunResult refused = configure(project, project + "/build-list");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(flat(refused.err).find("EXCLUDE pattern 'b.c;keep.c' holds a ';'"), std::string::npos)
      << refused.err;
}

// A pattern's backslash reaches the program as written: "\#" is git's
// escape for a name that begins with '#', which would otherwise be a
// comment.
TEST(CMakeSelection, APatternsEscapeReachesTheProgram) {
  TempDir temp;
  std::string project = temp / "project";
  make_directories(project + "/fw");
  write_file(project + "/fw/#notes.c", "");
  write_file(project + "/fw/keep.c", "");
  write_project(project, "fw", R"(EXCLUDE "\\#notes.c")");
  RunResult configured = configure(project, project + "/build");
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  EXPECT_EQ(configured.err.find("match nothing"), std::string::npos) << configured.err;
  std::string record = read_file(project + "/build/fernwright/app.txt").value_or("");
  EXPECT_NE(record.find("source\tkeep.c\n"), std::string::npos) << record;
  EXPECT_EQ(record.find("source\t#notes.c"), std::string::npos) << record;
}

// The limit of the command line, over the whole compile line at the end of
// the configure: a small one fails the configure, naming the lengths, the
// limit and what to do; the default lets a tree of 3,000 directories build
// with GCC, and fails one whose definitions would overrun it.
TEST(CMakeSelection, TheCommandLineLimitIsCheckedAtConfigure) {
  TempDir temp;
  std::string project = temp / "project";
  std::string top = project + "/fw";
  for (int group = 0; group < 60; ++group) {
    std::string g = top + "/group" + std::to_string(group);
    for (int module = 0; module < 25; ++module) {
      std::string m = g + "/module" + std::to_string(module);
      make_directories(m + "/Src");
      if (module % 10 == 0) {
        write_file(m + "/Src/m.c", "");
        write_file(m + "/m" + std::to_string(group) + "_" + std::to_string(module) + ".h", "\n");
      }
    }
  }
  write_file(top + "/main.c", "#include \"m59_20.h\"\nint main(void) { return 0; }\n");
  write_project(project, "fw");

  std::string small = project + "/build-small";
  RunResult refused = configure(project, small, {"-DFERNWRIGHT_COMMAND_LINE_LIMIT=1000"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(flat(refused.err)
                .find("the C compile lines of 'app' can take 15550 characters: 241 "
                      "include directories take 14526, and its definitions, options "
                      "and flags with room for the source and the object 1024, more "
                      "than 1000 (FERNWRIGHT_COMMAND_LINE_LIMIT)"),
            std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("EXCLUDE"), std::string::npos) << refused.err;

  // A limit that the tree passes alone, but not with another tree's
  // directories given to the same target first: the compile lines carry both.
  std::string two = temp / "two";
  for (int module = 0; module < 60; ++module) {
    std::string m = two + "/lib/module" + std::to_string(module);
    write_file((make_directories(m), m + "/m.h"), "\n");
  }
  write_project(two, "lib)\nfernwright_add_directories(app \"" + top + "\"");
  std::vector<std::string> fits = {"-DFERNWRIGHT_COMMAND_LINE_LIMIT=15600"};
  ASSERT_EQ(configure(project, project + "/build-fits", fits).status, 0);
  RunResult both = configure(two, two + "/build", fits);
  EXPECT_NE(both.status, 0);
  EXPECT_NE(flat(both.err).find("302 include directories take"), std::string::npos) << both.err;

  // Nor with the include directories a linked library passes on, nor with
  // definitions given after the call: the check sees the final line.
  std::string linked = temp / "linked";
  make_directories(linked);
  write_project(linked,
                "\"" + top +
                    "\")\n"
                    "add_library(common INTERFACE)\n"
                    "target_include_directories(common INTERFACE /opt/vendor/include/common/a\n"
                    "  /opt/vendor/include/common/b)\n"
                    "target_link_libraries(app PRIVATE common)\n"
                    "#");
  RunResult through_library = configure(linked, linked + "/build", fits);
  EXPECT_NE(through_library.status, 0);
  EXPECT_NE(flat(through_library.err).find("the C compile lines of 'app' can take"),
            std::string::npos)
      << through_library.err;
  // 400 definitions of 300 characters: the tree's include directories fit
  // GCC's limit, the whole line does not. Unchecked, the build fails.
  write_project(linked, "\"" + top +
                            "\")\n"
                            "string(REPEAT x 300 value)\n"
                            "foreach(i RANGE 399)\n"
                            "  target_compile_definitions(app PRIVATE D${i}=${value})\n"
                            "endforeach()\n"
                            "#");
  RunResult defined = configure(linked, linked + "/build-defined");
  EXPECT_NE(defined.status, 0);
  EXPECT_NE(flat(defined.err).find("more than 131072 (the limit of GNU on this host)"),
            std::string::npos)
      << defined.err;
  ASSERT_EQ(
      configure(linked, linked + "/build-unchecked", {"-DFERNWRIGHT_COMMAND_LINE_LIMIT=0"}).status,
      0);
  RunResult unchecked = build(linked + "/build-unchecked");
  EXPECT_NE(unchecked.status, 0);
  EXPECT_NE((unchecked.out + unchecked.err).find("Argument list too long"), std::string::npos)
      << unchecked.out.substr(0, 2000) << unchecked.err.substr(0, 2000);

  std::string build_directory = project + "/build";
  RunResult configured = configure(project, build_directory);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  EXPECT_EQ(include_directories(build_directory, top).size(), 1u + 60 + 60 * 3);
  RunResult built = build(build_directory);
  ASSERT_EQ(built.status, 0) << built.out.substr(0, 2000) << built.err.substr(0, 2000);

  // Every one of its 3,061 directories passes GCC's limit: refused at
  // configure, not at compile.
  RunResult every =
      configure(project, project + "/build-all", {"-DOPTIONS=ALL_INCLUDE_DIRECTORIES"});
  EXPECT_NE(every.status, 0);
  EXPECT_NE(flat(every.err).find("3061 include directories take"), std::string::npos) << every.err;
  EXPECT_NE(flat(every.err).find("more than 131072 (the limit of GNU on this host)"),
            std::string::npos)
      << every.err;
}

// A preset's build directories below build/ in the top directory leave
// build/ out too; the tool's file goes to the build tree, and the source
// tree is as it was: git sees nothing new.
TEST(CMakeSelection, BuildDirectoriesParentsAndNothingLeftInTheTree) {
  TempDir temp;
  std::string project = temp / "project";
  make_directories(project + "/src");
  write_file(project + "/src/main.c", "int main(void) { return 0; }\n");
  write_file(project + "/src/main.h", "\n");
  write_project(project, "\"${CMAKE_CURRENT_SOURCE_DIR}\"");
  std::string git = "git -c user.name=t -c user.email=t@example.org -c init.defaultBranch=main";
  ASSERT_EQ(run_program({"sh", "-c",
                         "printf 'build/\\n' > .gitignore && " + git + " init -q && " + git +
                             " add . && " + git + " commit -qm one"},
                        project)
                .status,
            0);
  ASSERT_EQ(configure(project, project + "/build/release").status, 0);
  // A third preset's first configure, running meanwhile: no CMakeCache.txt
  // yet, but the compiler checks' files.
  std::string starting = project + "/build/starting/CMakeFiles/3.25.1";
  make_directories(starting + "/CompilerIdC");
  write_file(starting + "/CMakeSystem.cmake", "\n");
  write_file(starting + "/CompilerIdC/CMakeCCompilerId.c", "int main(void) { return 1; }\n");
  std::string build_directory = project + "/build/debug";
  RunResult configured = configure(project, build_directory);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  EXPECT_EQ(include_directories(build_directory, project), (std::vector<std::string>{".", "src"}));
  RunResult status = run_program({"sh", "-c", git + " status --porcelain --ignored=no"}, project);
  EXPECT_EQ(status.out, "");
  EXPECT_FALSE(read_file(project + "/fernwright.txt").has_value());
  std::optional<std::string> kept = read_file(build_directory + "/fernwright/app.txt");
  ASSERT_TRUE(kept.has_value());
  EXPECT_NE(kept->find("\nsource\tsrc/main.c\n"), std::string::npos) << *kept;
  EXPECT_NE(kept->find("\nthe build directory\tbuild/debug/\n"), std::string::npos) << *kept;
  EXPECT_NE(kept->find("\na build directory\tbuild/starting/\n"), std::string::npos) << *kept;
  EXPECT_NE(kept->find("\nholds only build directories\tbuild/\n"), std::string::npos) << *kept;
  ASSERT_EQ(build(build_directory).status, 0);
}

// A source in a language the project does not enable, which CMake would
// leave out of the build without a word, is named once the configure knows
// every language, and left out, one whose language the helper sets (.s)
// too; one enabled after the call is no reason to warn.
TEST(CMakeSelection, SourcesInALanguageNotEnabledAreNamed) {
  TempDir temp;
  std::string project = temp / "project";
  std::string top = project + "/fw";
  make_directories(top + "/startup");
  write_file(top + "/main.c", "int main(void) { return 0; }\n");
  write_file(top + "/startup/startup.S", "  .globl Reset_Handler\nReset_Handler:\n  nop\n");
  write_file(top + "/startup/reset.s", "  .globl reset\nreset:\n  nop\n");
  write_project(project, "fw", "EXTRA_SUFFIXES .s");
  RunResult without = configure(project, project + "/build");
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_NE(flat(without.err).find("does not enable ASM, so CMake builds none of these sources"),
            std::string::npos)
      << without.err;
  EXPECT_NE(without.err.find(top + "/startup/startup.S"), std::string::npos) << without.err;
  EXPECT_NE(without.err.find(top + "/startup/reset.s"), std::string::npos) << without.err;
  RunResult built_without = build(project + "/build");
  ASSERT_EQ(built_without.status, 0) << built_without.out << built_without.err;
  EXPECT_EQ(symbols(project + "/build/app").find(" reset\n"), std::string::npos);

  // Called in a subdirectory of the target's, with ASM enabled after the
  // call: no warning, and a .sx file, which CMake does not know for
  // assembler by itself, is assembled too.
  write_file(top + "/startup/vectors.sx", "  .globl vectors\nvectors:\n  nop\n");
  write_file(project + "/CMakeLists.txt", R"(cmake_minimum_required(VERSION 3.20)
project(app LANGUAGES C)
find_package(fernwright CONFIG REQUIRED)
add_executable(app)
add_subdirectory(sub)
enable_language(ASM)
)");
  write_file((make_directories(project + "/sub"), project + "/sub/CMakeLists.txt"),
             "fernwright_add_directories(app ../fw EXTRA_SUFFIXES .sx)\n");
  RunResult enabled = configure(project, project + "/build-asm");
  ASSERT_EQ(enabled.status, 0) << enabled.err;
  EXPECT_EQ(enabled.err.find("startup.S"), std::string::npos) << enabled.err;
  RunResult built = build(project + "/build-asm");
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  std::string defined = symbols(project + "/build-asm/app");
  EXPECT_NE(defined.find(" Reset_Handler\n"), std::string::npos) << defined;
  EXPECT_NE(defined.find(" vectors\n"), std::string::npos) << defined;
}

// A source is a regular file or a link to one, as the compiler reads it: a
// FIFO named like one (the compiler would wait for ever) or a link to a
// directory is named in a warning and not taken.
TEST(CMakeSelection, SourcesAreRegularFilesOrLinksToThem) {
  TempDir temp;
  std::string project = temp / "project";
  std::string top = project + "/fw";
  make_directories(top + "/real");
  make_directories(top + "/libdir");
  write_file(top + "/main.c", "int impl(void);\nint main(void) { return impl(); }\n");
  write_file(top + "/real/impl.txt", "int impl(void) { return 0; }\n");
  ASSERT_EQ(mkfifo((top + "/fifo.c").c_str(), 0644), 0);
  ASSERT_EQ(symlink("libdir", (top + "/lib.c").c_str()), 0);
  ASSERT_EQ(symlink("real/impl.txt", (top + "/impl.c").c_str()), 0);
  write_project(project, "fw", "ALL_INCLUDE_DIRECTORIES");
  write_file(project + "/CMakeLists.txt",
             read_file(project + "/CMakeLists.txt").value_or("") +
                 "get_target_property(sources app SOURCES)\n"
                 "file(WRITE \"${CMAKE_BINARY_DIR}/app.src\" \"${sources}\")\n");
  std::string build_directory = project + "/build";
  RunResult configured = configure(project, build_directory);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  EXPECT_EQ(read_file(build_directory + "/app.src"), top + "/impl.c;" + top + "/main.c");
  std::string err = flat(configured.err);
  EXPECT_NE(err.find("no regular files"), std::string::npos) << configured.err;
  for (const char* named : {"/fifo.c", "/lib.c"}) {
    EXPECT_NE(configured.err.find(top + named), std::string::npos) << named;
  }
  RunResult built = build(build_directory);
  EXPECT_EQ(built.status, 0) << built.out << built.err;
}

// A tree inside the build tree, as FetchContent unpacks one into
// _deps/<name>-src, is taken whole; the build directory as the top fails.
TEST(CMakeSelection, ATreeInTheBuildTreeIsTakenWhole) {
  TempDir temp;
  std::string project = temp / "project";
  std::string build_directory = project + "/build";
  std::string top = build_directory + "/_deps/sdk-src";
  make_directories(top + "/Src");
  make_directories(top + "/Inc");
  write_file(top + "/Inc/sdk.h", "int sdk(void);\n");
  write_file(top + "/Src/sdk.c", "#include \"sdk.h\"\nint sdk(void) { return 0; }\n");
  write_file(top + "/Src/main.c", "#include \"sdk.h\"\nint main(void) { return sdk(); }\n");
  write_project(project, "\"${CMAKE_BINARY_DIR}/_deps/sdk-src\"");
  RunResult configured = configure(project, build_directory);
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  EXPECT_EQ(include_directories(build_directory, top), (std::vector<std::string>{".", "Inc"}));
  RunResult built = build(build_directory);
  ASSERT_EQ(built.status, 0) << built.out << built.err;
  EXPECT_NE(symbols(build_directory + "/app").find(" T sdk\n"), std::string::npos);

  write_project(project, "\"${CMAKE_CURRENT_SOURCE_DIR}\"");
  write_file(project + "/main.c", "int main(void) { return 0; }\n");
  RunResult in_source = configure(project, project);
  EXPECT_NE(in_source.status, 0);
  EXPECT_NE(flat(in_source.err).find("'" + project + "' is the build directory"), std::string::npos)
      << in_source.err;
}

// Nothing is written into the tree: one its user cannot write (an SDK a
// package installed, a read-only mount) configures and builds.
TEST(CMakeSelection, AReadOnlyTreeConfiguresAndBuilds) {
  TempDir temp;
  std::string project = temp / "project";
  std::string top = project + "/fw";
  write_file((make_directories(top + "/inc"), top + "/inc/fw.h"), "#define FW 0\n");
  write_file(top + "/main.c", "#include \"fw.h\"\nint main(void) { return FW; }\n");
  write_project(project, "fw");
  make_directories(temp / "home");
  give_tree(temp.path(), k_nobody, k_nogroup);
  chmod((top + "/inc").c_str(), 0555);
  chmod(top.c_str(), 0555);
  chmod(project.c_str(), 0555);
  RunOptions options;
  options.unprivileged = true;
  options.environment = {"HOME=" + temp / "home"};
  std::string build_directory = temp / "build";
  RunResult configured =
      run_program({FERNWRIGHT_CMAKE_COMMAND, "-S", project, "-B", build_directory, "-G", "Ninja",
                   "-Dfernwright_DIR=" FERNWRIGHT_CONFIG_DIR},
                  temp.path(), options);
  RunResult built =
      run_program({FERNWRIGHT_CMAKE_COMMAND, "--build", build_directory}, temp.path(), options);
  for (const std::string& path : {project, top, top + "/inc"}) {
    chmod(path.c_str(), 0755);
  }
  if (configured.could_not_switch_user) {
    GTEST_SKIP() << "could not switch to the unprivileged user";
  }
  if (configured.err.find("fernwrightConfig.cmake") != std::string::npos) {
    GTEST_SKIP() << "the unprivileged user cannot reach this build's package config";
  }
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  EXPECT_EQ(include_directories(build_directory, top), (std::vector<std::string>{".", "inc"}));
  EXPECT_EQ(built.status, 0) << built.out << built.err;
}

}  // namespace
}  // namespace fernwright::testing
