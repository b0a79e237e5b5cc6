// fernwright-scan: the program of fernwright's CMake package, which its
// helper runs while a project configures. It walks a tree with the tool's
// own walk and chooses what a target gets; the tool itself stays as it is.
//
// The map:
//   main.cc            this entry: arguments in, the result as an exit status
//   program.{h,cc}     the commands' names; each reads its input, does its
//                      work and writes its output (commands.h):
//     walk_command.cc      walk a tree and choose what a target gets
//     check_command.cc     the checks at the end of a configure
//     includes_command.cc  the build's check of a followed walk's #include lines
//   protocol.{h,cc}    pure: every file the program and the module hand each
//                      other, each with its one reader, writer and keys
//   options.{h,cc}     pure: the commands' options, the one table of them
//   cmake_text.{h,cc}  pure: CMake's lists, and the answers' bracket arguments
//   scan_walk.{h,cc}   the walk (walk/walk.cc) feeding the selection
//   selection.{h,cc}   pure: directories, sources, include directories, warnings
//   suffixes.{h,cc}    pure: what a file's suffix makes it, the one table
//   paths.{h,cc}       pure: the helpers' paths, relative and absolute
//   pattern.{h,cc}     pure: EXCLUDE and FIRST patterns, as git reads them
//   follow.{h,cc}      pure: the include directories the #include lines need
//   include_lines.{h,cc}  pure: the #include lines and #defines of a file
//   compiler.{h,cc}    pure: what a target's compiler searches and defines,
//                      from its compile line and the compiler's own view
//   compiler_query.{h,cc}  that view, asked of each compiler once per set
//                      of flags and kept in the build tree
//   check.{h,cc}       pure: compile lines' length and limits
//   tree_files.{h,cc}  the walked tree's files for the follow, and the disk's
//   host.h             files, text, real paths, programs run (host_posix.cc,
//                      host_win32.cc)
// What CMake can be told of a name, and how names compare where case is
// ignored, are the tool's rules: tool/block.h.

#include <string>
#include <vector>

#include "host.h"
#include "program.h"
#include "system.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  fernwright::prepare_process();
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    std::string argument;
    if (!fernwright::scan::utf8_from_native(argv[i], argument)) {
      fernwright::print_error(fernwright::Error{"an argument is not valid UTF-16"});
      return 1;
    }
    arguments.push_back(argument);
  }
  fernwright::Error error;
  if (fernwright::scan::run_program(arguments, error)) {
    return 0;
  }
  fernwright::print_error(error);
  return 1;
}
