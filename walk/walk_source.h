#pragma once

// The walk's view of the file system: what each platform gives it (opening
// a directory relative to its parent, describing and listing an open one),
// so that the one traversal in walk.cc serves both, and tests can feed it
// file systems that cannot be made on disk (a swap at an exact moment, IDs
// that disagree, entries of unknown type, running out at any call).

#include <cstdint>

#include "native.h"
#include "walk.h"

namespace fernwright {

// Which directory something is: the file ID (and on POSIX the device) as the
// platform gives it. All zero where the platform reports none.
struct DirectoryId {
  std::uint64_t high = 0;
  std::uint64_t low = 0;

  bool known() const { return high != 0 || low != 0; }
  bool operator==(const DirectoryId& other) const { return high == other.high && low == other.low; }
  bool operator!=(const DirectoryId& other) const { return !(*this == other); }
};

// An open directory: a descriptor, or a HANDLE's value.
using DirectoryHandle = std::intptr_t;
constexpr DirectoryHandle k_no_directory = -1;

enum class EntryType : unsigned char {
  other,    // a device, a FIFO, a socket: nothing the walk enters
  regular,  // a regular file
  directory,
  link,       // a link (or name-surrogate reparse point) that may lead to a directory
  file_link,  // a link that the listing shows to be a file's (Windows): never a directory
  unknown,    // the listing does not say: the walk asks type_of
};

// One entry of a listing; `name` is valid during the call only.
struct ListedEntry {
  NativeStringView name;
  EntryType type = EntryType::other;
  // The listing's file ID of a directory, compared with its handle's once
  // it is open; none on POSIX, where a directory's entry in its parent names
  // what a mount hides.
  DirectoryId id;
  // A directory that the listing shows to be more than a plain one (a
  // reparse point that is no link): it is described in full once open.
  bool special = false;
};

class EntrySink {
 public:
  virtual void take(const ListedEntry& entry) = 0;

 protected:
  ~EntrySink() = default;
};

// What an open directory says of itself.
struct Description {
  DirectoryId id;
  // Asked for with `kind` only:
  bool link = false;         // the open took a link itself, which is not entered
  bool placeholder = false;  // its entries show only through an open that follows it
};

// Every call that fails returns k_no_directory or false and sets `error` to
// the system's code (errno, or a Win32 error code), never 0. A `name` given
// to open_child is followed by a '\0' in memory, as is one given to type_of
// if the listing gave it so.
class DirectorySource {
 public:
  // Opens the start directory, whose absolute path is `path`, for listing.
  virtual DirectoryHandle open_start(NativeStringView path, unsigned long& error) = 0;
  // Opens the subdirectory `name` of `parent` relative to the parent, never
  // through a link at the name: either the open fails, or (see
  // opens_links_themselves) it takes the link itself. `through_placeholder`
  // opens a placeholder through its reparse point, as its filter wants.
  virtual DirectoryHandle open_child(DirectoryHandle parent, NativeStringView name,
                                     bool through_placeholder, unsigned long& error) = 0;
  // Opens the parent of `directory` from the handle alone, to climb back to
  // a directory that was closed to free a handle. A platform without such
  // an open fails; the walk then reopens the parent by its names.
  virtual DirectoryHandle open_parent(DirectoryHandle directory, unsigned long& error) = 0;
  // Describes an open directory: its ID, and with `kind` whether it is a
  // link or a placeholder.
  virtual bool describe(DirectoryHandle directory, bool kind, Description& described,
                        unsigned long& error) = 0;
  // The type of the entry `name` of `parent`, for a listing that left it
  // unknown; a link is not followed.
  virtual bool type_of(DirectoryHandle parent, NativeStringView name, EntryType& type,
                       unsigned long& error) = 0;
  // What the link `name` of `parent` leads to, following every link:
  // regular, directory or other; false if it leads nowhere (dangling, a
  // loop) or cannot be asked.
  virtual bool target_of(DirectoryHandle parent, NativeStringView name, EntryType& type,
                         unsigned long& error) = 0;
  // Gives every entry of the directory to `sink` ("." and ".." too, if the
  // file system lists them); false if it could not be read to its end. An
  // empty drive root lists nothing and succeeds.
  virtual bool list(DirectoryHandle directory, EntrySink& sink, unsigned long& error) = 0;
  virtual void close(DirectoryHandle directory) = 0;
  // Whether `error` says that the process, not the directory, cannot go on:
  // out of descriptors, handles, quota or memory.
  virtual bool is_exhaustion(unsigned long error) const = 0;
  // Whether `error`, from opening or listing a directory, says that no
  // directory is there any more: removed, or replaced by a file.
  virtual bool is_gone(unsigned long error) const = 0;
  // Whether open_child can take a link itself (Windows opens a reparse point
  // as such), so that a directory must be described to know it is none;
  // POSIX's open fails at a link instead.
  virtual bool opens_links_themselves() const = 0;

 protected:
  ~DirectorySource() = default;
};

// The walk of walk_tree over `source`.
bool walk_directories(NativeStringView start_path, DirectorySource& source,
                      DirectoryVisitor& visitor, WalkFailure& failure, WalkOptions options = {});

}  // namespace fernwright
