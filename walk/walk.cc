#include "walk.h"

#include <vector>

#include "walk_source.h"

// The traversal is a stack of frames, one for each directory on the way
// down. Every directory is opened relative to its parent and never through a
// link, so a directory swapped for a link after its parent's listing is not
// entered, and paths may grow past the system's limit: the path string only
// feeds the output. Where the listing gives file IDs, an open directory is
// checked against its entry; one that is another directory by now ends the
// run (see below). Only directories with subdirectories still to walk keep
// their handle, so a chain holds two at a time.
//
// When the process runs out of handles, the shallowest open one is closed
// after noting the directory's ID, and reopened when the walk needs it again:
// by ".." from its child on the way back up where the platform can, else by
// its names from the nearest open ancestor. A directory reopened that way
// which is another one than the one closed ends the run as changed: leaving
// out the rest of it would give a short output with a successful exit, for a
// cause that is the walk's and not the directory's (the handle was closed
// because the process ran out), and a file system whose IDs do not hold from
// one open to the next must fail loudly rather than lose directories.
// Running out with nothing left to close ends the walk with a failure too.

namespace fernwright {

namespace {

constexpr std::size_t k_none = static_cast<std::size_t>(-1);
// The error of a call that failed after the failure was noted already.
constexpr unsigned long k_noted = 0;

struct Child {
  DirectoryId id;
  bool special = false;
};

struct Frame {
  DirectoryHandle handle = k_no_directory;
  // Closed to free a handle; `id` says which directory to reopen.
  bool evicted = false;
  bool through_placeholder = false;
  DirectoryId id;
  NativeString names;           // subdirectories, each followed by '\0'
  std::vector<Child> children;  // what the listing said of each, if anything
  std::size_t next = 0;         // offset in `names` of the next one to walk
  std::size_t next_child = 0;
  std::size_t name_offset = 0;  // this directory's own name in its parent's `names`
  std::size_t path_length = 0;

  bool done() const { return next == names.size(); }
};

enum class Outcome { ok, skip, fail };

bool is_dot_or_dot_dot(NativeStringView name) {
  return name == FERNWRIGHT_TEXT(".") || name == FERNWRIGHT_TEXT("..");
}

NativeStringView name_at(const NativeString& names, std::size_t offset) {
  return NativeStringView(names.c_str() + offset);
}

class Walker {
 public:
  Walker(NativeStringView start_path, DirectorySource& source, DirectoryVisitor& visitor,
         WalkFailure& failure, WalkOptions options)
      : path_(start_path),
        source_(source),
        visitor_(visitor),
        failure_(failure),
        options_(options) {}

  Walker(const Walker&) = delete;
  Walker& operator=(const Walker&) = delete;

  ~Walker() {
    for (std::size_t i = 0; i < depth_; ++i) {
      close_frame(frames_[i]);
    }
  }

  bool walk();

 private:
  // Collects a listing's subdirectories into a frame.
  class Collector final : public EntrySink {
   public:
    Collector(Walker& walker, DirectoryHandle directory, Frame& frame)
        : walker_(walker), directory_(directory), frame_(frame) {
      frame_.names.clear();
      frame_.children.clear();
    }

    void take(const ListedEntry& entry) override;

    unsigned long error = 0;  // running out while finding out a type

   private:
    void keep(NativeStringView name, EntryType type, EntryType target);

    std::size_t count_ = 0;  // subdirectories so far
    Walker& walker_;
    DirectoryHandle directory_;
    Frame& frame_;
  };

  bool list(DirectoryHandle directory, Frame& frame, Listing& listing, unsigned long& error);
  Outcome open_checked(std::size_t parent_index, NativeStringView name, const Child& listed,
                       DirectoryHandle& opened, bool& through_placeholder);
  // Skips the directory at `path` for `error`, or notes the failure.
  Outcome skip_or_fail(unsigned long error, NativeStringView path);
  Outcome changed(NativeStringView path);
  // Runs `open` until it succeeds or fails for a reason other than running
  // out with a handle left to close (other than frames_[keep]'s).
  template <typename Open>
  DirectoryHandle open_with_room(std::size_t keep, unsigned long& error, Open open);
  Outcome evict_one(std::size_t keep, bool& evicted);
  bool pop();
  Outcome reopen(std::size_t index);
  Outcome adopt_if_same(std::size_t index, DirectoryHandle handle);

  NativeStringView path_of(std::size_t index) const {
    return NativeStringView(path_).substr(0, frames_[index].path_length);
  }
  void close_frame(Frame& frame) {
    if (frame.handle != k_no_directory) {
      source_.close(frame.handle);
      frame.handle = k_no_directory;
    }
  }

  NativeString path_;
  DirectorySource& source_;
  DirectoryVisitor& visitor_;
  WalkFailure& failure_;
  WalkOptions options_;
  // With WalkOptions::entries: the listing being taken, each name followed
  // by '\0', and each entry's kind and offset in it.
  NativeString entry_names_;
  std::vector<std::pair<std::size_t, EntryKind>> entry_kinds_;
  std::vector<Entry> entries_;
  NativeString link_names_;  // the listing's links, each followed by '\0'
  // frames_[0, depth_) is the chain of directories being walked; frames past
  // depth_ keep their buffers for reuse.
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
};

void Walker::Collector::take(const ListedEntry& entry) {
  if (is_dot_or_dot_dot(entry.name)) {
    return;
  }
  EntryType type = entry.type;
  if (type == EntryType::unknown) {
    unsigned long code = 0;
    if (!walker_.source_.type_of(directory_, entry.name, type, code)) {
      // Gone meanwhile, or not to be asked about: a file.
      type = EntryType::other;
      if (error == 0 && walker_.source_.is_exhaustion(code)) {
        error = code;
      }
    }
  }
  EntryType target = EntryType::other;
  if (walker_.options_.entries && (type == EntryType::link || type == EntryType::file_link)) {
    unsigned long code = 0;
    if (!walker_.source_.target_of(directory_, entry.name, target, code)) {
      target = EntryType::unknown;  // leads nowhere
      if (error == 0 && walker_.source_.is_exhaustion(code)) {
        error = code;
      }
    }
  }
  if (walker_.options_.entries) {
    keep(entry.name, type, target);
  }
  if (type == EntryType::link) {
    walker_.link_names_.append(entry.name);
    walker_.link_names_ += NativeChar{0};
    return;
  }
  if (type == EntryType::directory) {
    frame_.names.append(entry.name);
    frame_.names += NativeChar{0};
    // Kept only from the first subdirectory the listing says more of
    // (never, on POSIX): a wide directory's names are its frame's memory.
    if (entry.id.known() || entry.special) {
      frame_.children.resize(count_);
      frame_.children.push_back(Child{entry.id, entry.special});
    } else if (!frame_.children.empty()) {
      frame_.children.emplace_back();
    }
    ++count_;
  }
}

void Walker::Collector::keep(NativeStringView name, EntryType type, EntryType target) {
  EntryKind kind = EntryKind::other;
  switch (type) {
    case EntryType::regular:
      kind = EntryKind::regular;
      break;
    case EntryType::directory:
      kind = EntryKind::directory;
      break;
    case EntryType::link:
    case EntryType::file_link:
      kind = target == EntryType::regular     ? EntryKind::link_to_regular
             : target == EntryType::directory ? EntryKind::link_to_directory
                                              : EntryKind::link_to_other;
      break;
    default:
      break;
  }
  walker_.entry_kinds_.emplace_back(walker_.entry_names_.size(), kind);
  walker_.entry_names_.append(name);
  walker_.entry_names_ += NativeChar{0};
}

bool Walker::list(DirectoryHandle directory, Frame& frame, Listing& listing, unsigned long& error) {
  entry_names_.clear();
  entry_kinds_.clear();
  link_names_.clear();
  Collector collector(*this, directory, frame);
  if (!source_.list(directory, collector, error)) {
    return false;
  }
  if (collector.error != 0) {
    error = collector.error;
    return false;
  }
  listing = Listing{};
  listing.subdirectory_names = frame.names;
  listing.link_names = link_names_;
  if (options_.entries) {
    // The names are in place now: views into them stay valid.
    entries_.clear();
    for (const auto& [offset, kind] : entry_kinds_) {
      entries_.push_back(Entry{name_at(entry_names_, offset), kind});
    }
    listing.entries = entries_.data();
    listing.entry_count = entries_.size();
  }
  return true;
}

bool Walker::walk() {
  unsigned long error = 0;
  DirectoryHandle start =
      open_with_room(k_none, error, [&] { return source_.open_start(path_, error); });
  if (start == k_no_directory) {
    return skip_or_fail(error, path_) == Outcome::skip;
  }
  frames_.resize(1);
  Listing listing;
  if (!list(start, frames_[0], listing, error)) {
    source_.close(start);
    return skip_or_fail(error, path_) == Outcome::skip;
  }
  if (!visitor_.visit(path_, listing)) {
    source_.close(start);
    return false;
  }
  if (frames_[0].names.empty()) {
    source_.close(start);
    return true;
  }
  Frame& first = frames_[0];
  first.handle = start;
  first.evicted = false;
  first.next = 0;
  first.next_child = 0;
  first.path_length = path_.size();
  depth_ = 1;

  while (depth_ > 0) {
    std::size_t top = depth_ - 1;
    if (frames_[top].done()) {
      if (!pop()) {
        return false;
      }
      continue;
    }
    if (frames_[top].handle == k_no_directory) {
      Outcome reopened = reopen(top);
      if (reopened == Outcome::fail) {
        return false;
      }
      if (reopened == Outcome::skip) {
        frames_[top].next = frames_[top].names.size();
        continue;
      }
    }
    Frame& parent = frames_[top];
    std::size_t name_offset = parent.next;
    NativeStringView name = name_at(parent.names, name_offset);
    Child listed =
        parent.next_child < parent.children.size() ? parent.children[parent.next_child] : Child{};
    ++parent.next_child;
    parent.next += name.size() + 1;
    path_.resize(parent.path_length);
    if (path_.empty() || path_.back() != k_path_separator) {
      path_ += k_path_separator;
    }
    path_.append(name);
    if (options_.choose && !visitor_.enter(path_)) {
      continue;
    }
    DirectoryHandle child = k_no_directory;
    bool through_placeholder = false;
    Outcome opened = open_checked(top, name, listed, child, through_placeholder);
    // The parent is not needed once its last subdirectory is open, unless its
    // handle is the way back to an evicted grandparent.
    if (parent.done() && !(top > 0 && frames_[top - 1].evicted && !frames_[top - 1].done())) {
      close_frame(parent);
    }
    if (opened == Outcome::fail) {
      return false;
    }
    if (opened == Outcome::skip) {
      continue;
    }

    if (frames_.size() == depth_) {
      frames_.emplace_back();  // no reference into frames_ is used past this point
    }
    Frame& frame = frames_[depth_];
    if (!list(child, frame, listing, error)) {
      source_.close(child);
      if (skip_or_fail(error, path_) == Outcome::fail) {
        return false;
      }
      continue;
    }
    if (!visitor_.visit(path_, listing)) {
      source_.close(child);
      return false;
    }
    if (frame.names.empty()) {
      source_.close(child);
      continue;
    }
    frame.handle = child;
    frame.evicted = false;
    frame.through_placeholder = through_placeholder;
    frame.next = 0;
    frame.next_child = 0;
    frame.name_offset = name_offset;
    frame.path_length = path_.size();
    ++depth_;
  }
  return true;
}

// Opens the subdirectory `name` of frames_[parent_index] if it is still what
// the listing said: a directory that is no link, with the listed ID.
Outcome Walker::open_checked(std::size_t parent_index, NativeStringView name, const Child& listed,
                             DirectoryHandle& opened, bool& through_placeholder) {
  unsigned long error = 0;
  auto open = [&](bool through) {
    return open_with_room(parent_index, error, [&] {
      return source_.open_child(frames_[parent_index].handle, name, through, error);
    });
  };
  DirectoryHandle child = open(false);
  if (child == k_no_directory) {
    return skip_or_fail(error, path_);
  }
  bool kind = source_.opens_links_themselves() && (listed.special || !listed.id.known());
  if (!kind && !listed.id.known()) {
    opened = child;
    return Outcome::ok;
  }
  // A link now, another directory, or a placeholder to open once more.
  auto check = [&](DirectoryHandle handle, bool with_kind, const DirectoryId& expected,
                   Description& seen) {
    if (!source_.describe(handle, with_kind, seen, error)) {
      source_.close(handle);
      return skip_or_fail(error, path_);
    }
    if (seen.link) {
      source_.close(handle);
      return Outcome::skip;
    }
    if (expected.known() && seen.id.known() && seen.id != expected) {
      source_.close(handle);
      return changed(path_);
    }
    return Outcome::ok;
  };
  Description seen;
  Outcome checked = check(child, kind, listed.id, seen);
  if (checked != Outcome::ok) {
    return checked;
  }
  if (!seen.placeholder) {
    opened = child;
    return Outcome::ok;
  }
  // A cloud placeholder or a virtualized folder: its file system filter
  // fills in the listing only for an open that goes through the reparse
  // point. It is no link, so that open names the same directory; its ID
  // shows if it was swapped meanwhile.
  source_.close(child);
  child = open(true);
  if (child == k_no_directory) {
    return skip_or_fail(error, path_);
  }
  Description through;
  checked = check(child, true, seen.id.known() ? seen.id : listed.id, through);
  if (checked != Outcome::ok) {
    return checked;
  }
  opened = child;
  through_placeholder = true;
  return Outcome::ok;
}

Outcome Walker::skip_or_fail(unsigned long error, NativeStringView path) {
  if (error == k_noted) {
    return Outcome::fail;
  }
  if (!source_.is_exhaustion(error)) {
    if (visitor_.skip(path, error, source_.is_gone(error))) {
      return Outcome::skip;
    }
    failure_.path = NativeString(path);
    failure_.code = error;
    failure_.changed = false;
    failure_.declined = true;
    return Outcome::fail;
  }
  failure_.path = NativeString(path);
  failure_.code = error;
  failure_.changed = false;
  failure_.declined = false;
  return Outcome::fail;
}

Outcome Walker::changed(NativeStringView path) {
  failure_.path = NativeString(path);
  failure_.code = 0;
  failure_.changed = true;
  failure_.declined = false;
  return Outcome::fail;
}

template <typename Open>
DirectoryHandle Walker::open_with_room(std::size_t keep, unsigned long& error, Open open) {
  for (;;) {
    DirectoryHandle handle = open();
    if (handle != k_no_directory || !source_.is_exhaustion(error)) {
      return handle;
    }
    bool evicted = false;
    unsigned long open_error = error;
    if (evict_one(keep, evicted) == Outcome::fail) {
      error = k_noted;
      return k_no_directory;
    }
    if (!evicted) {
      error = open_error;
      return k_no_directory;
    }
  }
}

// Closes the shallowest open handle of the chain but frames_[keep]'s, noting
// its directory's ID first. One whose ID cannot be noted stays open: it could
// not be told from another when reopened.
Outcome Walker::evict_one(std::size_t keep, bool& evicted) {
  for (std::size_t i = 0; i < depth_; ++i) {
    Frame& frame = frames_[i];
    if (i == keep || frame.handle == k_no_directory) {
      continue;
    }
    Description described;
    unsigned long error = 0;
    if (!source_.describe(frame.handle, false, described, error)) {
      if (source_.is_exhaustion(error)) {
        return skip_or_fail(error, path_of(i));
      }
      continue;
    }
    if (!described.id.known()) {
      continue;
    }
    frame.id = described.id;
    close_frame(frame);
    frame.evicted = true;
    evicted = true;
    return Outcome::ok;
  }
  return Outcome::ok;
}

// Leaves the top frame, climbing back to an evicted parent by ".." where the
// platform can: one open instead of one for each name down to it.
bool Walker::pop() {
  std::size_t index = depth_ - 1;
  Frame& frame = frames_[index];
  if (frame.handle != k_no_directory) {
    if (index > 0 && frames_[index - 1].evicted && !frames_[index - 1].done()) {
      unsigned long error = 0;
      DirectoryHandle parent = open_with_room(
          index, error, [&] { return source_.open_parent(frames_[index].handle, error); });
      if (parent != k_no_directory) {
        // Another directory there (this one was moved): the names decide.
        if (adopt_if_same(index - 1, parent) == Outcome::fail) {
          return false;
        }
      } else if (error == k_noted) {
        return false;
      }
    }
    close_frame(frames_[index]);
  }
  frames_[index].evicted = false;
  --depth_;
  return true;
}

// Gives frames_[index] the handle if it is the directory that was evicted
// there: `ok`; otherwise closes it and says `skip`, or `fail` when it could
// not be described for running out.
Outcome Walker::adopt_if_same(std::size_t index, DirectoryHandle handle) {
  Frame& frame = frames_[index];
  Description described;
  unsigned long error = 0;
  if (!source_.describe(handle, false, described, error)) {
    source_.close(handle);
    return skip_or_fail(error, path_of(index));
  }
  if (frame.id.known() && described.id == frame.id) {
    frame.handle = handle;
    frame.evicted = false;
    return Outcome::ok;
  }
  source_.close(handle);
  return Outcome::skip;
}

// Reopens the evicted frames_[index] name by name from its nearest open
// ancestor, or from the start.
Outcome Walker::reopen(std::size_t index) {
  std::size_t base = index;
  while (base > 0 && frames_[base - 1].handle == k_no_directory) {
    --base;
  }
  unsigned long error = 0;
  DirectoryHandle handle;
  bool owned = base == 0;
  std::size_t opening = base;  // the frame whose directory is being opened
  if (owned) {
    opening = 0;
    handle = open_with_room(k_none, error, [&] { return source_.open_start(path_of(0), error); });
    base = 1;
  } else {
    handle = frames_[base - 1].handle;
  }
  for (std::size_t k = base; handle != k_no_directory && k <= index; ++k) {
    opening = k;
    NativeStringView name = name_at(frames_[k - 1].names, frames_[k].name_offset);
    std::size_t keep = owned ? k_none : base - 1;
    DirectoryHandle parent = handle;
    DirectoryHandle next = open_with_room(keep, error, [&] {
      return source_.open_child(parent, name, frames_[k].through_placeholder, error);
    });
    if (owned) {
      source_.close(parent);
    }
    handle = next;
    owned = true;
  }
  if (handle == k_no_directory) {
    return skip_or_fail(error, path_of(opening));
  }
  Outcome adopted = adopt_if_same(index, handle);
  if (adopted == Outcome::skip) {
    return changed(path_of(index));
  }
  return adopted;
}

}  // namespace

bool walk_directories(NativeStringView start_path, DirectorySource& source,
                      DirectoryVisitor& visitor, WalkFailure& failure, WalkOptions options) {
  Walker walker(start_path, source, visitor, failure, options);
  return walker.walk();
}

}  // namespace fernwright
