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
#   4. globs the files of each directory kept (never subdirectories) with the
#      suffixes .c, .cpp, .S and the EXTRA_SUFFIXES (such as .s, assembled as
#      assembler), and warns about each file with a source's suffix that is
#      not taken (.s, .sx, .cc, .cxx, .c++, .C);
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
# and all: it is turned into a list(APPEND) of the same argument.
function(_fernwright_directories_from_blocks text base out)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "target_include_directories(\${project_elf} PRIVATE "
                 "list(APPEND _fernwright_found " text "${text}")
  string(REGEX REPLACE "\nfile\\(GLOB dir_sources [^\n]*" "" text "${text}")
  string(REPLACE "\nif(dir_sources)\n    foreach(src \${dir_sources})\n        target_sources(\${project_elf} PRIVATE \${src})\n    endforeach()\nendif()"
                 "" text "${text}")
  set(_fernwright_found "")
  cmake_language(EVAL CODE "${text}")
  set(directories "")
  foreach(directory IN LISTS _fernwright_found)
    # A top named like a keyword is written "PUBLIC/", one named "~..." as
    # "./~...".
    string(REGEX REPLACE "^\\./" "" directory "${directory}")
    string(REGEX REPLACE "/$" "" directory "${directory}")
    list(APPEND directories "${base}/${directory}")
  endforeach()
  set(${out} "${directories}" PARENT_SCOPE)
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

# <out>: the <directories> of the tree at <top> (sorted by path) that the
# target gets: without <binary_dir> and other CMake build directories,
# without hidden ones unless <keep_hidden>, without those whose path below
# <top> matches one of <excludes>; each with what is beneath it.
function(_fernwright_select directories top binary_dir keep_hidden excludes out)
  set(kept "")
  set(dropped "")  # the directory whose subtree is being dropped
  string(LENGTH "${top}/" top_length)
  foreach(directory IN LISTS directories)
    if(NOT dropped STREQUAL "")
      string(FIND "${directory}/" "${dropped}/" at)
      if(at EQUAL 0)
        continue()
      endif()
      set(dropped "")
    endif()
    if(directory STREQUAL top)
      set(relative "")
    else()
      string(SUBSTRING "${directory}" ${top_length} -1 relative)
    endif()
    set(drop FALSE)
    string(FIND "${directory}/" "${binary_dir}/" at)
    if(at EQUAL 0 OR EXISTS "${directory}/CMakeCache.txt")
      set(drop TRUE)
    elseif(NOT keep_hidden AND relative MATCHES "(^|/)\\.")
      set(drop TRUE)
    else()
      foreach(expression IN LISTS excludes)
        if(NOT relative STREQUAL "" AND relative MATCHES "${expression}")
          set(drop TRUE)
          break()
        endif()
      endforeach()
    endif()
    if(drop)
      set(dropped "${directory}")
    else()
      list(APPEND kept "${directory}")
    endif()
  endforeach()
  set(${out} "${kept}" PARENT_SCOPE)
endfunction()

# <out>: a glob pattern for each of <suffixes> in each of <directories>, the
# characters a glob reads specially in the directories' paths bracketed.
function(_fernwright_glob_patterns directories suffixes out)
  string(REPLACE "[" "[[]" directories "${directories}")
  string(REPLACE "*" "[*]" directories "${directories}")
  string(REPLACE "?" "[?]" directories "${directories}")
  set(patterns "")
  foreach(directory IN LISTS directories)
    foreach(suffix IN LISTS suffixes)
      list(APPEND patterns "${directory}/*${suffix}")
    endforeach()
  endforeach()
  set(${out} "${patterns}" PARENT_SCOPE)
endfunction()

# A regular expression that matches a path ending in one of <suffixes>, with
# regard to case.
function(_fernwright_suffix_expression suffixes out)
  set(alternatives "")
  foreach(suffix IN LISTS suffixes)
    string(REGEX REPLACE "([][.+*?^$()|\\\\])" "\\\\\\1" suffix "${suffix}")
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
  list(REMOVE_DUPLICATES all_suffixes)
  _fernwright_glob_patterns("${directories}" "${all_suffixes}" patterns)
  set(files "")
  if(patterns)
    file(GLOB files LIST_DIRECTORIES false ${patterns})
    # Where globs ignore case, "*.s" finds the .S files again.
    list(REMOVE_DUPLICATES files)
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
