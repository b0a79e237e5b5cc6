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
#      link is resolved first), under a lock that other configures of the
#      same tree wait for, reads the directories from the blocks it wrote,
#      and moves the file to the build tree (<target>.txt in fernwright/)
#      unless one was there before;
#   2. orders them by path, each before the directories beneath it, so that
#      the include order and the sources depend on the tree alone, never on
#      the order a file system lists it in;
#   3. drops, each with everything beneath it: the build directory and any
#      other CMake build directory (one holding a CMakeCache.txt), the
#      directories between them and the top that hold nothing else, hidden
#      directories (a name that begins with '.') unless KEEP_HIDDEN is given,
#      and the directories that the EXCLUDE patterns (as in a .gitignore)
#      leave out;
#   4. lists what each directory kept holds, and takes the files whose names
#      end in .c, .cpp, .S or one of the EXTRA_SUFFIXES (such as .s,
#      assembled as assembler), with regard to case, that no EXCLUDE pattern
#      leaves out, in order of their paths; warns about each file with a
#      source's suffix that is not taken (.s, .sx, .cc, .cxx, .c++, .C) and
#      each pattern that matches nothing;
#   5. keeps as include directories those that hold, or have beneath them,
#      anything but the sources and the directories kept (all of them with
#      ALL_INCLUDE_DIRECTORIES), fails when their flags pass the command
#      line's limit, and warns of headers in them that hide others;
#   6. hands the directories and files to the target;
#   7. records each directory kept as a configure dependency, so that a plain
#      build configures again when one of them gains, loses or renames an
#      entry.
#
# The functions whose names begin with _fernwright_ do the work on paths and
# blocks without touching targets, so that a cmake -P script can test them.

include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/fernwright-patterns.cmake")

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
# without <binary_dir>, without hidden ones unless <keep_hidden>; each with
# what is beneath it. (Other build directories show by their CMakeCache.txt
# once the files are listed; EXCLUDE patterns come after.)
function(_fernwright_select directories top binary_dir keep_hidden out)
  _fernwright_drop_subtrees("${directories}" "${binary_dir}" directories)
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
# presets) must not read a file the other one is rewriting. What it wrote
# is kept as <kept> and leaves the tree, unless a fernwright.txt was there
# before.
function(_fernwright_run top kept out)
  get_target_property(program fernwright::fernwright LOCATION)
  _fernwright_lock_directory(lock_directory)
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
    string(STRIP "${error}" error)
    if(error MATCHES "'fernwright\\.txt'")
      string(APPEND error "\n(fernwright writes its file in the directory it walks, and the helper "
                          "moves it to the build tree: a tree it cannot write to cannot be walked)")
    endif()
    message(FATAL_ERROR "fernwright failed in '${top}' (${result}): ${error}")
  endif()
  file(READ "${output_file}" text)
  file(WRITE "${kept}" "${text}")
  if(NOT existed)
    file(REMOVE "${output_file}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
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

  _fernwright_run("${top_path}" "${CMAKE_CURRENT_BINARY_DIR}/fernwright/${target}.txt" text)
  _fernwright_directories_from_blocks("${text}" "${base}" directories)
  _fernwright_sort_by_path("${directories}" directories)
  set(walked "${directories}")
  get_filename_component(binary_dir "${CMAKE_BINARY_DIR}" REALPATH)
  _fernwright_select("${directories}" "${top_path}" "${binary_dir}" "${arg_KEEP_HIDDEN}"
                     directories)
  _fernwright_exclude("${top_path}" "${arg_EXCLUDE}" TRUE "${directories}" excluded matched)
  _fernwright_drop_beneath("${directories}" "${excluded}" directories)

  # The blocks' suffixes and those asked for are taken; other suffixes of
  # sources are warned of. (Set here: a vendored fernwright includes this
  # file in a scope of its own.)
  set(suffixes .c .cpp .S ${arg_EXTRA_SUFFIXES})
  set(all_suffixes ${suffixes} .s .sx .cc .cxx .c++ .C)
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
    list(APPEND builds "${binary_dir}")
    _fernwright_build_parents("${top_path}" "${directories}" "${builds}" "${entries}" parents)
    list(APPEND builds ${parents})
    _fernwright_drop_beneath("${directories}" "${builds}" directories)
    _fernwright_drop_beneath("${entries}" "${builds}" entries)
    # fernwright's file, there for a moment while another configure of the
    # tree runs it, is nothing an #include looks for.
    list(REMOVE_ITEM entries "${top_path}/fernwright.txt")
    _fernwright_without("${entries}" "${walked}" files)
    _fernwright_exclude("${top_path}" "${arg_EXCLUDE}" FALSE "${files}" excluded matched_files)
    list(APPEND matched ${matched_files})
    _fernwright_without("${files}" "${excluded}" candidates)
    _fernwright_suffix_expression("${all_suffixes}" any_source)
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
  _fernwright_split_sources("${candidates}" "${suffixes}" sources left_out)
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
  _fernwright_check_command_line("${target}" "${include_directories}")
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  set(cxx FALSE)
  list(FIND languages CXX at)
  if(NOT at EQUAL -1)
    set(cxx TRUE)
  endif()
  _fernwright_standard_headers(${cxx} standard)
  set(fold_case FALSE)
  if(CMAKE_HOST_WIN32 OR CMAKE_HOST_APPLE)
    set(fold_case TRUE)
  endif()
  _fernwright_shadowing_report("${top_path}" "${include_directories}" "${files}" "${standard}"
                               ${fold_case} 40 shadowing)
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
    # .s and .sx are assembler whatever CMake makes of the suffix.
    set(assembler "${sources}")
    list(FILTER assembler INCLUDE REGEX "\\.(s|sx)$")
    if(assembler)
      set_source_files_properties(${assembler} PROPERTIES LANGUAGE ASM)
    endif()
  endif()
endfunction()
