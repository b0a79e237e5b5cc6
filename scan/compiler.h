#pragma once

// What a target's compiler does with its compile line before it reads a
// source: where it looks for "..." and <...> headers, which files it takes
// in first, which macros are defined, which standard it compiles to and how
// it lexes. Pure: the compile line and the compiler's own view (its
// directories and predefined macros, which compiler_query.h asks the
// compiler for and keeps) in, plain data out; no file system.
//
// The rules were checked against GCC 12.2, Clang 14.0.6 and clang-cl 14
// (on Linux, with INCLUDE set), arm-none-eabi-gcc 12.2 and
// x86_64-w64-mingw32-gcc 12 (posix): the tests set each rule's smallest case
// against the compiler's own `-E -v`. MSVC (cl.exe) could not be run: its
// model is written down from Microsoft's documentation and marked untested
// where it stands (msvc_view, read_compile_line).

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fernwright::scan {

// How a compiler reads its command line and searches for headers.
enum class CompilerStyle {
  gnu,          // CMake's GNU: gcc, g++, arm-none-eabi-gcc, mingw-w64
  clang,        // Clang with the GNU-like driver
  apple_clang,  // AppleClang: Clang, with framework directories
  msvc,         // MSVC: cl.exe, never run (modelled)
  clang_cl,     // Clang with the MSVC-like driver (CMake's frontend variant MSVC)
};

// The style of CMake's CMAKE_<LANG>_COMPILER_ID ("GNU", "Clang",
// "AppleClang", "MSVC") and CMAKE_<LANG>_COMPILER_FRONTEND_VARIANT ("GNU",
// "MSVC" or ""); Clang with the variant MSVC is clang-cl. False, naming the
// id, for any other compiler, which is not modelled.
bool compiler_style(std::string_view id, std::string_view frontend_variant, CompilerStyle& style,
                    std::string& error);

// A language as CMake names it.
enum class Language {
  c,          // C
  cxx,        // CXX
  assembler,  // ASM, as GCC and Clang compile a .S file: preprocessed as assembler-with-cpp
};

// The Language of CMake's "C", "CXX" or "ASM"; false, naming it, for any
// other (ASM_MASM and the like are not preprocessed this way).
bool language_named(std::string_view name, Language& language, std::string& error);

// The compiler a target's language is compiled with.
struct CompilerProgram {
  std::string path;  // CMAKE_<LANG>_COMPILER: the program run (absolute, as CMake gives it)
  CompilerStyle style = CompilerStyle::gnu;
  std::string version;  // CMAKE_<LANG>_COMPILER_VERSION ("12.2.0"; MSVC "19.38.33134.0")
  // MSVC only: CMAKE_<LANG>_COMPILER_ARCHITECTURE_ID ("x64", "X86",
  // "ARM64", "ARMV7"); "" takes the name of the directory cl.exe is in
  // (.../Hostx64/arm64/cl.exe).
  std::string architecture;
  // The build runs on Windows: paths are compared as Windows compares them
  // ('\' is '/', case ignored), and include names are read in an encoding
  // (Lexing::name_encoding).
  bool windows_host = false;
};

// CMake's separate_arguments(UNIX_COMMAND): arguments end at unquoted
// white space (space, tab, LF, CR, VT, FF); '...' and "..." group and are
// removed; a backslash takes the next character as it is, inside either
// quote too, and is dropped at the end. An empty quoted argument ("" or '')
// is kept as one empty argument, as the shell keeps it; a quote left open
// runs to the end. Unlike sh, nothing is expanded ($, `, ~ stay) and a
// backslash escapes inside '...'.
std::vector<std::string> split_unix_command(std::string_view text);

// CMake's separate_arguments(WINDOWS_COMMAND): arguments end at white space
// outside "..."; a '"' opens or closes a quoted part (so "a""b" is ab);
// backslashes are literal unless a '"' follows them, when 2n give n and
// the quote acts, and 2n+1 give n and a literal '"'; ' is an ordinary
// character. "" gives an empty argument.
std::vector<std::string> split_windows_command(std::string_view text);

// What the compile line has beyond the compiler's path.
struct CompileArguments {
  // The arguments in the order the compiler gets them (CMake's Ninja rule:
  // $DEFINES $INCLUDES $FLAGS, i.e. the definitions, the target's -I then
  // its -isystem directories, then CMAKE_<LANG>_FLAGS, the configuration's
  // flags, the options and the standard's option), each one argument
  // already (split_unix_command, split_windows_command).
  std::vector<std::string> arguments;
  // CMAKE_SYSROOT, or "": CMake gives GNU and Clang --sysroot=<it> ahead of
  // every other argument, so that one in the flags wins. Not used by MSVC
  // and clang-cl.
  std::string sysroot;
};

// A directory the preprocessor searches, or a framework directory.
struct SearchDirectory {
  enum class Kind {
    directory,  // <dir>/<name>
    framework,  // Clang's -F, -iframework: <dir>/<A>.framework/Headers/<rest> for <A/rest>
    headermap,  // a Clang header map file (Xcode's .hmap), which is not a directory
  };
  // As the line or the compiler gives it ('/' for '\' with windows_host);
  // a relative one is relative to the compiler's working directory.
  std::string path;
  Kind kind = Kind::directory;
  // A system directory: -isystem, -idirafter, the compiler's own, /external:I.
  bool system = false;
  // The compiler's own (its installation, its specs, INCLUDE), not the line's.
  bool compiler = false;
};

// A file the compiler reads before the source, as if it were included on
// the source's first line. GCC and Clang look for it in the compiler's
// working directory first, then on the quoted list and the angled list,
// never beside the source (checked); MSVC's /FI as #include "name"
// (untested).
struct ForcedInclude {
  std::string name;          // as given
  bool macros_only = false;  // -imacros: only its #defines count, nothing it emits
};

// One -D or -U of the line (/D, /U), in the line's order.
struct LineMacro {
  // -D: "NAME", "NAME=value" or "NAME(x)=value" as CMake keeps a compile
  // definition (parse_compile_definition in include_lines.h reads it; "NAME"
  // alone is 1); MSVC's /DNAME#value is given as NAME=value. -U: the name.
  std::string text;
  bool undefine = false;
};

// A macro the compiler defines before it reads anything (`-dM`).
struct MacroDefinition {
  std::string name;
  bool function_like = false;
  std::string parameters;  // between the parentheses, as printed ("c", "x, ..."); "" if none
  std::string body;        // the replacement list as printed; "" for an empty one
};

// What the compiler itself searches and defines for one set of flags,
// before the line's own directories and macros are added: the answer of
// `<compiler> <flags> -E -dM -v`, or the MSVC model.
struct CompilerView {
  std::vector<SearchDirectory> quoted;  // its own directories for "" only (normally none)
  // Its own directories that come before the line's -isystem ones: those a
  // -specs file adds with -isystem (newlib-nano's), and the CPATH ones.
  std::vector<SearchDirectory> leading;
  // Its own directories after the line's -isystem and before its
  // -idirafter: the installation's, the sysroot's, C_INCLUDE_PATH's,
  // INCLUDE's. None with -nostdinc (GCC, Clang) or /X (MSVC).
  std::vector<SearchDirectory> angled;
  // In the compiler's order; shared, never changed, so that every target
  // of one view holds the same list (and a reader can key on it).
  std::shared_ptr<const std::vector<MacroDefinition>> macros;
};

// The encoding in which an include's name becomes the name the system
// opens. Each holds for files without a byte order mark (MSVC reads a file
// with one as UTF-8 or UTF-16 whatever its options).
enum class NameEncoding {
  bytes,           // the name's bytes are the file name (every compiler on POSIX)
  utf8,            // UTF-8, turned into UTF-16 (Clang and clang-cl on Windows; MSVC /utf-8)
  ansi_code_page,  // the process's ANSI code page (MSVC by default; mingw-w64 GCC before 13)
  code_page,       // the code page in Lexing::code_page (MSVC /source-charset:.N)
};

// How the source text is read where it decides what an #include names.
struct Lexing {
  bool trigraphs = false;         // ??= is #, ??/ is \ ...
  bool raw_strings = false;       // R"x(...)x" is one literal
  bool digit_separators = false;  // 1'000 is one number, so ' opens no literal
  // For "...": after the including file's directory, the directories of the
  // files that included it, innermost first (MSVC; Clang in MS
  // compatibility, which clang-cl and the *-windows-msvc targets have).
  bool quoted_searches_includers = false;
  // For "...": the including file's directory is not searched (GCC's -I-).
  bool quoted_skips_own_directory = false;
  NameEncoding name_encoding = NameEncoding::bytes;
  unsigned code_page = 0;  // for NameEncoding::code_page
};

// The language standard a compile uses.
struct LanguageStandard {
  // __STDC_VERSION__ for C (201112L, 201710L, GCC 12's c2x 202000L; 0 for
  // C90, which has none), __cplusplus for C++ (MSVC: _MSVC_LANG, since its
  // __cplusplus is 199711L without /Zc:__cplusplus); 0 for assembler when
  // the compiler defines neither (GCC).
  long version = 0;
  bool gnu_extensions = false;  // a GNU mode (gnu11, gnu++17): __STRICT_ANSI__ is not defined
  std::string option;           // the last -std=, -ansi or /std: of the line; "" for the default
};

// What the preprocessor does for a target, one configuration and language.
struct Preprocessing {
  // For "..." only, after the including file's directory (see Lexing),
  // before `angled`: -iquote, in order.
  std::vector<SearchDirectory> quoted;
  // For <...>, and for "..." after `quoted`: the line's -I directories
  // (Clang: and -F, among them), then -iwithprefixbefore ones, then the
  // system ones: a -specs file's (and CPATH's), -isystem (GCC: and
  // -iwithprefix, among them; Clang: then -iframework), the compiler's
  // own, then Clang's -iwithprefix, then -idirafter, each in the line's
  // order. A directory given twice counts where the compiler keeps it:
  // GCC and Clang drop a later copy, and a non-system copy of a system
  // directory (-I /usr/include); compared by their text (with "." and
  // "//" taken out, case folded with windows_host), where the compilers
  // compare the directories themselves, so that two spellings of one
  // directory through a link both stay here. A directory that does not
  // exist stays too (the compilers drop it; nothing is found there).
  std::vector<SearchDirectory> angled;
  // In the order read: every -imacros, then every -include.
  std::vector<ForcedInclude> forced_includes;
  // The compiler's own, before the line's: the view's list itself (never
  // null after model_preprocessing).
  std::shared_ptr<const std::vector<MacroDefinition>> predefined;
  std::vector<LineMacro> line_macros;  // then these, in order
  LanguageStandard standard;
  Lexing lexing;
};

// The arguments of `line` that can change what the compiler itself
// searches and predefines (the standard, the target, -specs, sysroots,
// -nostdinc, -m and -f options, ...): the line without what the model
// applies itself (its -I, -iquote, -isystem, -idirafter, -F, -D, -U,
// -include, -imacros and their MSVC forms) and without what cannot matter
// or would write files (-o, -c, -M and dependency options, -W warnings,
// -g, -x). -Wp,a,b and -Xpreprocessor a are read as a and b. With
// line.sysroot first as --sysroot=. Equal results ask the compiler once
// (compiler_query.h). False when an option lacks its argument, naming it.
bool compiler_view_arguments(const CompilerProgram& compiler, Language language,
                             const CompileArguments& line, std::vector<std::string>& arguments,
                             std::string& error);

// The arguments that ask a GNU-style or clang-cl compiler for its view of
// `view_arguments`: `-isystem <marker>` (clang-cl: /clang:-isystem<marker>)
// after them, so that the answer tells the directories that come before the
// line's -isystem from those after it, then `-E -dM -v -x c|c++|
// assembler-with-cpp <input>` (clang-cl: /E /clang:-dM -v /Tc|/Tp<input>).
// `marker` must be an existing directory that no flag names, `input` an
// empty file. The compiler's path comes first.
std::vector<std::string> compiler_query_arguments(const CompilerProgram& compiler,
                                                  Language language,
                                                  const std::vector<std::string>& view_arguments,
                                                  const std::string& marker,
                                                  const std::string& input);

// What a compiler's standard error says of its failure, for a message:
// its lines that say "error:" (at most 3), else its first 4 lines, joined by
// " | "; "it printed nothing" for none.
std::string compiler_message(std::string_view errors);

// One line of `-dM` with its "#define " taken off: "NAME body",
// "NAME(params) body" or "NAME". False for a line that does not begin with
// a macro name or leaves a parameter list open.
bool parse_macro_definition(std::string_view text, MacroDefinition& macro);

// Reads the compiler's answer to compiler_query_arguments: the macros from
// its standard output (`#define NAME BODY` lines), the directories from its
// standard error, between `#include "..." search starts here:`, `#include
// <...> search starts here:` and `End of search list.`, one a line after a
// space, " (framework directory)" or " (headermap)" after a framework or a
// header map. The entries before `marker` go to CompilerView::leading, the
// marker itself is dropped. False, with compiler_message, when the search
// list is not there (a compiler that printed something else, or in another
// language: run it with LC_ALL=C).
bool parse_compiler_answer(const CompilerProgram& compiler, std::string_view output,
                           std::string_view errors, std::string_view marker, CompilerView& view,
                           std::string& error);

// The environment variables msvc_view reads for `view_arguments`: INCLUDE
// and those named by /external:env:.
std::vector<std::string> msvc_environment_names(const std::vector<std::string>& view_arguments);

// MSVC's view, modelled, untested (cl.exe cannot run here): its
// directories are INCLUDE's (none with /X), after those of each
// /external:env:<name>, in order; no directory is dropped as a duplicate.
// Its macros: _MSC_VER, _MSC_FULL_VER and _MSC_BUILD from the version;
// _WIN32, and by the architecture _WIN64, _M_X64/_M_AMD64 100, _M_IX86 600,
// _M_ARM64 1 or _M_ARM 7; _MT, _DLL and _DEBUG by /MT, /MD, /MTd, /MDd,
// /LD, /LDd (/MT by default); _MSC_EXTENSIONS (not with /Za),
// _INTEGRAL_MAX_BITS 64, __STDC_HOSTED__, _MSVC_TRADITIONAL (0 with
// /Zc:preprocessor); for C++ _MSVC_LANG and __cplusplus (199711L without
// /Zc:__cplusplus) by /std: (c++14 by default, c++17, c++20, c++latest
// 202004L), _CPPRTTI (not with /GR-), _CPPUNWIND with /EHs or /EHa,
// _NATIVE_WCHAR_T_DEFINED and _WCHAR_T_DEFINED (not with /Zc:wchar_t-);
// for C __STDC_VERSION__ and __STDC__ with /std:c11 or /std:c17 (__STDC__
// also with /Za); _CHAR_UNSIGNED with /J, _OPENMP 200203 with /openmp.
// `environment` holds the values of msvc_environment_names (a missing name
// is empty). False for an architecture that is not known, naming where it
// was looked for, or a version that is not "major.minor...".
bool msvc_view(const CompilerProgram& compiler, Language language,
               const std::vector<std::string>& view_arguments,
               const std::map<std::string, std::string>& environment, CompilerView& view,
               std::string& error);

// What the preprocessor does with `line`, given the compiler's view of the
// line's compiler_view_arguments. GCC and Clang: the search as in
// Preprocessing; a leading '=' of -I, and for GCC of -iquote, -isystem and
// -idirafter, or GCC's "$SYSROOT", stands for the last -isysroot, else the
// last --sysroot (line.sysroot among them), else stays: a sysroot the
// compiler was built with is not known here; -I- (GCC) makes the -I before
// it quoted-only and sets quoted_skips_own_directory. MSVC and clang-cl:
// /I and -I, then /external:I, then the view's directories (cl.exe:
// untested). The standard from the view's macros; lexing as GCC 12 and
// Clang 14 do it: trigraphs in ISO modes (__STRICT_ANSI__, which Clang's
// MS compatibility never defines) before C++17, not for GCC's assembler,
// or with -trigraphs (Clang: -ftrigraphs and -fno-trigraphs, last wins;
// clang-cl /Zc:trigraphs[-]); raw strings in C++11 on and, for GCC, in
// gnu99 and later C; digit separators in C++14 on and in C2x; for
// assembler GCC has neither, Clang reads as the -std given. The name
// encoding with windows_host (untested, no Windows compiler runs here):
// cl.exe the ANSI code page unless /utf-8 or /source-charset: (utf-8,
// .<code page>, windows-<n>, cp<n>, a few names); clang-cl and Clang
// UTF-8; mingw-w64 GCC before 13 the ANSI code page, 13 and later UTF-8
// (the UTF-8 manifest it has from 13, on Windows 10 1903 and later).
// False when an option lacks its argument, for -I- with Clang (which
// refuses it) and for a /source-charset: that is not known, naming it.
bool model_preprocessing(const CompilerProgram& compiler, Language language,
                         const CompileArguments& line, const CompilerView& view,
                         Preprocessing& preprocessing, std::string& error);

// The toolchain's own header directories as the target's compiler searches
// them with its final flags: the entries of `preprocessing.angled` that are
// the compiler's (SearchDirectory::compiler), directories only, in order.
// None with -nostdinc; a -specs file's and INCLUDE's are among them.
std::vector<std::string> toolchain_directories(const Preprocessing& preprocessing);

}  // namespace fernwright::scan
