#pragma once

// The compiler's own view (compiler.h's CompilerView), asked of the
// compiler once per distinct compiler and flags and kept in the build tree:
// a build step that models every target, configuration and language runs
// each compiler once per set of flags that can change its answer, and not
// again until the compiler or those flags change.
//
// The answer is kept in <cache directory>/<hash>.view, one file per
// question, whose lines are "<key> <value>" ('\n', '\r' and '\\' escaped as
// in protocol.h):
//
//   format compiler_view 1     the first line
//   compiler <path>            the question: the program,
//   stamp <size> <mtime>       its size and modification time (ns),
//   style <gnu|clang|...>      how it is read,
//   language <c|cxx|assembler>
//   argument <argument>        each view argument, in order,
//   environment <NAME>=<value> each variable the compiler reads (CPATH, ...)
//   quoted <kind> <path>       the answer: CompilerView's lists, kind being
//   leading <kind> <path>      directory, framework or headermap,
//   angled <kind> <path>
//   define <text>              a macro as `-dM` prints it, "#define " off
//
// A file whose question differs from the one asked (a hash's collision, a
// compiler rebuilt in place, a changed variable) or that cannot be read as
// this format is asked again and written over: it is a cache, not an
// input, and one that cannot be written costs a question next time, never
// the answer (build steps run side by side may write one file at once).
// MSVC is never run: its view is modelled (msvc_view) once per question
// and kept in memory only, which costs less than reading a file.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler.h"

namespace fernwright::scan {

// What asking a compiler needs of the system, so that tests can give the
// answers of compilers this machine does not have.
class CompilerSystem {
 public:
  // Runs `arguments` (the program's path first) as host.h's run_program,
  // with `changes` made to the environment.
  virtual bool run(const std::vector<std::string>& arguments,
                   const std::vector<std::pair<std::string, std::string>>& changes,
                   std::string& output, std::string& errors, int& status, std::string& error) = 0;
  // Something that changes whenever the file at `path` is replaced or
  // written (its size and modification time); false, with the reason.
  virtual bool stamp(const std::string& path, std::string& stamp, std::string& error) = 0;
  // The value of an environment variable, "" when it is not set.
  virtual std::string environment(const std::string& name) = 0;
  // The whole file; false when it cannot be read (a missing cache file).
  virtual bool read(const std::string& path, std::string& text) = 0;
  // Writes the whole file, replacing it at once; false, with the reason.
  virtual bool write(const std::string& path, const std::string& text, std::string& error) = 0;

 protected:
  ~CompilerSystem() = default;
};

// The real system, through host.h.
CompilerSystem& host_compiler_system();

// The compilers' views for one run of the program, each asked at most once
// per distinct question, kept in a directory of the build tree.
class CompilerViews {
 public:
  // `cache_directory` must exist; the question's empty input file is made
  // in it, and the directory itself marks where the line's -isystem
  // directories would stand in the answer.
  CompilerViews(std::string cache_directory, CompilerSystem& system);

  // The view of `compiler` for `language` and `view_arguments`
  // (compiler_view_arguments), kept by this object for as long as it lives:
  // from its memory, else from the cache file, else asked of the compiler
  // (with LC_ALL=C, so that GCC's translated messages cannot hide the
  // search list) and written to the cache file. The compiler's stamp and
  // the environment are read once per object. False, naming the compiler's
  // path, when the compiler cannot be started or stamped, exits with a
  // failure (with compiler_message), gives no search list, or its empty
  // input can be neither written nor read; nothing is kept then.
  bool view(const CompilerProgram& compiler, Language language,
            const std::vector<std::string>& view_arguments, const CompilerView*& view,
            std::string& error);

  // How many times a compiler was run by this object.
  std::size_t compilers_run() const { return compilers_run_; }

 private:
  std::string stamp_of(const std::string& path, std::string& error);
  std::string environment_of(const std::string& name);

  std::string cache_directory_;
  CompilerSystem& system_;
  bool input_made_ = false;
  std::size_t compilers_run_ = 0;
  std::unordered_map<std::string, CompilerView> views_;  // by the question's text
  std::unordered_map<std::string, std::string> stamps_;
  std::unordered_map<std::string, std::string> environment_;
};

// The environment variables a compiler of `style` reads that change its
// view (GCC's and Clang's CPATH and C_INCLUDE_PATH family, clang-cl's
// INCLUDE and its Visual Studio variables), which the question holds.
std::vector<std::string> compiler_environment_names(CompilerStyle style);

// What the preprocessor does for `line`: its view arguments, the view
// (asked through `views`), and the model. False with the first error.
bool preprocessing_of(CompilerViews& views, const CompilerProgram& compiler, Language language,
                      const CompileArguments& line, Preprocessing& preprocessing,
                      std::string& error);

}  // namespace fernwright::scan
