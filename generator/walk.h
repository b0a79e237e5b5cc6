#pragma once

#include "native.h"

namespace fernwright {

class DirectoryVisitor {
 public:
  // Called once for every directory of the walk, after it has been listed
  // completely and before anything beneath it; `path` is its directory path.
  // Returning false ends the walk at once.
  virtual bool visit(NativeStringView path) = 0;

 protected:
  ~DirectoryVisitor() = default;
};

// Walks the tree of the current directory, whose absolute path is
// `start_path`: depth first, top down, subdirectories in the order the file
// system lists them. A link to a directory (or any reparse point on Windows)
// is never entered; an entry whose type cannot be found out counts as a
// file. A directory that cannot be opened or listed, the start included, is
// skipped silently with everything beneath it. Paths may be longer than the
// system's path limit, and the tree may be deeper than the number of
// descriptors the process may hold. Returns false only when a visit did.
bool walk_tree(NativeStringView start_path, DirectoryVisitor& visitor);

}  // namespace fernwright
