#include "compiler_query.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string_view>

#include "host.h"

namespace fernwright::scan {

namespace {

constexpr std::string_view k_format_line = "format compiler_view 1\n";

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

bool unescaped(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    if (++i == text.size()) {
      return false;
    }
    if (text[i] == 'n') {
      out += '\n';
    } else if (text[i] == 'r') {
      out += '\r';
    } else if (text[i] == '\\') {
      out += '\\';
    } else {
      return false;
    }
  }
  return true;
}

const char* style_name(CompilerStyle style) {
  switch (style) {
    case CompilerStyle::gnu:
      return "gnu";
    case CompilerStyle::clang:
      return "clang";
    case CompilerStyle::apple_clang:
      return "apple_clang";
    case CompilerStyle::msvc:
      return "msvc";
    case CompilerStyle::clang_cl:
      return "clang_cl";
  }
  return "";
}

const char* language_name(Language language) {
  switch (language) {
    case Language::c:
      return "c";
    case Language::cxx:
      return "cxx";
    case Language::assembler:
      return "assembler";
  }
  return "";
}

constexpr std::pair<std::string_view, SearchDirectory::Kind> k_kinds[] = {
    {"directory", SearchDirectory::Kind::directory},
    {"framework", SearchDirectory::Kind::framework},
    {"headermap", SearchDirectory::Kind::headermap},
};

std::string_view kind_name(SearchDirectory::Kind kind) {
  for (const auto& [name, each] : k_kinds) {
    if (each == kind) {
      return name;
    }
  }
  return {};
}

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::string hex(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

void append_line(std::string& text, std::string_view key, std::string_view value) {
  text.append(key);
  text += ' ';
  text += escaped(value);
  text += '\n';
}

void append_directories(std::string& text, std::string_view key,
                        const std::vector<SearchDirectory>& directories) {
  for (const SearchDirectory& directory : directories) {
    text.append(key);
    text += ' ';
    text.append(kind_name(directory.kind));
    text += ' ';
    text += escaped(directory.path);
    text += '\n';
  }
}

std::string answer_text(const CompilerView& view) {
  std::string text;
  append_directories(text, "quoted", view.quoted);
  append_directories(text, "leading", view.leading);
  append_directories(text, "angled", view.angled);
  for (const MacroDefinition& macro : *view.macros) {
    std::string line = macro.name;
    if (macro.function_like) {
      line += "(" + macro.parameters + ")";
    }
    line += " " + macro.body;
    append_line(text, "define", line);
  }
  return text;
}

// The answer after the question, as answer_text writes it; false for
// anything else.
bool parse_answer(std::string_view text, CompilerView& view) {
  view = CompilerView{};
  auto macros = std::make_shared<std::vector<MacroDefinition>>();
  view.macros = macros;
  std::string value;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      return false;  // a file cut short
    }
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    std::size_t space = line.find(' ');
    if (space == std::string_view::npos || !unescaped(line.substr(space + 1), value)) {
      return false;
    }
    std::string_view key = line.substr(0, space);
    if (key == "define") {
      MacroDefinition macro;
      if (!parse_macro_definition(value, macro)) {
        return false;
      }
      macros->push_back(std::move(macro));
      continue;
    }
    std::vector<SearchDirectory>* list = key == "quoted"    ? &view.quoted
                                         : key == "leading" ? &view.leading
                                         : key == "angled"  ? &view.angled
                                                            : nullptr;
    std::size_t kind_end = value.find(' ');
    if (list == nullptr || kind_end == std::string::npos) {
      return false;
    }
    SearchDirectory directory;
    bool known = false;
    for (const auto& [name, kind] : k_kinds) {
      if (std::string_view(value).substr(0, kind_end) == name) {
        directory.kind = kind;
        known = true;
      }
    }
    if (!known) {
      return false;
    }
    directory.path = value.substr(kind_end + 1);
    directory.compiler = true;
    directory.system = list != &view.quoted;
    list->push_back(std::move(directory));
  }
  return true;
}

class HostCompilerSystem final : public CompilerSystem {
 public:
  bool run(const std::vector<std::string>& arguments,
           const std::vector<std::pair<std::string, std::string>>& changes, std::string& output,
           std::string& errors, int& status, std::string& error) override {
    return run_program(arguments, changes, output, errors, status, error);
  }
  bool stamp(const std::string& path, std::string& stamp, std::string& error) override {
    return file_stamp(path, stamp, error);
  }
  std::string environment(const std::string& name) override { return environment_variable(name); }
  bool read(const std::string& path, std::string& text) override {
    std::string error;
    return read_whole_file(path, text, error);
  }
  bool write(const std::string& path, const std::string& text, std::string& error) override {
    return write_whole_file(path, text, error);
  }
};

}  // namespace

CompilerSystem& host_compiler_system() {
  static HostCompilerSystem system;
  return system;
}

std::vector<std::string> compiler_environment_names(CompilerStyle style) {
  switch (style) {
    case CompilerStyle::gnu:
    case CompilerStyle::clang:
    case CompilerStyle::apple_clang:
      return {"CPATH",
              "C_INCLUDE_PATH",
              "CPLUS_INCLUDE_PATH",
              "OBJC_INCLUDE_PATH",
              "GCC_EXEC_PREFIX",
              "COMPILER_PATH",
              "SDKROOT",
              "DEVELOPER_DIR",
              "MACOSX_DEPLOYMENT_TARGET"};
    case CompilerStyle::clang_cl:
      return {"INCLUDE",           "EXTERNAL_INCLUDE",   "VCToolsInstallDir",
              "VCINSTALLDIR",      "VSINSTALLDIR",       "WindowsSdkDir",
              "WindowsSDKVersion", "UniversalCRTSdkDir", "UCRTVersion"};
    case CompilerStyle::msvc:
      return {};
  }
  return {};
}

CompilerViews::CompilerViews(std::string cache_directory, CompilerSystem& system)
    : cache_directory_(std::move(cache_directory)), system_(system) {}

std::string CompilerViews::stamp_of(const std::string& path, std::string& error) {
  auto found = stamps_.find(path);
  if (found != stamps_.end()) {
    return found->second;
  }
  std::string stamp;
  if (!system_.stamp(path, stamp, error)) {
    error = "cannot run the compiler '" + path + "': " + error;
    return {};
  }
  stamps_.emplace(path, stamp);
  return stamp;
}

std::string CompilerViews::environment_of(const std::string& name) {
  auto found = environment_.find(name);
  if (found != environment_.end()) {
    return found->second;
  }
  std::string value = system_.environment(name);
  environment_.emplace(name, value);
  return value;
}

bool CompilerViews::view(const CompilerProgram& compiler, Language language,
                         const std::vector<std::string>& view_arguments, const CompilerView*& kept,
                         std::string& error) {
  kept = nullptr;
  if (compiler.style == CompilerStyle::msvc) {
    // Modelled, and kept by its question too: the environment it read, its
    // version and arguments.
    std::string question = "msvc\n";
    append_line(question, "compiler", compiler.path);
    append_line(question, "version", compiler.version);
    append_line(question, "architecture", compiler.architecture);
    append_line(question, "language", language_name(language));
    std::map<std::string, std::string> environment;
    for (const std::string& name : msvc_environment_names(view_arguments)) {
      environment[name] = environment_of(name);
      append_line(question, "environment", name + "=" + environment[name]);
    }
    for (const std::string& argument : view_arguments) {
      append_line(question, "argument", argument);
    }
    auto known = views_.find(question);
    if (known == views_.end()) {
      CompilerView view;
      if (!msvc_view(compiler, language, view_arguments, environment, view, error)) {
        return false;
      }
      known = views_.emplace(std::move(question), std::move(view)).first;
    }
    kept = &known->second;
    return true;
  }
  std::string stamp = stamp_of(compiler.path, error);
  if (stamp.empty()) {
    return false;
  }
  std::string question(k_format_line);
  append_line(question, "compiler", compiler.path);
  append_line(question, "stamp", stamp);
  append_line(question, "style", style_name(compiler.style));
  append_line(question, "language", language_name(language));
  for (const std::string& argument : view_arguments) {
    append_line(question, "argument", argument);
  }
  std::vector<std::string> names = compiler_environment_names(compiler.style);
  if (compiler.style == CompilerStyle::clang_cl) {
    for (std::string& name : msvc_environment_names(view_arguments)) {
      if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(std::move(name));
      }
    }
  }
  for (const std::string& name : names) {
    append_line(question, "environment", name + "=" + environment_of(name));
  }
  auto known = views_.find(question);
  if (known != views_.end()) {
    kept = &known->second;
    return true;
  }

  std::string path = cache_directory_ + "/" + hex(fnv1a(question)) + ".view";
  std::string text;
  CompilerView view;
  if (system_.read(path, text) && text.size() >= question.size() &&
      text.compare(0, question.size(), question) == 0 &&
      parse_answer(std::string_view(text).substr(question.size()), view)) {
    kept = &views_.emplace(std::move(question), std::move(view)).first->second;
    return true;
  }

  // Build steps run side by side may write the input, and an answer, at
  // the same moment: another's file is as good as this one's.
  std::string input = cache_directory_ + "/empty-input";
  if (!input_made_) {
    std::string existing;
    if (!system_.write(input, "", error) && !system_.read(input, existing)) {
      return false;
    }
    input_made_ = true;
  }
  std::vector<std::string> arguments =
      compiler_query_arguments(compiler, language, view_arguments, cache_directory_, input);
  // English messages, and no dependency file written on the side (an empty
  // value unsets the variable).
  const std::vector<std::pair<std::string, std::string>> changes = {
      {"LC_ALL", "C"}, {"DEPENDENCIES_OUTPUT", ""}, {"SUNPRO_DEPENDENCIES", ""}};
  std::string output;
  std::string errors;
  int status = 0;
  if (!system_.run(arguments, changes, output, errors, status, error)) {
    return false;
  }
  ++compilers_run_;
  if (status != 0) {
    error = "the compiler '" + compiler.path + "' failed (exit status " + std::to_string(status) +
            "): " + compiler_message(errors);
    return false;
  }
  if (!parse_compiler_answer(compiler, output, errors, cache_directory_, view, error)) {
    return false;
  }
  // A cache that cannot be written (another step writing it, a full disk)
  // costs a question next time, never the answer.
  std::string unwritten;
  system_.write(path, question + answer_text(view), unwritten);
  kept = &views_.emplace(std::move(question), std::move(view)).first->second;
  return true;
}

bool preprocessing_of(CompilerViews& views, const CompilerProgram& compiler, Language language,
                      const CompileArguments& line, Preprocessing& preprocessing,
                      std::string& error) {
  std::vector<std::string> arguments;
  const CompilerView* view = nullptr;
  return compiler_view_arguments(compiler, language, line, arguments, error) &&
         views.view(compiler, language, arguments, view, error) &&
         model_preprocessing(compiler, language, line, *view, preprocessing, error);
}

}  // namespace fernwright::scan
