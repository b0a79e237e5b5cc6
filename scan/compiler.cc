#include "compiler.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace fernwright::scan {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

bool is_msvc_like(CompilerStyle style) {
  return style == CompilerStyle::msvc || style == CompilerStyle::clang_cl;
}

bool is_clang_like(CompilerStyle style) {
  return style == CompilerStyle::clang || style == CompilerStyle::apple_clang ||
         style == CompilerStyle::clang_cl;
}

bool is_unix_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The path as the model keeps it: with windows_host '\' becomes '/'.
std::string given_path(std::string_view path, bool windows_host) {
  std::string out(path);
  if (windows_host) {
    std::replace(out.begin(), out.end(), '\\', '/');
  }
  return out;
}

// What two directory entries are compared by when duplicates are dropped:
// the kind, and the path without "." names, repeated or trailing '/'
// (case folded with windows_host). ".." stays: only the file system knows
// what it leads to through a link.
std::string directory_key(const SearchDirectory& directory, bool windows_host) {
  const std::string& path = directory.path;
  std::string out;
  out.reserve(path.size() + 3);
  out += static_cast<char>('0' + static_cast<int>(directory.kind));
  out += !path.empty() && path[0] == '/' ? '/' : ':';
  bool first = true;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = std::min(path.find('/', at), path.size());
    std::string_view name(path.data() + at, end - at);
    if (!name.empty() && name != ".") {
      if (!first) {
        out += '/';
      }
      out.append(name);
      first = false;
    }
    at = end + 1;
  }
  if (first) {
    out += '.';
  }
  if (windows_host) {
    std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  }
  return out;
}

// --- the compile line -----------------------------------------------------

enum class Switch { unset, on, off };

// What a search option adds, before duplicates are dropped: the chain and,
// within it, the group, since the drivers take some options in an order of
// their own (GCC's driver passes every -I ahead of the -i options; Clang
// reads -I and -F, then the prefix options, then -idirafter, ...).
enum class Chain { quoted, angled, system, after };

struct Entry {
  SearchDirectory directory;
  Chain chain = Chain::angled;
  int group = 0;
  bool sysroot_prefix = false;  // a leading '=' (or "$SYSROOT") may stand for the sysroot
};

// What read_line makes of a compile line.
struct Reading {
  std::vector<Entry> entries;  // in the line's order
  std::vector<ForcedInclude> imacros;
  std::vector<ForcedInclude> includes;
  std::vector<LineMacro> macros;
  std::vector<std::string> view;
  std::string sysroot;   // the last --sysroot
  std::string isysroot;  // the last -isysroot
  std::string prefix;    // the last -iprefix
  bool split = false;    // GCC's -I-
  bool split_refused = false;
  Switch trigraphs = Switch::unset;
  Switch ms_compatibility = Switch::unset;
  std::string standard_option;
  // MSVC and clang-cl.
  std::string source_charset;  // "utf-8" for /utf-8
};

// How an option of the GNU-style drivers is read, and what it does.
enum class Arity {
  flag,                // exactly the name
  joined,              // the name and its value in one argument (-std=c11)
  joined_or_separate,  // -Idir or -I dir
  separate,            // exactly the name, its value the next argument
};

enum class Action {
  angled,               // -I
  quoted,               // -iquote
  system,               // -isystem
  after,                // -idirafter
  framework,            // -F (Clang)
  system_framework,     // -iframework (Clang)
  prefix,               // -iprefix
  with_prefix,          // -iwithprefix
  with_prefix_before,   // -iwithprefixbefore
  define,               // -D
  undefine,             // -U
  include,              // -include
  imacros,              // -imacros
  split,                // -I-
  sysroot,              // --sysroot: also asked of the compiler
  isysroot,             // -isysroot: also asked of the compiler
  standard,             // -std=, -ansi: also asked of the compiler
  trigraphs_on,         // -trigraphs: also asked
  trigraphs_off,        // -fno-trigraphs: also asked
  ms_compatibility_on,  // -fms-compatibility: also asked
  ms_compatibility_off,
  preprocessor,  // -Wp,a,b and -Xpreprocessor a: read as a and b
  drop,          // cannot change the view, or would write a file
  view,          // asked of the compiler
};

struct OptionRow {
  std::string_view name;
  Arity arity;
  Action action;
};

// Longer names before the shorter ones they begin with, so that the first
// row that fits is the option (-include-pch before -include, -iwithprefixbefore
// before -iwithprefix, -I- before -I). An argument no row fits is asked of
// the compiler.
constexpr OptionRow k_gnu_options[] = {
    {"-I-", Arity::flag, Action::split},
    {"-I", Arity::joined_or_separate, Action::angled},
    {"-iquote", Arity::joined_or_separate, Action::quoted},
    {"-isystem-after", Arity::separate, Action::view},
    {"-isystem", Arity::joined_or_separate, Action::system},
    {"-idirafter", Arity::joined_or_separate, Action::after},
    {"-iframeworkwithsysroot", Arity::separate, Action::view},
    {"-iframework", Arity::joined_or_separate, Action::system_framework},
    {"-F", Arity::joined_or_separate, Action::framework},
    {"-iprefix", Arity::joined_or_separate, Action::prefix},
    {"-iwithprefixbefore", Arity::joined_or_separate, Action::with_prefix_before},
    {"-iwithprefix", Arity::joined_or_separate, Action::with_prefix},
    {"-iwithsysroot", Arity::joined_or_separate, Action::view},
    {"-isysroot", Arity::joined_or_separate, Action::isysroot},
    {"-include-pch", Arity::separate, Action::drop},
    {"-include", Arity::joined_or_separate, Action::include},
    {"-imacros", Arity::joined_or_separate, Action::imacros},
    {"-imultilib", Arity::joined_or_separate, Action::view},
    {"-cxx-isystem", Arity::joined_or_separate, Action::view},
    {"-ivfsoverlay", Arity::joined_or_separate, Action::view},
    {"-D", Arity::joined_or_separate, Action::define},
    {"-U", Arity::joined_or_separate, Action::undefine},
    {"--sysroot=", Arity::joined, Action::sysroot},
    {"--sysroot", Arity::separate, Action::sysroot},
    {"-std=", Arity::joined, Action::standard},
    {"--std=", Arity::joined, Action::standard},
    {"--std", Arity::separate, Action::standard},
    {"-ansi", Arity::flag, Action::standard},
    {"--ansi", Arity::flag, Action::standard},
    {"-trigraphs", Arity::flag, Action::trigraphs_on},
    {"--trigraphs", Arity::flag, Action::trigraphs_on},
    {"-ftrigraphs", Arity::flag, Action::trigraphs_on},
    {"-fno-trigraphs", Arity::flag, Action::trigraphs_off},
    {"-fms-compatibility", Arity::flag, Action::ms_compatibility_on},
    {"-fno-ms-compatibility", Arity::flag, Action::ms_compatibility_off},
    {"-Wp,", Arity::joined, Action::preprocessor},
    {"-Xpreprocessor", Arity::separate, Action::preprocessor},
    // What the answer does not depend on, or what would write a file or
    // print something else (-###, -dD, -H) when the compiler is asked.
    {"-o", Arity::joined_or_separate, Action::drop},
    {"-x", Arity::joined_or_separate, Action::drop},
    {"-MF", Arity::joined_or_separate, Action::drop},
    {"-MT", Arity::joined_or_separate, Action::drop},
    {"-MQ", Arity::joined_or_separate, Action::drop},
    {"-MJ", Arity::joined_or_separate, Action::drop},
    {"-M", Arity::joined, Action::drop},  // -M, -MM, -MD, -MMD, -MP, -MG
    {"-Xlinker", Arity::separate, Action::drop},
    {"-Xassembler", Arity::separate, Action::drop},
    {"-L", Arity::joined_or_separate, Action::drop},
    {"-l", Arity::joined_or_separate, Action::drop},
    {"-T", Arity::joined_or_separate, Action::drop},
    {"-aux-info", Arity::separate, Action::drop},
    {"-dumpbase", Arity::separate, Action::drop},
    {"-dumpdir", Arity::separate, Action::drop},
    {"-wrapper", Arity::separate, Action::drop},
    {"--param", Arity::separate, Action::drop},
    {"-W", Arity::joined, Action::drop},  // warnings, -Wl, and -Wa, (-Wp, is above)
    {"-w", Arity::flag, Action::drop},
    {"-g", Arity::joined, Action::drop},
    {"-c", Arity::flag, Action::drop},
    {"-S", Arity::flag, Action::drop},
    {"-E", Arity::flag, Action::drop},
    {"-v", Arity::flag, Action::drop},
    {"-H", Arity::flag, Action::drop},
    {"-P", Arity::flag, Action::drop},
    {"-C", Arity::flag, Action::drop},
    {"-CC", Arity::flag, Action::drop},
    {"-d", Arity::joined, Action::drop},  // -dM, -dD, -dN, -dI, -dU
    {"-###", Arity::flag, Action::drop},
    {"-pipe", Arity::flag, Action::drop},
    {"-save-temps", Arity::joined, Action::drop},
    {"--save-temps", Arity::flag, Action::drop},
    {"-fsyntax-only", Arity::flag, Action::drop},
    {"-pedantic", Arity::joined, Action::drop},  // -pedantic, -pedantic-errors
    {"-fdiagnostics", Arity::joined, Action::drop},
    {"-fcolor-diagnostics", Arity::flag, Action::drop},
    {"-fno-color-diagnostics", Arity::flag, Action::drop},
    {"-fmessage-length=", Arity::joined, Action::drop},
    {"-fmax-errors=", Arity::joined, Action::drop},
    {"-ftime-report", Arity::joined, Action::drop},
    {"-ftime-trace", Arity::joined, Action::drop},
    {"-fdump-", Arity::joined, Action::drop},
    {"-fstack-usage", Arity::flag, Action::drop},
    {"-fcallgraph-info", Arity::joined, Action::drop},
    {"--version", Arity::flag, Action::drop},
    {"--help", Arity::joined, Action::drop},
    {"-print-", Arity::joined, Action::drop},
    {"--print-", Arity::joined, Action::drop},
    // Asked of the compiler, with their values.
    {"-Xclang", Arity::separate, Action::view},
    {"-mllvm", Arity::separate, Action::view},
    {"-target", Arity::separate, Action::view},
    {"-arch", Arity::separate, Action::view},
    {"-B", Arity::joined_or_separate, Action::view},
    {"-A", Arity::joined_or_separate, Action::view},
    {"-working-directory", Arity::joined_or_separate, Action::view},
};

// How cl.exe and clang-cl options are read: '/' or '-', then the name, case
// kept (/Fi is not /FI, /u is not /U).
constexpr OptionRow k_msvc_options[] = {
    {"I", Arity::joined_or_separate, Action::angled},
    {"external:I", Arity::joined_or_separate, Action::system},
    {"D", Arity::joined_or_separate, Action::define},
    {"U", Arity::joined_or_separate, Action::undefine},
    {"FI", Arity::joined_or_separate, Action::include},
    {"std:", Arity::joined, Action::standard},
    {"Zc:trigraphs-", Arity::flag, Action::trigraphs_off},
    {"Zc:trigraphs", Arity::flag, Action::trigraphs_on},
    {"Tc", Arity::joined_or_separate, Action::drop},
    {"Tp", Arity::joined_or_separate, Action::drop},
    {"TC", Arity::flag, Action::drop},
    {"TP", Arity::flag, Action::drop},
    {"Fo", Arity::joined, Action::drop},
    {"Fd", Arity::joined, Action::drop},
    {"Fe", Arity::joined, Action::drop},
    {"Fa", Arity::joined, Action::drop},
    {"FA", Arity::joined, Action::drop},
    {"Fi", Arity::joined, Action::drop},
    {"Fp", Arity::joined, Action::drop},
    {"FR", Arity::joined, Action::drop},
    {"Fr", Arity::joined, Action::drop},
    {"Fm", Arity::joined, Action::drop},
    {"FU", Arity::joined_or_separate, Action::drop},
    {"AI", Arity::joined_or_separate, Action::drop},
    {"Yc", Arity::joined, Action::drop},
    {"Yu", Arity::joined, Action::drop},
    {"Y-", Arity::flag, Action::drop},
    {"c", Arity::flag, Action::drop},
    {"E", Arity::flag, Action::drop},
    {"EP", Arity::flag, Action::drop},
    {"P", Arity::flag, Action::drop},
    {"nologo", Arity::flag, Action::drop},
    {"showIncludes", Arity::flag, Action::drop},
    {"sourceDependencies", Arity::joined, Action::drop},
    {"W", Arity::joined, Action::drop},  // /W4, /WX, /Wall, /wd too
    {"w", Arity::joined, Action::drop},
    {"Z7", Arity::flag, Action::drop},
    {"Zi", Arity::flag, Action::drop},
    {"ZI", Arity::flag, Action::drop},
    {"MP", Arity::joined, Action::drop},
    {"FS", Arity::flag, Action::drop},
    {"errorReport:", Arity::joined, Action::drop},
    {"diagnostics:", Arity::joined, Action::drop},
    {"external:W", Arity::joined, Action::drop},
    {"external:anglebrackets", Arity::flag, Action::drop},
    {"external:templates", Arity::joined, Action::drop},
    {"analyze", Arity::joined, Action::drop},
    {"bigobj", Arity::flag, Action::drop},
    // clang-cl's own, with their values.
    {"imsvc", Arity::joined_or_separate, Action::view},
    {"winsysroot", Arity::joined_or_separate, Action::view},
    {"vctoolsdir", Arity::joined_or_separate, Action::view},
    {"winsdkdir", Arity::joined_or_separate, Action::view},
    {"winsdkversion", Arity::joined_or_separate, Action::view},
    {"Xclang", Arity::separate, Action::view},
    {"mllvm", Arity::separate, Action::view},
    {"target", Arity::separate, Action::view},
};

// A table's rows by the character that tells them apart first (the one
// after GNU's '-', MSVC's first), in the table's order: an argument is
// set against the few that can be it, not every row, since a build step
// reads thousands of lines.
class OptionIndex {
 public:
  OptionIndex(const OptionRow* rows, std::size_t count, std::size_t at) : rows_(rows), at_(at) {
    for (std::size_t i = 0; i < count; ++i) {
      rows_by_char_[static_cast<unsigned char>(rows[i].name[at])].push_back(i);
    }
  }

  // The row `argument` is, with the value it carries in itself; nullptr
  // for none.
  const OptionRow* find(std::string_view argument, std::string_view& joined_value) const {
    if (argument.size() <= at_) {
      return nullptr;
    }
    for (std::size_t i : rows_by_char_[static_cast<unsigned char>(argument[at_])]) {
      const OptionRow& row = rows_[i];
      if (argument == row.name) {
        joined_value = {};
        return &row;
      }
      if ((row.arity == Arity::joined || row.arity == Arity::joined_or_separate) &&
          starts_with(argument, row.name) && argument.size() > row.name.size()) {
        joined_value = argument.substr(row.name.size());
        return &row;
      }
    }
    return nullptr;
  }

 private:
  const OptionRow* rows_;
  std::size_t at_;
  std::array<std::vector<std::size_t>, 256> rows_by_char_;
};

const OptionIndex& gnu_options() {
  static const OptionIndex index(k_gnu_options, std::size(k_gnu_options), 1);
  return index;
}

const OptionIndex& msvc_options() {
  static const OptionIndex index(k_msvc_options, std::size(k_msvc_options), 0);
  return index;
}

// clang-cl in its CL mode, and cl.exe: /DNAME#value is NAME=value.
std::string msvc_definition(std::string_view text) {
  std::string out(text);
  std::size_t hash = out.find('#');
  if (hash != std::string::npos && hash < out.find('=')) {
    out[hash] = '=';
  }
  return out;
}

// An option's arguments as the line has them: itself, and its value when
// that is the next argument.
using Taken = std::array<const std::string*, 2>;

class LineReader {
 public:
  LineReader(const CompilerProgram& compiler, Reading& reading, std::string& error)
      : compiler_(compiler), reading_(reading), error_(error) {}

  bool read(const std::vector<std::string>& arguments) {
    const std::vector<std::string>* outer_arguments = arguments_;
    std::size_t outer_next = next_;
    arguments_ = &arguments;
    bool read_all = true;
    for (std::size_t i = 0; i < arguments.size() && read_all; i = next_) {
      next_ = i + 1;
      std::size_t at = i;
      read_all = read_one(arguments, at);
      next_ = std::max(next_, at + 1);
    }
    arguments_ = outer_arguments;
    next_ = outer_next;
    return read_all;
  }

 private:
  bool read_one(const std::vector<std::string>& arguments, std::size_t& i) {
    const std::string& argument = arguments[i];
    bool msvc_like = is_msvc_like(compiler_.style);
    const OptionRow* row = nullptr;
    std::string_view joined;
    std::string_view spelled = argument;
    if (msvc_like && argument.size() > 1 && (argument[0] == '/' || argument[0] == '-')) {
      row = msvc_options().find(std::string_view(argument).substr(1), joined);
    }
    if (row == nullptr && (!msvc_like || compiler_.style == CompilerStyle::clang_cl) &&
        !argument.empty() && argument[0] == '-') {
      row = gnu_options().find(spelled, joined);
      if (row != nullptr && msvc_like && row->action != Action::view &&
          row->action != Action::drop && row->action != Action::trigraphs_on &&
          row->action != Action::trigraphs_off && row->action != Action::ms_compatibility_on &&
          row->action != Action::ms_compatibility_off) {
        // clang-cl takes few GNU options (-isystem is ignored with a
        // warning): ask it, which says what it makes of them.
        row = nullptr;
      }
    }
    if (msvc_like && argument == "/link") {
      i = arguments.size();  // the rest is the linker's
      return true;
    }
    if (compiler_.style == CompilerStyle::clang_cl && row == nullptr &&
        (starts_with(argument, "/clang:") || starts_with(argument, "-clang:"))) {
      // Handed to the GNU-style driver within: asked of the compiler, and
      // read for what no macro shows (/clang:-trigraphs).
      std::string_view inner = std::string_view(argument).substr(7);
      std::string_view ignored;
      const OptionRow* within = gnu_options().find(inner, ignored);
      if (within != nullptr &&
          (within->action == Action::trigraphs_on || within->action == Action::trigraphs_off ||
           within->action == Action::ms_compatibility_on ||
           within->action == Action::ms_compatibility_off)) {
        return act(*within, std::string(inner), {}, Taken{&argument, nullptr});
      }
    }
    if (row == nullptr) {
      reading_.view.push_back(argument);
      return true;
    }
    std::string value(joined);
    bool has_value = !joined.empty();
    bool takes_value =
        row->arity == Arity::separate || (row->arity == Arity::joined_or_separate && !has_value);
    if (in_preprocessor_ && (argument == "-MD" || argument == "-MMD")) {
      takes_value = true;  // the preprocessor's own -MD names its file (-Wp,-MD,x.d)
    }
    Taken taken{&argument, nullptr};
    if (takes_value) {
      if (i + 1 >= arguments.size()) {
        error_ = "the compile line's '" + argument + "' has no value after it";
        return false;
      }
      value = arguments[++i];
      taken[1] = &value;
      next_ = i + 1;
    }
    return act(*row, argument, value, taken);
  }

  void add(Chain chain, int group, const std::string& path, bool sysroot_prefix,
           SearchDirectory::Kind kind = SearchDirectory::Kind::directory) {
    Entry entry;
    entry.directory.path =
        given_path(path, compiler_.windows_host || is_msvc_like(compiler_.style));
    entry.directory.kind = kind;
    entry.directory.system = chain == Chain::system || chain == Chain::after;
    entry.chain = chain;
    entry.group = group;
    entry.sysroot_prefix = sysroot_prefix;
    reading_.entries.push_back(std::move(entry));
  }

  void view(const Taken& taken) {
    for (const std::string* argument : taken) {
      if (argument != nullptr) {
        reading_.view.push_back(*argument);
      }
    }
  }

  bool act(const OptionRow& row, const std::string& argument, const std::string& value,
           const Taken& taken) {
    bool gnu = compiler_.style == CompilerStyle::gnu;
    bool clang = is_clang_like(compiler_.style) && compiler_.style != CompilerStyle::clang_cl;
    switch (row.action) {
      case Action::angled:
        add(Chain::angled, 0, value, !is_msvc_like(compiler_.style));
        return true;
      case Action::quoted:
        add(Chain::quoted, 0, value, gnu);
        return true;
      case Action::system:
        add(Chain::system, 0, value, gnu);
        return true;
      case Action::after:
        add(Chain::after, clang ? 1 : 0, value, gnu);
        return true;
      case Action::framework:
        if (!clang) {
          view(taken);  // GCC has -F on Darwin only, where it says what it makes of it
          return true;
        }
        add(Chain::angled, 0, value, false, SearchDirectory::Kind::framework);
        return true;
      case Action::system_framework:
        if (!clang) {
          view(taken);
          return true;
        }
        add(Chain::system, 1, value, false, SearchDirectory::Kind::framework);
        return true;
      case Action::prefix:
        reading_.prefix = value;
        return true;
      case Action::with_prefix:
        // GCC 12 puts these with -isystem, Clang 14 with -idirafter.
        if (clang) {
          add(Chain::after, 0, reading_.prefix + value, false);
        } else {
          add(Chain::system, 0, reading_.prefix + value, false);
        }
        return true;
      case Action::with_prefix_before:
        add(Chain::angled, 1, reading_.prefix + value, false);
        return true;
      case Action::define:
        reading_.macros.push_back(
            {is_msvc_like(compiler_.style) ? msvc_definition(value) : value, false});
        return true;
      case Action::undefine:
        reading_.macros.push_back({value, true});
        return true;
      case Action::include:
        reading_.includes.push_back({value, false});
        return true;
      case Action::imacros:
        reading_.imacros.push_back({value, true});
        return true;
      case Action::split:
        if (!gnu) {
          reading_.split_refused = true;
          return true;
        }
        if (!reading_.split) {
          reading_.split = true;
          for (Entry& entry : reading_.entries) {
            if (entry.chain == Chain::angled && entry.group == 0) {
              entry.chain = Chain::quoted;
            }
          }
        }
        return true;
      case Action::sysroot:
        reading_.sysroot = value;
        view(taken);
        return true;
      case Action::isysroot:
        reading_.isysroot = value;
        view(taken);
        return true;
      case Action::standard:
        reading_.standard_option = taken[1] == nullptr ? argument : argument + " " + value;
        view(taken);
        return true;
      case Action::trigraphs_on:
      case Action::trigraphs_off:
        reading_.trigraphs = row.action == Action::trigraphs_on ? Switch::on : Switch::off;
        view(taken);
        return true;
      case Action::ms_compatibility_on:
      case Action::ms_compatibility_off:
        reading_.ms_compatibility =
            row.action == Action::ms_compatibility_on ? Switch::on : Switch::off;
        view(taken);
        return true;
      case Action::preprocessor: {
        std::vector<std::string> parts;
        if (argument == "-Xpreprocessor") {
          // One argument each: -Xpreprocessor -MD -Xpreprocessor x.d.
          parts.push_back(value);
          while (next_ + 1 < arguments_->size() && (*arguments_)[next_] == "-Xpreprocessor") {
            parts.push_back((*arguments_)[next_ + 1]);
            next_ += 2;
          }
        } else {
          std::size_t at = 0;
          while (at <= value.size()) {
            std::size_t comma = std::min(value.find(',', at), value.size());
            parts.push_back(value.substr(at, comma - at));
            at = comma + 1;
          }
        }
        bool outer = in_preprocessor_;
        in_preprocessor_ = true;
        bool read_all = read(parts);
        in_preprocessor_ = outer;
        return read_all;
      }
      case Action::drop:
        return true;
      case Action::view:
        view(taken);
        return true;
    }
    return true;
  }

  const CompilerProgram& compiler_;
  Reading& reading_;
  std::string& error_;
  bool in_preprocessor_ = false;  // reading the parts of -Wp, or -Xpreprocessor
  const std::vector<std::string>* arguments_ = nullptr;  // those being read
  std::size_t next_ = 0;                                 // the one to read next
};

bool read_line(const CompilerProgram& compiler, const CompileArguments& line, Reading& reading,
               std::string& error) {
  reading = Reading{};
  if (!is_msvc_like(compiler.style) && !line.sysroot.empty()) {
    reading.sysroot = line.sysroot;
    reading.view.push_back("--sysroot=" + line.sysroot);
  }
  LineReader reader(compiler, reading, error);
  if (!reader.read(line.arguments)) {
    return false;
  }
  if (is_msvc_like(compiler.style)) {
    // Read again for what only MSVC-style options say of the source's
    // encoding: they are asked of the compiler too, and stay in the view.
    for (const std::string& argument : reading.view) {
      if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) {
        continue;
      }
      std::string_view name = std::string_view(argument).substr(1);
      if (name == "utf-8") {
        reading.source_charset = "utf-8";
      } else if (starts_with(name, "source-charset:")) {
        reading.source_charset = lower(name.substr(15));
      }
    }
  }
  return true;
}

bool check_language(const CompilerProgram& compiler, Language language, std::string& error) {
  if (language == Language::assembler && is_msvc_like(compiler.style)) {
    error = std::string("assembler is not preprocessed by ") +
            (compiler.style == CompilerStyle::msvc ? "MSVC" : "clang-cl") + " '" + compiler.path +
            "' (its ASM_MASM is not read here)";
    return false;
  }
  return true;
}

// --- the compiler's answer ------------------------------------------------

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$';
}

}  // namespace

bool parse_macro_definition(std::string_view text, MacroDefinition& macro) {
  std::size_t end = 0;
  while (end < text.size() && is_identifier_char(text[end])) {
    ++end;
  }
  if (end == 0) {
    return false;
  }
  macro = MacroDefinition{};
  macro.name = std::string(text.substr(0, end));
  if (end < text.size() && text[end] == '(') {
    std::size_t close = text.find(')', end);
    if (close == std::string_view::npos) {
      return false;
    }
    macro.function_like = true;
    macro.parameters = std::string(text.substr(end + 1, close - end - 1));
    end = close + 1;
  }
  if (end < text.size() && text[end] == ' ') {
    ++end;
  }
  macro.body = std::string(text.substr(end));
  return true;
}

namespace {

const MacroDefinition* find_macro(const std::vector<MacroDefinition>& macros,
                                  std::string_view name) {
  for (const MacroDefinition& macro : macros) {
    if (macro.name == name && !macro.function_like) {
      return &macro;
    }
  }
  return nullptr;
}

long macro_number(const std::vector<MacroDefinition>& macros, std::string_view name) {
  const MacroDefinition* macro = find_macro(macros, name);
  if (macro == nullptr) {
    return 0;
  }
  long value = 0;
  for (char c : macro->body) {
    if (c < '0' || c > '9') {
      break;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

// --- MSVC -----------------------------------------------------------------

bool msvc_option(const std::string& argument, std::string_view name) {
  return argument.size() == name.size() + 1 && (argument[0] == '/' || argument[0] == '-') &&
         std::string_view(argument).substr(1) == name;
}

bool msvc_option_value(const std::string& argument, std::string_view name,
                       std::string_view& value) {
  if (argument.size() <= name.size() || (argument[0] != '/' && argument[0] != '-') ||
      std::string_view(argument).substr(1, name.size()) != name) {
    return false;
  }
  value = std::string_view(argument).substr(1 + name.size());
  return true;
}

std::vector<std::string> split_path_list(std::string_view list, bool windows) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= list.size()) {
    std::size_t end = std::min(list.find(';', at), list.size());
    std::string_view item = list.substr(at, end - at);
    if (!item.empty()) {
      out.push_back(given_path(item, windows));
    }
    at = end + 1;
  }
  return out;
}

// The code page a /source-charset: names; 0 for one not known here.
unsigned charset_code_page(const std::string& name) {
  auto number = [](std::string_view digits) -> unsigned {
    if (digits.empty() || digits.size() > 5) {
      return 0;
    }
    unsigned value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') {
        return 0;
      }
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
  };
  if (starts_with(name, ".")) {
    return number(std::string_view(name).substr(1));
  }
  if (starts_with(name, "windows-")) {
    return number(std::string_view(name).substr(8));
  }
  if (starts_with(name, "cp")) {
    return number(std::string_view(name).substr(2));
  }
  static const std::pair<std::string_view, unsigned> k_names[] = {
      {"shift_jis", 932},      {"gb2312", 936},       {"big5", 950},
      {"ks_c_5601-1987", 949}, {"iso-8859-1", 28591}, {"us-ascii", 20127},
  };
  for (const auto& [known, page] : k_names) {
    if (name == known) {
      return page;
    }
  }
  return 0;
}

int version_major(const std::string& version) {
  int major = 0;
  for (char c : version) {
    if (c < '0' || c > '9') {
      break;
    }
    major = major * 10 + (c - '0');
  }
  return major;
}

}  // namespace

std::string compiler_message(std::string_view errors) {
  std::vector<std::string_view> lines;
  for (std::string_view line : lines_of(errors)) {
    if (line.find("error:") != std::string_view::npos && lines.size() < 3) {
      lines.push_back(line);
    }
  }
  if (lines.empty()) {
    for (std::string_view line : lines_of(errors)) {
      if (!line.empty() && lines.size() < 4) {
        lines.push_back(line);
      }
    }
  }
  std::string out;
  for (std::string_view line : lines) {
    if (!out.empty()) {
      out += " | ";
    }
    out.append(line);
  }
  return out.empty() ? "it printed nothing" : out;
}

bool compiler_style(std::string_view id, std::string_view frontend_variant, CompilerStyle& style,
                    std::string& error) {
  if (id == "GNU") {
    style = CompilerStyle::gnu;
  } else if (id == "Clang") {
    style = frontend_variant == "MSVC" ? CompilerStyle::clang_cl : CompilerStyle::clang;
  } else if (id == "AppleClang") {
    style = CompilerStyle::apple_clang;
  } else if (id == "MSVC") {
    style = CompilerStyle::msvc;
  } else {
    error = "the compiler id '" + std::string(id) +
            "' is not one whose search is known (GNU, Clang, AppleClang, MSVC)";
    return false;
  }
  return true;
}

bool language_named(std::string_view name, Language& language, std::string& error) {
  if (name == "C") {
    language = Language::c;
  } else if (name == "CXX") {
    language = Language::cxx;
  } else if (name == "ASM") {
    language = Language::assembler;
  } else {
    error = "the language '" + std::string(name) + "' is not one preprocessed here (C, CXX, ASM)";
    return false;
  }
  return true;
}

std::vector<std::string> split_unix_command(std::string_view text) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;
  char quote = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      if (i + 1 < text.size()) {
        current += text[++i];
      }
      in_argument = true;
    } else if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        current += c;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      in_argument = true;
    } else if (is_unix_space(c)) {
      if (in_argument) {
        arguments.push_back(std::move(current));
        current.clear();
        in_argument = false;
      }
    } else {
      current += c;
      in_argument = true;
    }
  }
  if (in_argument) {
    arguments.push_back(std::move(current));
  }
  return arguments;
}

std::vector<std::string> split_windows_command(std::string_view text) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      std::size_t run = 0;
      while (i + run < text.size() && text[i + run] == '\\') {
        ++run;
      }
      if (i + run < text.size() && text[i + run] == '"') {
        current.append(run / 2, '\\');
        if (run % 2 == 1) {
          current += '"';
          i += run;  // the quote is taken
        } else {
          i += run - 1;  // the quote acts next
        }
      } else {
        current.append(run, '\\');
        i += run - 1;
      }
      in_argument = true;
    } else if (c == '"') {
      quoted = !quoted;
      in_argument = true;
    } else if (!quoted && is_unix_space(c)) {
      if (in_argument) {
        arguments.push_back(std::move(current));
        current.clear();
        in_argument = false;
      }
    } else {
      current += c;
      in_argument = true;
    }
  }
  if (in_argument) {
    arguments.push_back(std::move(current));
  }
  return arguments;
}

bool compiler_view_arguments(const CompilerProgram& compiler, Language language,
                             const CompileArguments& line, std::vector<std::string>& arguments,
                             std::string& error) {
  if (!check_language(compiler, language, error)) {
    return false;
  }
  Reading reading;
  if (!read_line(compiler, line, reading, error)) {
    return false;
  }
  arguments = std::move(reading.view);
  return true;
}

std::vector<std::string> compiler_query_arguments(const CompilerProgram& compiler,
                                                  Language language,
                                                  const std::vector<std::string>& view_arguments,
                                                  const std::string& marker,
                                                  const std::string& input) {
  std::vector<std::string> arguments{compiler.path};
  arguments.insert(arguments.end(), view_arguments.begin(), view_arguments.end());
  if (compiler.style == CompilerStyle::clang_cl) {
    arguments.insert(arguments.end(), {"/clang:-isystem" + marker, "/E", "/clang:-dM", "-v",
                                       (language == Language::cxx ? "/Tp" : "/Tc") + input});
    return arguments;
  }
  const char* name = language == Language::c     ? "c"
                     : language == Language::cxx ? "c++"
                                                 : "assembler-with-cpp";
  arguments.insert(arguments.end(), {"-isystem", marker, "-E", "-dM", "-v", "-x", name, input});
  return arguments;
}

bool parse_compiler_answer(const CompilerProgram& compiler, std::string_view output,
                           std::string_view errors, std::string_view marker, CompilerView& view,
                           std::string& error) {
  view = CompilerView{};
  auto macros = std::make_shared<std::vector<MacroDefinition>>();
  view.macros = macros;
  for (std::string_view line : lines_of(output)) {
    if (!starts_with(line, "#define ")) {
      continue;
    }
    MacroDefinition macro;
    if (parse_macro_definition(line.substr(8), macro)) {
      macros->push_back(std::move(macro));
    }
  }
  SearchDirectory marker_entry;
  marker_entry.path = given_path(marker, compiler.windows_host);
  std::string marker_key = directory_key(marker_entry, compiler.windows_host);
  enum class Part { before, quoted, angled, done } part = Part::before;
  bool marker_seen = false;
  std::vector<SearchDirectory> angled;
  for (std::string_view line : lines_of(errors)) {
    if (line == "#include \"...\" search starts here:") {
      part = Part::quoted;
      continue;
    }
    if (line == "#include <...> search starts here:") {
      part = Part::angled;
      continue;
    }
    if (line == "End of search list.") {
      if (part == Part::angled) {
        part = Part::done;
      }
      continue;
    }
    if ((part != Part::quoted && part != Part::angled) || !starts_with(line, " ")) {
      continue;
    }
    SearchDirectory entry;
    std::string_view path = line.substr(1);
    if (ends_with(path, " (framework directory)")) {
      entry.kind = SearchDirectory::Kind::framework;
      path.remove_suffix(22);
    } else if (ends_with(path, " (headermap)")) {
      entry.kind = SearchDirectory::Kind::headermap;
      path.remove_suffix(12);
    }
    entry.path = given_path(path, compiler.windows_host);
    entry.compiler = true;
    if (part == Part::quoted) {
      view.quoted.push_back(std::move(entry));
      continue;
    }
    entry.system = true;
    if (!marker_seen && entry.kind == SearchDirectory::Kind::directory &&
        directory_key(entry, compiler.windows_host) == marker_key) {
      marker_seen = true;
      view.leading = std::move(angled);
      angled.clear();
      continue;
    }
    angled.push_back(std::move(entry));
  }
  if (part != Part::done) {
    error = "the compiler '" + compiler.path + "' gave no search list: " + compiler_message(errors);
    return false;
  }
  view.angled = std::move(angled);
  return true;
}

std::vector<std::string> msvc_environment_names(const std::vector<std::string>& view_arguments) {
  std::vector<std::string> names{"INCLUDE"};
  for (const std::string& argument : view_arguments) {
    std::string_view name;
    if (msvc_option_value(argument, "external:env:", name) &&
        std::find(names.begin(), names.end(), name) == names.end()) {
      names.emplace_back(name);
    }
  }
  return names;
}

bool msvc_view(const CompilerProgram& compiler, Language language,
               const std::vector<std::string>& view_arguments,
               const std::map<std::string, std::string>& environment, CompilerView& view,
               std::string& error) {
  view = CompilerView{};
  // The version: major.minor.build.revision, as CMake reports cl.exe's.
  long parts[4] = {0, 0, 0, 0};
  std::size_t count = 0;
  bool digits = false;
  for (char c : compiler.version) {
    if (c >= '0' && c <= '9' && count < 4) {
      parts[count] = parts[count] * 10 + (c - '0');
      digits = true;
    } else if (c == '.' && digits) {
      ++count;
      digits = false;
    } else {
      break;
    }
  }
  if (digits) {
    ++count;
  }
  if (count < 2) {
    error = "the version '" + compiler.version + "' of the compiler '" + compiler.path +
            "' is not major.minor";
    return false;
  }
  long msc_ver = parts[0] * 100 + parts[1];

  std::string architecture = lower(compiler.architecture);
  std::string where = "CMAKE_<LANG>_COMPILER_ARCHITECTURE_ID";
  if (architecture.empty()) {
    std::string path = given_path(compiler.path, true);
    std::size_t slash = path.rfind('/');
    std::size_t before =
        slash == std::string::npos || slash == 0 ? std::string::npos : path.rfind('/', slash - 1);
    if (slash != std::string::npos) {
      std::size_t start = before == std::string::npos ? 0 : before + 1;
      architecture = lower(path.substr(start, slash - start));
    }
    where = "the directory of '" + compiler.path + "'";
  }
  if (architecture == "amd64") {
    architecture = "x64";
  } else if (architecture == "armv7" || architecture == "arm") {
    architecture = "arm";
  }
  if (architecture != "x64" && architecture != "x86" && architecture != "arm64" &&
      architecture != "arm") {
    error = "the architecture of MSVC '" + compiler.path + "' is not known from " + where + " ('" +
            architecture + "'; x64, x86, arm64 or arm)";
    return false;
  }

  auto value_of = [&environment](const std::string& name) {
    auto found = environment.find(name);
    return found == environment.end() ? std::string() : found->second;
  };
  bool ignore_include = false;
  bool za = false;
  bool rtti = true;
  bool unwind = false;
  bool native_wchar = true;
  bool cplusplus_macro = false;
  bool conforming_preprocessor = false;
  bool unsigned_char = false;
  bool openmp = false;
  std::string runtime = "MT";
  std::string standard;
  for (const std::string& argument : view_arguments) {
    std::string_view value;
    if (msvc_option(argument, "X")) {
      ignore_include = true;
    } else if (msvc_option_value(argument, "external:env:", value)) {
      SearchDirectory entry;
      entry.system = true;
      for (std::string& path : split_path_list(value_of(std::string(value)), true)) {
        entry.path = std::move(path);
        view.angled.push_back(entry);
      }
    } else if (msvc_option(argument, "Za")) {
      za = true;
    } else if (msvc_option(argument, "Ze")) {
      za = false;
    } else if (msvc_option(argument, "GR")) {
      rtti = true;
    } else if (msvc_option(argument, "GR-")) {
      rtti = false;
    } else if (msvc_option_value(argument, "EH", value)) {
      unwind = false;
      for (std::size_t i = 0; i < value.size(); ++i) {
        if ((value[i] == 's' || value[i] == 'a') &&
            (i + 1 >= value.size() || value[i + 1] != '-')) {
          unwind = true;
        }
      }
    } else if (msvc_option(argument, "Zc:wchar_t-")) {
      native_wchar = false;
    } else if (msvc_option(argument, "Zc:wchar_t")) {
      native_wchar = true;
    } else if (msvc_option(argument, "Zc:__cplusplus")) {
      cplusplus_macro = true;
    } else if (msvc_option(argument, "Zc:__cplusplus-")) {
      cplusplus_macro = false;
    } else if (msvc_option(argument, "Zc:preprocessor") ||
               msvc_option(argument, "experimental:preprocessor")) {
      conforming_preprocessor = true;
    } else if (msvc_option(argument, "Zc:preprocessor-")) {
      conforming_preprocessor = false;
    } else if (msvc_option(argument, "J")) {
      unsigned_char = true;
    } else if (msvc_option(argument, "openmp") || msvc_option_value(argument, "openmp:", value)) {
      openmp = true;
    } else if (msvc_option(argument, "MT") || msvc_option(argument, "MTd") ||
               msvc_option(argument, "MD") || msvc_option(argument, "MDd") ||
               msvc_option(argument, "LD") || msvc_option(argument, "LDd")) {
      runtime = argument.substr(1);
    } else if (msvc_option_value(argument, "std:", value)) {
      standard = std::string(value);
    }
  }
  if (!ignore_include) {
    for (std::string& path : split_path_list(value_of("INCLUDE"), true)) {
      SearchDirectory entry;
      entry.path = std::move(path);
      entry.system = true;
      entry.compiler = true;
      view.angled.push_back(std::move(entry));
    }
  }

  auto macros = std::make_shared<std::vector<MacroDefinition>>();
  view.macros = macros;
  auto define = [&macros](std::string name, std::string body) {
    MacroDefinition macro;
    macro.name = std::move(name);
    macro.body = std::move(body);
    macros->push_back(std::move(macro));
  };
  define("_MSC_VER", std::to_string(msc_ver));
  define("_MSC_FULL_VER", std::to_string(msc_ver * 100000 + parts[2]));
  define("_MSC_BUILD", std::to_string(parts[3]));
  define("_WIN32", "1");
  if (architecture == "x64" || architecture == "arm64") {
    define("_WIN64", "1");
  }
  if (architecture == "x64") {
    define("_M_X64", "100");
    define("_M_AMD64", "100");
  } else if (architecture == "x86") {
    define("_M_IX86", "600");
  } else if (architecture == "arm64") {
    define("_M_ARM64", "1");
  } else {
    define("_M_ARM", "7");
  }
  define("_MT", "1");
  if (runtime == "MD" || runtime == "MDd") {
    define("_DLL", "1");
  }
  if (runtime.back() == 'd') {
    define("_DEBUG", "1");
  }
  if (!za) {
    define("_MSC_EXTENSIONS", "1");
  }
  define("_INTEGRAL_MAX_BITS", "64");
  define("__STDC_HOSTED__", "1");
  bool c_standard = standard == "c11" || standard == "c17" || standard == "clatest";
  if (msc_ver >= 1915) {
    define("_MSVC_TRADITIONAL", conforming_preprocessor || c_standard ? "0" : "1");
  }
  if (language == Language::cxx) {
    std::string lang = standard == "c++17"       ? "201703L"
                       : standard == "c++20"     ? "202002L"
                       : standard == "c++latest" ? "202004L"
                                                 : "201402L";
    define("_MSVC_LANG", lang);
    define("__cplusplus", cplusplus_macro ? lang : "199711L");
    if (rtti) {
      define("_CPPRTTI", "1");
    }
    if (unwind) {
      define("_CPPUNWIND", "1");
    }
    if (native_wchar) {
      define("_NATIVE_WCHAR_T_DEFINED", "1");
      define("_WCHAR_T_DEFINED", "1");
    }
  } else {
    if (za || (c_standard && msc_ver >= 1932)) {
      define("__STDC__", "1");
    }
    if (c_standard) {
      define("__STDC_VERSION__", standard == "c11" ? "201112L" : "201710L");
    }
  }
  if (unsigned_char) {
    define("_CHAR_UNSIGNED", "1");
  }
  if (openmp) {
    define("_OPENMP", "200203");
  }
  return true;
}

bool model_preprocessing(const CompilerProgram& compiler, Language language,
                         const CompileArguments& line, const CompilerView& view,
                         Preprocessing& preprocessing, std::string& error) {
  if (!check_language(compiler, language, error)) {
    return false;
  }
  Reading reading;
  if (!read_line(compiler, line, reading, error)) {
    return false;
  }
  if (reading.split_refused) {
    error = "the compile line has -I-, which Clang refuses (it takes -iquote)";
    return false;
  }
  preprocessing = Preprocessing{};
  bool windows = compiler.windows_host || is_msvc_like(compiler.style);
  bool gnu = compiler.style == CompilerStyle::gnu;
  bool msvc = compiler.style == CompilerStyle::msvc;

  // A leading '=' (GCC: or "$SYSROOT") is the sysroot's, when there is one.
  const std::string& sysroot = !reading.isysroot.empty() ? reading.isysroot : reading.sysroot;
  for (Entry& entry : reading.entries) {
    std::string& path = entry.directory.path;
    if (!entry.sysroot_prefix || sysroot.empty()) {
      continue;
    }
    if (starts_with(path, "=")) {
      path = sysroot + path.substr(1);
    } else if (gnu && starts_with(path, "$SYSROOT")) {
      path = sysroot + path.substr(8);
    }
  }
  std::stable_sort(reading.entries.begin(), reading.entries.end(),
                   [](const Entry& a, const Entry& b) {
                     return std::make_pair(a.chain, a.group) < std::make_pair(b.chain, b.group);
                   });
  auto of_chain = [&reading](Chain chain) {
    std::vector<SearchDirectory> out;
    for (const Entry& entry : reading.entries) {
      if (entry.chain == chain) {
        out.push_back(entry.directory);
      }
    }
    return out;
  };

  // The system directories, then the others, each without what came
  // before: GCC and Clang keep a directory's first place among the system
  // ones and drop a non-system copy of one (checked; cl.exe keeps all).
  std::vector<SearchDirectory> system = view.leading;
  for (std::vector<SearchDirectory> part :
       {of_chain(Chain::system), view.angled, of_chain(Chain::after)}) {
    system.insert(system.end(), part.begin(), part.end());
  }
  std::vector<SearchDirectory> angled = of_chain(Chain::angled);
  std::vector<SearchDirectory> quoted = of_chain(Chain::quoted);
  quoted.insert(quoted.end(), view.quoted.begin(), view.quoted.end());
  if (msvc) {
    preprocessing.quoted = std::move(quoted);
    preprocessing.angled = std::move(angled);
  } else {
    // A line's copy of the compiler's own directory (-isystem /usr/include)
    // takes its place earlier, and stays the toolchain's.
    std::unordered_map<std::string, std::size_t> system_keys;
    std::vector<SearchDirectory> kept;
    for (SearchDirectory& directory : system) {
      auto [at, added] = system_keys.emplace(directory_key(directory, windows), kept.size());
      if (added) {
        kept.push_back(std::move(directory));
      } else if (directory.compiler) {
        kept[at->second].compiler = true;
      }
    }
    system = std::move(kept);
    std::unordered_set<std::string> seen;
    for (SearchDirectory& directory : angled) {
      std::string key = directory_key(directory, windows);
      if (system_keys.count(key) == 0 && seen.insert(key).second) {
        preprocessing.angled.push_back(std::move(directory));
      }
    }
    seen.clear();
    for (SearchDirectory& directory : quoted) {
      std::string key = directory_key(directory, windows);
      // GCC drops a quoted copy of a system directory too; Clang does not.
      if ((!gnu || system_keys.count(key) == 0) && seen.insert(key).second) {
        preprocessing.quoted.push_back(std::move(directory));
      }
    }
  }
  preprocessing.angled.insert(preprocessing.angled.end(), system.begin(), system.end());

  preprocessing.forced_includes = std::move(reading.imacros);
  preprocessing.forced_includes.insert(preprocessing.forced_includes.end(),
                                       reading.includes.begin(), reading.includes.end());
  preprocessing.predefined =
      view.macros ? view.macros : std::make_shared<const std::vector<MacroDefinition>>();
  preprocessing.line_macros = std::move(reading.macros);

  // The standard, from what the compiler defines.
  const std::vector<MacroDefinition>& macros = *preprocessing.predefined;
  bool cplusplus = find_macro(macros, "__cplusplus") != nullptr;
  LanguageStandard& standard = preprocessing.standard;
  standard.option = reading.standard_option;
  if (msvc && language == Language::cxx) {
    standard.version = macro_number(macros, "_MSVC_LANG");
  } else if (cplusplus) {
    standard.version = macro_number(macros, "__cplusplus");
  } else {
    standard.version = macro_number(macros, "__STDC_VERSION__");
  }
  bool strict = find_macro(macros, "__STRICT_ANSI__") != nullptr;
  standard.gnu_extensions = !is_msvc_like(compiler.style) && !strict;

  // How it lexes.
  Lexing& lexing = preprocessing.lexing;
  long version = standard.version;
  if (msvc) {
    lexing.trigraphs = reading.trigraphs == Switch::on;
    lexing.raw_strings = language == Language::cxx;
    lexing.digit_separators = language == Language::cxx;
    lexing.quoted_searches_includers = true;
  } else if (gnu) {
    if (language == Language::assembler) {
      lexing.trigraphs = reading.trigraphs == Switch::on;
    } else {
      bool iso_trigraphs = strict && (!cplusplus || version < 201703L);
      lexing.trigraphs = reading.trigraphs == Switch::on || iso_trigraphs;
      lexing.raw_strings = cplusplus ? version >= 201103L : !strict && version >= 199901L;
      lexing.digit_separators = cplusplus ? version >= 201402L : version > 201710L;
    }
    lexing.quoted_skips_own_directory = reading.split;
  } else {
    bool ms = reading.ms_compatibility == Switch::unset ? find_macro(macros, "_MSC_VER") != nullptr
                                                        : reading.ms_compatibility == Switch::on;
    // MS compatibility is no ISO mode: Clang defines no __STRICT_ANSI__ there.
    bool iso_trigraphs = strict && (!cplusplus || version < 201703L);
    lexing.trigraphs =
        reading.trigraphs == Switch::unset ? iso_trigraphs : reading.trigraphs == Switch::on;
    lexing.raw_strings = cplusplus && version >= 201103L;
    lexing.digit_separators = cplusplus ? version >= 201402L : version > 201710L;
    lexing.quoted_searches_includers = ms;
  }
  if (compiler.windows_host || msvc) {
    if (msvc) {
      if (reading.source_charset.empty()) {
        lexing.name_encoding = NameEncoding::ansi_code_page;
      } else if (reading.source_charset == "utf-8") {
        lexing.name_encoding = NameEncoding::utf8;
      } else {
        lexing.code_page = charset_code_page(reading.source_charset);
        if (lexing.code_page == 0) {
          error = "the compile line's /source-charset:" + reading.source_charset +
                  " is not a code page known here (.<number>, windows-<number>, utf-8)";
          return false;
        }
        lexing.name_encoding =
            lexing.code_page == 65001 ? NameEncoding::utf8 : NameEncoding::code_page;
        if (lexing.code_page == 65001) {
          lexing.code_page = 0;
        }
      }
    } else if (gnu) {
      lexing.name_encoding =
          version_major(compiler.version) >= 13 ? NameEncoding::utf8 : NameEncoding::ansi_code_page;
    } else {
      lexing.name_encoding = NameEncoding::utf8;
    }
  }
  return true;
}

std::vector<std::string> toolchain_directories(const Preprocessing& preprocessing) {
  std::vector<std::string> out;
  for (const SearchDirectory& directory : preprocessing.angled) {
    if (directory.compiler && directory.kind == SearchDirectory::Kind::directory) {
      out.push_back(directory.path);
    }
  }
  return out;
}

}  // namespace fernwright::scan
