#include "scan_walk.h"

#include <utility>
#include <vector>

#include "host.h"
#include "system.h"
#include "walk.h"

namespace fernwright::scan {

namespace {

class Feeder final : public DirectoryVisitor {
 public:
  Feeder(NativeStringView top, Selector& selector) : top_(top), selector_(selector) {}

  bool visit(NativeStringView path, const Listing& listing) override {
    std::string relative;
    if (!relative_of(path, relative)) {
      return false;
    }
    std::vector<WalkedEntry> entries;
    entries.reserve(listing.entry_count);
    for (std::size_t i = 0; i < listing.entry_count; ++i) {
      WalkedEntry entry;
      if (!utf8_from_native(listing.entries[i].name, entry.name)) {
        error = "a name in '" + display_native(path) + "' is not valid UTF-16";
        return false;
      }
      entry.kind = listing.entries[i].kind;
      entries.push_back(std::move(entry));
    }
    selector_.visit(relative, std::move(entries));
    return true;
  }

  bool enter(NativeStringView path) override {
    std::string relative;
    // A name that is not text was named at its parent's visit already.
    return relative_of(path, relative) && selector_.enter(relative);
  }

  // A directory removed meanwhile is no longer in the tree; one that is
  // there but cannot be read (no permission, an I/O error of a failing disk
  // or a network file system) would leave its sources out of the build in
  // silence.
  bool skip(NativeStringView path, unsigned long code, bool gone) override {
    if (gone) {
      return true;
    }
    error = "cannot list '" + display_native(path) + "': " + system_reason(code);
    if (path.size() > top_.size()) {
      error += "; its sources would be left out: make it readable, or leave it out with EXCLUDE";
    }
    return false;
  }

  std::string error;

 private:
  bool relative_of(NativeStringView path, std::string& relative) {
    NativeStringView below = path.substr(std::min(path.size(), top_.size()));
    if (!below.empty()) {
      below.remove_prefix(1);  // the separator
    }
    if (!utf8_from_native(below, relative)) {
      error = "the name of '" + display_native(path) + "' is not valid UTF-16";
      return false;
    }
    if (k_windows_paths) {
      for (char& c : relative) {
        if (c == '\\') {
          c = '/';
        }
      }
    }
    return true;
  }

  NativeStringView top_;
  Selector& selector_;
};

class FileLister final : public DirectoryVisitor {
 public:
  FileLister(NativeStringView top, std::vector<std::string>& files) : top_(top), files_(files) {}

  bool visit(NativeStringView path, const Listing& listing) override {
    NativeStringView below = path.substr(std::min(path.size(), top_.size()));
    if (!below.empty()) {
      below.remove_prefix(1);
    }
    std::string directory;
    if (!utf8_from_native(below, directory)) {
      return true;  // no #include can name it
    }
    for (std::size_t i = 0; i < listing.entry_count; ++i) {
      std::string name;
      if (listing.entries[i].kind == EntryKind::directory ||
          !utf8_from_native(listing.entries[i].name, name)) {
        continue;
      }
      std::string file = directory.empty() ? name : directory + "/" + name;
      if (k_windows_paths) {
        for (char& c : file) {
          if (c == '\\') {
            c = '/';
          }
        }
      }
      files_.push_back(std::move(file));
    }
    return true;
  }

 private:
  NativeStringView top_;
  std::vector<std::string>& files_;
};

}  // namespace

bool list_files(const std::string& top, std::vector<std::string>& files, std::string& error) {
  NativeString native;
  if (!start_walk_at(top, native, error)) {
    return false;
  }
  FileLister lister(native, files);
  WalkFailure failure;
  WalkOptions options;
  options.entries = true;
  if (walk_tree(native, lister, failure, options)) {
    return true;
  }
  error = "cannot list '" + top + "': " + system_reason(failure.code);
  return false;
}

bool walk_into(const std::string& top, Selector& selector, std::string& error) {
  NativeString native;
  if (!start_walk_at(top, native, error)) {
    return false;
  }
  Feeder feeder(native, selector);
  WalkFailure failure;
  WalkOptions options;
  options.entries = true;
  options.choose = true;
  if (walk_tree(native, feeder, failure, options)) {
    return true;
  }
  if (!feeder.error.empty()) {
    error = feeder.error;
  } else if (failure.changed) {
    error =
        "cannot walk directory '" + display_native(failure.path) + "': changed while it was walked";
  } else {
    error = "cannot open directory '" + display_native(failure.path) +
            "': " + system_reason(failure.code);
  }
  return false;
}

}  // namespace fernwright::scan
