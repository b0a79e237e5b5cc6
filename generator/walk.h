#pragma once

#include "native.h"

namespace fernwright {

class DirectoryVisitor {
 public:
  // Called once for every directory of the walk, after it has been listed
  // completely and before anything beneath it; `path` is its directory path.
  // `source_like_entry` says whether one of its subdirectories or links has
  // a name that the block's glob matches (see looks_like_source). Returning
  // false ends the walk at once.
  virtual bool visit(NativeStringView path, bool source_like_entry) = 0;

 protected:
  ~DirectoryVisitor() = default;
};

// Why the walk itself could not go on: the directory it was opening,
// describing or listing and the system's error code (errno, or
// GetLastError()), or, with `changed`, the directory that was found to be
// another one than the walk had listed or left.
struct WalkFailure {
  NativeString path;
  unsigned long code = 0;
  bool changed = false;
};

// Walks the tree of the current directory, whose absolute path is
// `start_path`: depth first, top down, subdirectories in the order the file
// system lists them. A link to a directory (a name-surrogate reparse point on
// Windows: a symbolic link, junction or mount point) is never entered; an
// entry whose type cannot be found out for a reason of its own counts as a
// file. A directory that cannot be opened or listed for a reason of its own
// (no permission, gone, not a directory or a link by now, an error while
// reading its entries), the start included, is skipped silently with
// everything beneath it. Paths may be longer than the system's path limit,
// and the tree may be deeper than the number of descriptors the process may
// hold.
//
// Returns false when a visit did (then `failure.code` is 0 and `changed`
// false); when the process itself ran out of descriptors, handles, quota or
// memory for a directory with nothing left to close (then `failure` names
// it); or when a directory, once open, is not the one its parent listed, or
// one closed to free a descriptor is another one when reopened (then
// `failure.changed`).
bool walk_tree(NativeStringView start_path, DirectoryVisitor& visitor, WalkFailure& failure);

}  // namespace fernwright
