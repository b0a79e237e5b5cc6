#include "walk_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The traversal over made-up file systems, on either platform: what a disk
// cannot be made to do at an exact moment (a swap, a failure, running out).

namespace fernwright {
namespace {

constexpr unsigned long k_exhausted = 9001;  // out of handles or memory
constexpr unsigned long k_denied = 9002;
constexpr unsigned long k_gone = 9003;
constexpr NativeChar k_separator = k_path_separator;

// Test names are ASCII, written once for both platforms.
NativeString native(const std::string& text) {
  return NativeString(text.begin(), text.end());
}

std::string narrow(NativeStringView text) {
  std::string result;
  for (NativeChar c : text) {
    result += static_cast<char>(c);
  }
  return result;
}

struct Node {
  NativeString name;
  EntryType type = EntryType::directory;    // as its parent lists it
  EntryType actual = EntryType::directory;  // as type_of finds it
  DirectoryId id;                           // its own; the listing says `listed_id`
  DirectoryId listed_id;
  int parent = -1;
  std::vector<int> children;
  bool link = false;         // what it is when opened
  bool placeholder = false;  // lists its children only when opened through
  int opens_as = -1;         // another node is found at its name when opened
  unsigned long open_error = 0;
  unsigned long list_error = 0;
  unsigned long type_error = 0;           // for type_of, when listed as unknown
  EntryType target = EntryType::unknown;  // what a link leads to; unknown: nowhere
  unsigned long target_error = 0;
};

class FakeSource final : public DirectorySource {
 public:
  explicit FakeSource(bool links_themselves = true) : links_themselves_(links_themselves) {
    add(-1, "proj");
  }

  int add(int parent, const std::string& name, EntryType type = EntryType::directory) {
    Node node;
    node.name = native(name);
    node.type = type;
    node.id = DirectoryId{7, 1000 + nodes_.size()};
    node.listed_id = node.id;
    node.parent = parent;
    nodes_.push_back(node);
    int index = static_cast<int>(nodes_.size()) - 1;
    if (parent >= 0) {
      at(parent).children.push_back(index);
    }
    return index;
  }
  Node& at(int index) { return nodes_[static_cast<std::size_t>(index)]; }

  DirectoryHandle open_start(NativeStringView path, unsigned long& error) override {
    start_paths.emplace_back(path);
    return open(0, false, error);
  }

  DirectoryHandle open_child(DirectoryHandle parent, NativeStringView name, bool through,
                             unsigned long& error) override {
    EXPECT_EQ(name.data()[name.size()], NativeChar{0});
    for (int child : at(node_of(parent)).children) {
      if (at(child).name == name && at(child).type != EntryType::other) {
        int found = at(child).opens_as >= 0 ? at(child).opens_as : child;
        if (at(found).link && !links_themselves_) {
          error = k_gone;  // as O_NOFOLLOW fails at a link
          return k_no_directory;
        }
        return open(found, through, error);
      }
    }
    error = k_gone;
    return k_no_directory;
  }

  DirectoryHandle open_parent(DirectoryHandle directory, unsigned long& error) override {
    if (!parent_opens) {
      error = k_denied;
      return k_no_directory;
    }
    return open(at(node_of(directory)).parent, false, error);
  }

  bool describe(DirectoryHandle directory, bool kind, Description& described,
                unsigned long& error) override {
    ++describes;
    if (describe_error != 0) {
      error = describe_error;
      return false;
    }
    const Node& node = at(node_of(directory));
    described.id = node.id;
    described.link = kind && node.link;
    described.placeholder = kind && node.placeholder;
    return true;
  }

  bool type_of(DirectoryHandle parent, NativeStringView name, EntryType& type,
               unsigned long& error) override {
    for (int child : at(node_of(parent)).children) {
      const Node& node = at(child);
      if (node.name == name) {
        if (node.type_error != 0) {
          error = node.type_error;
          return false;
        }
        type = node.actual;
        return true;
      }
    }
    error = k_gone;
    return false;
  }

  bool target_of(DirectoryHandle parent, NativeStringView name, EntryType& type,
                 unsigned long& error) override {
    ++targets;
    for (int child : at(node_of(parent)).children) {
      const Node& node = at(child);
      if (node.name == name) {
        error = node.target_error != 0 ? node.target_error : k_gone;
        type = node.target;
        return node.target_error == 0 && node.target != EntryType::unknown;
      }
    }
    error = k_gone;
    return false;
  }

  bool list(DirectoryHandle directory, EntrySink& sink, unsigned long& error) override {
    std::pair<int, bool> handle = handles_.at(directory);
    const Node& node = at(handle.first);
    if (node.list_error != 0) {
      error = node.list_error;
      return false;
    }
    if (node.placeholder && !handle.second) {
      return true;  // the placeholder alone: nothing in it yet
    }
    NativeString dot = native(".");
    NativeString dot_dot = native("..");
    NativeString file = native("main.c");
    sink.take(ListedEntry{dot, EntryType::directory, node.id, false});
    sink.take(ListedEntry{dot_dot, EntryType::directory, {}, false});
    for (int child : node.children) {
      const Node& c = at(child);
      // POSIX lists no IDs.
      DirectoryId listed = links_themselves_ ? c.listed_id : DirectoryId{};
      sink.take(ListedEntry{c.name, c.type, listed, c.placeholder});
    }
    sink.take(ListedEntry{file, EntryType::regular, {}, false});
    return true;
  }

  void close(DirectoryHandle directory) override { EXPECT_EQ(handles_.erase(directory), 1u); }

  bool is_exhaustion(unsigned long error) const override { return error == k_exhausted; }
  bool is_gone(unsigned long error) const override { return error == k_gone; }
  bool opens_links_themselves() const override { return links_themselves_; }

  std::size_t open_handles() const { return handles_.size(); }

  // Knobs: fail every Nth open, allow this many handles at once, call a
  // hook after every open.
  long fail_every = 0;
  std::size_t handle_limit = 0;
  bool parent_opens = true;
  unsigned long describe_error = 0;
  std::function<void(int node)> after_open;

  long opens = 0;
  long describes = 0;
  long targets = 0;
  std::size_t most_open = 0;
  std::vector<NativeString> start_paths;

 private:
  DirectoryHandle open(int index, bool through, unsigned long& error) {
    ++opens;
    if ((fail_every > 0 && opens % fail_every == 0) ||
        (handle_limit > 0 && handles_.size() >= handle_limit)) {
      error = k_exhausted;
      return k_no_directory;
    }
    if (at(index).open_error != 0) {
      error = at(index).open_error;
      return k_no_directory;
    }
    DirectoryHandle handle = next_handle_++;
    handles_[handle] = {index, through};
    most_open = std::max(most_open, handles_.size());
    if (after_open) {
      after_open(index);
    }
    return handle;
  }
  int node_of(DirectoryHandle handle) const { return handles_.at(handle).first; }

  bool links_themselves_;
  std::vector<Node> nodes_;
  std::map<DirectoryHandle, std::pair<int, bool>> handles_;
  DirectoryHandle next_handle_ = 100;
};

NativeString start_path() {
  return k_windows_paths ? native("C:\\work\\proj") : native("/work/proj");
}

// "proj/..." for a path of the walk.
std::string shown(NativeStringView path) {
  std::string relative = narrow(path.substr(std::min(path.size(), start_path().size())));
  std::replace(relative.begin(), relative.end(), static_cast<char>(k_separator), '/');
  return "proj" + relative;
}

class Recorder final : public DirectoryVisitor {
 public:
  bool visit(NativeStringView path, const Listing& listing) override {
    visited.emplace_back(shown(path),
                         joined(listing.subdirectory_names) + "|" + joined(listing.link_names));
    return true;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> result;
    for (const auto& v : visited) {
      result.push_back(v.first);
    }
    return result;
  }

  // Each visit's path, and its subdirectories' and links' names.
  std::vector<std::pair<std::string, std::string>> visited;

 private:
  // Names each followed by '\0', as "a,b".
  static std::string joined(NativeStringView names) {
    std::string text = narrow(names);
    std::replace(text.begin(), text.end(), '\0', ',');
    if (!text.empty()) {
      text.pop_back();
    }
    return text;
  }
};

struct Walked {
  bool ok = false;
  WalkFailure failure;
  Recorder recorder;
  std::string failed_at() const { return shown(failure.path); }
};

Walked walk(FakeSource& source) {
  Walked walked;
  walked.ok = walk_directories(start_path(), source, walked.recorder, walked.failure);
  EXPECT_EQ(source.open_handles(), 0u);
  return walked;
}

// A tree of `fanout` subdirectories in each directory, `levels` deep.
void grow(FakeSource& source, int node, int fanout, int levels) {
  if (levels == 0) {
    return;
  }
  for (int i = 0; i < fanout; ++i) {
    grow(source, source.add(node, "d" + std::to_string(i)), fanout, levels - 1);
  }
}

// Windows opens a link itself and must describe it to know; POSIX's open
// fails at a link, and there are no placeholders there.
TEST(Walk, EntersPlaceholdersButNoLinkNorADirectoryThatBecameOne) {
  for (bool windows_like : {true, false}) {
    SCOPED_TRACE(windows_like ? "opens links themselves" : "opens fail at links");
    FakeSource source(windows_like);
    int a = source.add(0, "a");
    source.add(a, "deep");
    if (windows_like) {
      int cloud = source.add(0, "cloud");
      source.at(cloud).placeholder = true;
      source.add(cloud, "synced");
    }
    int link = source.add(0, "link.c", EntryType::link);  // named like a source
    source.at(link).link = true;
    source.add(link, "beyond");
    // Listed as a directory, a link by the time it is opened.
    int became = source.add(0, "became link");
    int now_link = source.add(-1, "became link");
    source.at(now_link).link = true;
    source.add(now_link, "beyond");
    source.at(became).opens_as = now_link;
    source.at(became).listed_id = DirectoryId{};  // a file system without IDs
    source.at(source.add(0, "denied")).open_error = k_denied;
    int unreadable = source.add(0, "unreadable");
    source.at(unreadable).list_error = k_denied;
    source.add(unreadable, "below");
    // Entries the listing leaves untyped: asked one by one.
    int untyped = source.add(0, "untyped", EntryType::unknown);
    source.add(untyped, "inner");
    int untyped_link = source.add(0, "untyped.S", EntryType::unknown);
    source.at(untyped_link).actual = EntryType::link;
    source.at(untyped_link).link = true;
    source.at(source.add(0, "untyped file", EntryType::unknown)).actual = EntryType::regular;
    source.at(source.add(0, "vanished", EntryType::unknown)).type_error = k_gone;
    source.add(source.add(0, "z"), "main.S");  // a directory named like a source

    Walked walked = walk(source);
    ASSERT_TRUE(walked.ok);
    if (!windows_like) {
      EXPECT_EQ(source.describes, 0);  // openat, the listing and close alone
    }
    // Every name listed as a directory is a subdirectory, the one that became
    // a link too; links, typed by the listing or asked for, are links.
    std::string top = windows_like ? "a,cloud,became link,denied,unreadable,untyped,z|"
                                   : "a,became link,denied,unreadable,untyped,z|";
    std::vector<std::pair<std::string, std::string>> expected = {
        {"proj", top + "link.c,untyped.S"}, {"proj/a", "deep|"}, {"proj/a/deep", "|"}};
    if (windows_like) {
      expected.insert(expected.end(), {{"proj/cloud", "synced|"}, {"proj/cloud/synced", "|"}});
    }
    expected.insert(expected.end(), {{"proj/untyped", "inner|"},
                                     {"proj/untyped/inner", "|"},
                                     {"proj/z", "main.S|"},
                                     {"proj/z/main.S", "|"}});
    EXPECT_EQ(walked.recorder.visited, expected);
    EXPECT_EQ(source.start_paths, std::vector<NativeString>{start_path()});
  }
}

// The helper's walk: every entry with what its links lead to, and
// subdirectories the visitor declines never opened. The tool's walk asks
// nothing of a link.
TEST(Walk, GivesEntriesWithLinkTargetsAndLeavesOutDeclinedDirectories) {
  class Lister final : public DirectoryVisitor {
   public:
    bool visit(NativeStringView path, const Listing& listing) override {
      std::string line = shown(path) + ":";
      for (std::size_t i = 0; i < listing.entry_count; ++i) {
        line += " " + narrow(listing.entries[i].name) + "=" +
                std::to_string(static_cast<int>(listing.entries[i].kind));
      }
      lines.push_back(line);
      return true;
    }
    bool enter(NativeStringView path) override {
      asked.push_back(shown(path));
      return shown(path) != "proj/skipped";
    }
    std::vector<std::string> lines;
    std::vector<std::string> asked;
  };
  for (bool windows_like : {false, true}) {
    SCOPED_TRACE(windows_like ? "Windows-like" : "POSIX-like");
    FakeSource source(windows_like);
    int sub = source.add(0, "sub");
    int skipped = source.add(0, "skipped");
    source.at(skipped).open_error = k_exhausted;  // an open would end the walk
    source.add(skipped, "below");
    int to_file = source.add(sub, "to_file.c", EntryType::link);
    source.at(to_file).target = EntryType::regular;
    int to_directory = source.add(sub, "to_dir", EntryType::link);
    source.at(to_directory).target = EntryType::directory;
    source.at(to_directory).link = true;
    source.add(sub, "dangling.c", EntryType::link);
    source.add(sub, "fifo.c", EntryType::other);
    source.at(source.add(sub, "untyped.c", EntryType::unknown)).actual = EntryType::regular;

    Lister lister;
    WalkFailure failure;
    ASSERT_TRUE(walk_directories(start_path(), source, lister, failure, WalkOptions{true, true}));
    // 0 regular, 1 directory, 2 other, 3 to a regular file, 4 to a
    // directory, 5 to nothing.
    EXPECT_EQ(lister.lines,
              (std::vector<std::string>{
                  "proj: sub=1 skipped=1 main.c=0",
                  "proj/sub: to_file.c=3 to_dir=4 dangling.c=5 fifo.c=2 untyped.c=0 main.c=0"}));
    EXPECT_EQ(lister.asked, (std::vector<std::string>{"proj/sub", "proj/skipped"}));
    EXPECT_EQ(source.targets, 3);
    EXPECT_EQ(source.open_handles(), 0u);

    Recorder recorder;
    source.targets = 0;
    source.at(skipped).open_error = 0;
    ASSERT_TRUE(walk_directories(start_path(), source, recorder, failure));
    EXPECT_EQ(recorder.paths(),
              (std::vector<std::string>{"proj", "proj/sub", "proj/skipped", "proj/skipped/below"}));
    EXPECT_EQ(source.targets, 0);
  }
}

// A directory that cannot be opened or listed is the visitor's to skip or
// to fail at, with the code and whether it is gone; a link is never asked
// about. The start counts too.
TEST(Walk, AsksTheVisitorWhetherToSkipADirectoryItCannotRead) {
  class Strict final : public DirectoryVisitor {
   public:
    bool visit(NativeStringView path, const Listing& /*listing*/) override {
      visited.push_back(shown(path));
      return true;
    }
    bool skip(NativeStringView path, unsigned long code, bool gone) override {
      asked.push_back(shown(path) + " " + std::to_string(code) + (gone ? " gone" : ""));
      return gone || !fail_unless_gone;
    }
    bool fail_unless_gone = false;
    std::vector<std::string> visited;
    std::vector<std::string> asked;
  };
  struct Case {
    const char* name;
    bool fail_unless_gone;
    bool start_unreadable;
    bool ok;
    std::vector<std::string> visited;
    std::vector<std::string> asked;
  };
  const std::string denied = std::to_string(k_denied);
  const std::string gone = std::to_string(k_gone);
  std::vector<Case> cases = {
      {"skipping all",
       false,
       false,
       true,
       {"proj", "proj/a", "proj/z"},
       {"proj/removed " + gone + " gone", "proj/denied " + denied, "proj/unlistable " + denied}},
      {"failing unless gone",
       true,
       false,
       false,
       {"proj", "proj/a"},
       {"proj/removed " + gone + " gone", "proj/denied " + denied}},
      {"an unreadable start", true, true, false, {}, {"proj " + denied}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSource source(false);
    source.add(0, "a");
    int removed = source.add(0, "removed");
    source.at(removed).open_error = k_gone;
    source.at(source.add(0, "denied")).open_error = k_denied;
    source.at(source.add(0, "unlistable")).list_error = k_denied;
    int link = source.add(0, "link", EntryType::link);
    source.at(link).link = true;
    source.add(0, "z");
    if (c.start_unreadable) {
      source.at(0).list_error = k_denied;
    }
    Strict visitor;
    visitor.fail_unless_gone = c.fail_unless_gone;
    WalkFailure failure;
    EXPECT_EQ(walk_directories(start_path(), source, visitor, failure), c.ok);
    EXPECT_EQ(visitor.visited, c.visited);
    EXPECT_EQ(visitor.asked, c.asked);
    if (!c.ok) {
      EXPECT_TRUE(failure.declined);
      EXPECT_EQ(failure.code, k_denied);
      EXPECT_EQ(shown(failure.path), c.asked.back().substr(0, c.asked.back().find(' ')));
    }
    EXPECT_EQ(source.open_handles(), 0u);
  }
}

// Whether a directory is the one its parent listed is told by IDs, where the
// listing has them. One that is not ends the run: a swap then fails it, and
// a file system whose IDs never agree fails loudly instead of giving an
// empty build.
TEST(Walk, ADirectoryThatIsNotTheListedOneEndsTheRun) {
  struct Case {
    const char* name;
    bool swapped;       // proj/b is another directory when opened
    bool ids_disagree;  // the listing's IDs are never the handles'
    bool listing_has_ids;
    const char* failed_at;  // nullptr: the whole tree is walked
  };
  const Case cases[] = {
      {"consistent", false, false, true, nullptr},
      {"swapped", true, false, true, "proj/b"},
      {"never the same", false, true, true, "proj/a"},
      {"no IDs listed", false, true, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSource source;
    source.add(source.add(0, "a"), "x");
    int b = source.add(0, "b");
    source.add(b, "y");
    source.add(0, "c");
    int outside = source.add(-1, "outside");
    source.add(outside, "secret");
    if (c.swapped) {
      source.at(b).opens_as = outside;
    }
    for (int i = 1; i < 5; ++i) {
      if (c.ids_disagree) {
        source.at(i).listed_id.low += 5000;
      }
      if (!c.listing_has_ids) {
        source.at(i).listed_id = DirectoryId{};
      }
    }
    Walked walked = walk(source);
    if (c.failed_at == nullptr) {
      EXPECT_TRUE(walked.ok);
      EXPECT_EQ(
          walked.recorder.paths(),
          (std::vector<std::string>{"proj", "proj/a", "proj/a/x", "proj/b", "proj/b/y", "proj/c"}));
      // One query each: the ID, or without one in the listing, what it is.
      EXPECT_EQ(source.describes, 5);
      continue;
    }
    EXPECT_FALSE(walked.ok);
    EXPECT_TRUE(walked.failure.changed);
    EXPECT_EQ(walked.failed_at(), c.failed_at);
    for (const std::string& path : walked.recorder.paths()) {
      EXPECT_EQ(path.find("secret"), std::string::npos);
    }
  }
}

// Every Nth open runs out. The walk either closes a handle of its own and
// goes on, or, with none left to close, fails naming the directory; it never
// leaves a directory out and succeeds.
TEST(Walk, RunningOutAtEveryNthOpenNeverLeavesADirectoryOut) {
  FakeSource full;
  grow(full, 0, 4, 3);
  std::vector<std::string> everything = walk(full).recorder.paths();
  ASSERT_EQ(everything.size(), 85u);
  int failed = 0;
  for (long n : {1L, 2L, 3L, 5L, 7L, 11L, 29L, 60L, 90L}) {
    SCOPED_TRACE("every " + std::to_string(n));
    FakeSource source;
    grow(source, 0, 4, 3);
    source.fail_every = n;
    Walked walked = walk(source);
    std::vector<std::string> paths = walked.recorder.paths();
    if (walked.ok) {
      EXPECT_EQ(paths, everything);
      continue;
    }
    ++failed;
    EXPECT_EQ(walked.failure.code, k_exhausted);
    ASSERT_LE(paths.size(), everything.size());
    EXPECT_TRUE(std::equal(paths.begin(), paths.end(), everything.begin()));
    // The failure names the directory after the last one visited, or one
    // above it that was being reopened.
    EXPECT_EQ(everything[paths.size()].rfind(walked.failed_at(), 0), 0u) << walked.failed_at();
  }
  EXPECT_GT(failed, 0);
}

// With few handles allowed, the walk closes ancestors' and reopens them: by
// ".." where the platform can, by names where it cannot.
TEST(Walk, AFewHandlesWalkTheWholeTree) {
  FakeSource full;
  grow(full, 0, 3, 4);
  std::vector<std::string> everything = walk(full).recorder.paths();
  for (bool parent_opens : {true, false}) {
    for (std::size_t limit : {std::size_t{2}, std::size_t{3}}) {
      SCOPED_TRACE(std::to_string(limit) + (parent_opens ? " by .." : " by names"));
      FakeSource source;
      grow(source, 0, 3, 4);
      source.handle_limit = limit;
      source.parent_opens = parent_opens;
      Walked walked = walk(source);
      EXPECT_TRUE(walked.ok) << walked.failed_at();
      EXPECT_EQ(walked.recorder.paths(), everything);
      EXPECT_LE(source.most_open, limit);
    }
  }
}

// A directory closed to free a handle is another one when reopened by its
// names: the run fails, naming it, instead of walking the other one or
// leaving the rest of it out. One gone meanwhile is skipped, as one gone
// before it was reached. Reopened by ".." from its child, it is the
// directory the child is in, wherever it is now.
TEST(Walk, ADirectoryReplacedWhileItsHandleWasClosedEndsTheRun) {
  struct Case {
    const char* name;
    bool replaced;  // else removed
    bool parent_opens;
    const char* failed_at;  // nullptr: the run succeeds
    std::size_t visited;
  };
  const Case cases[] = {
      {"replaced, reopened by names", true, false, "proj/a", 6},
      {"removed, reopened by names", false, false, nullptr, 6},
      {"replaced, reopened by ..", true, true, nullptr, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSource source;
    int a = source.add(0, "a");
    int b = source.add(a, "b");
    int deep = source.add(b, "c");
    int d = source.add(deep, "d");
    source.add(b, "c2");
    source.add(a, "b2");
    // Opening proj/a/b/c/d needs a fourth handle: proj/a's is closed for it
    // (proj's is closed already); right after that open, proj/a changes.
    source.handle_limit = 3;
    source.parent_opens = c.parent_opens;
    source.after_open = [&](int node) {
      if (node != d) {
        return;
      }
      if (c.replaced) {
        int other = source.add(-1, "a");
        source.at(other).children = source.at(a).children;
        source.at(a).opens_as = other;
      } else {
        source.at(a).open_error = k_gone;
      }
    };
    Walked walked = walk(source);
    EXPECT_EQ(walked.recorder.paths().size(), c.visited);
    EXPECT_EQ(walked.recorder.paths()[5], "proj/a/b/c2");
    if (c.failed_at != nullptr) {
      EXPECT_FALSE(walked.ok);
      EXPECT_TRUE(walked.failure.changed);
      EXPECT_EQ(walked.failed_at(), c.failed_at);
    } else {
      EXPECT_TRUE(walked.ok);
    }
  }
}

// A directory whose ID cannot be noted is not closed to free a handle: it
// could not be told from another when reopened, and the rest of it would be
// left out. Another one is closed instead, or, with none, the run fails.
TEST(Walk, ADirectoryWhoseIdCannotBeNotedStaysOpen) {
  struct Case {
    const char* name;
    bool describe_fails;    // for a reason of its own, for every directory
    const char* failed_at;  // nullptr: the whole tree is walked
  };
  const Case cases[] = {
      {"no description", true, "proj/a/b/c"},
      {"no ID for the start", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSource source(!c.describe_fails);  // POSIX describes only when closing
    int a = source.add(0, "a");
    source.add(source.add(a, "b"), "c");
    source.add(a, "b2");
    source.add(0, "z");
    if (c.describe_fails) {
      source.describe_error = k_denied;
    } else {
      source.at(0).id = DirectoryId{};
    }
    source.handle_limit = 3;
    source.parent_opens = false;
    Walked walked = walk(source);
    if (c.failed_at == nullptr) {
      EXPECT_TRUE(walked.ok) << walked.failed_at();
      EXPECT_EQ(walked.recorder.paths(),
                (std::vector<std::string>{"proj", "proj/a", "proj/a/b", "proj/a/b/c", "proj/a/b2",
                                          "proj/z"}));
      continue;
    }
    EXPECT_FALSE(walked.ok);
    EXPECT_FALSE(walked.failure.changed);
    EXPECT_EQ(walked.failure.code, k_exhausted);
    EXPECT_EQ(walked.failed_at(), c.failed_at);
  }
}

// Running out while describing a directory or finding out an entry's type is
// the run's failure, naming the directory; another reason to fail is the
// entry's own.
TEST(Walk, RunningOutWhileDescribingOrTypingFailsNamingTheDirectory) {
  struct Case {
    const char* name;
    bool evicting;  // describe is asked while closing a handle to free one
    unsigned long type_error;
    const char* failed_at;
  };
  const Case cases[] = {
      {"describing the listed directory", false, 0, "proj/a"},
      {"describing one to close", true, 0, "proj"},
      {"typing an entry", false, k_exhausted, "proj/a"},
      {"typing a vanished entry", false, k_gone, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSource source(!c.evicting);  // POSIX describes only when closing
    int a = source.add(0, "a");
    source.add(a, "b");
    source.add(0, "z");
    if (c.type_error != 0) {
      source.at(source.add(a, "untyped", EntryType::unknown)).type_error = c.type_error;
    }
    if (c.type_error == 0) {
      source.describe_error = k_exhausted;
    }
    if (c.evicting) {
      source.handle_limit = 2;
      source.parent_opens = false;  // no later describe on the way back up
    }
    Walked walked = walk(source);
    if (c.failed_at == nullptr) {
      EXPECT_TRUE(walked.ok);
      continue;
    }
    EXPECT_FALSE(walked.ok);
    EXPECT_FALSE(walked.failure.changed);
    EXPECT_EQ(walked.failure.code, k_exhausted);
    EXPECT_EQ(walked.failed_at(), c.failed_at);
  }
}

// 10,000 levels: two handles at a time where each directory has one
// subdirectory; with a sibling after each, ancestors stay open and must be
// closed and reopened within the limit.
TEST(Walk, ATenThousandDeepChain) {
  for (bool siblings : {false, true}) {
    SCOPED_TRACE(siblings ? "with siblings" : "a plain chain");
    FakeSource source;
    int level = 0;
    for (int i = 0; i < 10000; ++i) {
      int next = source.add(level, "d");
      if (siblings) {
        source.add(level, "e");
      }
      level = next;
    }
    if (siblings) {
      source.handle_limit = 8;
    }
    Walked walked = walk(source);
    EXPECT_TRUE(walked.ok) << walked.failed_at();
    EXPECT_EQ(walked.recorder.visited.size(), siblings ? 20001u : 10001u);
    EXPECT_LE(source.most_open, siblings ? 8u : 2u);
    // Opens grow with the depth, not with its square: each directory is
    // reopened (by "..") once at most.
    EXPECT_LE(source.opens, siblings ? 60000 : 10001);
  }
}

}  // namespace
}  // namespace fernwright
