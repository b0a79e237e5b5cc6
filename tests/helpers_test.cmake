# The package helper's work on paths and blocks, table by table:
#   cmake -DHELPERS=cmake/fernwright-helpers.cmake -P tests/helpers_test.cmake
cmake_minimum_required(VERSION 3.20)
include("${HELPERS}")

set(failures 0)
include("${CMAKE_CURRENT_LIST_DIR}/expect.cmake")

# A block as fernwright writes it, from its line 1 argument and the
# directory part of its line 2 patterns.
function(make_block argument pattern out)
  set(text "target_include_directories(\${project_elf} PRIVATE ${argument})\n")
  string(APPEND text "file(GLOB dir_sources ${ARGN}\"${pattern}/*.c\"  \"${pattern}/*.cpp\"  \"${pattern}/*.S\"  )\n")
  string(APPEND text "if(dir_sources)\n    foreach(src \${dir_sources})\n")
  string(APPEND text "        target_sources(\${project_elf} PRIVATE \${src})\n")
  string(APPEND text "    endforeach()\nendif()\n")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# read_blocks(<row> <text> <top> <directories>...): <text> is taken, with
# <directories>, the same with Windows' line ends.
function(read_blocks row text top)
  foreach(line_end "\n" "\r\n")
    string(REPLACE "\n" "${line_end}" ends "${text}")
    _fernwright_directories_from_blocks("${ends}" "${top}" got error)
    expect("${row}: error" "${error}" "")
    expect("${row}" "${got}" "${ARGN}")
  endforeach()
endfunction()

# Line 1 argument, line 2 directory, as fernwright writes them for a walk of
# /b/proj -> the directory CMake must end up with.
string(ASCII 1 control)
set(rows
  "proj" "proj" "/b/proj"
  "proj/sub" "proj/sub" "/b/proj/sub"
  "\"proj/sp ace/[x]\"" "proj/sp ace/[[]x]" "/b/proj/sp ace/[x]"
  "\"proj/st*r?\"" "proj/st[*]r[?]" "/b/proj/st*r?"
  "\"proj/\\\${VAR}\"" "proj/\\\${VAR}" "/b/proj/\${VAR}"
  "\"proj/q\\\"t\"" "proj/q\\\"t" "/b/proj/q\"t"
  "\"proj/n\\nl\\tt\\rr\"" "proj/n\\nl\\tt\\rr" "/b/proj/n\nl\tt\rr"
  "\"proj/x)\\nmessage(FATAL_ERROR y)\\n#\"" "proj/x)\\nmessage(FATAL_ERROR y)\\n#"
    "/b/proj/x)\nmessage(FATAL_ERROR y)\n#"
  "\"proj/\\@PROJECT_NAME\\@\"" "proj/\\@PROJECT_NAME\\@" "/b/proj/@PROJECT_NAME@"
  "\"proj/c${control}t\"" "proj/c${control}t" "/b/proj/c${control}t"
  "\"proj/PUBLIC x\"" "proj/PUBLIC x" "/b/proj/PUBLIC x"
)
set(VAR "expanded")
set(PROJECT_NAME "probe")
list(LENGTH rows count)
math(EXPR last "${count} - 1")
make_block("proj" "proj" proj_block)
set(text "")
set(wanted "")
foreach(i RANGE 0 ${last} 3)
  math(EXPR j "${i} + 1")
  math(EXPR k "${i} + 2")
  list(GET rows ${i} argument)
  list(GET rows ${j} pattern)
  list(GET rows ${k} directory)
  make_block("${argument}" "${pattern}" one)
  read_blocks("block ${argument}" "${proj_block}${one}" "/b/proj" "/b/proj;${directory}")
  make_block("${argument}" "${pattern}" one "LIST_DIRECTORIES false ")
  string(APPEND text "${one}")
  list(APPEND wanted "${directory}")
endforeach()
read_blocks("all blocks in one file" "${text}" "/b/proj" "${wanted}")

# Tops spelt so that CMake reads them, and tops directly below a root.
make_block("PUBLIC/" "PUBLIC" one)
read_blocks("keyword top" "${one}" "/b/PUBLIC" "/b/PUBLIC")
make_block("./~" "./~" one)
make_block("./~/sub" "./~/sub" two)
read_blocks("home-like top" "${one}${two}" "/b/~" "/b/~;/b/~/sub")
make_block("\"./~ x\"" "./~ x" one)
make_block("\"./~ x/\\@\"" "./~ x/\\@" two)
read_blocks("quoted home-like top" "${one}${two}" "/b/~ x" "/b/~ x;/b/~ x/@")
make_block("sdk" "sdk" one)
make_block("sdk/a" "sdk/a" two)
read_blocks("top below /" "${one}${two}" "/sdk" "/sdk;/sdk/a")
read_blocks("top below C:/" "${one}${two}" "C:/sdk" "C:/sdk;C:/sdk/a")

# Anything else is refused, whatever CMake would make of it.
make_block("proj" "proj" top_block)
make_block("proj/a" "proj/a" a_block)
function(refused row text)
  _fernwright_directories_from_blocks("${text}" "/b/proj" got error)
  if(error STREQUAL "")
    message(SEND_ERROR "${row}: taken, as ${got}")
  endif()
endfunction()
refused("nothing" "")
refused("code after a line 1" "target_include_directories(\${project_elf} PRIVATE proj))
file(WRITE pwned x))
set(z)
${a_block}")
string(REPLACE "PRIVATE proj/a)" "PRIVATE proj/a)\nexecute_process(COMMAND id)" changed "${a_block}")
refused("a line more" "${top_block}${changed}")
string(REPLACE "\"proj/a/*.S\"" "\"proj/b/*.S\"" changed "${a_block}")
refused("a line 2 of another directory" "${top_block}${changed}")
string(REPLACE "PRIVATE \${src}" "PUBLIC \${src}" changed "${a_block}")
refused("a line 5 changed" "${top_block}${changed}")
string(REPLACE "    endforeach()\n" "" changed "${a_block}")
refused("a line missing" "${top_block}${changed}")
string(REGEX REPLACE "^([^\n]*\n)([^\n]*\n)" "\\2\\1" changed "${a_block}")
refused("lines 1 and 2 swapped" "${top_block}${changed}")
refused("the last line end missing" "${top_block}${a_block}x")
foreach(argument_and_pattern
    "\"proj\"|proj" "./proj|./proj" "proj/a b|proj/a b"
    "\"proj/\\x\"|proj/\\x" "\"proj/a\\\\b\"|proj/a\\\\b" "\"proj/\\\$<1:x>\"|proj/\\\$<1:x>"
    "\"proj/[x\"|proj/[[]x" "\"proj/st*r\"|proj/st*r" "proj/@x|proj/@x" "other|other"
    "proj/../x|proj/../x" "proj/./x|proj/./x" "proj//x|proj//x" "proj/|proj/" "PRIVATE/|PRIVATE"
    "\"proj/./~\"|proj/./~" "\"proj/a\"\"\"|proj/a\"\"")
  string(REGEX MATCH "^[^|]*" argument "${argument_and_pattern}")
  string(REGEX MATCH "[^|]*$" pattern "${argument_and_pattern}")
  make_block("${argument}" "${pattern}" changed)
  refused("line 1 ${argument}" "${top_block}${changed}")
endforeach()
refused("a top block of another name" "${a_block}")
make_block("\"proj/\\;x\"" "proj/\\;x" changed)
refused("line 1 with an escaped ';'" "${top_block}${changed}")

# A directory comes right before those beneath it, whatever sorts between.
_fernwright_sort_by_path("/t/b;/t;/t/a b;/t/a/z;/t/a;/t/a-b;/t/a/c d;/t/A" got)
expect("sort by path" "${got}" "/t;/t/A;/t/a;/t/a/c d;/t/a/z;/t/a b;/t/a-b;/t/b")
# Whatever bytes the names hold: none reads as a separator.
string(ASCII 1 b1)
string(ASCII 2 b2)
string(ASCII 3 b3)
_fernwright_sort_by_path("/t/a${b1}b;/t/a/b;/t/a;/t/a${b2}/c;/t/a${b3};/t/a\n;/t/a\n/x;/t/a ${b1}" got)
expect("sort by path, low bytes" "${got}"
       "/t/a;/t/a/b;/t/a${b1}b;/t/a${b2}/c;/t/a${b3};/t/a\n;/t/a\n/x;/t/a ${b1}")

# What the target gets of a tree at /t.
set(t "/w/t (1.2)+")  # a top with characters that regular expressions read
set(tree "${t};${t}/.git;${t}/.git/objects;${t}/build;${t}/build/CMakeFiles;${t}/builder")
list(APPEND tree "${t}/src;${t}/src/.hidden")
list(APPEND tree "${t}/src/.hidden/deep;${t}/src/a.b;${t}/tests;${t}/tests/unit;${t}/testsuite")
# The rest: the kept directories below the top, "" for the top itself.
function(check_select keep_hidden)
  _fernwright_select("${tree}" "${t}" "${t}/build" "${keep_hidden}" got)
  list(TRANSFORM ARGN PREPEND "${t}")
  expect("select, keep hidden ${keep_hidden}" "${got}" "${ARGN}")
endfunction()
# The build directory and hidden ones go with everything beneath them.
check_select(FALSE "" /builder /src /src/a.b /tests /tests/unit /testsuite)
check_select(TRUE "" /.git /.git/objects /builder /src /src/.hidden /src/.hidden/deep /src/a.b
             /tests /tests/unit /testsuite)

# Glob patterns bracket what a glob reads specially in the directory.
_fernwright_glob_patterns("/b/sp ace;/b/[x]/st*r?" got)
expect("glob patterns" "${got}" "/b/sp ace/*;/b/[[]x]/st[*]r[?]/*")

# Sources are told apart by suffix with regard to case, but where CMake's glob
# ignores case (Windows, macOS) without.
_fernwright_split_sources("/b/a.c;/b/b.C;/b/c.cpp;/b/d.S;/b/e.s;/b/f.cc;/b/g.c++;/b/h.sx"
                          ".c;.cpp;.S" FALSE taken left)
expect("split, taken" "${taken}" "/b/a.c;/b/c.cpp;/b/d.S")
expect("split, left" "${left}" "/b/b.C;/b/e.s;/b/f.cc;/b/g.c++;/b/h.sx")
_fernwright_split_sources("/b/a.c;/b/B.C;/b/MAIN2.CPP;/b/Uart.Cpp;/b/d.S;/b/e.s;/b/f.CC;/b/h.sX"
                          ".c;.cpp;.S" TRUE taken left)
expect("split ignoring case, taken" "${taken}" "/b/a.c;/b/B.C;/b/MAIN2.CPP;/b/Uart.Cpp;/b/d.S;/b/e.s")
expect("split ignoring case, left" "${left}" "/b/f.CC;/b/h.sX")
_fernwright_split_sources("/b/a.c;/b/e.s;/b/g.c++" ".c;.s;.c++" FALSE taken left)
expect("split with extra suffixes, taken" "${taken}" "/b/a.c;/b/e.s;/b/g.c++")
expect("split with extra suffixes, left" "${left}" "")

# The lock's directory: the user's own, never TMPDIR, TEMP or TMP.
string(RANDOM LENGTH 12 scratch)
set(scratch "${CMAKE_CURRENT_BINARY_DIR}/lock-directory-${scratch}")
file(MAKE_DIRECTORY "${scratch}/run" "${scratch}/AppData/Local/Temp" "${scratch}/T")
file(WRITE "${scratch}/file" "")
set(ENV{TMPDIR} "${scratch}")
set(ENV{TEMP} "${scratch}")
set(ENV{TMP} "${scratch}")
# system, XDG_RUNTIME_DIR, XDG_CACHE_HOME, HOME, LOCALAPPDATA, the macOS
# temporary directory -> the directory, whether the helper makes it.
set(s "${scratch}")
set(rows
  "Linux|${s}/run|${s}/cache|${s}/home|${s}/AppData/Local|${s}/T|${s}/run|FALSE"
  "Linux||${s}/cache|${s}/home|||${s}/cache/fernwright|TRUE"
  "Linux|${s}/missing||${s}/home|||${s}/home/.cache/fernwright|TRUE"
  "Linux|run|cache|${s}/home/|||${s}/home/.cache/fernwright|TRUE"
  "FreeBSD|${s}/run|||||${s}/run|FALSE"
  "Linux||||||"
  "Linux|${s}/file||${s}/home|||${s}/home/.cache/fernwright|TRUE"
  "Windows|${s}/run|${s}/cache|${s}/home|${s}/AppData/Local|${s}/T|${s}/AppData/Local/Temp|FALSE"
  "Windows|${s}/run|||${s}/AppData|${s}/T|${s}/AppData/Temp|TRUE"
  "Windows|${s}/run|||${s}/nowhere||"
  "Windows||||AppData/Local||"
  "Darwin|${s}/run||${s}/home||${s}/T/|${s}/T|FALSE"
  "Darwin|${s}/run||${s}/home||${s}/missing|"
)
foreach(row IN LISTS rows)
  # The POSIX rows' paths are no absolute paths to a Windows CMake; the
  # Windows rows' are to any CMake.
  if(CMAKE_HOST_WIN32 AND NOT row MATCHES "^Windows")
    continue()
  endif()
  string(REPLACE "|" ";" values "${row}")
  list(LENGTH values length)
  if(length EQUAL 7)
    list(APPEND values FALSE)
  endif()
  list(GET values 6 wanted)
  list(GET values 7 wanted_make)
  list(SUBLIST values 0 6 arguments)
  list(GET arguments 0 system)
  list(GET arguments 1 runtime)
  list(GET arguments 2 cache)
  list(GET arguments 3 home)
  list(GET arguments 4 local)
  list(GET arguments 5 darwin)
  _fernwright_lock_directory("${system}" "${runtime}" "${cache}" "${home}" "${local}" "${darwin}"
                             got make)
  expect("lock directory ${row}" "${got}" "${wanted}")
  expect("lock directory made ${row}" "${make}" "${wanted_make}")
endforeach()
file(REMOVE_RECURSE "${scratch}")
