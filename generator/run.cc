#include "run.h"

#include "block.h"
#include "encoding.h"
#include "native.h"
#include "output.h"
#include "system.h"
#include "walk.h"

namespace fernwright {

namespace {

// Turns each visited directory into its block, encoded, in the output's
// buffer. A directory whose path the encoding cannot hold ends the run after
// the blocks before it have been written out.
class BlockWriter final : public DirectoryVisitor {
 public:
  BlockWriter(OutputFile& output, const TextEncoder& encoder, std::size_t offset, Error& error)
      : output_(output), encoder_(encoder), offset_(offset), error_(error) {}

  bool visit(NativeStringView path) override {
    NativeString emitted = emitted_path(path, offset_, k_native_path_style);
    block_.clear();
    append_block<NativeChar>(block_, emitted, k_line_end);
    if (!encoder_.append(block_, output_.buffer())) {
      if (output_.flush(error_)) {
        error_ = name_error("cannot encode the path of directory", display_native(emitted),
                            "not representable in the output encoding (" + encoder_.name() + ")");
      }
      return false;
    }
    return output_.flush_if_full(error_);
  }

 private:
  OutputFile& output_;
  const TextEncoder& encoder_;
  std::size_t offset_;
  Error& error_;
  NativeString block_;
};

}  // namespace

bool run(Error& error) {
  prepare_process();
  // The current directory gives the start's name and is the start path: the
  // system reports it absolute and normalized.
  NativeString start_path;
  if (!current_directory(start_path, error)) {
    return false;
  }
  TextEncoder encoder = TextEncoder::system_default();
  OutputFile output;
  if (!output.open_replacing(k_output_name, error)) {
    return false;
  }
  std::size_t offset = emitted_path_offset<NativeChar>(start_path, k_native_path_style);
  BlockWriter writer(output, encoder, offset, error);
  if (!walk_tree(start_path, writer)) {
    return false;
  }
  return output.close(error);
}

}  // namespace fernwright
