# fernwright_add_directories(<target> <top directory>
#                            [KEEP_HIDDEN]
#                            [EXCLUDE <regular expression>...]
#                            [EXTRA_SUFFIXES <suffix>...])
#
# Gives <target> every directory of the tree at <top directory> (relative to
# the current source directory) as an include directory, and the .c, .cpp and
# .S files in them as sources. In this order, it
#
#   1. runs fernwright in the top directory (its real path: a top that is a
#      link is resolved first), under a lock that other configures of the
#      same tree wait for, and reads the directories from the blocks it wrote;
#   2. orders them by path, each before the directories beneath it, so that
#      the include order and the sources depend on the tree alone, never on
#      the order a file system lists it in;
#   3. drops, each with everything beneath it: the build directory and any
#      other CMake build directory (one holding a CMakeCache.txt), hidden
#      directories (a name that begins with '.') unless KEEP_HIDDEN is given,
#      and directories whose path below the top matches one of the EXCLUDE
#      expressions (such as "^tests(/|$)");
#   4. lists the files of each directory kept (never subdirectories) and
#      takes those whose names end in .c, .cpp, .S or one of the
#      EXTRA_SUFFIXES (such as .s, assembled as assembler), with regard to
#      case, in order of their paths; warns about each file with a source's
#      suffix that is not taken (.s, .sx, .cc, .cxx, .c++, .C);
#   5. hands the directories and files to the target;
#   6. records each directory kept as a configure dependency, so that a plain
#      build configures again when one of them gains, loses or renames an
#      entry.
#
# The functions whose names begin with _fernwright_ do the work on paths and
# blocks without touching targets, so that a cmake -P script can test them.

include_guard(GLOBAL)

# <out>: the directories named by the blocks in <text> (as fernwright writes
# them), made absolute below <base>, the parent of the top directory, in the
# order of the file. CMake itself reads each line 1, quoted or bare, escapes
# and all: the lines become the arguments of one set(). (Every command here
# works on the whole list at once: a list grown element by element in a loop
# costs the square of its length.)
function(_fernwright_directories_from_blocks text base out)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REGEX REPLACE "\nfile\\(GLOB dir_sources [^\n]*" "" text "${text}")
  string(REPLACE "\nif(dir_sources)\n    foreach(src \${dir_sources})\n        target_sources(\${project_elf} PRIVATE \${src})\n    endforeach()\nendif()"
                 "" text "${text}")
  # What is left is the lines 1, each ending in ")": no quoted argument
  # holds a line break, since fernwright writes it as an escape.
  string(REPLACE "target_include_directories(\${project_elf} PRIVATE " "" text "${text}")
  string(REGEX REPLACE "\\)\n" "\n" text "${text}")
  set(_fernwright_found "")
  cmake_language(EVAL CODE "set(_fernwright_found\n${text})")
  # A top named like a keyword is written "PUBLIC/", one named "~..." as
  # "./~...".
  list(TRANSFORM _fernwright_found REPLACE "^\\./" "")
  list(TRANSFORM _fernwright_found REPLACE "/$" "")
  list(TRANSFORM _fernwright_found PREPEND "${base}/")
  set(${out} "${_fernwright_found}" PARENT_SCOPE)
endfunction()

# <out>: <directories> (absolute paths) ordered by path, each directory
# before those beneath it: "a", "a/b", "a b" (a plain sort would put "a b"
# before "a/b").
function(_fernwright_sort_by_path directories out)
  string(ASCII 1 separator)
  string(REPLACE "/" "${separator}" directories "${directories}")
  list(SORT directories)
  string(REPLACE "${separator}" "/" directories "${directories}")
  set(${out} "${directories}" PARENT_SCOPE)
endfunction()

# <out>: <text> as a regular expression that matches it literally.
function(_fernwright_regex_literal text out)
  string(REGEX REPLACE "([][.+*?^$()|\\])" "\\\\\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# <out>: <paths> without each of <roots> and everything beneath them.
function(_fernwright_drop_subtrees paths roots out)
  foreach(root IN LISTS roots)
    _fernwright_regex_literal("${root}" root)
    list(FILTER paths EXCLUDE REGEX "^${root}(/|$)")
  endforeach()
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()

# <out>: the <directories> of the tree at <top> that the target gets:
# without <binary_dir>, without hidden ones unless <keep_hidden>, without
# those whose path below <top> matches one of <excludes>; each with what is
# beneath it. (Other build directories show by their CMakeCache.txt once the
# files are listed.)
function(_fernwright_select directories top binary_dir keep_hidden excludes out)
  _fernwright_drop_subtrees("${directories}" "${binary_dir}" directories)
  _fernwright_regex_literal("${top}" top_expression)
  if(NOT keep_hidden)
    list(FILTER directories EXCLUDE REGEX "^${top_expression}/(.*/)?\\.")
  endif()
  if(excludes)
    # The expressions see the paths below the top; the top itself is "".
    set(relative "${directories}")
    list(TRANSFORM relative REPLACE "^${top_expression}/?" "")
    set(roots "")
    foreach(expression IN LISTS excludes)
      set(matching "${relative}")
      list(FILTER matching INCLUDE REGEX "${expression}")
      list(REMOVE_ITEM matching "")
      list(APPEND roots ${matching})
    endforeach()
    list(TRANSFORM roots PREPEND "${top}/")
    _fernwright_drop_subtrees("${directories}" "${roots}" directories)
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
# regard to case.
function(_fernwright_suffix_expression suffixes out)
  set(alternatives "")
  foreach(suffix IN LISTS suffixes)
    _fernwright_regex_literal("${suffix}" suffix)
    list(APPEND alternatives "${suffix}")
  endforeach()
  list(JOIN alternatives "|" alternatives)
  set(${out} "(${alternatives})$" PARENT_SCOPE)
endfunction()

# Splits the globbed <files> into <taken_out>, those with one of <suffixes>
# (with regard to case: Windows and macOS glob without), and <left_out>,
# those with another source's suffix.
function(_fernwright_split_sources files suffixes taken_out left_out)
  _fernwright_suffix_expression("${suffixes}" taken_expression)
  set(taken "${files}")
  list(FILTER taken INCLUDE REGEX "${taken_expression}")
  set(left "${files}")
  list(FILTER left EXCLUDE REGEX "${taken_expression}")
  set(${taken_out} "${taken}" PARENT_SCOPE)
  set(${left_out} "${left}" PARENT_SCOPE)
endfunction()

# The temporary directory that every configure of this machine shares.
function(_fernwright_lock_directory out)
  foreach(variable TMPDIR TEMP TMP)
    if(IS_DIRECTORY "$ENV{${variable}}")
      file(TO_CMAKE_PATH "$ENV{${variable}}" directory)
      set(${out} "${directory}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "/tmp" PARENT_SCOPE)
endfunction()

# Runs fernwright in <top> and sets <out> to what it wrote, under a lock on
# <top>: two configures of one tree at once (Debug and Release, an IDE's two
# presets) must not read a file the other one is rewriting.
function(_fernwright_run top out)
  get_target_property(program fernwright::fernwright LOCATION)
  _fernwright_lock_directory(lock_directory)
  string(MD5 key "${top}")
  file(LOCK "${lock_directory}/fernwright-${key}.lock" GUARD FUNCTION TIMEOUT 600
       RESULT_VARIABLE locked)
  if(NOT locked EQUAL 0)
    message(FATAL_ERROR "fernwright_add_directories: cannot lock '${top}': ${locked}")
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
    string(STRIP "${error}" error)
    message(FATAL_ERROR "fernwright failed in '${top}' (${result}): ${error}")
  endif()
  file(READ "${top}/fernwright.txt" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(fernwright_add_directories target top)
  cmake_parse_arguments(PARSE_ARGV 2 arg "KEEP_HIDDEN" "" "EXCLUDE;EXTRA_SUFFIXES")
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
  get_filename_component(top_path "${top}" REALPATH BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT IS_DIRECTORY "${top_path}")
    message(FATAL_ERROR "fernwright_add_directories: '${top_path}' is not a directory")
  endif()
  get_filename_component(base "${top_path}" DIRECTORY)
  if(base STREQUAL top_path OR base STREQUAL "")
    message(FATAL_ERROR "fernwright_add_directories: '${top_path}' is the root of a file system; "
                        "its paths are absolute and need no helper: include its fernwright.txt")
  endif()
  # fernwright refuses such names below the top; above it they are the
  # helper's to refuse.
  string(REGEX REPLACE "[^[]" "" opening "${top_path}")
  string(REGEX REPLACE "[^]]" "" closing "${top_path}")
  string(LENGTH "${opening}" opening)
  string(LENGTH "${closing}" closing)
  if(top_path MATCHES "[;]|[$]<" OR NOT opening EQUAL closing)
    message(FATAL_ERROR "fernwright_add_directories: CMake cannot be told the path '${top_path}' "
                        "exactly (it holds ';', '$<' or '[' and ']' that do not pair up)")
  endif()
  foreach(suffix IN LISTS arg_EXTRA_SUFFIXES)
    if(NOT suffix MATCHES "^\\.[^/\\\\*?[]+$")
      message(FATAL_ERROR "fernwright_add_directories: '${suffix}' is no suffix such as .s")
    endif()
  endforeach()

  _fernwright_run("${top_path}" text)
  _fernwright_directories_from_blocks("${text}" "${base}" directories)
  _fernwright_sort_by_path("${directories}" directories)
  get_filename_component(binary_dir "${CMAKE_BINARY_DIR}" REALPATH)
  _fernwright_select("${directories}" "${top_path}" "${binary_dir}" "${arg_KEEP_HIDDEN}"
                     "${arg_EXCLUDE}" directories)

  # The blocks' suffixes and those asked for are taken; other suffixes of
  # sources are warned of. (Set here: a vendored fernwright includes this
  # file in a scope of its own.)
  set(suffixes .c .cpp .S ${arg_EXTRA_SUFFIXES})
  set(all_suffixes ${suffixes} .s .sx .cc .cxx .c++ .C)
  _fernwright_glob_patterns("${directories}" patterns)
  set(files "")
  if(patterns)
    file(GLOB files LIST_DIRECTORIES false ${patterns})
    # Other build directories of the tree (cmake-build-debug/, a second
    # preset's) go with everything beneath them.
    set(caches "${files}")
    list(FILTER caches INCLUDE REGEX "/CMakeCache\\.txt$")
    if(caches)
      list(TRANSFORM caches REPLACE "/CMakeCache\\.txt$" "")
      _fernwright_drop_subtrees("${directories}" "${caches}" directories)
      _fernwright_drop_subtrees("${files}" "${caches}" files)
    endif()
    _fernwright_suffix_expression("${all_suffixes}" any_source)
    list(FILTER files INCLUDE REGEX "${any_source}")
    # In order of their paths, as the directories: the tree alone decides.
    _fernwright_sort_by_path("${files}" files)
  endif()
  string(FIND "${files}" "$<" generator_expression)
  if(NOT generator_expression EQUAL -1)
    list(FILTER files INCLUDE REGEX "\\$<")
    list(JOIN files "\n  " files)
    message(FATAL_ERROR "fernwright_add_directories: CMake would read these file names as "
                        "generator expressions; rename them or EXCLUDE their directories:\n  ${files}")
  endif()
  _fernwright_split_sources("${files}" "${suffixes}" sources left_out)
  if(left_out)
    list(JOIN left_out "\n  " shown)
    message(WARNING "fernwright_add_directories(${target}): these files are not sources of "
                    "'${target}', since their suffixes are not among .c, .cpp and .S; add them "
                    "with EXTRA_SUFFIXES (such as .s for a startup file) or rename them:\n  ${shown}")
  endif()

  if(directories)
    target_include_directories("${target}" PRIVATE ${directories})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${directories})
  endif()
  if(sources)
    target_sources("${target}" PRIVATE ${sources})
    # .s and .sx are assembler whatever CMake makes of the suffix.
    set(assembler "${sources}")
    list(FILTER assembler INCLUDE REGEX "\\.(s|sx)$")
    if(assembler)
      set_source_files_properties(${assembler} PROPERTIES LANGUAGE ASM)
    endif()
  endif()
endfunction()
