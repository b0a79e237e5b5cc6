# The helper's choices on whole lists of paths: which directories and files
# EXCLUDE patterns leave out, which directories an #include can find
# something in, which build directories' parents go with them, how long the
# include flags get, and which headers hide others. No function here touches
# a target or the disk, so that a cmake -P script can test them; only
# _fernwright_check_command_line reads the compilers' variables. Commands
# work on whole lists at once where a list can be thousands of paths long;
# the loops run over patterns, levels of depth, build directories, and the
# headers only when two share a name.

include_guard(GLOBAL)

# (Values that may be relative paths or patterns are copied with
# string(CONCAT): set() would take one named PARENT_SCOPE or CACHE for its
# keyword. _fernwright_regex_literal comes from fernwright-helpers.cmake,
# which includes this file.)

# <out>: the regular expression for the bracket expression <body> (what
# stands between "[" and "]", its "!" or "^" included) of a pattern. A
# bracket never matches "/".
function(_fernwright_pattern_bracket body pattern out)
  set(negated FALSE)
  if(body MATCHES "^[!^]")
    set(negated TRUE)
    string(SUBSTRING "${body}" 1 -1 body)
  endif()
  set(classes alpha "a-zA-Z" digit "0-9" alnum "a-zA-Z0-9" upper "A-Z" lower "a-z"
              xdigit "0-9A-Fa-f" space " \t\n\r")
  while(body MATCHES "\\[:([a-z]*):\\]")
    list(FIND classes "${CMAKE_MATCH_1}" at)
    if(at EQUAL -1 OR CMAKE_MATCH_1 STREQUAL "")
      message(FATAL_ERROR "fernwright_add_directories: EXCLUDE pattern '${pattern}': "
                          "no character class [:${CMAKE_MATCH_1}:]")
    endif()
    math(EXPR at "${at} + 1")
    list(GET classes ${at} members)
    string(REPLACE "[:${CMAKE_MATCH_1}:]" "${members}" body "${body}")
  endwhile()
  # The members, each range checked; "]", "^" and "-" are placed where a
  # regular expression reads them literally.
  string(REGEX REPLACE "\\\\(.)" "\\1" body "${body}")
  string(REPLACE "/" "" body "${body}")
  set(close "")
  set(dash "")
  set(caret "")
  if(body MATCHES "]")
    set(close "]")
    string(REPLACE "]" "" body "${body}")
  endif()
  string(REGEX MATCHALL ".-." ranges "${body}")
  foreach(range IN LISTS ranges)
    string(SUBSTRING "${range}" 0 1 from)
    string(SUBSTRING "${range}" 2 1 to)
    if(from STRGREATER to)
      message(FATAL_ERROR "fernwright_add_directories: EXCLUDE pattern '${pattern}': "
                          "the range ${range} runs backwards")
    endif()
  endforeach()
  string(REGEX REPLACE "^-|-$" "" trimmed "${body}")
  if(NOT trimmed STREQUAL body)
    set(dash "-")
    string(CONCAT body "${trimmed}")
  endif()
  if(body MATCHES "^\\^")
    string(SUBSTRING "${body}" 1 -1 body)
    set(caret "^")
  endif()
  if(negated)
    set(${out} "[^/${close}${body}${caret}${dash}]" PARENT_SCOPE)
  elseif("${close}${body}${caret}${dash}" STREQUAL "")
    message(FATAL_ERROR "fernwright_add_directories: EXCLUDE pattern '${pattern}': "
                        "an empty [] matches nothing")
  elseif("${close}${body}${dash}" STREQUAL "")
    set(${out} "\\^" PARENT_SCOPE)
  else()
    set(${out} "[${close}${body}${caret}${dash}]" PARENT_SCOPE)
  endif()
endfunction()

# Reads one EXCLUDE <pattern>, written as a line of .gitignore: sets
# <expression_out> to a regular expression for the paths below the top
# ("a/b", never "") that it matches, <negated_out> to whether it began with
# "!" (taking back what earlier patterns excluded) and <directories_out> to
# whether it ended in "/" (directories only).
#   *  ?  [...]   any characters, one character, one of a set; never "/"
#   **            at the start, the end or between two "/": any directories
#   a/b  /a       a "/" at the start or inside anchors the pattern to the
#                 top; without one it matches a name at any depth
#   \x            x itself
function(_fernwright_pattern_expression pattern expression_out negated_out directories_out)
  string(CONCAT text "${pattern}")
  set(negated FALSE)
  if(text MATCHES "^!")
    set(negated TRUE)
    string(SUBSTRING "${text}" 1 -1 text)
  endif()
  set(directories FALSE)
  if(text MATCHES "[^\\]/$|^/$")
    set(directories TRUE)
    string(REGEX REPLACE "/$" "" text "${text}")
  endif()
  set(anchored FALSE)
  if(text MATCHES "/")
    set(anchored TRUE)
    string(REGEX REPLACE "^/" "" text "${text}")
  endif()
  if(text STREQUAL "" OR text MATCHES "//")
    message(FATAL_ERROR "fernwright_add_directories: EXCLUDE pattern '${pattern}' names no path")
  endif()
  set(expression "")
  string(CONCAT rest "${text}")
  while(NOT rest STREQUAL "")
    if(rest MATCHES "^\\*\\*/")
      # Only a whole "**" component spans directories.
      if(expression STREQUAL "" OR expression MATCHES "/$")
        string(APPEND expression "(.*/)?")
      else()
        string(APPEND expression "[^/]*/")
      endif()
      string(SUBSTRING "${rest}" 3 -1 rest)
      continue()
    elseif(rest STREQUAL "**")
      if(expression STREQUAL "" OR expression MATCHES "/$")
        string(APPEND expression ".*")
      else()
        string(APPEND expression "[^/]*")
      endif()
      break()
    elseif(rest MATCHES "^\\*+")
      string(APPEND expression "[^/]*")
      string(LENGTH "${CMAKE_MATCH_0}" length)
    elseif(rest MATCHES "^\\?")
      string(APPEND expression "[^/]")
      set(length 1)
    elseif(rest MATCHES "^\\[([!^]?\\]?(\\[:[a-z]*:\\]|[^]\\]|\\\\.)*)\\]")
      _fernwright_pattern_bracket("${CMAKE_MATCH_1}" "${pattern}" bracket)
      string(APPEND expression "${bracket}")
      string(LENGTH "${CMAKE_MATCH_0}" length)
    elseif(rest MATCHES "^\\\\(.)")
      _fernwright_regex_literal("${CMAKE_MATCH_1}" literal)
      string(APPEND expression "${literal}")
      set(length 2)
    elseif(rest MATCHES "^\\\\$")
      message(FATAL_ERROR "fernwright_add_directories: EXCLUDE pattern '${pattern}' ends in '\\'")
    else()
      # Up to the next character that patterns read specially (an unclosed
      # "[" is itself).
      string(REGEX MATCH "^.[^]*?[\\]*" plain "${rest}")
      _fernwright_regex_literal("${plain}" literal)
      string(APPEND expression "${literal}")
      string(LENGTH "${plain}" length)
    endif()
    string(SUBSTRING "${rest}" ${length} -1 rest)
  endwhile()
  if(anchored)
    set(expression "^${expression}$")
  else()
    set(expression "(^|/)${expression}$")
  endif()
  set(${expression_out} "${expression}" PARENT_SCOPE)
  set(${negated_out} ${negated} PARENT_SCOPE)
  set(${directories_out} ${directories} PARENT_SCOPE)
endfunction()

# Applies <patterns> in order to <paths> (below the top, such as "a/b"),
# directories when <are_directories>, the last pattern that matches a path
# deciding: <excluded_out> gets the paths left out, in their order, and
# <matched_out> the patterns that matched at least one of them. A pattern
# for directories only matches no file.
function(_fernwright_apply_patterns paths patterns are_directories excluded_out matched_out)
  set(excluded "")
  set(matched "")
  foreach(pattern IN LISTS patterns)
    _fernwright_pattern_expression("${pattern}" expression negated directories)
    if(directories AND NOT are_directories)
      continue()
    endif()
    string(CONCAT matching "${paths}")
    list(FILTER matching INCLUDE REGEX "${expression}")
    if(matching)
      list(APPEND matched "${pattern}")
      if(negated)
        if(excluded)
          list(REMOVE_ITEM excluded ${matching})
        endif()
      else()
        list(APPEND excluded ${matching})
      endif()
    endif()
  endforeach()
  # In the order of <paths>, each once.
  if(excluded)
    string(CONCAT kept "${paths}")
    list(REMOVE_ITEM kept ${excluded})
    string(CONCAT excluded "${paths}")
    if(kept)
      list(REMOVE_ITEM excluded ${kept})
    endif()
  endif()
  set(${excluded_out} "${excluded}" PARENT_SCOPE)
  set(${matched_out} "${matched}" PARENT_SCOPE)
endfunction()

# Applies the EXCLUDE <patterns> to <paths>, absolute paths below or at
# <top> (directories when <are_directories>): <excluded_out> gets those left
# out (the top never is), <matched_out> the patterns that matched any.
function(_fernwright_exclude top patterns are_directories paths excluded_out matched_out)
  set(excluded "")
  set(matched "")
  if(patterns AND paths)
    _fernwright_regex_literal("${top}" top_expression)
    list(FILTER paths INCLUDE REGEX "^${top_expression}/")
    list(TRANSFORM paths REPLACE "^${top_expression}/" "")
    _fernwright_apply_patterns("${paths}" "${patterns}" ${are_directories} excluded matched)
    list(TRANSFORM excluded PREPEND "${top}/")
  endif()
  set(${excluded_out} "${excluded}" PARENT_SCOPE)
  set(${matched_out} "${matched}" PARENT_SCOPE)
endfunction()

# <out>: <paths> without each of <roots> and everything beneath them. The
# roots go into regular expressions of a few hundred alternatives each, so
# that a hundred roots cost a few passes over the paths, not a hundred.
function(_fernwright_drop_beneath paths roots out)
  _fernwright_regex_literal("${roots}" roots)
  set(chunk "")
  set(count 0)
  foreach(root IN LISTS roots)
    list(APPEND chunk "${root}")
    math(EXPR count "${count} + 1")
    if(count EQUAL 200)
      list(JOIN chunk "|" alternatives)
      list(FILTER paths EXCLUDE REGEX "^(${alternatives})(/|$)")
      set(chunk "")
      set(count 0)
    endif()
  endforeach()
  if(chunk)
    list(JOIN chunk "|" alternatives)
    list(FILTER paths EXCLUDE REGEX "^(${alternatives})(/|$)")
  endif()
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()

# <out>: <paths> with each of <items> taken out, in the order of <paths>.
function(_fernwright_without paths items out)
  if(paths AND items)
    list(REMOVE_ITEM paths ${items})
  endif()
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()

# <out>: those of <paths> that are also among <items>, in the order of
# <paths>.
function(_fernwright_among paths items out)
  _fernwright_without("${paths}" "${items}" others)
  _fernwright_without("${paths}" "${others}" paths)
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()

# <out>: the directories between <build_directories> (absolute, each below
# <top> or elsewhere) and <top> that hold nothing else: each of the listed
# <directories> whose <entries> (what the directories were listed to hold)
# are all build directories or such directories. The top itself is never
# one.
function(_fernwright_build_parents top directories build_directories entries out)
  _fernwright_regex_literal("${top}" top_expression)
  set(gone "${build_directories}")
  set(candidates "${build_directories}")
  list(FILTER candidates INCLUDE REGEX "^${top_expression}/.+/")
  while(candidates)
    list(TRANSFORM candidates REPLACE "/[^/]*$" "")
    list(REMOVE_DUPLICATES candidates)
    _fernwright_among("${candidates}" "${directories}" candidates)
    set(next "")
    foreach(candidate IN LISTS candidates)
      _fernwright_regex_literal("${candidate}" expression)
      set(held "${entries}")
      list(FILTER held INCLUDE REGEX "^${expression}/[^/]*$")
      _fernwright_without("${held}" "${gone}" held)
      if(NOT held)
        list(APPEND gone "${candidate}")
        list(APPEND next "${candidate}")
      endif()
    endforeach()
    list(FILTER next INCLUDE REGEX "^${top_expression}/.+/")
    set(candidates "${next}")
  endwhile()
  _fernwright_without("${gone}" "${build_directories}" gone)
  set(${out} "${gone}" PARENT_SCOPE)
endfunction()

# <out>: the <directories> (absolute, each below or at <top>, in include
# order) in which an #include can find something: those that hold, or have
# beneath them, one of <entries> that is neither one of <directories> nor
# one of <sources>. <entries> are the directories' listings: files, links
# and subdirectories (left out or not). The order is kept.
function(_fernwright_include_directories top directories entries sources out)
  _fernwright_without("${entries}" "${directories}" held)
  _fernwright_without("${held}" "${sources}" held)
  if(NOT held)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  list(TRANSFORM held REPLACE "/[^/]*$" "")
  list(REMOVE_DUPLICATES held)
  _fernwright_regex_literal("${top}" top_expression)
  # Up the tree level by level: one pass a level of depth, each on the
  # directories not seen yet.
  set(seen "${held}")
  set(level "${held}")
  while(level)
    list(FILTER level INCLUDE REGEX "^${top_expression}/")
    list(TRANSFORM level REPLACE "/[^/]*$" "")
    list(REMOVE_DUPLICATES level)
    _fernwright_without("${level}" "${seen}" level)
    list(APPEND seen ${level})
  endwhile()
  _fernwright_among("${directories}" "${seen}" directories)
  set(${out} "${directories}" PARENT_SCOPE)
endfunction()

# <out>: how many characters the include flags of <directories> take on a
# compile line: "-I<path> " each, and with a space in the path its quotes;
# for a GNU driver (<gnu>) as GCC hands them on to its compiler proper in one
# string, "'-I' '<path>' " each.
function(_fernwright_include_flags_length directories gnu out)
  list(LENGTH directories count)
  string(REPLACE ";" "" joined "${directories}")
  string(LENGTH "${joined}" length)
  if(gnu)
    math(EXPR length "${length} + 8 * ${count}")
  else()
    set(spaced "${directories}")
    list(FILTER spaced INCLUDE REGEX " ")
    list(LENGTH spaced quoted)
    math(EXPR length "${length} + 3 * ${count} + 2 * ${quoted}")
  endif()
  set(${out} ${length} PARENT_SCOPE)
endfunction()

# <out>: the longest the include flags may get, 0 for no limit, for a
# compiler of <compiler_id> (CMake's CMAKE_<LANG>_COMPILER_ID) on a Windows
# host or not
# (<windows>), CMake passing its flags in a response file or not
# (<response_file>). A GNU driver hands its options to its compiler proper in
# one string, which may not pass 131,072 bytes on Linux (COLLECT_GCC_OPTIONS,
# one environment string) nor 32,767 characters on Windows (a command line),
# response file or not. Other drivers (Clang, GNU-like or not, runs its
# compiler in the same process) read a response file themselves; without
# one, the whole compile line goes to one sh -c string or CreateProcess
# command line, with the same limits.
function(_fernwright_command_line_limit compiler_id windows response_file out)
  if(windows)
    set(limit 32767)
  else()
    set(limit 131072)
  endif()
  if(NOT compiler_id STREQUAL "GNU" AND response_file)
    set(limit 0)
  endif()
  set(${out} ${limit} PARENT_SCOPE)
endfunction()

# Fails the configure when the include flags of <directories>, with room for
# the rest of a compile line (the language's flags and 1,024 characters for
# the paths of the source, the object and the driver's own options), pass
# the limit of a compile line of <target>'s languages on this host: the
# FERNWRIGHT_COMMAND_LINE_LIMIT cache variable if set (0: none), else what
# _fernwright_command_line_limit gives for each language's compiler.
function(_fernwright_check_command_line target directories)
  set(FERNWRIGHT_COMMAND_LINE_LIMIT "" CACHE STRING
      "Longest include flags of a compile line that fernwright_add_directories allows (empty: \
this host's and compiler's limit; 0: none)")
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  list(LENGTH directories count)
  foreach(language IN ITEMS C CXX ASM)
    list(FIND languages ${language} at)
    if(at EQUAL -1)
      continue()
    endif()
    set(id "${CMAKE_${language}_COMPILER_ID}")
    set(gnu FALSE)
    if(id STREQUAL "GNU")
      set(gnu TRUE)
    endif()
    if(NOT FERNWRIGHT_COMMAND_LINE_LIMIT STREQUAL "")
      set(limit "${FERNWRIGHT_COMMAND_LINE_LIMIT}")
      set(source "FERNWRIGHT_COMMAND_LINE_LIMIT")
    else()
      set(response_file FALSE)
      if(CMAKE_GENERATOR MATCHES "^Visual Studio"
         OR (CMAKE_GENERATOR MATCHES "Ninja"
             AND (CMAKE_NINJA_FORCE_RESPONSE_FILE OR DEFINED ENV{CMAKE_NINJA_FORCE_RESPONSE_FILE}))
         OR (CMAKE_GENERATOR MATCHES "Makefiles"
             AND CMAKE_${language}_USE_RESPONSE_FILE_FOR_INCLUDES))
        set(response_file TRUE)
      endif()
      _fernwright_command_line_limit("${id}" "${CMAKE_HOST_WIN32}" ${response_file} limit)
      set(source "the limit of ${id} on this host")
    endif()
    if(limit EQUAL 0)
      continue()
    endif()
    _fernwright_include_flags_length("${directories}" ${gnu} length)
    string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
    string(LENGTH "${CMAKE_${language}_FLAGS} ${CMAKE_${language}_FLAGS_${build_type}}" rest)
    math(EXPR rest "${rest} + 1024")
    math(EXPR total "${length} + ${rest}")
    if(total GREATER limit)
      message(FATAL_ERROR "fernwright_add_directories(${target}): ${count} include directories "
                          "take ${length} characters on a ${language} compile line, and with "
                          "${rest} for the rest of it more than ${limit} (${source}). Leave out "
                          "what the firmware does not build with EXCLUDE, move the tree to a "
                          "shorter path, or drop ALL_INCLUDE_DIRECTORIES if it is given.")
    endif()
  endforeach()
endfunction()

# <out>: the names of the C standard library's and POSIX's headers, and with
# <cxx> the C++ standard library's too (those have no suffix): a file of
# such a name in an include directory hides the toolchain's from every
# #include <...>.
function(_fernwright_standard_headers cxx out)
  set(c
  assert.h complex.h ctype.h errno.h fenv.h float.h inttypes.h iso646.h limits.h locale.h
  math.h setjmp.h signal.h stdalign.h stdarg.h stdatomic.h stdbool.h stddef.h stdint.h
  stdio.h stdlib.h stdnoreturn.h string.h tgmath.h threads.h time.h uchar.h wchar.h wctype.h
  aio.h arpa/inet.h cpio.h dirent.h dlfcn.h fcntl.h fmtmsg.h fnmatch.h ftw.h glob.h grp.h
  iconv.h langinfo.h libgen.h monetary.h mqueue.h ndbm.h net/if.h netdb.h netinet/in.h
  netinet/tcp.h nl_types.h poll.h pthread.h pwd.h regex.h sched.h search.h semaphore.h
  spawn.h strings.h stropts.h syslog.h tar.h termios.h trace.h ulimit.h unistd.h utime.h
  utmpx.h wordexp.h sys/ipc.h sys/mman.h sys/msg.h sys/resource.h sys/select.h sys/sem.h
  sys/shm.h sys/socket.h sys/stat.h sys/statvfs.h sys/time.h sys/times.h sys/types.h
  sys/uio.h sys/un.h sys/utsname.h sys/wait.h)
  set(cxx_names
  algorithm any array atomic barrier bit bitset cassert ccomplex cctype cerrno cfenv cfloat
  charconv chrono cinttypes ciso646 climits clocale cmath codecvt compare complex concepts
  condition_variable coroutine csetjmp csignal cstdalign cstdarg cstdbool cstddef cstdint
  cstdio cstdlib cstring ctgmath ctime cuchar cwchar cwctype deque exception execution
  expected filesystem format forward_list fstream functional future initializer_list iomanip
  ios iosfwd iostream istream iterator latch limits list locale map memory memory_resource
  mutex new numbers numeric optional ostream print queue random ranges ratio regex
  scoped_allocator semaphore set shared_mutex source_location span sstream stack stacktrace
  stdexcept stop_token streambuf string string_view strstream syncstream system_error
  thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility valarray
  variant vector version)
  if(cxx)
    list(APPEND c ${cxx_names})
  endif()
  set(${out} "${c}" PARENT_SCOPE)
endfunction()

# <out>: the text of a warning (or "" for none) about the headers in
# <directories> (include directories in search order, at or below <top>)
# that hide others: each of <files> (the files those directories hold) named
# like one of <standard> (relative names such as "sys/types.h" too), and
# each name of a file with a header's suffix held by more than one of the
# directories, with those directories, the first the one found.
# <fold_case>: names compare without regard to case, as a Windows or macOS
# file system finds them. At most <shown> lines; the rest are counted.
function(_fernwright_shadowing_report top directories files standard fold_case shown out)
  set(lines "")
  # Standard names, relative to the top or a directory below it: every
  # directory above a header is an include directory too, so the name is
  # found as written.
  _fernwright_regex_literal("${standard}" names)
  list(JOIN names "|" names)
  if(names)
    if(fold_case)
      string(TOLOWER "${names}" names)
      foreach(letter a b c d e f g h i j k l m n o p q r s t u v w x y z)
        string(TOUPPER "${letter}" upper)
        string(REPLACE "${letter}" "[${letter}${upper}]" names "${names}")
      endforeach()
    endif()
    _fernwright_regex_literal("${top}" top_expression)
    set(hiding "${files}")
    list(FILTER hiding INCLUDE REGEX "^${top_expression}/(.*/)?(${names})$")
    list(TRANSFORM hiding APPEND " hides the standard header of that name")
    list(APPEND lines ${hiding})
  endif()
  # One name in more than one directory: grouped by a sort of
  # "<name>/<directory>" (no name holds a "/", so one name's entries are
  # next to each other), each group then in search order.
  set(keys "${files}")
  list(FILTER keys INCLUDE REGEX "\\.([hH]|hh|hpp|hxx|h\\+\\+|inc|inl)$")
  list(TRANSFORM keys REPLACE "^(.*)/([^/]*)$" "\\2/\\1")
  set(names "${keys}")
  list(TRANSFORM names REPLACE "/.*" "")
  if(fold_case)
    string(TOLOWER "${names}" names)
  endif()
  set(unique "${names}")
  list(REMOVE_DUPLICATES unique)
  list(LENGTH names all_count)
  list(LENGTH unique unique_count)
  if(all_count GREATER unique_count)
    if(fold_case)
      list(SORT keys CASE INSENSITIVE)
    else()
      list(SORT keys)
    endif()
    set(previous "")
    set(shown_name "")
    set(group "")
    list(APPEND keys "/")  # ends the last group
    foreach(key IN LISTS keys)
      string(REGEX REPLACE "/.*" "" name "${key}")
      set(compared "${name}")
      if(fold_case)
        string(TOLOWER "${name}" compared)
      endif()
      if(NOT compared STREQUAL previous)
        list(LENGTH group count)
        if(count GREATER 1)
          _fernwright_among("${directories}" "${group}" ordered)
          list(JOIN ordered "\n      " ordered)
          list(APPEND lines "${shown_name} in ${count} directories, found in the first:\n      ${ordered}")
        endif()
        set(group "")
        set(previous "${compared}")
        set(shown_name "${name}")
      endif()
      string(FIND "${key}" "/" slash)
      math(EXPR slash "${slash} + 1")
      string(SUBSTRING "${key}" ${slash} -1 directory)
      list(APPEND group "${directory}")
    endforeach()
  endif()
  list(LENGTH lines count)
  if(count GREATER shown)
    math(EXPR left "${count} - ${shown}")
    list(SUBLIST lines 0 ${shown} lines)
    list(APPEND lines "... and ${left} more")
  endif()
  list(JOIN lines "\n  " text)
  if(lines)
    set(text "  ${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
