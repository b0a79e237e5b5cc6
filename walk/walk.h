#pragma once

#include <cstddef>

#include "native.h"

namespace fernwright {

// What an entry of a directory is, links followed to their end.
enum class EntryKind : unsigned char {
  regular,
  directory,  // a subdirectory, which the walk enters
  other,      // a FIFO, a device, a socket
  link_to_regular,
  link_to_directory,  // never entered
  link_to_other,      // to anything else, or to nothing (dangling, a loop)
};

struct Entry {
  NativeStringView name;
  EntryKind kind = EntryKind::regular;
};

// What the walk says of a directory it visits.
struct Listing {
  // The names of its subdirectories, and of its links that may lead to
  // one (on Windows, those the listing does not show to be a file's), each followed by '\0', in the
  // order the file system lists them; valid during the visit. (The names are at hand for the walk
  // itself, so they cost nothing more.)
  NativeStringView subdirectory_names;
  NativeStringView link_names;
  // With WalkOptions::entries only: every entry but "." and "..", in the
  // order the file system lists them; the names are valid during the visit.
  const Entry* entries = nullptr;
  std::size_t entry_count = 0;
};

struct WalkOptions {
  // Each visit gets every entry of the directory, with what each link leads
  // to (one more system call a link).
  bool entries = false;
  // The visitor's enter() decides, for each subdirectory, whether it is
  // walked at all.
  bool choose = false;
};

class DirectoryVisitor {
 public:
  // Called once for every directory of the walk, after it has been listed
  // completely and before anything beneath it; `path` is its directory path.
  // Returning false ends the walk at once.
  virtual bool visit(NativeStringView path, const Listing& listing) = 0;
  // With WalkOptions::choose: asked before the subdirectory at `path` is
  // opened; false leaves it out with everything beneath it, unopened.
  virtual bool enter(NativeStringView /*path*/) { return true; }
  // Called for a directory that cannot be opened or listed for a reason of
  // its own, the start included, with the system's error code (errno, or
  // GetLastError()); `gone` when the code says that no directory is there
  // any more (removed, or a file by now). True skips it silently with
  // everything beneath it; false ends the walk, with `failure` naming it.
  // (A directory that is a link by the time it is opened is skipped without
  // a call: the walk never enters links.)
  virtual bool skip(NativeStringView /*path*/, unsigned long /*code*/, bool /*gone*/) {
    return true;
  }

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
  bool declined = false;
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
// false); when the visitor would not skip a directory (then `failure` names
// it, `declined` set); when the process itself ran out of descriptors, handles, quota or
// memory for a directory with nothing left to close (then `failure` names
// it); or when a directory, once open, is not the one its parent listed, or
// one closed to free a descriptor is another one when reopened (then
// `failure.changed`).
bool walk_tree(NativeStringView start_path, DirectoryVisitor& visitor, WalkFailure& failure,
               WalkOptions options = {});

}  // namespace fernwright
