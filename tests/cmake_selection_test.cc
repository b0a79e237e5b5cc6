// What fernwright_add_directories() picks from a tree where the case needs
// C++: the command line's limit on a tree of 3,000 directories made by
// loops, and a tree its user cannot write. The other selection cases are
// folders in cmake_cases/selection/.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "cmake_project.h"
#include "harness.h"

namespace fernwright::testing {
namespace {

// A C project whose program "app" gets trees through the <calls>.
std::string lists(const std::string& calls) {
  return "cmake_minimum_required(VERSION 3.20)\nproject(app LANGUAGES C)\n"
         "find_package(fernwright CONFIG REQUIRED)\nadd_executable(app)\n" +
         calls;
}

// The limit of the command line, over the whole compile line at the end of
// the configure: a small one fails the configure, naming the lengths, the
// limit and what to do; the default lets a tree of 3,000 directories build
// with GCC, and fails one whose definitions would overrun it.
TEST(CMakeSelection, TheCommandLineLimitIsCheckedAtConfigure) {
  TempDir temp;
  CMakeProject project(temp / "project");
  std::string top = project / "fw";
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
  project.write("fw/main.c", "#include \"m59_20.h\"\nint main(void) { return 0; }\n");
  project.write("CMakeLists.txt", lists("fernwright_add_directories(app fw ${OPTIONS})\n"));

  RunResult refused = project.configure({"-DFERNWRIGHT_COMMAND_LINE_LIMIT=1000"}, "build-small");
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
  CMakeProject two(temp / "two");
  for (int module = 0; module < 60; ++module) {
    two.write("lib/module" + std::to_string(module) + "/m.h", "\n");
  }
  two.write("CMakeLists.txt", lists("fernwright_add_directories(app lib)\n"
                                    "fernwright_add_directories(app \"" +
                                    top + "\")\n"));
  std::vector<std::string> fits = {"-DFERNWRIGHT_COMMAND_LINE_LIMIT=15600"};
  ASSERT_EQ(project.configure(fits, "build-fits").status, 0);
  RunResult both = two.configure(fits);
  EXPECT_NE(both.status, 0);
  EXPECT_NE(flat(both.err).find("302 include directories take"), std::string::npos) << both.err;

  // Nor with the include directories a linked library passes on, nor with
  // definitions given after the call: the check sees the final line.
  CMakeProject linked(temp / "linked");
  linked.write("CMakeLists.txt",
               lists("fernwright_add_directories(app \"" + top +
                     "\")\n"
                     "add_library(common INTERFACE)\n"
                     "target_include_directories(common INTERFACE /opt/vendor/include/common/a\n"
                     "  /opt/vendor/include/common/b)\n"
                     "target_link_libraries(app PRIVATE common)\n"));
  RunResult through_library = linked.configure(fits);
  EXPECT_NE(through_library.status, 0);
  EXPECT_NE(flat(through_library.err).find("the C compile lines of 'app' can take"),
            std::string::npos)
      << through_library.err;
  // 400 definitions of 300 characters: the tree's include directories fit
  // GCC's limit, the whole line does not. Unchecked, the build fails.
  linked.write("CMakeLists.txt", lists("fernwright_add_directories(app \"" + top +
                                       "\")\n"
                                       "string(REPEAT x 300 value)\n"
                                       "foreach(i RANGE 399)\n"
                                       "  target_compile_definitions(app PRIVATE D${i}=${value})\n"
                                       "endforeach()\n"));
  RunResult defined = linked.configure({}, "build-defined");
  EXPECT_NE(defined.status, 0);
  EXPECT_NE(flat(defined.err).find("more than 131072 (the limit of GNU on this host)"),
            std::string::npos)
      << defined.err;
  ASSERT_EQ(linked.configure({"-DFERNWRIGHT_COMMAND_LINE_LIMIT=0"}, "build-unchecked").status, 0);
  RunResult unchecked = linked.build("build-unchecked");
  EXPECT_NE(unchecked.status, 0);
  EXPECT_NE((unchecked.out + unchecked.err).find("Argument list too long"), std::string::npos)
      << unchecked.out.substr(0, 2000) << unchecked.err.substr(0, 2000);

  RunResult configured = project.configure();
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  EXPECT_EQ(project.includes("app").size(), 1u + 60 + 60 * 3);
  RunResult built = project.build();
  ASSERT_EQ(built.status, 0) << built.out.substr(0, 2000) << built.err.substr(0, 2000);

  // Every one of its 3,061 directories passes GCC's limit: refused at
  // configure, not at compile.
  RunResult every = project.configure({"-DOPTIONS=ALL_INCLUDE_DIRECTORIES"}, "build-all");
  EXPECT_NE(every.status, 0);
  EXPECT_NE(flat(every.err).find("3061 include directories take"), std::string::npos) << every.err;
  EXPECT_NE(flat(every.err).find("more than 131072 (the limit of GNU on this host)"),
            std::string::npos)
      << every.err;
}

// Nothing is written into the tree: one its user cannot write (an SDK a
// package installed, a read-only mount) configures and builds.
TEST(CMakeSelection, AReadOnlyTreeConfiguresAndBuilds) {
  TempDir temp;
  CMakeProject project(temp / "project");
  std::string top = project / "fw";
  project.write("fw/inc/fw.h", "#define FW 0\n");
  project.write("fw/main.c", "#include \"fw.h\"\nint main(void) { return FW; }\n");
  project.write("CMakeLists.txt", lists("fernwright_add_directories(app fw)\n"));
  make_directories(temp / "home");
  give_tree(temp.path(), k_nobody, k_nogroup);
  chmod((top + "/inc").c_str(), 0555);
  chmod(top.c_str(), 0555);
  chmod(project.dir().c_str(), 0555);
  RunOptions options;
  options.unprivileged = true;
  options.environment = {"HOME=" + temp / "home"};
  RunResult reach = run_program({"sh", "-c", "test -r \"$0\" && test -r \"$1\"",
                                 package_dir() + "/fernwrightConfig.cmake", dump_script()},
                                "/", options);
  std::string build = temp / "build";
  RunResult configured = project.configure({}, build, options);
  RunResult built = project.build(build, options);
  for (const std::string& path : {project.dir(), top, top + "/inc"}) {
    chmod(path.c_str(), 0755);
  }
  if (configured.could_not_switch_user) {
    GTEST_SKIP() << "could not switch to the unprivileged user";
  }
  if (reach.status != 0) {
    GTEST_SKIP() << "the unprivileged user cannot reach this build's package config";
  }
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  EXPECT_EQ(project.includes("app", build), (std::vector<std::string>{top, top + "/inc"}));
  EXPECT_EQ(built.status, 0) << built.out << built.err;
}

}  // namespace
}  // namespace fernwright::testing
