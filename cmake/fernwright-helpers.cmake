#[=======================================================================[.rst:
fernwright
----------

The reference of the package's commands, options and variables; the manual
(``doc/`` beside the README in the sources, ``share/doc/fernwright/doc/``
installed) tells each subject at length, from ``cmake-package.md`` on.

``find_package(fernwright CONFIG)``, or fernwright's sources vendored with
``add_subdirectory()`` or ``FetchContent``, gives a project the imported
programs ``fernwright::fernwright`` (the tool) and ``fernwright::scan``
(``fernwright-scan``, the package's own program) and the two commands below.

The commands give targets the sources and include directories of a source
tree as a firmware team lays one out: found by walking the tree at
configure time, chosen by a few options, and kept in step with the tree by
the build. The walk and every choice are made by ``fernwright-scan``, which
reads a request from the build tree and writes its answer there; nothing is
written into the source tree, and no text that came from the tree is ever
evaluated as CMake code (the answer holds it in bracket arguments). The
commands do not run the tool and write no ``fernwright.txt``.

.. command:: fernwright_scan

  .. code-block:: cmake

    fernwright_scan(<prefix> <top> [<option>...])

  Walks the tree at ``<top>`` and sets these variables in the caller's
  scope, and nothing else, without touching a target:

  ``<prefix>_SOURCES``
    The sources: the files ending in ``.c``, ``.cpp``, ``.S`` or one of the
    ``EXTRA_SUFFIXES``, regular files or links to one, absolute, in path
    order.
  ``<prefix>_<language>_SOURCES``
    Those of ``<prefix>_SOURCES`` that are compiled as ``<language>``
    (``C``, ``CXX``, ``ASM``, or a language named with a suffix).
  ``<prefix>_HEADERS``
    The files with a header's suffix (``.h``, ``.hh``, ``.hpp``, ``.hxx``,
    ``.h++``, ``.inc``, ``.inl``, in any case; ``Makefile.inc`` is none) in
    the directories kept, but those CMake would not find as sources (a link
    to no file, one the user cannot read, a name CMake cannot be told),
    which a warning names.
  ``<prefix>_INCLUDE_DIRECTORIES``
    The include directories, absolute, in include order.
  ``<prefix>_DIRECTORIES``
    Every directory walked and kept.
  ``<prefix>_TOP``
    The top's real path.

  ``<top>`` is taken relative to the current source directory; a top that
  is a link is resolved first, and one named ``~`` or ``~alice`` is a
  directory of that name, not a home. The walk says once what it walks
  (``-- fernwright_scan: walking '<top>' - <n> directories, <m> sources``,
  or ``- failed`` and then why) and prints its warnings once. Each
  directory kept is a configure dependency, so a build configures again
  when one gains, loses or renames an entry. ``${CMAKE_CURRENT_BINARY_DIR}/fernwright/<prefix>.txt``
  records what was taken and what was left out, and by which pattern
  (``<prefix>-2.txt`` for a second walk of the same name in one directory).

.. command:: fernwright_add_directories

  .. code-block:: cmake

    fernwright_add_directories(<target> <top> [PUBLIC|PRIVATE|INTERFACE]
                               [<option>...])

  ``fernwright_scan()`` of the tree, then the target calls: the sources
  (always private) and the headers to ``<target>``, and the include
  directories in the scope given, ``PRIVATE`` by default; ``PUBLIC`` and
  ``INTERFACE`` ones inside ``$<BUILD_INTERFACE:...>``, so that
  ``install(EXPORT)`` of the target still works. The files are grouped by
  their directories for IDEs (``source_group(TREE)``), only where an IDE
  generator or a file API query is there to read the groups; for a target
  made in another directory the groups go to that directory when it ends
  (none, if CMake has finished it, and the target keeps CMake's own
  groups). It sets no variable in the caller's scope, and its record is
  ``${CMAKE_CURRENT_BINARY_DIR}/fernwright/<target>.txt``. A tree with
  sources fails the configure for a target whose sources CMake compiles
  nowhere (an ``INTERFACE`` library, a custom target); one of headers alone
  is fine there.

Options
^^^^^^^

Both commands take the same options, read the same way:

``KEEP_HIDDEN``
  Walks hidden directories (a name that begins with ``.``) too; without it
  they are left out with everything beneath them.
``ALL_INCLUDE_DIRECTORIES``
  Every directory kept is an include directory. Without it, a directory is
  one when it, or a directory beneath it, holds anything but sources and
  directories kept: a header, any other file, a link, a directory left out.
``FOLLOW_INCLUDES``
  The include directories are those the tree's ``#include`` lines need, in
  the other rule's order: the sources are read, and every file of the tree
  their includes reach (every ``#if`` branch; macro includes through the
  ``#define`` lines read and the compile definitions); each include that is
  not found beside its file needs the first of the other rule's directories
  that has it. Every include that more than one of them resolves is named.
  A macro include that cannot be followed keeps the other rule's
  directories, and names its line; so do ``PUBLIC`` and ``INTERFACE`` ones,
  which serve files not read here. The build reads the lines again when a
  file read changes, before it compiles, and fails naming the include when
  one needs a directory outside the set; the next build then configures
  again.
``COMPILE_DEFINITIONS <definition>...``
  Definitions (``NAME``, ``NAME=value``) to follow macro includes through,
  besides those of the calling directory (and of the target, for
  ``fernwright_add_directories()``, as they stand at the call).
``EXCLUDE <pattern>...``
  Leaves out the directories and files the patterns match, each pattern
  read exactly as git reads a line of a ``.gitignore`` in the top directory
  (comments, ``!``, a trailing ``/``, ``**``, ranges, escapes). A directory
  left out goes with everything beneath it. Names compare without regard to
  case where CMake's glob ignores it (Windows, macOS). A pattern that
  matches nothing the walk looked at is named in a warning, and so, by its
  text alone, is a line that looks like a regular expression (``^`` first,
  ``$`` last, ``(a|b)``, ``.*`` inside a name).
``FIRST <pattern>...``
  Puts the include directories the patterns match, and those beneath a
  directory they match (``"b/"`` takes ``b/sub``), first, in the order of
  the patterns, the others after them in path order. A pattern with ``!``
  fails the configure.
``EXTRA_SUFFIXES <suffix>[=<language>]...``
  More suffixes of sources, such as ``.s`` for a vendor's startup file,
  each with the language CMake is to compile it as where CMake does not
  know the suffix (``.s.gcc=ASM``): that source's ``LANGUAGE`` property is
  set in the calling directory, and at the end of the configure in every
  directory that made a target, where it is not set already, so that a
  target made anywhere compiles it.
``ALLOW_SHADOWING <header>...``
  Headers whose shadowing is meant, by the name an ``#include`` gives them
  (``errno.h``, ``sys/types.h``): a name held by several include
  directories, or one that hides the toolchain's, is not reported.

The arguments are read one at a time, so a pattern whose brackets do not
pair up stays one argument (``"[]]x.c"`` and ``"b.c"`` are two). An
argument holding ``;`` fails the configure: give each pattern as an
argument of its own (a list expanded unquoted does that). An argument that
is no option where an option is expected fails the configure, naming it,
and so does more than one of ``PUBLIC``, ``PRIVATE`` and ``INTERFACE``.

At the end of the configure
^^^^^^^^^^^^^^^^^^^^^^^^^^^

For every target that compiles with a walk's include directories, the
longest compile line it can get (its include directories, definitions and
options, with those of the targets it links, and the longest
configuration's flags) is checked against the limit of this host and
compiler, and headers of the tree that hide the toolchain's own (found in
``CMAKE_<LANG>_IMPLICIT_INCLUDE_DIRECTORIES``) are named, and so are
sources in a language the project does not enable.

Variables
^^^^^^^^^

``FERNWRIGHT_COMMAND_LINE_LIMIT``
  A cache variable: the longest compile line allowed; empty (the default)
  for this host's and compiler's limit, ``0`` for none.
``FERNWRIGHT_SCAN_EXECUTABLE``
  A cache variable: a ``fernwright-scan`` for this machine, run instead of
  the package's own; vendored, it is read as ``FERNWRIGHT_EXECUTABLE`` is.

Vendored, the package builds ``fernwright`` and ``fernwright-scan`` for the
build machine at configure time (``doc/cross-builds.md``), and reads two more
cache variables:

``FERNWRIGHT_EXECUTABLE``
  An absolute path to a ``fernwright`` for this machine, built or installed
  beforehand, imported instead of the one built. With it and
  ``FERNWRIGHT_SCAN_EXECUTABLE`` both given, nothing is built (for a build
  machine without a C++ compiler); with one, the build still runs and the
  program given takes the place of its own. A relative path, or one with no
  file there, fails the configure, naming it.
``FERNWRIGHT_HOST_CXX_COMPILER``
  The build machine's C++ compiler for that build; empty (the default) for
  the one CMake finds there.
#]=======================================================================]

include_guard(GLOBAL)
# The helper's own policies, whatever those of the project that includes it:
# its functions keep those they are defined under.
cmake_policy(PUSH)
cmake_policy(VERSION 3.20)

set(FERNWRIGHT_SCAN_EXECUTABLE "" CACHE FILEPATH
    "A fernwright-scan for this machine to use instead of the package's own")
set(FERNWRIGHT_COMMAND_LINE_LIMIT "" CACHE STRING
    "Longest compile line the fernwright helpers allow (empty: this host's and compiler's \
limit; 0: none)")

# Appends the line "<key> <value>" to the request in the caller's
# <variable>, with each '\', line feed and carriage return of <value> as
# "\\", "\n" and "\r". The keys of each request, and what each holds, are
# in one table, the program's (scan/protocol.cc).
function(_fernwright_line variable key value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  string(REPLACE "\r" "\\r" value "${value}")
  set(${variable} "${${variable}}${key} ${value}\n" PARENT_SCOPE)
endfunction()

# <out>: the program to run.
function(_fernwright_program command out)
  if(FERNWRIGHT_SCAN_EXECUTABLE)
    set(program "${FERNWRIGHT_SCAN_EXECUTABLE}")
  elseif(TARGET fernwright::scan)
    get_target_property(program fernwright::scan LOCATION)
  else()
    message(FATAL_ERROR "${command}: the fernwright::scan target is missing; call "
                        "find_package(fernwright CONFIG REQUIRED) first")
  endif()
  set(${out} "${program}" PARENT_SCOPE)
endfunction()

# Prints the answer's warnings and errors (each a variable of its own, as
# they may hold a ';'), each after "<command>: ". With FATAL, the last error
# ends the configure, which nothing taken from the walk can go on with.
function(_fernwright_messages command)
  foreach(kind IN ITEMS warning error)
    if(_fernwright_${kind}_count GREATER 0)
      foreach(i RANGE 1 ${_fernwright_${kind}_count})
        if(kind STREQUAL "warning")
          message(WARNING "${command}: ${_fernwright_${kind}_${i}}")
        elseif(ARGV1 STREQUAL "FATAL" AND i EQUAL _fernwright_${kind}_count)
          message(FATAL_ERROR "${command}: ${_fernwright_${kind}_${i}}")
        else()
          message(SEND_ERROR "${command}: ${_fernwright_${kind}_${i}}")
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()

set(_fernwright_assembler_option
    "$<$<COMPILE_LANG_AND_ID:ASM,GNU,Clang,AppleClang>:-xassembler-with-cpp>")

# Sets the language of the walk's sources where CMake's suffixes would not
# (.s, .sx, and suffixes given with one), as source properties of the
# calling directory, and keeps them for _fernwright_languages_everywhere.
# An assembler source whose suffix a GNU driver does not know is also told
# to it as assembler.
function(_fernwright_source_properties)
  foreach(language IN LISTS _fernwright_languages)
    if(_fernwright_set_language_${language})
      set_source_files_properties(${_fernwright_set_language_${language}}
                                  PROPERTIES LANGUAGE ${language})
      set_property(GLOBAL APPEND PROPERTY _fernwright_set_languages ${language})
      set_property(GLOBAL APPEND PROPERTY _fernwright_set_language_${language}
                   ${_fernwright_set_language_${language}})
      set_property(GLOBAL APPEND PROPERTY _fernwright_set_language_directories_${language}
                   "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
  endforeach()
  if(_fernwright_assembler_with_cpp)
    set_property(SOURCE ${_fernwright_assembler_with_cpp} APPEND PROPERTY
                 COMPILE_OPTIONS "${_fernwright_assembler_option}")
    set_property(GLOBAL APPEND PROPERTY _fernwright_assembler_with_cpp
                 ${_fernwright_assembler_with_cpp})
  endif()
endfunction()

# For a walk with FOLLOW_INCLUDES: <out> is a target that the build runs
# before it compiles what takes the walk's include directories. It reads the
# #include lines again whenever a file read changed (the depfile has them
# all) and fails, naming the #include, when they need a directory the
# configure did not give; then the next build configures again by itself.
function(_fernwright_include_check name directory program out)
  if(NOT EXISTS "${directory}/${name}.stale")
    file(WRITE "${directory}/${name}.stale" "")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${directory}/${name}.stale")
  string(MD5 key "${directory}/${name}")
  string(SUBSTRING "${key}" 0 8 key)
  string(MAKE_C_IDENTIFIER "${name}" identifier)
  set(target "fernwright_includes_${identifier}_${key}")
  set(stamp "${directory}/${name}.checked")
  set(depfile "")
  if(CMAKE_GENERATOR MATCHES "Ninja|Makefiles")
    set(depfile DEPFILE "${stamp}.d")
  endif()
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${program}" includes "${directory}/${name}.follow_state" "${stamp}"
    DEPENDS ${_fernwright_read} "${directory}/${name}.follow_state"
    ${depfile}
    COMMENT "Checking the #include lines of ${_fernwright_top}"
    VERBATIM)
  add_custom_target("${target}" DEPENDS "${stamp}")
  set(${out} "${target}" PARENT_SCOPE)
endfunction()

# At the end of the configure: what _fernwright_source_properties set in
# the walks' directories, set in each of <directories> too where it is not
# set yet. CMake reads a source's properties in the directory that made the
# target, and a target made elsewhere (the lists of fernwright_scan() handed
# to it, fernwright_add_directories() from a subdirectory) would otherwise
# compile a .s.gcc file as nothing at all. A language of <unbuilt>, which
# the project does not enable, is taken back instead: CMake would fail the
# generate step on a source of it, where the warning says it builds none.
function(_fernwright_languages_everywhere directories unbuilt)
  get_property(set_languages GLOBAL PROPERTY _fernwright_set_languages)
  get_property(with_cpp GLOBAL PROPERTY _fernwright_assembler_with_cpp)
  list(REMOVE_DUPLICATES set_languages)
  list(REMOVE_DUPLICATES with_cpp)
  set(languages "")
  foreach(language IN LISTS set_languages)
    if(NOT language IN_LIST unbuilt)
      list(APPEND languages ${language})
      continue()
    endif()
    get_property(files GLOBAL PROPERTY _fernwright_set_language_${language})
    get_property(walked GLOBAL PROPERTY _fernwright_set_language_directories_${language})
    list(REMOVE_DUPLICATES walked)
    # (Empty, not unset: once CMake has told it, a source keeps the language
    # it was given unless a new one is set.)
    set_property(SOURCE ${files} DIRECTORY ${walked} PROPERTY LANGUAGE "")
  endforeach()
  foreach(directory IN LISTS directories)
    foreach(language IN LISTS languages)
      get_property(files GLOBAL PROPERTY _fernwright_set_language_${language})
      list(REMOVE_DUPLICATES files)
      foreach(file IN LISTS files)
        get_source_file_property(set "${file}" DIRECTORY "${directory}" LANGUAGE)
        if(set STREQUAL "NOTFOUND")
          set_source_files_properties("${file}" DIRECTORY "${directory}"
                                      PROPERTIES LANGUAGE ${language})
        endif()
      endforeach()
    endforeach()
    foreach(file IN LISTS with_cpp)
      get_source_file_property(options "${file}" DIRECTORY "${directory}" COMPILE_OPTIONS)
      if(NOT _fernwright_assembler_option IN_LIST options)
        set_property(SOURCE "${file}" DIRECTORY "${directory}" APPEND PROPERTY
                     COMPILE_OPTIONS "${_fernwright_assembler_option}")
      endif()
    endforeach()
  endforeach()
endfunction()

# <out>: whether anything reads this configure's source groups: the IDE
# generators do, and so does the file API's code model, which an IDE over
# Ninja or Makefiles asks for with a query in the build tree (or, from CMake
# 3.31, in the user's CMake directory) before it configures. For nothing
# else the groups are left out: CMake looks up each file's group among its
# siblings one by one, and at 50,000 directories source_group(TREE) costs it
# a second and 35 MB, more than the walk. (A query the project itself makes
# with cmake_file_api(QUERY) is not seen.)
function(_fernwright_groups_read out)
  set(read TRUE)
  if(CMAKE_GENERATOR MATCHES "^Ninja|Makefiles$" AND NOT CMAKE_EXTRA_GENERATOR
     AND NOT EXISTS "${CMAKE_BINARY_DIR}/.cmake/api/v1/query")
    set(read FALSE)
    if(NOT CMAKE_VERSION VERSION_LESS 3.31)
      if(DEFINED ENV{CMAKE_CONFIG_DIR})
        set(config "$ENV{CMAKE_CONFIG_DIR}")
      elseif(CMAKE_HOST_WIN32)
        set(config "$ENV{LOCALAPPDATA}/CMake")
      elseif(CMAKE_HOST_APPLE AND DEFINED ENV{XDG_CONFIG_HOME})
        set(config "$ENV{XDG_CONFIG_HOME}/CMake")
      elseif(CMAKE_HOST_APPLE)
        set(config "$ENV{HOME}/Library/Application Support/CMake")
      elseif(DEFINED ENV{XDG_CONFIG_HOME})
        set(config "$ENV{XDG_CONFIG_HOME}/cmake")
      else()
        set(config "$ENV{HOME}/.config/cmake")
      endif()
      if(EXISTS "${config}/api/v1/query")
        set(read TRUE)
      endif()
    endif()
  endif()
  set(${out} ${read} PARENT_SCOPE)
endfunction()

# Source groups are read from the directory that made the target. One that
# CMake is still processing (this one's parent, or above it) gets them when
# it ends, from a property: a deferred call would evaluate the variable
# references of its arguments only when it runs, in that directory. One that
# CMake has finished takes none, and keeps CMake's own groups.
function(_fernwright_defer_source_group directory top files)
  set(parent "${CMAKE_CURRENT_SOURCE_DIR}")
  while(NOT parent STREQUAL directory)
    get_property(parent DIRECTORY "${parent}" PROPERTY PARENT_DIRECTORY)
    if(parent STREQUAL "")
      return()
    endif()
  endwhile()
  set_property(GLOBAL APPEND PROPERTY _fernwright_source_groups x)
  get_property(groups GLOBAL PROPERTY _fernwright_source_groups)
  list(LENGTH groups group)
  set_property(GLOBAL PROPERTY _fernwright_source_group_${group} "${top}" ${files})
  get_property(pending DIRECTORY "${directory}" PROPERTY _fernwright_source_groups)
  if(NOT pending)
    cmake_language(DEFER DIRECTORY "${directory}" CALL _fernwright_deferred_source_groups)
  endif()
  set_property(DIRECTORY "${directory}" APPEND PROPERTY _fernwright_source_groups ${group})
endfunction()

function(_fernwright_deferred_source_groups)
  get_property(pending DIRECTORY PROPERTY _fernwright_source_groups)
  foreach(group IN LISTS pending)
    get_property(files GLOBAL PROPERTY _fernwright_source_group_${group})
    list(POP_FRONT files top)
    source_group(TREE "${top}" FILES ${files})
  endforeach()
endfunction()

# Two configures of one build directory at once (an IDE's and a
# terminal's) would write and read each other's requests, answers and
# states: from a configure's first walk to its end, its generate step too,
# it holds a lock in the build directory, and another waits for it. Then
# every configure reads back what it wrote, and the states the build reads
# are those of the build files written last. (Configures of other build
# directories take other locks: they never wait for each other.)
function(_fernwright_lock_build_directory command)
  get_property(locked GLOBAL PROPERTY _fernwright_locked)
  if(locked)
    return()
  endif()
  set(lock "${CMAKE_BINARY_DIR}/fernwright/configure.lock")
  file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/fernwright")
  file(LOCK "${lock}" GUARD PROCESS TIMEOUT 0 RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(STATUS "${command}: waiting for another configure of '${CMAKE_BINARY_DIR}' to end")
    file(LOCK "${lock}" GUARD PROCESS RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${command}: cannot lock '${lock}': ${result}")
    endif()
  endif()
  set_property(GLOBAL PROPERTY _fernwright_locked TRUE)
endfunction()

# Walks <top> for <command> and sets, in the caller's scope,
# _fernwright_answer, the answer for the caller to include(), and what
# _fernwright_take_answer() needs. <name> names the request, the answer and
# the record in <build directory>/fernwright/; <arguments> are the request's
# lines of the command's arguments (only the command can read its ARGV<n>),
# <definitions> the target's compile definitions. This writes the rest of
# the walk request, and nothing else does.
function(_fernwright_walk command name top arguments definitions)
  _fernwright_program("${command}" program)
  set(path "")
  string(APPEND path "${top}")
  if(CMAKE_HOST_WIN32)
    string(REPLACE "\\" "/" path "${path}")
    set(absolute "^([A-Za-z]:)?/")
  else()
    set(absolute "^/")
  endif()
  # (A leading '~' is a name: the path is made absolute here, by its text,
  # since some CMakes' path commands would read a home directory into it.
  # The walk's message names it before the program runs.)
  if(NOT path MATCHES "${absolute}")
    set(path "${CMAKE_CURRENT_SOURCE_DIR}/${path}")
  endif()
  # A "." names no directory of its own: a top given as "." is shown, and
  # walked, as the calling directory itself.
  set(spelled "")
  while(NOT path STREQUAL spelled)
    set(spelled "${path}")
    string(REGEX REPLACE "/\\.(/|$)" "\\1" path "${path}")
  endwhile()
  if(path MATCHES "^([A-Za-z]:)?$")
    string(APPEND path "/")
  endif()
  set(directory "${CMAKE_CURRENT_BINARY_DIR}/fernwright")
  file(MAKE_DIRECTORY "${directory}")
  _fernwright_lock_build_directory("${command}")
  # A second walk of the same name here (two trees for one target) keeps
  # its own record and state: <name>-2.
  set(unique "${name}")
  set(count 1)
  while(TRUE)
    get_property(used GLOBAL PROPERTY "_fernwright_walk_name ${directory}/${unique}" SET)
    if(NOT used)
      break()
    endif()
    math(EXPR count "${count} + 1")
    set(unique "${name}-${count}")
  endwhile()
  set(name "${unique}")
  set_property(GLOBAL PROPERTY "_fernwright_walk_name ${directory}/${name}" TRUE)
  set(request "format walk_request 1\n")
  _fernwright_line(request command "${command}")
  _fernwright_line(request top "${path}")
  _fernwright_line(request build "${CMAKE_BINARY_DIR}")
  _fernwright_line(request record "${directory}/${name}.txt")
  foreach(key IN ITEMS state follow_state stale)
    _fernwright_line(request ${key} "${directory}/${name}.${key}")
  endforeach()
  # A macro include is followed through the target's definitions and the
  # calling directory's too.
  get_property(directory_definitions DIRECTORY PROPERTY COMPILE_DEFINITIONS)
  foreach(list IN ITEMS definitions directory_definitions)
    if(NOT "${${list}}" STREQUAL "")
      _fernwright_line(request definitions "${${list}}")
    endif()
  endforeach()
  string(APPEND request "${arguments}")
  file(WRITE "${directory}/${name}.request" "${request}")
  message(CHECK_START "${command}: walking '${path}'")
  execute_process(
    COMMAND "${program}" walk "${directory}/${name}.request" "${directory}/${name}.answer"
    RESULT_VARIABLE result
    ERROR_VARIABLE error
    OUTPUT_QUIET
    ENCODING UTF-8
  )
  if(NOT result EQUAL 0)
    message(CHECK_FAIL "failed")
    string(STRIP "${error}" error)
    message(FATAL_ERROR "${command}: fernwright-scan failed on '${path}' (${result}): ${error}")
  endif()
  set(_fernwright_answer "${directory}/${name}.answer" PARENT_SCOPE)
  # (One variable each: a path may hold any character a list or a
  # separator would cut at.)
  foreach(variable IN ITEMS command name directory program path)
    set(_fernwright_walked_${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
endfunction()

# Takes the answer that the caller of _fernwright_walk() include()d (in its
# own scope, so that its lists, megabytes for a big tree, are not copied
# once more to reach it): arguments it refused, its messages, each directory
# kept as a configure dependency, the build's check of the #include lines,
# the sources' languages, and the walk for the check at the end of the
# configure. Sets _fernwright_check_target in the caller's scope.
function(_fernwright_take_answer)
  foreach(variable IN ITEMS command name directory program path)
    set(${variable} "${_fernwright_walked_${variable}}")
  endforeach()
  if(NOT _fernwright_refused STREQUAL "")
    message(CHECK_FAIL "failed")
    message(FATAL_ERROR "${command}: ${_fernwright_refused}")
  endif()
  if(_fernwright_error_count GREATER 0)
    message(CHECK_FAIL "failed")
    _fernwright_messages("${command}" FATAL)
  endif()
  list(LENGTH _fernwright_directories directories)
  list(LENGTH _fernwright_sources sources)
  string(REGEX REPLACE "^1 directories$" "1 directory" directories "${directories} directories")
  string(REGEX REPLACE "^1 sources$" "1 source" sources "${sources} sources")
  message(CHECK_PASS "${directories}, ${sources}")
  _fernwright_messages("${command}")
  if(_fernwright_directories)
    set(depends "${_fernwright_directories}")
    if(CMAKE_HOST_WIN32)
      # CMake for Windows looks at these through Win32, which drops the spaces
      # that end a path's last name: "sp " would be "sp", another directory or
      # none (and a dependency that is missing is left out without a word). A
      # trailing '/' keeps them.
      list(TRANSFORM depends REPLACE " $" " /")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${depends})
  endif()
  set(check_target "")
  if(_fernwright_follow)
    _fernwright_include_check("${name}" "${directory}" "${program}" check_target)
  endif()
  _fernwright_source_properties()
  # The walk, for the check at the end of the configure: one property each.
  get_property(walks GLOBAL PROPERTY _fernwright_walks)
  if(NOT walks)
    set(walks 0)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _fernwright_finish)
  endif()
  math(EXPR walks "${walks} + 1")
  set_property(GLOBAL PROPERTY _fernwright_walks ${walks})
  set_property(GLOBAL PROPERTY _fernwright_walk_state_${walks} "${directory}/${name}.state")
  set_property(GLOBAL PROPERTY _fernwright_walk_check_target_${walks} "${check_target}")
  set(_fernwright_check_target "${check_target}" PARENT_SCOPE)
endfunction()

# Fails the configure when <target> is one whose sources CMake compiles
# nowhere (an INTERFACE library, a custom target) and the walk of <top>
# found sources for it: the program that links it would fail to link
# without a word of why. Headers alone are fine there.
function(_fernwright_compiles_sources target top)
  get_target_property(type "${target}" TYPE)
  if(NOT _fernwright_sources OR NOT type MATCHES "^(INTERFACE_LIBRARY|UTILITY)$")
    return()
  endif()
  if(type STREQUAL "UTILITY")
    set(kind "a custom target")
  else()
    set(kind "an INTERFACE library")
  endif()
  list(LENGTH _fernwright_sources count)
  list(SUBLIST _fernwright_sources 0 40 shown)
  list(JOIN shown "\n  " shown)
  if(count GREATER 40)
    math(EXPR more "${count} - 40")
    string(APPEND shown "\n  ... and ${more} more")
  endif()
  message(FATAL_ERROR "fernwright_add_directories: '${target}' is ${kind}, whose sources CMake "
                      "compiles nowhere, and the walk of '${top}' found sources for it:\n"
                      "  ${shown}\n"
                      "Make '${target}' a STATIC or OBJECT library, or take the tree with "
                      "fernwright_scan() and give its sources to the targets that compile them.")
endfunction()

# Both commands hand their arguments after <top> to the program one at a
# time, as ARGV<n>: a pattern stays one argument whatever its brackets,
# where a list of them (or cmake_parse_arguments) would merge "[]]x.c" "b.c"
# into one. The program owns the options (scan/options.cc).

function(fernwright_scan prefix top)
  set(arguments "")
  if(ARGC GREATER 2)
    math(EXPR last "${ARGC} - 1")
    foreach(i RANGE 2 ${last})
      _fernwright_line(arguments argument "${ARGV${i}}")
    endforeach()
  endif()
  _fernwright_walk(fernwright_scan "${prefix}" "${top}" "${arguments}" "")
  include("${_fernwright_answer}")
  _fernwright_take_answer()
  set(${prefix}_TOP "${_fernwright_top}" PARENT_SCOPE)
  set(${prefix}_SOURCES "${_fernwright_sources}" PARENT_SCOPE)
  set(${prefix}_HEADERS "${_fernwright_headers}" PARENT_SCOPE)
  set(${prefix}_INCLUDE_DIRECTORIES "${_fernwright_include_directories}" PARENT_SCOPE)
  set(${prefix}_DIRECTORIES "${_fernwright_directories}" PARENT_SCOPE)
  foreach(language IN LISTS _fernwright_languages)
    set(${prefix}_${language}_SOURCES "${_fernwright_sources_${language}}" PARENT_SCOPE)
  endforeach()
endfunction()

function(fernwright_add_directories target top)
  set(arguments "")
  if(ARGC GREATER 2)
    math(EXPR last "${ARGC} - 1")
    foreach(i RANGE 2 ${last})
      _fernwright_line(arguments argument "${ARGV${i}}")
    endforeach()
  endif()
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "fernwright_add_directories: '${target}' is not a target")
  endif()
  get_target_property(definitions "${target}" COMPILE_DEFINITIONS)
  if(NOT definitions)
    set(definitions "")
  endif()
  _fernwright_walk(fernwright_add_directories "${target}" "${top}" "${arguments}"
                   "${definitions}")
  include("${_fernwright_answer}")
  _fernwright_take_answer()
  _fernwright_compiles_sources("${target}" "${_fernwright_top}")
  if(_fernwright_check_target)
    add_dependencies("${target}" "${_fernwright_check_target}")
  endif()
  set(include_directories "${_fernwright_include_directories}")
  if(NOT _fernwright_scope STREQUAL "PRIVATE")
    list(TRANSFORM include_directories PREPEND "$<BUILD_INTERFACE:")
    list(TRANSFORM include_directories APPEND ">")
  endif()
  if(include_directories)
    target_include_directories("${target}" ${_fernwright_scope} ${include_directories})
  endif()
  if(_fernwright_sources OR _fernwright_headers)
    target_sources("${target}" PRIVATE ${_fernwright_sources} ${_fernwright_headers})
    _fernwright_groups_read(groups)
    get_target_property(target_directory "${target}" SOURCE_DIR)
    if(NOT groups)
    elseif(target_directory STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      source_group(TREE "${_fernwright_top}" FILES ${_fernwright_sources} ${_fernwright_headers})
    else()
      _fernwright_defer_source_group("${target_directory}" "${_fernwright_top}"
                                     "${_fernwright_sources};${_fernwright_headers}")
    endif()
  endif()
endfunction()

# <out>: the targets of <directory> and the directories beneath it.
function(_fernwright_all_targets directory out)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    _fernwright_all_targets("${subdirectory}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# <out>: the check request's lines of <target>'s compile line: its own
# include directories, definitions and options and those the targets it
# links give it, as written (generator expressions too), a property's list a
# line, and its own sources.
function(_fernwright_compile_line target out)
  set(lines "")
  _fernwright_line(lines target "${target}")
  get_target_property(directory "${target}" SOURCE_DIR)
  _fernwright_line(lines source_directory "${directory}")
  set(seen "")
  set(pending "${target}")
  set(own TRUE)
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET "${current}" OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${current}")
    get_target_property(aliased "${current}" ALIASED_TARGET)
    if(aliased)
      list(APPEND pending "${aliased}")
      continue()
    endif()
    if(own)
      set(properties include:INCLUDE_DIRECTORIES define:COMPILE_DEFINITIONS
                     option:COMPILE_OPTIONS link:LINK_LIBRARIES)
      set(own FALSE)
    else()
      set(properties include:INTERFACE_INCLUDE_DIRECTORIES
                     define:INTERFACE_COMPILE_DEFINITIONS option:INTERFACE_COMPILE_OPTIONS)
    endif()
    list(APPEND properties link:INTERFACE_LINK_LIBRARIES)
    foreach(pair IN LISTS properties)
      string(REPLACE ":" ";" pair "${pair}")
      list(GET pair 0 key)
      list(GET pair 1 property)
      get_target_property(values "${current}" ${property})
      if(NOT values)
        continue()
      endif()
      if(key STREQUAL "link")
        list(APPEND pending ${values})
        continue()
      endif()
      # The whole list on one line: the program splits it as CMake does.
      _fernwright_line(lines ${key} "${values}")
    endforeach()
  endwhile()
  # Its own sources, for FOLLOW_INCLUDES to read what the walk did not; the
  # program makes them absolute.
  get_target_property(sources "${target}" SOURCES)
  if(sources)
    _fernwright_line(lines source "${sources}")
  endif()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Run at the end of the top directory, when every target and language is
# known: the compile lines' length, headers of the trees that hide the
# toolchain's, and sources in a language the project does not enable. This
# writes the check request, with _fernwright_compile_line(), and nothing
# else does.
function(_fernwright_finish)
  _fernwright_program("fernwright" program)
  set(request "format check_request 1\n")
  if(CMAKE_HOST_WIN32)
    _fernwright_line(request host_windows 1)
  endif()
  if(NOT FERNWRIGHT_COMMAND_LINE_LIMIT STREQUAL "")
    _fernwright_line(request limit "${FERNWRIGHT_COMMAND_LINE_LIMIT}")
  endif()
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  _fernwright_line(request enabled "${languages}")
  get_property(walks GLOBAL PROPERTY _fernwright_walks)
  foreach(walk RANGE 1 ${walks})
    get_property(state GLOBAL PROPERTY _fernwright_walk_state_${walk})
    get_property(check_target GLOBAL PROPERTY _fernwright_walk_check_target_${walk})
    _fernwright_line(request state "${state}")
    if(NOT check_target STREQUAL "")
      _fernwright_line(request check_target "${check_target}")
    endif()
  endforeach()
  if(CMAKE_CONFIGURATION_TYPES)
    set(configurations ${CMAKE_CONFIGURATION_TYPES})
  elseif(CMAKE_BUILD_TYPE)
    set(configurations ${CMAKE_BUILD_TYPE})
  else()
    set(configurations "")
  endif()
  foreach(language IN LISTS languages)
    if(NOT language MATCHES "^(C|CXX|ASM|OBJC|OBJCXX)$")
      continue()
    endif()
    _fernwright_line(request language ${language})
    _fernwright_line(request compiler "${CMAKE_${language}_COMPILER_ID}")
    # The longest configuration's flags, after the language's own.
    set(longest "")
    foreach(configuration IN LISTS configurations)
      string(TOUPPER "${configuration}" configuration)
      string(LENGTH "${CMAKE_${language}_FLAGS_${configuration}}" length)
      string(LENGTH "${longest}" longest_length)
      if(length GREATER longest_length)
        set(longest "${CMAKE_${language}_FLAGS_${configuration}}")
      endif()
    endforeach()
    _fernwright_line(request flags "${CMAKE_${language}_FLAGS} ${longest}")
    if(CMAKE_GENERATOR MATCHES "^Visual Studio"
       OR (CMAKE_GENERATOR MATCHES "Ninja"
           AND (CMAKE_NINJA_FORCE_RESPONSE_FILE OR DEFINED ENV{CMAKE_NINJA_FORCE_RESPONSE_FILE}))
       OR (CMAKE_GENERATOR MATCHES "Makefiles"
           AND CMAKE_${language}_USE_RESPONSE_FILE_FOR_INCLUDES))
      _fernwright_line(request response_file 1)
    endif()
    _fernwright_line(request implicit "${CMAKE_${language}_IMPLICIT_INCLUDE_DIRECTORIES}")
  endforeach()
  _fernwright_all_targets("${CMAKE_SOURCE_DIR}" targets)
  set(target_directories "")
  foreach(target IN LISTS targets)
    get_target_property(type "${target}" TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      _fernwright_compile_line("${target}" lines)
      string(APPEND request "${lines}")
      get_target_property(target_directory "${target}" SOURCE_DIR)
      list(APPEND target_directories "${target_directory}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES target_directories)
  set(directory "${CMAKE_BINARY_DIR}/fernwright")
  file(MAKE_DIRECTORY "${directory}")
  file(WRITE "${directory}/check.request" "${request}")
  execute_process(
    COMMAND "${program}" check "${directory}/check.request" "${directory}/check.answer"
    RESULT_VARIABLE result
    ERROR_VARIABLE error
    OUTPUT_QUIET
    ENCODING UTF-8
  )
  if(NOT result EQUAL 0)
    string(STRIP "${error}" error)
    message(FATAL_ERROR "fernwright: fernwright-scan could not check the compile lines "
                        "(${result}): ${error}")
  endif()
  include("${directory}/check.answer")
  # The targets that take a followed walk's include directories compile
  # after its check.
  while(_fernwright_depends)
    list(POP_FRONT _fernwright_depends target check_target)
    add_dependencies("${target}" "${check_target}")
  endwhile()
  _fernwright_languages_everywhere("${target_directories}" "${_fernwright_unbuilt_languages}")
  _fernwright_messages("fernwright")
endfunction()

cmake_policy(POP)
