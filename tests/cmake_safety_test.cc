// fernwright_add_directories() under a real CMake where the case needs C++:
// a tree whose every entry and time is compared before and after, with the
// tool run by hand at the same time; a header and a top another user
// cannot read; a top directly below the root. The names CMake could misread are folders in
// cmake_cases/safety/.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cmake_project.h"
#include "harness.h"

namespace fernwright::testing {
namespace {

// A C project whose target t0 gets the tree at <top> (as the helper's call
// spells it, options after it) with every directory as an include
// directory.
std::string lists(const std::string& top) {
  return "cmake_minimum_required(VERSION 3.20)\nproject(app LANGUAGES C)\n"
         "find_package(fernwright CONFIG REQUIRED)\nadd_executable(t0)\n"
         "fernwright_add_directories(t0 " +
         top + " ALL_INCLUDE_DIRECTORIES)\n";
}

// Writes an f.c in every directory of the tree at `top`; gives the
// directories and those sources.
std::pair<std::vector<std::string>, std::vector<std::string>> fill_with_sources(
    const std::string& top) {
  std::string base = top.substr(0, top.rfind('/'));
  std::pair<std::vector<std::string>, std::vector<std::string>> tree;
  for (const std::string& relative : listed_tree(top)) {
    std::string path = base + "/" + relative;
    tree.first.push_back(path);
    write_file(path + "/f.c", "");
    tree.second.push_back(path + "/f.c");
  }
  return tree;
}

void expect_seen(const CMakeProject& project, const std::string& build,
                 const std::pair<std::vector<std::string>, std::vector<std::string>>& tree) {
  std::vector<std::string> directories = project.includes("t0", build);
  std::vector<std::string> sources = project.sources("t0", build);
  EXPECT_EQ(sorted(directories), sorted(tree.first)) << "seen:\n" << shown(directories);
  EXPECT_EQ(sorted(sources), sorted(tree.second)) << "seen:\n" << shown(sources);
}

// The package in `dir`, where an unprivileged user can reach it: a copy of
// fernwright-scan and of the helpers, and a config that imports it.
void write_package(const std::string& dir) {
  make_directories(dir);
  ASSERT_EQ(run_program({"cp", scan_path(), dir + "/fernwright-scan"}, "/").status, 0);
  write_file(dir + "/fernwright-helpers.cmake",
             read_file(source_dir() + "/cmake/fernwright-helpers.cmake").value_or(""));
  write_file(dir + "/fernwrightConfig.cmake",
             "add_executable(fernwright::scan IMPORTED)\n"
             "set_target_properties(fernwright::scan PROPERTIES IMPORTED_LOCATION \"" +
                 dir +
                 "/fernwright-scan\")\n"
                 "include(\"${CMAKE_CURRENT_LIST_DIR}/fernwright-helpers.cmake\")\n");
}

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
  CMakeProject project(temp / "project");
  make_directories(project / "src/inc");
  auto expected = fill_with_sources(project.dir());
  project.write("src/inc/x.h", "\n");
  project.write("main.c", "int main(void) { return 0; }\n");
  expected.second.push_back(project / "main.c");
  expected.second.push_back(project / "src/inc/x.h");  // the helper lists headers too
  project.write("CMakeLists.txt", lists("\"${CMAKE_CURRENT_SOURCE_DIR}\""));
  std::vector<std::string> builds = {"build-a", "build-b"};
  for (const std::string& build : builds) {
    make_directories(project / build);
  }
  std::vector<std::string> before = snapshot(project.dir(), builds);
  for (const std::string& build : builds) {
    ASSERT_EQ(project.configure({}, build).status, 0);
  }
  // The first builds (build-a configures once more: build-b was an empty
  // directory of the tree then); after that, switching costs nothing.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& build : builds) {
      SCOPED_TRACE(build + " in round " + std::to_string(round));
      RunResult built = project.build(build);
      EXPECT_EQ(built.status, 0) << built.err;
      if (round == 1) {
        EXPECT_NE(built.out.find("no work to do"), std::string::npos) << built.out;
      }
    }
  }
  EXPECT_EQ(snapshot(project.dir(), builds), before);

  std::atomic<bool> done{false};
  std::atomic<int> runs{0};
  std::thread by_hand([&] {
    while (!done) {
      run_tool(project.dir());
      ++runs;
    }
  });
  for (int i = 0; i < 4; ++i) {
    RunResult configured = project.configure({}, "build-a");
    EXPECT_EQ(configured.status, 0) << configured.err;
    expect_seen(project, "build-a", expected);
  }
  done = true;
  by_hand.join();
  EXPECT_GT(runs.load(), 0);
  ASSERT_TRUE(read_file(project / "fernwright.txt").has_value());
}

// A header the configuring user cannot read, included by nothing: CMake
// would take it for one that is not there and fail the configure; it is
// left out, named in a warning and in the record, and the program builds
// under Ninja and Makefiles. (The other names CMake would not find are a
// folder: cmake_cases/safety/names-that-commands-could-misread-are-taken-as-they-are.)
TEST(CMakeSafety, AHeaderTheUserCannotReadIsLeftOutAndNamed) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run the configure as a user that cannot read the header";
  }
  for (const char* generator : {"Ninja", "Unix Makefiles"}) {
    SCOPED_TRACE(generator);
    TempDir temp;
    std::string project = temp / "project";
    write_file((make_directories(project + "/fw"), project + "/fw/main.c"),
               "int main(void) { return 0; }\n");
    write_file(project + "/fw/locked.h", "\n");
    write_file(project + "/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.20)\nproject(app LANGUAGES C)\n"
               "find_package(fernwright CONFIG REQUIRED)\nadd_executable(app)\n"
               "fernwright_add_directories(app fw)\n");
    std::string package = temp / "package";
    write_package(package);
    make_directories(temp / "home");
    give_tree(temp.path(), k_nobody, k_nogroup);
    chmod((project + "/fw/locked.h").c_str(), 0);
    RunOptions as_user;
    as_user.unprivileged = true;
    as_user.environment = {"HOME=" + temp / "home"};
    std::string build = project + "/build";
    RunResult configured =
        run_cmake({"-S", project, "-B", build, "-G", generator, "-Dfernwright_DIR=" + package},
                  project, as_user);
    if (configured.could_not_switch_user) {
      GTEST_SKIP() << "could not switch to the unprivileged user";
    }
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    EXPECT_NE(flat(configured.err).find(project + "/fw/locked.h (unreadable)"), std::string::npos)
        << configured.err;
    std::string record = read_file(build + "/fernwright/app.txt").value_or("");
    EXPECT_NE(record.find("\nunreadable\tlocked.h\n"), std::string::npos) << record;
    RunResult built = run_cmake({"--build", build}, project, as_user);
    EXPECT_EQ(built.status, 0) << built.out << built.err;
  }
}

// A top that cannot be listed fails the configure, saying so, instead of
// giving the target nothing.
TEST(CMakeSafety, ATopThatCannotBeListedFailsTheConfigure) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to run the configure as a user that cannot read the top";
  }
  TempDir temp;
  CMakeProject project(temp / "project");
  std::string top = project / "top";
  make_directories(top + "/sub");
  fill_with_sources(top);
  make_directories(temp / "home");
  project.write("CMakeLists.txt", lists("top"));
  std::string package = temp / "package";
  write_package(package);
  give_tree(temp.path(), k_nobody, k_nogroup);
  chmod(top.c_str(), 0300);
  RunOptions options;
  options.unprivileged = true;
  options.environment = {"HOME=" + temp / "home"};
  // CMake itself, without the fixture's record of the targets, whose file
  // that user may not reach.
  RunResult configured = run_cmake(
      {"-S", project.dir(), "-B", project / "build", "-G", "Ninja", "-Dfernwright_DIR=" + package},
      project.dir(), options);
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
  CMakeProject project(temp / "project");
  project.write("CMakeLists.txt", lists("\"" + top + "\" EXCLUDE /tests/"));
  RunResult configured = project.configure();
  run_program({"rm", "-rf", top}, "/");
  ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
  expect_seen(project, "build", {{top, top + "/src"}, {top + "/f.c", top + "/src/f.c"}});
}

}  // namespace
}  // namespace fernwright::testing
