# fernwright_add_directories(<target> <top directory>
#                            [KEEP_HIDDEN]
#                            [ALL_INCLUDE_DIRECTORIES]
#                            [EXCLUDE <pattern>...]
#                            [EXTRA_SUFFIXES <suffix>...])
#
# Gives <target> the .c, .cpp and .S files of the tree at <top directory>
# (relative to the current source directory) as sources, and its directories
# in which an #include can find something as include directories. In this
# order, it
#
#   1. runs fernwright in the top directory (its real path: a top that is a
#      link is resolved first), under a lock of this user's own that other
#      configures of the same tree wait for, reads the directories from the
#      blocks it wrote, as data (a file that is not as fernwright writes it,
#      or an empty one, a top that could not be listed, fails the configure),
#      and moves the file to the build tree (<target>.txt in fernwright/)
#      unless one was there before;
#   2. orders them by path, each before the directories beneath it, so that
#      the include order and the sources depend on the tree alone, never on
#      the order a file system lists it in;
#   3. drops, each with everything beneath it: the build directory and any
#      other CMake build directory (one holding a CMakeCache.txt or
#      CMakeFiles/<version>/), the
#      directories between them and the top that hold nothing else, hidden
#      directories (a name that begins with '.') unless KEEP_HIDDEN is given,
#      and the directories that the EXCLUDE patterns (as in a .gitignore)
#      leave out;
#   4. lists what each directory kept holds, and takes the files whose names
#      end in .c, .cpp, .S or one of the EXTRA_SUFFIXES (such as .s,
#      assembled as assembler), with regard to case (without, where CMake's
#      glob ignores case: Windows, macOS), that no EXCLUDE pattern leaves
#      out, in order of their paths; fails the configure on a file name that
#      a CMake list cannot hold; warns about each file with a source's suffix
#      that is not taken (.s, .sx, .cc, .cxx, .c++, .C) and each pattern that
#      matches nothing;
#   5. keeps as include directories those that hold, or have beneath them,
#      anything but the sources and the directories kept (all of them with
#      ALL_INCLUDE_DIRECTORIES), fails when their flags pass the command
#      line's limit, and warns of headers in them that hide others;
#   6. hands the directories and files to the target, and warns at the end
#      of the configure of those in a language the project does not enable;
#   7. records each directory kept as a configure dependency, so that a plain
#      build configures again when one of them gains, loses or renames an
#      entry.
#
# The functions whose names begin with _fernwright_ do the work on paths and
# blocks without touching targets, so that a cmake -P script can test them.

include_guard(GLOBAL)
# The helper's own policies, whatever those of the project that includes it
# (one that asks for CMake 3.0 leaves CMP0053 unset, which reads "@x@" in
# arguments as a reference): its functions keep those they are defined under.
cmake_policy(PUSH)
cmake_policy(VERSION 3.20)
# file(REAL_PATH) resolves links before it takes "..", and no CMake warns.
if(POLICY CMP0152)
  cmake_policy(SET CMP0152 NEW)
endif()
include("${CMAKE_CURRENT_LIST_DIR}/fernwright-patterns.cmake")

# <out>: the directories named by the blocks in <text> (as fernwright writes
# them in <top>), made absolute, in the order of the file; <error_out>: why
# <text> is not what fernwright writes, or "" if it is. The text is data,
# never code: each line 1's argument is taken apart with string operations,
# and the paths found must give back, written as fernwright writes them,
# exactly the lines 1 and 2 of the file (line 2 with or without
# "LIST_DIRECTORIES false"), every block in its seven lines. Whatever else
# the file holds fails that test. (Every command here works on the whole list
# at once: a list grown element by element in a loop costs the square of its
# length.)
function(_fernwright_directories_from_blocks text top out error_out)
  set(${out} "" PARENT_SCOPE)
  set(${error_out} "it is not as fernwright writes it" PARENT_SCOPE)
  # What makes fernwright quote a path: what CMake reads specially in a bare
  # argument or a glob pattern, '@' included.
  string(ASCII 1 first)
  string(ASCII 31 last)
  string(ASCII 127 delete)
  set(specials "[${first}-${last}${delete} ()#\"\\\\$@[*?]")
  # The arguments that target_include_directories takes for keywords.
  set(keywords "AFTER|BEFORE|INTERFACE|PRIVATE|PUBLIC|SYSTEM")
  set(include_head "target_include_directories(\${project_elf} PRIVATE ")
  set(glob_head "file(GLOB dir_sources ")
  string(CONCAT rest "if(dir_sources)\n    foreach(src \${dir_sources})\n"
         "        target_sources(\${project_elf} PRIVATE \${src})\n    endforeach()\nendif()")
  string(REPLACE "\r\n" "\n" text "${text}")
  # No line of fernwright's holds a ';': a list of lines is a list of lines.
  string(FIND "${text}" ";" semicolon)
  string(FIND "${text}" "\nendif()\n${glob_head}" glob_first)
  string(FIND "${text}" "${glob_head}" glob_at)
  if(NOT semicolon EQUAL -1 OR NOT glob_first EQUAL -1 OR glob_at EQUAL 0 OR text STREQUAL "")
    return()
  endif()
  set(text "\n${text}")
  _fernwright_regex_literal("\n${include_head}" include_expression)
  _fernwright_regex_literal("\n${glob_head}" glob_expression)
  string(REGEX REPLACE "${glob_expression}[^\n]*" "" ones "${text}")
  string(REGEX REPLACE "${include_expression}[^\n]*" "" twos "${text}")
  string(REPLACE "\n${glob_head}LIST_DIRECTORIES false " "\n${glob_head}" twos "${twos}")

  # The arguments of the lines 1, one a line.
  string(REPLACE "\n${rest}" "" arguments "${ones}")
  string(REPLACE "\n${include_head}" "\n" arguments "${arguments}")
  string(REGEX REPLACE "\\)\n" "\n" arguments "${arguments}")
  string(LENGTH "${arguments}" length)
  if(length LESS 3)
    return()
  endif()
  math(EXPR length "${length} - 2")
  string(SUBSTRING "${arguments}" 1 ${length} arguments)
  string(REPLACE "\n" ";" paths "${arguments}")
  # Undone: the quotes, the escapes (each "\x" first becomes a line break and
  # x: no line holds a line break of its own), the "./" before "~" and the
  # "/" after a keyword.
  list(TRANSFORM paths REPLACE "^\"(.*)\"$" "\\1")
  string(REGEX REPLACE "\\\\(.)" "\n\\1" paths "${paths}")
  string(REPLACE "\nr" "\r" paths "${paths}")
  string(REPLACE "\nt" "\t" paths "${paths}")
  string(REGEX REPLACE "\n([^n])" "\\1" paths "${paths}")
  string(REPLACE "\nn" "\n" paths "${paths}")
  list(TRANSFORM paths REPLACE "^\\./(~.*)$" "\\1")
  list(TRANSFORM paths REPLACE "^(${keywords})/$" "\\1")

  # Written again as fernwright writes them. (Copied with string(CONCAT):
  # set() would take a path named PARENT_SCOPE or CACHE for its keyword.)
  string(REGEX REPLACE "([\\\\\"$@])" "\\\\\\1" escaped "${paths}")
  string(REPLACE "\n" "\\n" escaped "${escaped}")
  string(REPLACE "\r" "\\r" escaped "${escaped}")
  string(REPLACE "\t" "\\t" escaped "${escaped}")
  string(CONCAT lines "${escaped}")
  list(TRANSFORM lines REPLACE "^(.*${specials}.*)$" "\"\\1\"")
  list(TRANSFORM lines REPLACE "^(\"?)(~.*)$" "\\1./\\2")
  list(TRANSFORM lines REPLACE "^(${keywords})$" "\\1/")
  list(TRANSFORM lines PREPEND "${include_head}")
  list(TRANSFORM lines APPEND ")\n${rest}\n")
  list(JOIN lines "" lines)
  string(CONCAT patterns "${escaped}")
  string(REGEX REPLACE "([[*?])" "[\\1]" patterns "${patterns}")
  list(TRANSFORM patterns REPLACE "^(~.*)$" "./\\1")
  list(TRANSFORM patterns REPLACE "^(.+)$" "${glob_head}\"\\1/*.c\"  \"\\1/*.cpp\"  \"\\1/*.S\"  )\n${rest}\n")
  list(JOIN patterns "" patterns)
  if(NOT ones STREQUAL "\n${lines}" OR NOT twos STREQUAL "\n${patterns}")
    return()
  endif()

  # What fernwright writes for a walk of <top>: its name, then paths below
  # it, none with "$<", '\', an empty, "." or ".." name, or '[' and ']' that
  # do not pair up (a pair split over two lines would have merged them).
  string(REGEX MATCH "[^/]+$" name "${top}")
  _fernwright_regex_literal("${name}" name_expression)
  list(GET paths 0 first)
  string(CONCAT odd "${paths}")
  list(FILTER odd EXCLUDE REGEX "^${name_expression}(/|$)")
  string(CONCAT unreadable "${paths}")
  list(FILTER unreadable INCLUDE REGEX "[$]<|\\\\|//|/$|(^|/)\\.\\.?(/|$)")
  _fernwright_brackets_pair("${paths}" brackets_pair)
  if(NOT first STREQUAL name OR NOT odd STREQUAL "" OR NOT unreadable STREQUAL ""
     OR NOT brackets_pair)
    set(${error_out} "it names directories that are not those of '${top}'" PARENT_SCOPE)
    return()
  endif()
  # The parent of <top>, without a separator of its own ("/" and "C:/" end
  # in one, "/a" does not).
  string(REGEX REPLACE "^(.*)/[^/]+$" "\\1" base "${top}")
  list(TRANSFORM paths PREPEND "${base}/")
  set(${out} "${paths}" PARENT_SCOPE)
  set(${error_out} "" PARENT_SCOPE)
endfunction()

# <out>: <directories> (absolute paths) ordered by path, each directory
# before those beneath it: "a", "a/b", "a b" (a plain sort would put "a b"
# before "a/b"). The sort sees each byte below '/' as \3 and itself, and '/'
# as \2 and itself: then '/' comes before every other byte, and nothing a
# name holds is mistaken for a separator. Each pair is one byte again after.
function(_fernwright_sort_by_path directories out)
  string(ASCII 1 first)
  string(ASCII 2 separator)
  string(ASCII 3 escape)
  # (On the whole list at once: no ';' is among the bytes changed.)
  string(REGEX REPLACE "([${first}-.])" "${escape}\\1" directories "${directories}")
  string(REPLACE "/" "${separator}/" directories "${directories}")
  list(SORT directories)
  string(REGEX REPLACE "[${separator}${escape}](.)" "\\1" directories "${directories}")
  set(${out} "${directories}" PARENT_SCOPE)
endfunction()

# <out>: whether the '[' and ']' in <text> are as many: CMake's list
# splitting counts them, and merges the elements after one left over.
function(_fernwright_brackets_pair text out)
  string(REGEX REPLACE "[^[]+" "" opening "${text}")
  string(REGEX REPLACE "[^]]+" "" closing "${text}")
  string(LENGTH "${opening}" opening)
  string(LENGTH "${closing}" closing)
  if(opening EQUAL closing)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# <out>: <text> as a regular expression that matches it literally.
function(_fernwright_regex_literal text out)
  string(REGEX REPLACE "([][.+*?^$()|\\])" "\\\\\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# <out>: the <directories> of the tree at <top> that the target gets:
# without <binary_dir>, without hidden ones unless <keep_hidden>; each with
# what is beneath it. (Other build directories show by their CMakeCache.txt
# once the files are listed; EXCLUDE patterns come after.)
function(_fernwright_select directories top binary_dir keep_hidden out)
  _fernwright_drop_beneath("${directories}" "${binary_dir}" directories)
  _fernwright_regex_literal("${top}" top_expression)
  if(NOT keep_hidden)
    list(FILTER directories EXCLUDE REGEX "^${top_expression}/(.*/)?\\.")
  endif()
  set(${out} "${directories}" PARENT_SCOPE)
endfunction()

# <out>: a glob pattern for the files of each of <directories>, the
# characters a glob reads specially in their paths bracketed. One pattern a
# directory lists it once; the suffixes are told apart afterwards.
function(_fernwright_glob_patterns directories out)
  string(REPLACE "[" "[[]" directories "${directories}")
  string(REPLACE "*" "[*]" directories "${directories}")
  string(REPLACE "?" "[?]" directories "${directories}")
  list(TRANSFORM directories APPEND "/*")
  set(${out} "${directories}" PARENT_SCOPE)
endfunction()

# A regular expression that matches a path ending in one of <suffixes>, with
# regard to case unless <ignore_case>.
function(_fernwright_suffix_expression suffixes ignore_case out)
  set(alternatives "")
  foreach(suffix IN LISTS suffixes)
    _fernwright_regex_literal("${suffix}" suffix)
    if(ignore_case)
      # Each letter as a class of its two cases: "\.[cC][pP][pP]".
      string(LENGTH "${suffix}" length)
      math(EXPR last "${length} - 1")
      set(either "")
      foreach(i RANGE 0 ${last})
        string(SUBSTRING "${suffix}" ${i} 1 c)
        string(TOLOWER "${c}" lower)
        string(TOUPPER "${c}" upper)
        if(lower STREQUAL upper)
          string(APPEND either "${c}")
        else()
          string(APPEND either "[${lower}${upper}]")
        endif()
      endforeach()
      set(suffix "${either}")
    endif()
    list(APPEND alternatives "${suffix}")
  endforeach()
  list(JOIN alternatives "|" alternatives)
  set(${out} "(${alternatives})$" PARENT_SCOPE)
endfunction()

# Splits the globbed <files> into <taken_out>, those with one of <suffixes>,
# and <left_out>, those with another source's suffix. Without regard to case
# if <ignore_case>: where CMake's glob ignores case (Windows, macOS), the
# blocks' "*.c" takes "MAIN.C" too.
function(_fernwright_split_sources files suffixes ignore_case taken_out left_out)
  _fernwright_suffix_expression("${suffixes}" "${ignore_case}" taken_expression)
  set(taken "${files}")
  list(FILTER taken INCLUDE REGEX "${taken_expression}")
  set(left "${files}")
  list(FILTER left EXCLUDE REGEX "${taken_expression}")
  set(${taken_out} "${taken}" PARENT_SCOPE)
  set(${left_out} "${left}" PARENT_SCOPE)
endfunction()

# <out>: the directory for this user's locks, where no other user can create,
# replace or hold a file, and <make_out>: whether the helper makes it (mode
# 0700; on Windows it inherits the access rights of the user's own
# LOCALAPPDATA). <system> is the build machine's (CMAKE_HOST_SYSTEM_NAME);
# the others are the values of the environment variables of those names
# and, on macOS, what "getconf DARWIN_USER_TEMP_DIR" prints (the temporary
# directory that TMPDIR names there). Never TMPDIR, TEMP or TMP themselves: a configure
# started from MSYS and one from an IDE see different ones, and /tmp is
# everyone's. <out> is "" where no such directory is known.
#   Windows:         LOCALAPPDATA/Temp, the user's temporary directory
#                    (where TEMP and TMP point unless changed; LOCALAPPDATA
#                    itself is set by Windows at logon, never by a shell).
#   Darwin:          the user's temporary directory.
#   Linux and other: XDG_RUNTIME_DIR (the user's own, mode 0700), else
#                    fernwright/ in XDG_CACHE_HOME or else HOME/.cache.
function(_fernwright_lock_directory system xdg_runtime_dir xdg_cache_home home local_app_data
         darwin_temp out make_out)
  set(${out} "" PARENT_SCOPE)
  set(${make_out} FALSE PARENT_SCOPE)
  if(system STREQUAL "Windows")
    string(REPLACE "\\" "/" local_app_data "${local_app_data}")
    # Windows makes it for each user; where it is missing (Wine) it is made.
    if(local_app_data MATCHES "^([A-Za-z]:)?/" AND IS_DIRECTORY "${local_app_data}")
      set(${out} "${local_app_data}/Temp" PARENT_SCOPE)
      if(NOT IS_DIRECTORY "${local_app_data}/Temp")
        set(${make_out} TRUE PARENT_SCOPE)
      endif()
    endif()
  elseif(system STREQUAL "Darwin")
    string(REGEX REPLACE "(.)/+$" "\\1" darwin_temp "${darwin_temp}")
    if(darwin_temp MATCHES "^/" AND IS_DIRECTORY "${darwin_temp}")
      set(${out} "${darwin_temp}" PARENT_SCOPE)
    endif()
  elseif(xdg_runtime_dir MATCHES "^/" AND IS_DIRECTORY "${xdg_runtime_dir}")
    set(${out} "${xdg_runtime_dir}" PARENT_SCOPE)
  else()
    # Relative ones do not count, by the XDG base directory rules.
    string(REGEX REPLACE "(.)/+$" "\\1" home "${home}")
    if(xdg_cache_home MATCHES "^/")
      string(REGEX REPLACE "(.)/+$" "\\1" cache "${xdg_cache_home}")
    elseif(home MATCHES "^/")
      set(cache "${home}/.cache")
    else()
      return()
    endif()
    set(${out} "${cache}/fernwright" PARENT_SCOPE)
    set(${make_out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# <out>: the value of the environment variable <name>, "" if it is not set
# (so read, an unset one draws no --warn-uninitialized warning).
function(_fernwright_environment name out)
  if(DEFINED ENV{${name}})
    set(${out} "$ENV{${name}}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Runs fernwright in <top> and sets <out> to what it wrote, under a lock on
# <top>: two configures of one tree at once (Debug and Release, an IDE's two
# presets) must not read a file the other one is rewriting. What it wrote
# leaves the tree, unless a fernwright.txt was there before.
function(_fernwright_run top out)
  get_target_property(program fernwright::fernwright LOCATION)
  set(darwin_temp "")
  if(CMAKE_HOST_APPLE)
    execute_process(COMMAND getconf DARWIN_USER_TEMP_DIR OUTPUT_VARIABLE darwin_temp
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  foreach(variable XDG_RUNTIME_DIR XDG_CACHE_HOME HOME LOCALAPPDATA)
    _fernwright_environment(${variable} ${variable})
  endforeach()
  _fernwright_lock_directory("${CMAKE_HOST_SYSTEM_NAME}" "${XDG_RUNTIME_DIR}" "${XDG_CACHE_HOME}"
                             "${HOME}" "${LOCALAPPDATA}" "${darwin_temp}" lock_directory make)
  if(lock_directory STREQUAL "")
    message(FATAL_ERROR "fernwright_add_directories: no directory of this user's own for the lock "
                        "on '${top}': set XDG_RUNTIME_DIR or HOME (LOCALAPPDATA on Windows)")
  endif()
  if(make)
    file(MAKE_DIRECTORY "${lock_directory}")
    if(NOT CMAKE_HOST_WIN32)
      file(CHMOD "${lock_directory}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    endif()
  endif()
  # The environment may name another user's directory: after "su" without
  # "-" (or "sudo -E") XDG_RUNTIME_DIR and HOME are still the other user's,
  # who could put a link at the lock's name there, which file(LOCK) follows
  # and empties. So the directory must be this user's, and no one else's to
  # write.
  if(NOT CMAKE_HOST_WIN32 AND NOT CMAKE_HOST_APPLE)
    execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE id_result ERROR_QUIET)
    execute_process(COMMAND ls -ldn "${lock_directory}" OUTPUT_VARIABLE listing
                    RESULT_VARIABLE ls_result ERROR_QUIET)
    set(owner "")
    if(id_result EQUAL 0 AND ls_result EQUAL 0
       AND listing MATCHES "^d....-..-[^ ]* +[0-9]+ +([0-9]+) ")
      set(owner "${CMAKE_MATCH_1}")
    endif()
    if(owner STREQUAL "" OR NOT owner STREQUAL uid)
      message(FATAL_ERROR "fernwright_add_directories: the directory for the lock on '${top}', "
                          "'${lock_directory}', is not this user's alone (XDG_RUNTIME_DIR or HOME "
                          "of another user, as \"su\" without \"-\" leaves them?): log in as this "
                          "user (su -), or set XDG_RUNTIME_DIR to a directory of this user's own")
    endif()
  endif()
  string(MD5 key "${top}")
  file(LOCK "${lock_directory}/fernwright-${key}.lock" GUARD FUNCTION TIMEOUT 600
       RESULT_VARIABLE locked)
  if(NOT locked EQUAL 0)
    message(FATAL_ERROR "fernwright_add_directories: cannot lock '${top}': ${locked}")
  endif()
  set(output_file "${top}/fernwright.txt")
  set(existed FALSE)
  if(EXISTS "${output_file}" OR IS_SYMLINK "${output_file}")
    set(existed TRUE)
  endif()
  execute_process(
    COMMAND "${program}"
    WORKING_DIRECTORY "${top}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE error
    ENCODING UTF-8
  )
  if(NOT result EQUAL 0)
    # What a failed run wrote goes too: the next configure would take it for
    # a file of the tree's own and leave it there for good.
    if(NOT existed)
      file(REMOVE "${output_file}")
    endif()
    string(STRIP "${error}" error)
    if(error MATCHES "'fernwright\\.txt'")
      string(APPEND error "\n(fernwright writes its file in the directory it walks, and the helper "
                          "moves it to the build tree: a tree it cannot write to cannot be walked)")
    endif()
    message(FATAL_ERROR "fernwright failed in '${top}' (${result}): ${error}")
  endif()
  file(READ "${output_file}" text)
  if(NOT existed)
    file(REMOVE "${output_file}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# <files>, as file(GLOB) gave them for directories of <top>, each one file:
# an absolute path below <top>, none with a name that a CMake list cannot
# hold. A ';' splits a name in two (the rest reads as a path relative to the
# calling directory), a '[' or ']' that does not pair up merges the names
# after it into one, and on POSIX a '\' turns into '/' later. Fails the
# configure naming them.
function(_fernwright_check_files files top)
  _fernwright_regex_literal("${top}" top_expression)
  string(CONCAT odd "${files}")
  list(FILTER odd EXCLUDE REGEX "^${top_expression}/[^;\\]*$")
  _fernwright_brackets_pair("${files}" brackets_pair)
  if(NOT brackets_pair)
    # The one left over is in the last name.
    list(GET files -1 last)
    list(APPEND odd "${last}")
  endif()
  if(NOT odd STREQUAL "")
    list(JOIN odd "\n  " odd)
    message(FATAL_ERROR "fernwright_add_directories: a CMake list cannot hold the file names "
                        "below (with ';', '\\', or '[' and ']' that do not pair up, shown as "
                        "CMake splits them); rename them or EXCLUDE their directories:\n  ${odd}")
  endif()
endfunction()

# Run at the end of the top directory, once every language the project
# enables is known: warns of the sources the helper took in a language that
# is not enabled, which CMake leaves out of the build without a word (a
# firmware without its startup file links, but does not boot).
function(_fernwright_check_languages)
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  foreach(language IN ITEMS C CXX ASM)
    get_property(files GLOBAL PROPERTY _fernwright_sources_${language})
    list(FIND languages ${language} at)
    if(files AND at EQUAL -1)
      list(JOIN files "\n  " shown)
      message(WARNING "fernwright_add_directories: the project does not enable ${language}, so "
                      "CMake builds none of these sources: enable it (project(<name> LANGUAGES "
                      "... ${language}) or enable_language(${language})) or EXCLUDE them:\n  "
                      "${shown}")
    endif()
  endforeach()
endfunction()

function(fernwright_add_directories target top)
  cmake_parse_arguments(PARSE_ARGV 2 arg "KEEP_HIDDEN;ALL_INCLUDE_DIRECTORIES" ""
                        "EXCLUDE;EXTRA_SUFFIXES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "fernwright_add_directories: unknown arguments: ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "fernwright_add_directories: '${target}' is not a target")
  endif()
  if(NOT TARGET fernwright::fernwright)
    message(FATAL_ERROR "fernwright_add_directories: the fernwright::fernwright target is missing; "
                        "call find_package(fernwright CONFIG REQUIRED) first")
  endif()
  # A leading '~' is a name, as it is to fernwright: the path is made
  # absolute here, since some CMakes' path commands would read a home
  # directory into it.
  set(top_path "")
  string(APPEND top_path "${top}")
  if(CMAKE_HOST_WIN32)
    string(REPLACE "\\" "/" top_path "${top_path}")
    set(absolute "^([A-Za-z]:)?/")
  else()
    set(absolute "^/")
  endif()
  if(NOT top_path MATCHES "${absolute}")
    set(top_path "${CMAKE_CURRENT_SOURCE_DIR}/${top_path}")
  endif()
  file(REAL_PATH "${top_path}" top_path)
  if(NOT IS_DIRECTORY "${top_path}")
    message(FATAL_ERROR "fernwright_add_directories: '${top_path}' is not a directory")
  endif()
  get_filename_component(base "${top_path}" DIRECTORY)
  if(base STREQUAL top_path OR base STREQUAL "" OR top_path MATCHES "/$")
    message(FATAL_ERROR "fernwright_add_directories: '${top_path}' is the root of a file system; "
                        "its paths are absolute and need no helper: include its fernwright.txt")
  endif()
  # fernwright refuses such names below the top; above it they are the
  # helper's to refuse.
  _fernwright_brackets_pair("${top_path}" brackets_pair)
  if(top_path MATCHES "[;\\]|[$]<" OR NOT brackets_pair)
    message(FATAL_ERROR "fernwright_add_directories: CMake cannot be told the path '${top_path}' "
                        "exactly (it holds ';', '\\', '$<' or '[' and ']' that do not pair up)")
  endif()
  foreach(suffix IN LISTS arg_EXTRA_SUFFIXES)
    if(NOT suffix MATCHES "^\\.[^/\\\\*?[]+$")
      message(FATAL_ERROR "fernwright_add_directories: '${suffix}' is no suffix such as .s")
    endif()
  endforeach()

  _fernwright_run("${top_path}" text)
  if(text STREQUAL "")
    message(FATAL_ERROR "fernwright_add_directories: fernwright could not list '${top_path}' "
                        "(it wrote no block, not even the top directory's): is it readable?")
  endif()
  _fernwright_directories_from_blocks("${text}" "${top_path}" directories error)
  if(NOT error STREQUAL "")
    message(FATAL_ERROR "fernwright_add_directories: '${top_path}/fernwright.txt' is not taken: "
                        "${error} (did something else write it?)")
  endif()
  # Kept only once it is fernwright's: whatever else was put at its name (a
  # link to a file of this user's) is never copied to the build tree.
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/fernwright/${target}.txt" "${text}")
  _fernwright_sort_by_path("${directories}" directories)
  string(CONCAT walked "${directories}")
  file(REAL_PATH "${CMAKE_BINARY_DIR}" binary_dir)
  # The build directory goes only where it lies in the tree: a tree in the
  # build tree (FetchContent's _deps/<name>-src) is taken whole.
  _fernwright_regex_literal("${top_path}" top_expression)
  if(binary_dir STREQUAL top_path)
    message(FATAL_ERROR "fernwright_add_directories: '${top_path}' is the build directory; "
                        "configure in a build directory of its own (cmake -B build)")
  elseif(NOT binary_dir MATCHES "^${top_expression}/")
    set(binary_dir "")
  endif()
  _fernwright_select("${directories}" "${top_path}" "${binary_dir}" "${arg_KEEP_HIDDEN}"
                     directories)
  _fernwright_exclude("${top_path}" "${arg_EXCLUDE}" TRUE "${directories}" excluded matched)
  _fernwright_drop_beneath("${directories}" "${excluded}" directories)

  # The blocks' suffixes and those asked for are taken; other suffixes of
  # sources are warned of. (Set here: a vendored fernwright includes this
  # file in a scope of its own.)
  set(suffixes .c .cpp .S ${arg_EXTRA_SUFFIXES})
  set(all_suffixes ${suffixes} .s .sx .cc .cxx .c++ .C)
  # CMake's glob ignores case there, and so the blocks' "*.c".
  if(CMAKE_HOST_WIN32 OR CMAKE_HOST_APPLE OR CMAKE_HOST_SYSTEM_NAME MATCHES "^(CYGWIN|MSYS)")
    set(ignore_case TRUE)
  else()
    set(ignore_case FALSE)
  endif()
  _fernwright_glob_patterns("${directories}" patterns)
  set(entries "")
  set(files "")
  set(candidates "")
  if(patterns)
    # Everything the directories hold: subdirectories, links and files.
    file(GLOB entries LIST_DIRECTORIES true ${patterns})
    # Other build directories of the tree (cmake-build-debug/, a second
    # preset's) go with everything beneath them, and so do the directories
    # that hold nothing but build directories.
    set(builds "${entries}")
    list(FILTER builds INCLUDE REGEX "/CMakeCache\\.txt$")
    list(TRANSFORM builds REPLACE "/CMakeCache\\.txt$" "")
    # One whose first configure is running (another preset's, at the same
    # time) has no CMakeCache.txt yet, but CMake's compiler checks have put
    # their sources in its CMakeFiles/<version>/ already.
    set(starting "${walked}")
    list(FILTER starting INCLUDE REGEX "/CMakeFiles/[0-9]+\\.[0-9][^/]*$")
    list(TRANSFORM starting REPLACE "/CMakeFiles/[^/]*$" "")
    list(APPEND builds ${starting})
    list(FIND builds "${top_path}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "fernwright_add_directories: '${top_path}' holds a CMakeCache.txt or "
                          "CMakeFiles/<version>/: it is a build directory, of which nothing is "
                          "taken")
    endif()
    if(NOT binary_dir STREQUAL "")
      list(APPEND builds "${binary_dir}")
    endif()
    _fernwright_build_parents("${top_path}" "${directories}" "${builds}" "${entries}" parents)
    list(APPEND builds ${parents})
    _fernwright_drop_beneath("${directories}" "${builds}" directories)
    _fernwright_drop_beneath("${entries}" "${builds}" entries)
    # fernwright's file, there for a moment while another configure of the
    # tree runs it, is nothing an #include looks for.
    list(REMOVE_ITEM entries "${top_path}/fernwright.txt")
    _fernwright_without("${entries}" "${walked}" files)
    # The directories' names were checked as the blocks were read: what is
    # left of a name a list cannot hold is among the files.
    _fernwright_check_files("${files}" "${top_path}")
    _fernwright_exclude("${top_path}" "${arg_EXCLUDE}" FALSE "${files}" excluded matched_files)
    list(APPEND matched ${matched_files})
    _fernwright_without("${files}" "${excluded}" candidates)
    _fernwright_suffix_expression("${all_suffixes}" "${ignore_case}" any_source)
    list(FILTER candidates INCLUDE REGEX "${any_source}")
    # In order of their paths, as the directories: the tree alone decides.
    _fernwright_sort_by_path("${candidates}" candidates)
  endif()
  _fernwright_without("${arg_EXCLUDE}" "${matched}" unmatched)
  if(unmatched)
    list(JOIN unmatched "\n  " shown)
    message(WARNING "fernwright_add_directories(${target}): these EXCLUDE patterns match nothing "
                    "in '${top_path}':\n  ${shown}")
  endif()
  string(FIND "${candidates}" "$<" generator_expression)
  if(NOT generator_expression EQUAL -1)
    list(FILTER candidates INCLUDE REGEX "\\$<")
    list(JOIN candidates "\n  " candidates)
    message(FATAL_ERROR "fernwright_add_directories: CMake would read these file names as "
                        "generator expressions; rename them or EXCLUDE them:\n  ${candidates}")
  endif()
  _fernwright_split_sources("${candidates}" "${suffixes}" "${ignore_case}" sources left_out)
  if(left_out)
    list(JOIN left_out "\n  " shown)
    message(WARNING "fernwright_add_directories(${target}): these files are not sources of "
                    "'${target}', since their suffixes are not among .c, .cpp and .S; add them "
                    "with EXTRA_SUFFIXES (such as .s for a startup file) or rename them:\n  ${shown}")
  endif()

  if(arg_ALL_INCLUDE_DIRECTORIES)
    set(include_directories "${directories}")
  else()
    _fernwright_include_directories("${top_path}" "${directories}" "${entries}" "${sources}"
                                    include_directories)
  endif()
  # The target's compile lines carry the include directories it has already
  # (another tree's, given by an earlier call) as well.
  get_target_property(flagged "${target}" INCLUDE_DIRECTORIES)
  if(flagged STREQUAL "flagged-NOTFOUND")
    set(flagged "")
  endif()
  list(APPEND flagged ${include_directories})
  _fernwright_check_command_line("${target}" "${flagged}")
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  set(cxx FALSE)
  list(FIND languages CXX at)
  if(NOT at EQUAL -1)
    set(cxx TRUE)
  endif()
  _fernwright_standard_headers(${cxx} standard)
  # Header names are found without regard to case where the glob ignores it.
  _fernwright_shadowing_report("${top_path}" "${include_directories}" "${files}" "${standard}"
                               ${ignore_case} 40 shadowing)
  if(shadowing)
    message(WARNING "fernwright_add_directories(${target}): headers in the include directories "
                    "hide others of the same name, from every #include <...> and \"...\":\n"
                    "${shadowing}")
  endif()

  if(include_directories)
    target_include_directories("${target}" PRIVATE ${include_directories})
  endif()
  if(directories)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${directories})
  endif()
  if(sources)
    target_sources("${target}" PRIVATE ${sources})
    # .s and .sx are assembler whatever CMake makes of the suffix, for the
    # target too where it was made in another directory than this call.
    set(assembler "${sources}")
    list(FILTER assembler INCLUDE REGEX "\\.(s|sx)$")
    if(assembler)
      set_source_files_properties(${assembler} DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
                                  TARGET_DIRECTORY "${target}" PROPERTIES LANGUAGE ASM)
    endif()
    _fernwright_suffix_expression(".c" "${ignore_case}" C_suffixes)
    _fernwright_suffix_expression(".cpp;.cc;.cxx;.c++" "${ignore_case}" CXX_suffixes)
    _fernwright_suffix_expression(".S;.s;.sx" FALSE ASM_suffixes)
    foreach(language IN ITEMS C CXX ASM)
      set(in_language "${sources}")
      list(FILTER in_language INCLUDE REGEX "${${language}_suffixes}")
      if(in_language)
        set_property(GLOBAL APPEND PROPERTY _fernwright_sources_${language} ${in_language})
      endif()
    endforeach()
    get_property(deferred GLOBAL PROPERTY _fernwright_languages_checked SET)
    if(NOT deferred)
      set_property(GLOBAL PROPERTY _fernwright_languages_checked TRUE)
      cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _fernwright_check_languages)
    endif()
  endif()
endfunction()

cmake_policy(POP)
