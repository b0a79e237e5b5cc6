// The real binary on real trees: walk order, links, permissions, the output
// file's replacement, encoding and write failures.

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace fernwright::testing {
namespace {

constexpr const char* k_output = "fernwright.txt";

// Builds a tree from paths relative to `top`; a trailing '/' makes a
// directory, anything else an empty file.
void make_tree(const std::string& top, const std::vector<std::string>& entries) {
  make_directories(top);
  for (const std::string& entry : entries) {
    if (entry.back() == '/') {
      make_directories(top + "/" + entry.substr(0, entry.size() - 1));
    } else {
      write_file(top + "/" + entry, "");
    }
  }
}

std::string output_of(const std::string& top) {
  return read_file(top + "/" + k_output).value_or("<no file>");
}

// Runs the tool in `top` and expects a silent success whose file holds the
// blocks of the tree's directories in the order the file system lists them;
// returns that order.
std::vector<std::string> expect_listed_tree_written(const std::string& top,
                                                    const RunOptions& options = {}) {
  RunResult result = run_tool(top, options);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  std::vector<std::string> order = listed_tree(top);
  EXPECT_EQ(output_of(top), blocks_for(order));
  return order;
}

// Runs a copy of the tool (the build tree may be closed to others) in `top`
// as a user whom permissions stop: nobody, when the tests run as root.
RunResult run_unprivileged(const TempDir& temp, const std::string& top) {
  RunOptions options;
  options.unprivileged = true;
  return run_tool(top, options, temp.path());
}

#define SKIP_UNLESS_SWITCHED(result)                                                   \
  if ((result).could_not_switch_user) {                                                \
    GTEST_SKIP() << "cannot run as an unprivileged user here, so root reads the tree"; \
  }

TEST(Walk, VisitsEveryDirectoryInPreOrderAndListingOrder) {
  TempDir temp;
  std::string top = temp / "proj";
  make_tree(top, {"a/c/", "b/", ".git/objects/ab/", "a/main.c", "b/x.S", "deep/er/est/"});
  EXPECT_EQ(expect_listed_tree_written(top).size(), 10u);
}

TEST(Run, StartWithoutSubdirectoriesGivesExactlyOneBlock) {
  TempDir temp;
  std::string top = temp / "solo";
  make_tree(top, {"main.c", "start.S"});
  RunResult result = run_tool(top);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(output_of(top),
            "target_include_directories(${project_elf} PRIVATE solo)\n"
            "file(GLOB dir_sources \"solo/*.c\"  \"solo/*.cpp\"  \"solo/*.S\"  )\n"
            "if(dir_sources)\n"
            "    foreach(src ${dir_sources})\n"
            "        target_sources(${project_elf} PRIVATE ${src})\n"
            "    endforeach()\n"
            "endif()\n");
}

TEST(Run, ArgumentsAreIgnoredAndEachRunReplacesTheFile) {
  TempDir temp;
  std::string top = temp / "proj";
  make_tree(top, {"a/", "b/c/"});
  std::string expected = blocks_for(listed_tree(top));
  ASSERT_EQ(run_tool(top).status, 0);
  EXPECT_EQ(output_of(top), expected);
  RunOptions with_arguments;
  with_arguments.arguments = {"--help", "-o", "other.txt", "a b"};
  RunResult again = run_tool(top, with_arguments);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out + again.err, "");
  EXPECT_EQ(output_of(top), expected);
  EXPECT_FALSE(read_file(top + "/other.txt").has_value());
}

TEST(Walk, NeverEntersLinks) {
  TempDir temp;
  std::string top = temp / "proj";
  make_tree(top, {"real/inner/", "real/f.c"});
  make_tree(temp / "outside", {"hidden/"});
  ASSERT_EQ(symlink("real", (top + "/link_dir").c_str()), 0);
  ASSERT_EQ(symlink("real/f.c", (top + "/link_file").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (top + "/dangling").c_str()), 0);
  ASSERT_EQ(symlink("loop", (top + "/loop").c_str()), 0);
  ASSERT_EQ(symlink("..", (top + "/real/up").c_str()), 0);
  ASSERT_EQ(symlink((temp / "outside").c_str(), (top + "/out").c_str()), 0);
  std::vector<std::string> order = expect_listed_tree_written(top);
  std::vector<std::string> expected = {"proj", "proj/real", "proj/real/inner"};
  EXPECT_EQ(std::multiset<std::string>(order.begin(), order.end()),
            std::multiset<std::string>(expected.begin(), expected.end()));
}

TEST(Walk, ManySubdirectoriesSpanSeveralListingReads) {
  TempDir temp;
  std::string top = temp / "wide";
  std::vector<std::string> entries;
  entries.reserve(3001);
  // Some 200 KiB of directory entries: several reads of the listing buffer.
  for (int i = 0; i < 3000; ++i) {
    entries.push_back("directory_with_a_rather_long_name_number_" + std::to_string(i) + "/");
  }
  entries.push_back("some_file.c");
  make_tree(top, entries);
  EXPECT_EQ(expect_listed_tree_written(top).size(), 3001u);
}

// A chain deeper than PATH_MAX allows as one path, under a descriptor limit
// far below its depth.
TEST(Walk, DeepChainPastPathMaxUnderLowDescriptorLimit) {
  TempDir temp;
  std::string top = temp / "chain";
  make_directories(top);
  constexpr int k_depth = 1500;
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < k_depth; ++i) {
    ASSERT_EQ(mkdirat(fd, "dddd", 0755), 0);
    int next = openat(fd, "dddd", O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
  }
  close(fd);
  std::vector<std::string> expected = {"chain"};
  for (int i = 0; i < k_depth; ++i) {
    expected.push_back(expected.back() + "/dddd");
  }
  ASSERT_GT(expected.back().size(), 4096u);
  RunOptions options;
  options.max_open_files = 32;
  RunResult result = run_tool(top, options);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(output_of(top), blocks_for(expected));
}

// Every other level holds siblings besides the deep one, so the open
// ancestors outnumber the descriptors and the walk must close and reopen
// them; the levels with one subdirectory between them close theirs early, so
// that some ancestors are reopened through ".." and others name by name.
TEST(Walk, BranchingDepthBeyondTheDescriptorLimit) {
  TempDir temp;
  std::string top = temp / "comb";
  std::string level = top;
  for (int i = 0; i < 120; ++i) {
    make_tree(level, {"a/", "z/x/", "m/m/", "f.c"});
    level += "/m/m";
  }
  RunOptions options;
  options.max_open_files = 20;
  EXPECT_EQ(expect_listed_tree_written(top, options).size(), 1u + 120 * 5);
}

struct PermissionCase {
  const char* name;
  mode_t mode;
  bool listed;           // gets a block of its own
  bool children_walked;  // its subdirectory gets one
};

TEST(Walk, DirectoriesThatCannotBeListedAreSkippedSilently) {
  const PermissionCase cases[] = {
      {"no_access", 0000, false, false},
      {"search_only", 0311, false, false},
      {"read_only", 0444, true, false},  // listed, but nothing in it can be opened
  };
  TempDir temp;
  std::string top = temp / "proj";
  make_tree(top, {"open/x/"});
  for (const PermissionCase& c : cases) {
    make_tree(top + "/" + c.name, {"kid/"});
  }
  give_tree(top, k_nobody, k_nogroup);
  std::vector<std::string> expected;
  for (const std::string& path : listed_tree(top)) {
    bool keep = true;
    for (const PermissionCase& c : cases) {
      std::string self = "proj/" + std::string(c.name);
      keep = keep && (path != self || c.listed) && (path != self + "/kid" || c.children_walked);
    }
    if (keep) {
      expected.push_back(path);
    }
  }
  for (const PermissionCase& c : cases) {
    ASSERT_EQ(chmod((top + "/" + c.name).c_str(), c.mode), 0);
  }
  RunResult result = run_unprivileged(temp, top);
  SKIP_UNLESS_SWITCHED(result);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  EXPECT_EQ(output_of(top), blocks_for(expected));
}

TEST(Walk, UnlistableStartLeavesAnEmptyFile) {
  TempDir temp;
  std::string top = temp / "proj";
  make_tree(top, {"a/"});
  give_tree(top, k_nobody, k_nogroup);
  ASSERT_EQ(chmod(top.c_str(), 0333), 0);
  RunResult result = run_unprivileged(temp, top);
  SKIP_UNLESS_SWITCHED(result);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out + result.err, "");
  ASSERT_EQ(chmod(top.c_str(), 0755), 0);
  EXPECT_EQ(output_of(top), "");
}

TEST(Output, ALinkToAFileIsReplacedAndItsTargetKept) {
  TempDir temp;
  std::string top = temp / "proj";
  make_tree(top, {"a/"});
  write_file(temp / "target.txt", "precious\n");
  ASSERT_EQ(symlink((temp / "target.txt").c_str(), (top + "/" + k_output).c_str()), 0);
  RunResult result = run_tool(top);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(temp / "target.txt"), "precious\n");
  struct stat status;
  ASSERT_EQ(lstat((top + "/" + k_output).c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(output_of(top), blocks_for(listed_tree(top)));
}

// Names that make the run fail before anything is written anywhere.
TEST(Output, NamesThatAreNoRegularFileFailTheRun) {
  struct Case {
    const char* label;
    const char* reason;  // in the message
  };
  const Case cases[] = {
      {"directory", "it is a directory"},       {"dangling link", "symbolic link"},
      {"link to a directory", "symbolic link"}, {"link loop", "symbolic link"},
      {"fifo", "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir temp;
    std::string top = temp / "proj";
    make_tree(top, {"a/"});
    make_directories(temp / "elsewhere");
    std::string name = top + "/" + k_output;
    std::string label = c.label;
    if (label == "directory") {
      make_directories(name);
    } else if (label == "dangling link") {
      ASSERT_EQ(symlink((temp / "elsewhere/planted").c_str(), name.c_str()), 0);
    } else if (label == "link to a directory") {
      ASSERT_EQ(symlink((temp / "elsewhere").c_str(), name.c_str()), 0);
    } else if (label == "link loop") {
      ASSERT_EQ(symlink(k_output, name.c_str()), 0);
    } else {
      ASSERT_EQ(mkfifo(name.c_str(), 0644), 0);
    }
    // A reader waiting at a FIFO would see a writer come and go.
    int reader = label == "fifo" ? open(name.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    RunResult result = run_tool(top);
    if (reader >= 0) {
      struct pollfd waiting = {reader, POLLIN, 0};
      EXPECT_EQ(poll(&waiting, 1, 0), 0) << "the FIFO was opened for writing";
      close(reader);
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("fernwright: error: cannot open 'fernwright.txt': ", 0), 0u)
        << result.err;
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
    EXPECT_FALSE(read_file(temp / "elsewhere/planted").has_value());
    EXPECT_FALSE(read_file(temp / "elsewhere/fernwright.txt").has_value());
  }
}

// Whatever appears at the name between the deletion and the creation is
// never written: here a hard link to a file outside the tree, planted again
// and again while the tool runs.
TEST(Output, AFileThatAppearsAtTheNameIsNeverWritten) {
  TempDir temp;
  std::string top = temp / "proj";
  make_tree(top, {"a/", "b/c/"});
  std::string expected = blocks_for(listed_tree(top));
  std::string victim = temp / "victim.txt";
  write_file(victim, "precious\n");
  std::string name = top + "/" + k_output;
  std::atomic<bool> stop{false};
  std::thread planter([&] {
    while (!stop) {
      link(victim.c_str(), name.c_str());
    }
  });
  int succeeded = 0;
  for (int i = 0; i < 300; ++i) {
    RunResult result = run_tool(top);
    if (result.status == 0) {
      ++succeeded;
      // The planter cannot link over the file the run created.
      EXPECT_EQ(output_of(top), expected);
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err,
                "fernwright: error: cannot open 'fernwright.txt': another program created it "
                "again each time it was deleted\n");
    }
  }
  stop = true;
  planter.join();
  EXPECT_EQ(read_file(victim), "precious\n");
  EXPECT_GT(succeeded, 0);
}

// Two runs in one directory at the same time end with one complete file.
TEST(Output, TwoRunsAtOnceLeaveOneCompleteFile) {
  TempDir temp;
  std::string top = temp / "proj";
  std::vector<std::string> entries;
  entries.reserve(300);
  for (int i = 0; i < 300; ++i) {
    entries.push_back("directory" + std::to_string(i) + "/");
  }
  make_tree(top, entries);
  std::string expected = blocks_for(listed_tree(top));
  for (int pair = 0; pair < 100; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    RunResult results[2];
    std::thread other([&] { results[1] = run_tool(top); });
    results[0] = run_tool(top);
    other.join();
    for (const RunResult& result : results) {
      // Losing the race is a clear failure, never a success with another file.
      EXPECT_TRUE(result.status == 0 || result.err.rfind("fernwright: error: ", 0) == 0)
          << result.status << " " << result.err;
      EXPECT_EQ(result.out, "");
    }
    // Compared whole but reported short: a doubled file is long.
    std::string written = output_of(top);
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
  }
}

TEST(Output, AnOldFileThatCannotBeDeletedStaysAsItWas) {
  TempDir temp;
  std::string top = temp / "proj";
  make_tree(top, {"a/"});
  write_file(top + "/" + k_output, "old output\n");
  give_tree(top, k_nobody, k_nogroup);
  ASSERT_EQ(chmod(top.c_str(), 0555), 0);
  RunResult result = run_unprivileged(temp, top);
  SKIP_UNLESS_SWITCHED(result);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "fernwright: error: cannot delete 'fernwright.txt': Permission denied\n");
  EXPECT_EQ(output_of(top), "old output\n");
}

TEST(Output, AStartThatCannotBeWrittenFailsTheRun) {
  TempDir temp;
  std::string top = temp / "proj";
  make_tree(top, {"a/"});
  give_tree(top, k_nobody, k_nogroup);
  ASSERT_EQ(chmod(top.c_str(), 0555), 0);
  RunResult result = run_unprivileged(temp, top);
  SKIP_UNLESS_SWITCHED(result);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "fernwright: error: cannot open 'fernwright.txt': Permission denied\n");
  EXPECT_FALSE(read_file(top + "/" + k_output).has_value());
}

TEST(Run, ARemovedCurrentDirectoryFailsTheRun) {
  TempDir temp;
  std::string top = temp / "gone";
  make_directories(top);
  RunOptions options;
  options.remove_directory_first = true;
  RunResult result = run_tool(top, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "fernwright: error: cannot find the current directory: No such file or directory\n");
}

// A name that is not valid in the locale's encoding ends the run there; the
// blocks before it are complete and nothing of its own is written.
TEST(Encoding, AnInvalidNameEndsTheRunAfterTheCompleteBlocksBeforeIt) {
  TempDir temp;
  std::string top = temp / "proj";
  make_tree(top, {"a/", "bad\xff/below/", "z/", "caf\xc3\xa9/"});
  std::vector<std::string> order = listed_tree(top);
  std::vector<std::string> before;
  for (const std::string& path : order) {
    if (path == "proj/bad\xff") {
      break;
    }
    before.push_back(path);
  }
  ASSERT_LT(before.size(), order.size());
  for (const char* locale : {"C.UTF-8", "C", "POSIX"}) {
    SCOPED_TRACE(locale);
    RunOptions options;
    options.environment = {std::string("LC_ALL=") + locale};
    RunResult result = run_tool(top, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "fernwright: error: cannot encode the path of directory 'proj/bad\\xFF': not "
              "representable in the output encoding (UTF-8)\n");
    EXPECT_EQ(output_of(top), blocks_for(before));
  }
}

// The locale decides: in ISO-8859-1 every byte is a character, 0xFF too.
TEST(Encoding, TheLocalesOwnEncodingDecides) {
  TempDir temp;
  std::string locales = temp / "locales";
  make_directories(locales);
  RunResult made =
      run_program({"localedef", "-i", "en_US", "-f", "ISO-8859-1", locales + "/en_US.ISO-8859-1"},
                  temp.path(), RunOptions{{}, {"LOCPATH=" + locales}});
  if (made.status != 0) {
    GTEST_SKIP() << "cannot make an ISO-8859-1 locale here (package locales?): " << made.err;
  }
  std::string top = temp / "proj";
  make_tree(top, {"a/", "bad\xff/below/"});
  RunOptions options;
  options.environment = {"LOCPATH=" + locales, "LC_ALL=en_US.ISO-8859-1"};
  RunResult result = run_tool(top, options);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(output_of(top), blocks_for(listed_tree(top)));
}

TEST(Failure, AFileSizeLimitIsAReportedWriteError) {
  TempDir temp;
  std::string top = temp / "proj";
  std::vector<std::string> entries;
  entries.reserve(400);
  for (int i = 0; i < 400; ++i) {
    entries.push_back("dir" + std::to_string(i) + "/");
  }
  make_tree(top, entries);
  std::string full = blocks_for(listed_tree(top));
  ASSERT_GT(full.size(), 100000u);
  RunOptions options;
  options.max_file_size = 10000;
  RunResult result = run_tool(top, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "fernwright: error: cannot write 'fernwright.txt': File too large\n");
  std::string written = output_of(top);
  EXPECT_EQ(written.size(), 10000u);
  EXPECT_EQ(written, full.substr(0, written.size()));
}

// Running out of descriptors with none left to close is the run's failure,
// not a directory to skip: the error names the directory it was opening.
TEST(Failure, RunningOutOfDescriptorsFailsTheRun) {
#ifdef FERNWRIGHT_SANITIZED
  GTEST_SKIP() << "the sanitizers' checks need descriptors of their own at these limits";
#endif
  struct Case {
    long max_open_files;  // 0, 1 and 2 are the standard streams, 3 the output
    const char* failing;  // the directory the run could not open
  };
  const Case cases[] = {{4, "proj"}, {5, "proj/a"}};
  TempDir temp;
  std::string top = temp / "proj";
  make_tree(top, {"a/"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.max_open_files);
    RunOptions options;
    options.max_open_files = c.max_open_files;
    RunResult result = run_tool(top, options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "fernwright: error: cannot open directory '" + std::string(c.failing) +
                              "': Too many open files\n");
    EXPECT_EQ(output_of(top), blocks_for(listed_before(top, c.failing)));
  }
}

// The system's table of open files fills up now and then: every Nth
// directory open fails with ENFILE. A run then either closes a descriptor of
// its own and goes on, or, with none left to close, fails naming the
// directory; it never leaves directories out and succeeds.
TEST(Failure, ATableOfOpenFilesThatIsFullNeverDropsDirectories) {
  TempDir temp;
  std::string top = temp / "proj";
  std::vector<std::string> entries;
  for (int i = 0; i < 9; ++i) {
    for (int j = 0; j < 9; ++j) {
      for (int k = 0; k < 9; ++k) {
        entries.push_back("d" + std::to_string(i) + "/d" + std::to_string(j) + "/d" +
                          std::to_string(k) + "/");
      }
    }
  }
  make_tree(top, entries);
  std::string expected = blocks_for(listed_tree(top));
  RunOptions options;
  options.environment = {"LD_PRELOAD=" FERNWRIGHT_FAIL_OPENAT, "FAIL_OPENAT_EVERY=1",
                         "ASAN_OPTIONS=verify_asan_link_order=0"};
  // The shim is in place: with every open failing, the start cannot be opened.
  RunResult every = run_tool(top, options);
  ASSERT_EQ(every.err,
            "fernwright: error: cannot open directory 'proj': Too many open files in system\n");
  // The same N fails the same opens each time; the Ns differ in where.
  for (int n : {3, 5, 7, 13, 20, 41, 97, 200, 401}) {
    SCOPED_TRACE("every " + std::to_string(n));
    options.environment[1] = "FAIL_OPENAT_EVERY=" + std::to_string(n);
    RunResult result = run_tool(top, options);
    std::string written = output_of(top);
    if (result.status == 0) {
      EXPECT_EQ(written, expected);
      continue;
    }
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.rfind("fernwright: error: cannot open directory 'proj", 0), 0u)
        << result.err;
    EXPECT_NE(result.err.find("': Too many open files in system\n"), std::string::npos)
        << result.err;
    EXPECT_EQ(written, expected.substr(0, written.size()));
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n') % 7, 0);
  }
}

TEST(Failure, RunningOutOfMemoryIsAReportedError) {
#ifdef FERNWRIGHT_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address-space limit";
#endif
  TempDir temp;
  std::string top = temp / "proj";
  make_directories(top);
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::string long_name(200, 'n');
  for (int i = 0; i < 20000; ++i) {
    ASSERT_EQ(mkdirat(fd, (long_name + std::to_string(i)).c_str(), 0755), 0);
  }
  close(fd);
  RunOptions options;
  options.max_address_space = 12000L * 1024;
  RunResult result = run_tool(top, options);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "fernwright: error: out of memory\n");
  // Without the limit the same tree is no trouble.
  RunResult unlimited = run_tool(top);
  EXPECT_EQ(unlimited.status, 0) << unlimited.err;
}

TEST(Failure, AFailureReportedIntoAClosedPipeStillExitsWithOne) {
  TempDir temp;
  std::string top = temp / "proj";
  make_tree(top, {"a/"});
  make_directories(top + "/" + k_output);
  RunOptions options;
  options.stderr_closed_pipe = true;
  RunResult result = run_tool(top, options);
  EXPECT_EQ(result.status, 1);  // not 128 + SIGPIPE
}

// Two small file systems of their own in a private mount namespace: one big
// enough for the whole output, one too small for it, with the same tree.
TEST(Failure, AFullDiskIsAReportedWriteError) {
  TempDir temp;
  std::string script = R"(set -e
for fs in roomy small; do mkdir "$fs"; done
mount -t tmpfs -o size=8m tmpfs roomy
mount -t tmpfs -o size=48k tmpfs small
for fs in roomy small; do
  mkdir "$fs/proj"
  i=0; while [ $i -lt 500 ]; do mkdir "$fs/proj/directory$i"; i=$((i+1)); done
done
(cd roomy/proj && "$1") > roomy.out 2>&1 || echo "roomy failed: $?" >> roomy.out
set +e
(cd small/proj && "$1") > small.out 2>&1
echo "status $?" >> small.out
cp roomy/proj/fernwright.txt roomy.txt
cp small/proj/fernwright.txt small.txt
)";
  RunResult result = run_program(
      {"unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh", tool_path()},
      temp.path());
  if (result.status != 0 && !read_file(temp / "small.out")) {
    GTEST_SKIP() << "cannot mount a tmpfs in a private mount namespace here: " << result.err;
  }
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(read_file(temp / "roomy.out"), "");
  EXPECT_EQ(read_file(temp / "small.out"),
            "fernwright: error: cannot write 'fernwright.txt': No space left on device\n"
            "status 1\n");
  std::string roomy = read_file(temp / "roomy.txt").value_or("");
  std::string small = read_file(temp / "small.txt").value_or("");
  EXPECT_GT(roomy.size(), 100000u);
  EXPECT_GT(small.size(), 0u);
  EXPECT_LT(small.size(), roomy.size());
  EXPECT_EQ(small, roomy.substr(0, small.size()));
}

}  // namespace
}  // namespace fernwright::testing
