#pragma once

// The Windows walk's view of the file system: a small seam, so that tests
// can feed the walk directories that Wine cannot make (cloud placeholders,
// ProjFS folders, junctions, a directory swapped at an exact moment).

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "walk.h"

namespace fernwright {

// One entry of a directory's listing.
struct ListedEntry {
  std::wstring_view name;
  DWORD attributes = 0;
  DWORD reparse_tag = 0;      // meaningful with FILE_ATTRIBUTE_REPARSE_POINT
  std::uint64_t file_id = 0;  // 0 where the file system reports none
};

// What an open directory handle says of itself.
struct OpenedDirectory {
  DWORD attributes = 0;
  DWORD reparse_tag = 0;
  std::uint64_t file_id = 0;  // 0 where the file system reports none
};

class EntrySink {
 public:
  virtual void take(const ListedEntry& entry) = 0;

 protected:
  ~EntrySink() = default;
};

// Each call that fails returns INVALID_HANDLE_VALUE or false and sets
// `error` to a Win32 error code.
class DirectorySource {
 public:
  // Opens the start directory, given in its long-path form, for listing.
  virtual HANDLE open_start(const std::wstring& path, DWORD& error) = 0;
  // Opens the subdirectory `name` of `parent` for listing, relative to the
  // parent's handle. Unless `through_reparse_point`, a reparse point at the
  // name is opened itself, never what it stands for.
  virtual HANDLE open_child(HANDLE parent, std::wstring_view name, bool through_reparse_point,
                            DWORD& error) = 0;
  virtual bool describe(HANDLE directory, OpenedDirectory& opened, DWORD& error) = 0;
  // Gives every entry of the directory to `sink` ("." and ".." included, if
  // the file system lists them); false if the listing could not be read to
  // its end. An empty drive root lists nothing and succeeds.
  virtual bool list(HANDLE directory, EntrySink& sink, DWORD& error) = 0;
  virtual void close(HANDLE directory) = 0;

 protected:
  ~DirectorySource() = default;
};

// Whether a directory with these attributes is a link that the walk never
// enters: a reparse point whose tag is a name surrogate ("represents another
// named entity": symbolic links, junctions, mount points), or tag 0, which is
// what Wine reports for a Linux symbolic link. Every other reparse point
// (OneDrive's cloud files, ProjFS, ...) is a directory like any other.
bool is_link(DWORD attributes, DWORD reparse_tag);

// The walk of walk_tree over `source`.
bool walk_directories(NativeStringView start_path, DirectorySource& source,
                      DirectoryVisitor& visitor, WalkFailure& failure);

}  // namespace fernwright
