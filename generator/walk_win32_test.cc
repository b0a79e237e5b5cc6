#include "walk_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fernwright {
namespace {

constexpr DWORD k_directory = FILE_ATTRIBUTE_DIRECTORY;
constexpr DWORD k_reparse_directory = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
constexpr DWORD k_junction = 0xA0000003;
constexpr DWORD k_symbolic_link = 0xA000000C;
constexpr DWORD k_cloud = 0x9000601A;  // OneDrive's Files On-Demand
constexpr DWORD k_projfs = 0x9000001C;

TEST(IsLink, OnlyNameSurrogatesAndWinesLinksAreLinks) {
  struct Case {
    DWORD attributes;
    DWORD tag;
    bool link;
  };
  const Case cases[] = {
      {k_directory, 0, false},
      {k_directory, k_junction, false},  // no reparse point: the tag means nothing
      {k_reparse_directory, k_junction, true},
      {k_reparse_directory, k_symbolic_link, true},
      {k_reparse_directory, 0xA0000027, true},  // a container's link
      {k_reparse_directory, 0, true},           // Wine's Linux symbolic link
      {k_reparse_directory, k_cloud, false},
      {k_reparse_directory, 0x9000101A, false},  // another cloud provider's
      {k_reparse_directory, k_projfs, false},
      {k_reparse_directory, 0x80000018, false},  // container isolation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.attributes) + " " + std::to_string(c.tag));
    EXPECT_EQ(is_link(c.attributes, c.tag), c.link);
  }
}

// A made-up file system: directories by number, handles that name them.
struct FakeDirectory {
  std::wstring name;
  DWORD attributes = k_directory;
  DWORD tag = 0;
  std::uint64_t id = 0;
  std::vector<int> children;
  // What opening it finds instead (a swap after the parent's listing).
  int opens_as = -1;
  // Its children show only through the reparse point (a filter fills them).
  bool filled_by_filter = false;
  DWORD open_error = ERROR_SUCCESS;
  DWORD list_error = ERROR_SUCCESS;
};

class FakeSource final : public DirectorySource {
 public:
  int add(int parent, std::wstring name, DWORD attributes = k_directory, DWORD tag = 0) {
    FakeDirectory directory;
    directory.name = std::move(name);
    directory.attributes = attributes;
    directory.tag = tag;
    directory.id = 1000 + directories_.size();
    directories_.push_back(std::move(directory));
    int index = static_cast<int>(directories_.size()) - 1;
    if (parent >= 0) {
      directories_[static_cast<std::size_t>(parent)].children.push_back(index);
    }
    return index;
  }
  FakeDirectory& at(int index) { return directories_[static_cast<std::size_t>(index)]; }

  HANDLE open_start(const std::wstring& path, DWORD& error) override {
    start_path = path;
    return open(0, false, error);
  }

  HANDLE open_child(HANDLE parent, std::wstring_view name, bool through_reparse_point,
                    DWORD& error) override {
    for (int child : at(index_of(parent)).children) {
      if (at(child).name == name) {
        int found = at(child).opens_as >= 0 ? at(child).opens_as : child;
        return open(found, through_reparse_point, error);
      }
    }
    error = ERROR_FILE_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }

  bool describe(HANDLE directory, OpenedDirectory& opened, DWORD& /*error*/) override {
    const FakeDirectory& d = at(index_of(directory));
    opened.attributes = d.attributes;
    opened.reparse_tag = d.tag;
    opened.file_id = d.id;
    return true;
  }

  bool list(HANDLE directory, EntrySink& sink, DWORD& error) override {
    std::pair<int, bool> handle = handles_.at(directory);
    const FakeDirectory& d = at(handle.first);
    if (d.list_error != ERROR_SUCCESS) {
      error = d.list_error;
      return false;
    }
    if (d.filled_by_filter && !handle.second) {
      return true;  // the placeholder alone: nothing in it yet
    }
    for (const wchar_t* dot : {L".", L".."}) {
      sink.take(ListedEntry{dot, k_directory, 0, 1});
    }
    for (int child : d.children) {
      const FakeDirectory& c = at(child);
      sink.take(ListedEntry{c.name, c.attributes, c.tag, c.id});
    }
    sink.take(ListedEntry{L"main.c", FILE_ATTRIBUTE_ARCHIVE, 0, 7});
    return true;
  }

  void close(HANDLE directory) override {
    ASSERT_EQ(handles_.erase(directory), 1u);
  }

  std::size_t open_handles() const { return handles_.size(); }
  std::size_t most_open = 0;
  std::wstring start_path;

 private:
  HANDLE open(int index, bool through, DWORD& error) {
    if (at(index).open_error != ERROR_SUCCESS) {
      error = at(index).open_error;
      return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = reinterpret_cast<HANDLE>(++next_handle_);
    handles_[handle] = {index, through};
    most_open = std::max(most_open, handles_.size());
    return handle;
  }
  int index_of(HANDLE handle) const { return handles_.at(handle).first; }

  std::vector<FakeDirectory> directories_;
  std::map<HANDLE, std::pair<int, bool>> handles_;
  std::intptr_t next_handle_ = 0x100;
};

class Recorder final : public DirectoryVisitor {
 public:
  bool visit(NativeStringView path, bool source_like_entry) override {
    visited.emplace_back(path, source_like_entry);
    return true;
  }
  std::vector<std::pair<std::wstring, bool>> visited;
};

TEST(WindowsWalk, EntersCloudAndVirtualFoldersButNoLinkNorASwappedDirectory) {
  FakeSource source;
  int top = source.add(-1, L"proj");
  int a = source.add(top, L"a");
  source.add(a, L"deep");
  int cloud = source.add(top, L"OneDrive folder", k_reparse_directory, k_cloud);
  source.at(cloud).filled_by_filter = true;
  source.add(cloud, L"synced");
  int virtual_folder = source.add(top, L"src", k_reparse_directory, k_projfs);
  source.add(virtual_folder, L"util.c");  // named like a source
  int target = source.add(-1, L"elsewhere");
  source.add(target, L"secret");
  int junction = source.add(top, L"junction", k_reparse_directory, k_junction);
  source.at(junction).children = {target};
  source.add(top, L"link", k_reparse_directory, k_symbolic_link);
  source.add(top, L"wine link", k_reparse_directory, 0);
  // Listed as a directory, a link by the time it is opened (real Windows).
  int became_link = source.add(top, L"became link");
  int now_link = source.add(-1, L"became link", k_reparse_directory, k_symbolic_link);
  source.at(became_link).opens_as = now_link;
  // Listed as one directory, another one when opened (Wine: the link's target).
  source.at(source.add(top, L"swapped")).opens_as = target;
  source.at(source.add(top, L"denied")).open_error = ERROR_ACCESS_DENIED;
  int unreadable = source.add(top, L"unreadable");
  source.at(unreadable).list_error = ERROR_ACCESS_DENIED;
  source.add(unreadable, L"below");

  Recorder recorder;
  WalkFailure failure;
  ASSERT_TRUE(walk_directories(L"C:\\work\\proj", source, recorder, failure));
  const std::vector<std::pair<std::wstring, bool>> expected = {
      {L"C:\\work\\proj", false},
      {L"C:\\work\\proj\\a", false},
      {L"C:\\work\\proj\\a\\deep", false},
      {L"C:\\work\\proj\\OneDrive folder", false},
      {L"C:\\work\\proj\\OneDrive folder\\synced", false},
      {L"C:\\work\\proj\\src", true},
      {L"C:\\work\\proj\\src\\util.c", false},
  };
  EXPECT_EQ(recorder.visited, expected);
  EXPECT_EQ(source.start_path, L"\\\\?\\C:\\work\\proj");
  EXPECT_EQ(source.open_handles(), 0u);
}

TEST(WindowsWalk, RunningOutOfHandlesOrMemoryFailsNamingTheDirectory) {
  for (bool in_listing : {false, true}) {
    SCOPED_TRACE(in_listing ? "listing" : "opening");
    FakeSource source;
    int top = source.add(-1, L"proj");
    source.add(top, L"a");
    int b = source.add(top, L"b");
    if (in_listing) {
      source.at(b).list_error = ERROR_NOT_ENOUGH_MEMORY;
    } else {
      source.at(b).open_error = ERROR_NO_SYSTEM_RESOURCES;
    }
    source.add(top, L"c");
    Recorder recorder;
    WalkFailure failure;
    EXPECT_FALSE(walk_directories(L"\\\\server\\share\\proj", source, recorder, failure));
    EXPECT_EQ(failure.path, L"\\\\server\\share\\proj\\b");
    EXPECT_EQ(failure.code, static_cast<unsigned long>(in_listing ? ERROR_NOT_ENOUGH_MEMORY
                                                                  : ERROR_NO_SYSTEM_RESOURCES));
    EXPECT_EQ(recorder.visited.size(), 2u);
    EXPECT_EQ(source.start_path, L"\\\\?\\UNC\\server\\share\\proj");
    EXPECT_EQ(source.open_handles(), 0u);
  }
}

// A directory's handle is closed once its last subdirectory is open: a chain
// holds two at most, whatever its depth.
TEST(WindowsWalk, HandlesStayBoundedInADeepChain) {
  FakeSource source;
  int level = source.add(-1, L"chain");
  for (int i = 0; i < 500; ++i) {
    level = source.add(level, L"d");
  }
  Recorder recorder;
  WalkFailure failure;
  ASSERT_TRUE(walk_directories(L"C:\\chain", source, recorder, failure));
  EXPECT_EQ(recorder.visited.size(), 501u);
  EXPECT_LE(source.most_open, 2u);
  EXPECT_EQ(source.open_handles(), 0u);
}

}  // namespace
}  // namespace fernwright
