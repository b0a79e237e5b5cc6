// fernwright: writes fernwright.txt, the CMake commands that add every
// directory of the current tree to the include directories of
// ${project_elf} and its .c, .cpp and .S files to that target's sources.
//
// The map:
//   main.cc             this entry: the run's result as an exit status
//   run.{h,cc}          the run: replace the output, walk, write each block
//   block.{h,cc}        pure: a directory's emitted path and its seven lines
//   output.h            the output file (output_posix.cc, output_win32.cc)
//   encoding.h          the output encoding (encoding_posix.cc, encoding_win32.cc)
// and, shared with the helpers' program, in ../walk/:
//   walk.h              the tree walk (walk.cc over walk_posix.cc, walk_win32.cc)
//   system.h            current directory, error texts, process setup
//                       (system_posix.cc, system_win32.cc)
//   error.{h,cc}        the failure report; utf8.{h,cc} UTF-8 checks

#include "run.h"
#include "system.h"

#ifdef _WIN32
int wmain() {
#else
int main() {
#endif
  // Arguments are ignored: the tool has no options.
  fernwright::Error error;
  if (fernwright::run(error)) {
    return 0;
  }
  fernwright::print_error(error);
  return 1;
}
