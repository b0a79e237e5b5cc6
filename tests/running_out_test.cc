// The walk's system calls failing for the process, not for the directory,
// made so by the preloaded fail_openat shim: running out is the run's
// failure, never a directory left out, and an interrupted call is retried.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include "cmake_project.h"
#include "harness.h"

namespace fernwright::testing {
namespace {

// Three subdirectories in each directory, three levels deep: walking the
// first one down, every directory above still has one to walk, so four
// descriptors are held at once whatever the listing order.
std::string make_bushy_tree(const TempDir& temp) {
  std::string top = temp / "proj";
  make_directories(top);
  for (const char* a : {"a", "b", "c"}) {
    for (const char* b : {"a", "b", "c"}) {
      for (const char* c : {"a", "b", "c"}) {
        make_directories(top + "/" + a + "/" + b + "/" + c);
      }
    }
  }
  return top;
}

std::string output_of(const std::string& top) {
  return read_file(top + "/fernwright.txt").value_or("<no file>");
}

TEST(RunningOut, FailsTheRunAndAnInterruptedCallIsRetried) {
  struct Case {
    const char* name;
    std::vector<std::string> environment;
    long max_open_files;  // 0, 1 and 2 are the standard streams, 3 the output
    const char* error;    // nullptr: the whole tree is written
  };
  const std::string enomem = std::to_string(ENOMEM);
  const Case cases[] = {
      {"types unknown", {"FAIL_DIRENT_UNKNOWN=1"}, 0, nullptr},
      {"types unknown, calls interrupted",
       {"FAIL_DIRENT_UNKNOWN=1", "FAIL_EINTR_EVERY=2"},
       0,
       nullptr},
      {"types unknown, no memory to find them out",
       {"FAIL_DIRENT_UNKNOWN=1", "FAIL_FSTATAT_ERRNO=" + enomem},
       0,
       "fernwright: error: cannot open directory 'proj': Cannot allocate memory\n"},
      {"two descriptors, calls interrupted", {"FAIL_EINTR_EVERY=2"}, 6, nullptr},
      {"two descriptors, no memory to note one closed",
       {"FAIL_FSTAT_ERRNO=" + enomem},
       6,
       "fernwright: error: cannot open directory 'proj': Cannot allocate memory\n"},
  };
  TempDir temp;
  std::string top = make_bushy_tree(temp);
  std::string expected = blocks_for(listed_tree(top));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef FERNWRIGHT_SANITIZED
    if (c.max_open_files != 0) {
      std::cout << "not run under the sanitizers, whose checks need descriptors of their own at "
                   "this limit: "
                << c.name << "\n";
      continue;
    }
#endif
    RunOptions options;
    options.environment = {"LD_PRELOAD=" FERNWRIGHT_FAIL_OPENAT,
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    options.environment.insert(options.environment.end(), c.environment.begin(),
                               c.environment.end());
    options.max_open_files = c.max_open_files;
    RunResult result = run_tool(top, options);
    std::string written = output_of(top);
    if (c.error == nullptr) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "");
      EXPECT_EQ(written, expected);
      continue;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.error);
    EXPECT_LT(written.size(), expected.size());
    EXPECT_EQ(written, expected.substr(0, written.size()));
  }
}

// A directory that is there but cannot be listed: the tool skips it in
// silence, as it is documented to; the helpers fail the configure naming it
// and why, since a firmware built from part of its tree is the worst
// outcome there is. The unreadable one runs the configure as a user that
// cannot read it.
TEST(ListingFails, TheToolSkipsTheDirectoryAndTheHelpersConfigureFails) {
  struct Case {
    const char* name;
    bool unprivileged;  // "bad/" made unreadable instead of failing its listing
    const char* reason;
  };
  const Case cases[] = {
      {"an I/O error while listing", false, "Input/output error"},
      {"no permission to list", true, "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    std::string project = temp / "project";
    std::string top = project + "/fw";
    for (const char* directory : {"a", "bad", "c"}) {
      make_directories(top + "/" + directory);
      write_file(top + "/" + directory + "/" + directory + ".c", "int x;\n");
    }
    write_file(project + "/CMakeLists.txt",
               "cmake_minimum_required(VERSION 3.20)\nproject(p C)\n"
               "find_package(fernwright CONFIG REQUIRED)\n"
               "add_library(fw STATIC)\nfernwright_add_directories(fw fw)\n");
    make_directories(temp / "home");
    RunOptions options;
    if (c.unprivileged) {
      give_tree(temp.path(), k_nobody, k_nogroup);
      chmod((top + "/bad").c_str(), 0300);
      options.unprivileged = true;
      options.environment = {"HOME=" + temp / "home"};
    } else {
      options.environment = {"LD_PRELOAD=" FERNWRIGHT_FAIL_OPENAT,
                             "ASAN_OPTIONS=verify_asan_link_order=0", "FAIL_LIST_NAME=bad"};
    }

    RunResult tool = run_tool(top, options);
    RunResult configured = run_cmake(
        {"-S", project, "-B", temp / "build", "-G", "Ninja", "-Dfernwright_DIR=" + package_dir()},
        temp.path(), options);
    chmod((top + "/bad").c_str(), 0755);
    if (tool.could_not_switch_user || configured.could_not_switch_user) {
      GTEST_SKIP() << "could not switch to the unprivileged user";
    }
    if (configured.err.find("fernwrightConfig.cmake") != std::string::npos) {
      GTEST_SKIP() << "the unprivileged user cannot reach this build's package config";
    }
    EXPECT_EQ(tool.status, 0) << tool.err;
    std::string written = output_of(top);
    EXPECT_NE(written.find("PRIVATE fw/c)"), std::string::npos) << written;
    EXPECT_EQ(written.find("fw/bad"), std::string::npos) << written;

    EXPECT_NE(configured.status, 0) << configured.out;
    EXPECT_NE(
        flat(configured.err)
            .find("cannot list '" + top + "/bad': " + c.reason + "; its sources would be left out"),
        std::string::npos)
        << configured.err;
  }
}

}  // namespace
}  // namespace fernwright::testing
