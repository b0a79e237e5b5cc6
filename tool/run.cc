#include "run.h"

#include <new>

#include "block.h"
#include "encoding.h"
#include "native.h"
#include "output.h"
#include "system.h"
#include "walk.h"

namespace fernwright {

namespace {

#ifdef _WIN32
constexpr PathStyle k_native_path_style = PathStyle::windows;
#else
constexpr PathStyle k_native_path_style = PathStyle::posix;
#endif
// CMake's glob matches names without regard to case where the file system
// compares them so.
constexpr bool k_glob_ignores_case = k_names_fold_case;

// Whether one of `names` (each followed by '\0') is one the block's glob
// would take for a source.
bool any_looks_like_source(NativeStringView names) {
  while (!names.empty()) {
    std::size_t end = names.find(NativeChar{0});
    if (looks_like_source<NativeChar>(names.substr(0, end), k_glob_ignores_case)) {
      return true;
    }
    names.remove_prefix(end + 1);
  }
  return false;
}

// Turns each visited directory into its block, encoded, in the output's
// buffer. A directory whose path the encoding cannot hold, or that CMake
// could not be told exactly, ends the run after the blocks before it have
// been written out.
class BlockWriter final : public DirectoryVisitor {
 public:
  BlockWriter(OutputFile& output, const TextEncoder& encoder, std::size_t offset, Error& error)
      : output_(output), encoder_(encoder), offset_(offset), error_(error) {}

  bool visit(NativeStringView path, const Listing& listing) override {
    NativeString emitted = emitted_path(path, offset_, k_native_path_style);
    if (const char* reason = cmake_cannot_read<NativeChar>(emitted, k_native_path_style)) {
      return fail("cannot write a block for directory", emitted, reason);
    }
    block_.clear();
    // A subdirectory, or a link that may lead to one, named like a source
    // would be listed by the glob too.
    BlockOptions options;
    options.files_only = any_looks_like_source(listing.subdirectory_names) ||
                         any_looks_like_source(listing.link_names);
    append_block<NativeChar>(block_, emitted, k_line_end, options);
    if (!encoder_.append(block_, output_.buffer())) {
      return fail("cannot encode the path of directory", emitted,
                  "not representable in the output encoding (" + encoder_.name() + ")");
    }
    return output_.flush_if_full(error_);
  }

 private:
  bool fail(const char* what, const NativeString& emitted, const std::string& reason) {
    if (output_.flush(error_)) {
      error_ = name_error(what, display_native(emitted), reason);
    }
    return false;
  }

  OutputFile& output_;
  const TextEncoder& encoder_;
  std::size_t offset_;
  Error& error_;
  NativeString block_;
};

bool run_in(OutputFile& output, Error& error) {
  // The current directory gives the start's name and is the start path: the
  // system reports it absolute and normalized.
  NativeString start_path;
  if (!current_directory(start_path, error)) {
    return false;
  }
  TextEncoder encoder = TextEncoder::system_default();
  if (!output.open_replacing(start_path, k_output_name, error)) {
    return false;
  }
  std::size_t offset = emitted_path_offset<NativeChar>(start_path, k_native_path_style);
  BlockWriter writer(output, encoder, offset, error);
  WalkFailure failure;
  if (!walk_tree(start_path, writer, failure)) {
    if ((failure.code != 0 || failure.changed) && output.flush(error)) {
      NativeString emitted = emitted_path<NativeChar>(failure.path, offset, k_native_path_style);
      error = failure.changed ? name_error("cannot walk directory", display_native(emitted),
                                           "changed while it was walked")
                              : name_error("cannot open directory", display_native(emitted),
                                           system_reason(failure.code));
    }
    return false;
  }
  return output.close(error);
}

}  // namespace

bool run(Error& error) {
  prepare_process();
  OutputFile output;
  try {
    return run_in(output, error);
  } catch (const std::bad_alloc&) {
    // The buffer holds whole blocks only: appending to it either succeeds
    // or leaves it as it was. Writing them needs no memory.
    Error ignored;
    try {
      output.flush(ignored);
    } catch (const std::bad_alloc&) {
    }
    error = Error{"out of memory"};
    return false;
  }
}

}  // namespace fernwright
