# The package helper's work on paths and blocks, table by table:
#   cmake -DHELPERS=cmake/fernwright-helpers.cmake -P tests/helpers_test.cmake
cmake_minimum_required(VERSION 3.20)
include("${HELPERS}")

set(failures 0)
# expect(<row> <got> <wanted>): lists compared element by element.
function(expect row got wanted)
  if(NOT "${got}" STREQUAL "${wanted}")
    string(REPLACE ";" "\n      " got_shown "${got}")
    string(REPLACE ";" "\n      " wanted_shown "${wanted}")
    message(SEND_ERROR "${row}:\n    got\n      ${got_shown}\n    wanted\n      ${wanted_shown}")
  endif()
endfunction()

# The blocks as fernwright writes them, for a directory's line 1 argument.
function(make_block argument out)
  set(text "target_include_directories(\${project_elf} PRIVATE ${argument})\n")
  string(APPEND text "file(GLOB dir_sources \"x/*.c\"  \"x/*.cpp\"  \"x/*.S\"  )\n")
  string(APPEND text "if(dir_sources)\n    foreach(src \${dir_sources})\n")
  string(APPEND text "        target_sources(\${project_elf} PRIVATE \${src})\n")
  string(APPEND text "    endforeach()\nendif()\n")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Line 1 as written -> the directory CMake must end up with (below /b).
set(rows
  "proj" "/b/proj"
  "\"proj/sp ace/[x]\"" "/b/proj/sp ace/[x]"
  "\"proj/\\\${VAR}\"" "/b/proj/\${VAR}"
  "\"proj/q\\\"t\"" "/b/proj/q\"t"
  "\"proj/n\\nl\"" "/b/proj/n\nl"
  "\"proj/x)\\nmessage(FATAL_ERROR y)\\n#\"" "/b/proj/x)\nmessage(FATAL_ERROR y)\n#"
  "PUBLIC/" "/b/PUBLIC"
  "./~/sub" "/b/~/sub"
  "\"./~ x\"" "/b/~ x"
)
set(VAR "expanded")
list(LENGTH rows count)
math(EXPR last "${count} - 1")
set(text "")
set(wanted "")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET rows ${i} argument)
  list(GET rows ${j} directory)
  make_block("${argument}" one)
  _fernwright_directories_from_blocks("${one}" "/b" got)
  expect("block ${argument}" "${got}" "${directory}")
  # Windows' line ends read the same.
  string(REPLACE "\n" "\r\n" crlf "${one}")
  _fernwright_directories_from_blocks("${crlf}" "/b" got)
  expect("CR LF block ${argument}" "${got}" "${directory}")
  string(APPEND text "${one}")
  list(APPEND wanted "${directory}")
endforeach()
_fernwright_directories_from_blocks("${text}" "/b" got)
expect("all blocks in one file" "${got}" "${wanted}")

# A directory comes right before those beneath it, whatever sorts between.
_fernwright_sort_by_path("/t/b;/t;/t/a b;/t/a/z;/t/a;/t/a-b;/t/a/c d;/t/A" got)
expect("sort by path" "${got}" "/t;/t/A;/t/a;/t/a/c d;/t/a/z;/t/a b;/t/a-b;/t/b")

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

# Other build directories (found by their CMakeCache.txt) go the same way.
_fernwright_drop_subtrees("/w/a;/w/a/b;/w/ab;/w/a+;/w/a+/x;/w/c" "/w/a;/w/a+" got)
expect("drop subtrees" "${got}" "/w/ab;/w/c")

# Glob patterns bracket what a glob reads specially in the directory.
_fernwright_glob_patterns("/b/sp ace;/b/[x]/st*r?" got)
expect("glob patterns" "${got}" "/b/sp ace/*;/b/[[]x]/st[*]r[?]/*")

# Sources are told apart by suffix with regard to case.
_fernwright_split_sources("/b/a.c;/b/b.C;/b/c.cpp;/b/d.S;/b/e.s;/b/f.cc;/b/g.c++;/b/h.sx"
                          ".c;.cpp;.S" taken left)
expect("split, taken" "${taken}" "/b/a.c;/b/c.cpp;/b/d.S")
expect("split, left" "${left}" "/b/b.C;/b/e.s;/b/f.cc;/b/g.c++;/b/h.sx")
_fernwright_split_sources("/b/a.c;/b/e.s;/b/g.c++" ".c;.s;.c++" taken left)
expect("split with extra suffixes, taken" "${taken}" "/b/a.c;/b/e.s;/b/g.c++")
expect("split with extra suffixes, left" "${left}" "")
