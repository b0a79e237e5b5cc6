// What the compiler model costs a build step that runs it for every target,
// configuration and language: asking a compiler (against running the same
// compiler command directly, interleaved), the cached answer read from the
// build tree by a new process, the answer kept in memory, and a whole
// target's model on a kept answer; and how many times the compilers run
// for many targets that share a few sets of flags. Prints medians and
// ranges; asserts nothing. Built and run by bench/compiler-view.
//
//   compiler_view <work directory> <rounds> <compiler path>...

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler.h"
#include "compiler_query.h"
#include "host.h"

namespace {

using fernwright::scan::CompileArguments;
using fernwright::scan::CompilerProgram;
using fernwright::scan::CompilerStyle;
using fernwright::scan::CompilerView;
using fernwright::scan::CompilerViews;
using fernwright::scan::Language;
using fernwright::scan::Preprocessing;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figures {
  std::vector<double> values;
  void add(double value) { values.push_back(value); }
  std::string text(double scale, const char* unit) {
    std::sort(values.begin(), values.end());
    char line[128];
    std::snprintf(line, sizeof line, "%9.2f %s [%.2f-%.2f]", values[values.size() / 2] * scale,
                  unit, values.front() * scale, values.back() * scale);
    return line;
  }
};

[[noreturn]] void fail(const std::string& error) {
  std::fprintf(stderr, "compiler_view: %s\n", error.c_str());
  std::exit(1);
}

CompilerProgram program_at(const std::string& path) {
  CompilerProgram compiler;
  compiler.path = path;
  compiler.style =
      path.find("clang") != std::string::npos ? CompilerStyle::clang : CompilerStyle::gnu;
  compiler.version = "12.2.0";
  return compiler;
}

// A firmware target's line: 40 include directories, 12 definitions, the
// configuration's flags and the standard.
CompileArguments target_line(int target, const std::string& flags) {
  CompileArguments line;
  for (int i = 0; i < 12; ++i) {
    line.arguments.push_back("-DTARGET" + std::to_string(target) + "_OPTION" + std::to_string(i) +
                             "=1");
  }
  for (int i = 0; i < 40; ++i) {
    line.arguments.push_back("-I/home/dev/firmware/sdk/drivers/module" + std::to_string(i) +
                             "/include");
  }
  line.arguments.insert(line.arguments.end(), {"-isystem", "/home/dev/firmware/sdk/cmsis"});
  for (const std::string& flag : fernwright::scan::split_unix_command(flags)) {
    line.arguments.push_back(flag);
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: compiler_view <work directory> <rounds> <compiler>...\n");
    return 2;
  }
  const std::string work = argv[1];
  const int rounds = std::max(1, std::atoi(argv[2]));
  constexpr int k_questions = 8;  // distinct flag sets asked per round and compiler
  fernwright::scan::CompilerSystem& system = fernwright::scan::host_compiler_system();

  for (int c = 3; c < argc; ++c) {
    const CompilerProgram compiler = program_at(argv[c]);
    std::printf("%s\n", compiler.path.c_str());
    Figures asked;
    Figures direct;
    Figures from_file;
    Figures from_memory;
    Figures whole_target;
    std::string error;
    for (int round = 0; round < rounds; ++round) {
      const std::string cache = work + "/cache-" + std::to_string(c) + "-" + std::to_string(round);
      std::filesystem::create_directories(cache);
      std::vector<std::vector<std::string>> questions;
      for (int q = 0; q < k_questions; ++q) {
        questions.push_back({"-fmacro-prefix-map=/q" + std::to_string(q) + "=/"});
      }
      // Asking through the views (a miss: run, read, write the file),
      // interleaved with the same compiler command run directly.
      CompilerViews views(cache, system);
      for (const std::vector<std::string>& question : questions) {
        const CompilerView* view = nullptr;
        Clock::time_point start = Clock::now();
        if (!views.view(compiler, Language::c, question, view, error)) {
          fail(error);
        }
        asked.add(seconds_since(start));
        std::vector<std::string> arguments = fernwright::scan::compiler_query_arguments(
            compiler, Language::c, question, cache, cache + "/empty-input");
        std::string output;
        std::string errors;
        int status = 0;
        start = Clock::now();
        if (!fernwright::scan::run_program(arguments, {{"LC_ALL", "C"}}, output, errors, status,
                                           error)) {
          fail(error);
        }
        direct.add(seconds_since(start));
      }
      // The next build's process: a new object reads each answer's file.
      for (int repeat = 0; repeat < 50; ++repeat) {
        CompilerViews next(cache, system);
        const CompilerView* view = nullptr;
        Clock::time_point start = Clock::now();
        if (!next.view(compiler, Language::c, questions[repeat % k_questions], view, error)) {
          fail(error);
        }
        from_file.add(seconds_since(start));
        if (next.compilers_run() != 0) {
          fail("a kept answer was asked again");
        }
      }
      // The same process, the answer kept in memory: one call timed over many.
      {
        const CompilerView* view = nullptr;
        constexpr int k_calls = 20000;
        Clock::time_point start = Clock::now();
        for (int call = 0; call < k_calls; ++call) {
          if (!views.view(compiler, Language::c, questions[call % k_questions], view, error)) {
            fail(error);
          }
        }
        from_memory.add(seconds_since(start) / k_calls);
      }
      // A whole target's model: its view arguments, the kept view, the
      // search lists, macros, standard and lexing.
      {
        constexpr int k_calls = 5000;
        CompileArguments line = target_line(round, "-fmacro-prefix-map=/q0=/ -O2");
        Preprocessing preprocessing;
        if (!fernwright::scan::preprocessing_of(views, compiler, Language::c, line, preprocessing,
                                                error)) {
          fail(error);
        }
        Clock::time_point start = Clock::now();
        for (int call = 0; call < k_calls; ++call) {
          if (!fernwright::scan::preprocessing_of(views, compiler, Language::c, line, preprocessing,
                                                  error)) {
            fail(error);
          }
        }
        whole_target.add(seconds_since(start) / k_calls);
      }
    }
    std::printf("  ask the compiler, a miss (run, read, write)  %s\n",
                asked.text(1e3, "ms").c_str());
    std::printf("  the same command run directly               %s\n",
                direct.text(1e3, "ms").c_str());
    std::printf("  a kept answer, read from its file           %s\n",
                from_file.text(1e6, "us").c_str());
    std::printf("  a kept answer, in memory                    %s\n",
                from_memory.text(1e6, "us").c_str());
    std::printf("  a target's whole model on a kept answer     %s\n",
                whole_target.text(1e6, "us").c_str());

    // 300 targets x 2 configurations x 2 languages sharing 4 sets of flags
    // between them: the compiler runs once per set and language.
    const std::string cache = work + "/cache-" + std::to_string(c) + "-many";
    std::filesystem::create_directories(cache);
    CompilerViews views(cache, system);
    const char* flag_sets[] = {"-O0 -g", "-O2 -DNDEBUG", "-Os -DNDEBUG", "-O2 -g -DNDEBUG"};
    Clock::time_point start = Clock::now();
    int models = 0;
    for (int target = 0; target < 300; ++target) {
      for (int configuration = 0; configuration < 2; ++configuration) {
        for (Language language : {Language::c, Language::cxx}) {
          CompileArguments line = target_line(target, flag_sets[(target + configuration) % 4]);
          Preprocessing preprocessing;
          if (!fernwright::scan::preprocessing_of(views, compiler, language, line, preprocessing,
                                                  error)) {
            fail(error);
          }
          ++models;
        }
      }
    }
    std::printf(
        "  %d targets' models on 4 flag sets (3 to ask: -g and -D are not) x 2 languages: %zu "
        "compiler runs, %.3f s\n",
        models, views.compilers_run(), seconds_since(start));
  }
  return 0;
}
