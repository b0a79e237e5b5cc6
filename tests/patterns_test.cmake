# The helper's choices on whole lists of paths, table by table:
#   cmake -DHELPERS=cmake/fernwright-helpers.cmake -P tests/patterns_test.cmake
cmake_minimum_required(VERSION 3.20)
include("${HELPERS}")

include("${CMAKE_CURRENT_LIST_DIR}/expect.cmake")

# Patterns on a vendor-like tree: the paths below the top that each leaves
# out, directories and files apart.
set(directories
  Core Core/Inc Core/Src Projects Projects/Board Projects/Board/Templates
  Middlewares Middlewares/Templates Middlewares/RTOS Middlewares/RTOS/portable
  Middlewares/RTOS/portable/GCC Middlewares/RTOS/portable/GCC/ARM_CM4F
  Middlewares/RTOS/portable/IAR Middlewares/RTOS/portable/MemMang
  "sp ace" "sp ace/[x]" templates a a/b a/b/c a/x/b b)
set(files
  Core/Src/main.c Core/Src/main_template.c Core/Inc/conf.h Core/Inc/conf_template.h
  Middlewares/RTOS/portable/MemMang/heap_1.c Middlewares/RTOS/portable/MemMang/heap_4.c
  Middlewares/RTOS/portable/MemMang/heap_5.c Middlewares/RTOS/portable/GCC/ARM_CM4F/port.c
  "sp ace/[x]/f.c" "sp ace/g?.c" "sp ace/ga.c" a/b/Templates b.c "a\\b.c" x/y.C x/y.c)
# pattern | directories left out | files left out (of the lists above; "," between)
set(rows
  "Projects/" "Projects,Projects/Board,Projects/Board/Templates" ""
  "**/Templates/" "Projects/Board/Templates,Middlewares/Templates" ""
  "Templates" "Projects/Board/Templates,Middlewares/Templates" "a/b/Templates"
  "/templates/" "templates" ""
  "*_template.c" "" "Core/Src/main_template.c"
  "*_template.*" "" "Core/Src/main_template.c,Core/Inc/conf_template.h"
  "portable/*/" "" ""
  "Middlewares/RTOS/portable/*/" "Middlewares/RTOS/portable/GCC,Middlewares/RTOS/portable/GCC/ARM_CM4F,Middlewares/RTOS/portable/IAR,Middlewares/RTOS/portable/MemMang" ""
  "MemMang/heap_[1235].c" "" ""
  "**/MemMang/heap_[1235].c" "" "Middlewares/RTOS/portable/MemMang/heap_1.c,Middlewares/RTOS/portable/MemMang/heap_5.c"
  "heap_[!4].c" "" "Middlewares/RTOS/portable/MemMang/heap_1.c,Middlewares/RTOS/portable/MemMang/heap_5.c"
  "heap_[^1-4].c" "" "Middlewares/RTOS/portable/MemMang/heap_5.c"
  "a/**/b" "a/b,a/b/c,a/x/b" ""
  "a/**" "a/b,a/b/c,a/x/b" "a/b/Templates"
  "**/b" "a/b,a/b/c,a/x/b,b" ""
  "b" "a/b,a/b/c,a/x/b,b" ""
  "/b" "b" ""
  "b/" "a/b,a/b/c,a/x/b,b" ""
  "a*/" "a,a/b,a/b/c,a/x/b" ""
  "a**b" "" ""
  "[ab]" "a,a/b,a/b/c,a/x/b,b" ""
  "sp ace/[[]x]/" "sp ace/[x]" ""
  "g\\?.c" "" "sp ace/g?.c"
  "g?.c" "" "sp ace/g?.c,sp ace/ga.c"
  "a\\\\b.c" "" "a\\b.c"
  "*.[cC]" "" "Core/Src/main.c,Core/Src/main_template.c,Middlewares/RTOS/portable/MemMang/heap_1.c,Middlewares/RTOS/portable/MemMang/heap_4.c,Middlewares/RTOS/portable/MemMang/heap_5.c,Middlewares/RTOS/portable/GCC/ARM_CM4F/port.c,sp ace/[x]/f.c,sp ace/g?.c,sp ace/ga.c,b.c,a\\b.c,x/y.C,x/y.c"
  "x/y.[[:upper:]]" "" "x/y.C"
  "Core/Src" "Core/Src" ""
  "Src/" "Core/Src" ""
)
list(LENGTH rows count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR j "${i} + 1")
  math(EXPR k "${i} + 2")
  list(GET rows ${i} pattern)
  list(GET rows ${j} wanted_directories)
  list(GET rows ${k} wanted_files)
  string(REPLACE "," ";" wanted_directories "${wanted_directories}")
  string(REPLACE "," ";" wanted_files "${wanted_files}")
  # A directory goes with what is beneath it.
  _fernwright_apply_patterns("${directories}" "${pattern}" TRUE roots matched)
  _fernwright_drop_beneath("${directories}" "${roots}" kept)
  _fernwright_without("${directories}" "${kept}" got)
  expect("'${pattern}' on directories" "${got}" "${wanted_directories}")
  _fernwright_apply_patterns("${files}" "${pattern}" FALSE got matched)
  expect("'${pattern}' on files" "${got}" "${wanted_files}")
endforeach()

# In order, the last pattern that matches deciding; a pattern that matches
# nothing is not among those matched.
set(patterns "portable/*/" "Middlewares/RTOS/portable/*/" "!Middlewares/RTOS/portable/GCC/"
             "!portable/IAR/" "nowhere/")
_fernwright_apply_patterns("${directories}" "${patterns}" TRUE got matched)
expect("taken back by '!'" "${got}"
       "Middlewares/RTOS/portable/IAR;Middlewares/RTOS/portable/MemMang")
expect("patterns that matched" "${matched}"
       "Middlewares/RTOS/portable/*/;!Middlewares/RTOS/portable/GCC/")
_fernwright_apply_patterns("${files}" "*.c;!heap_*.c;**/MemMang/heap_1.c" FALSE got matched)
expect("files taken back and left out again" "${got}"
       "Core/Src/main.c;Core/Src/main_template.c;Middlewares/RTOS/portable/MemMang/heap_1.c;Middlewares/RTOS/portable/GCC/ARM_CM4F/port.c;sp ace/[x]/f.c;sp ace/g?.c;sp ace/ga.c;b.c;a\\b.c;x/y.c")

# On absolute paths: the top is never left out; a directory left out takes
# what is beneath it, even where a later pattern takes it back.
set(t "/w/t (1.2)+")
set(tree "${t};${t}/a;${t}/a/b;${t}/a/b/c;${t}/ab")
_fernwright_exclude("${t}" "*;!a/b/" TRUE "${tree}" got matched)
expect("exclude on absolute paths" "${got}" "${t}/a;${t}/a/b/c;${t}/ab")
_fernwright_drop_beneath("${tree}" "${got}" got)
expect("drop beneath" "${got}" "${t}")
_fernwright_drop_beneath("/w/a;/w/a/b;/w/ab;/w/a+;/w/a+/x;/w/c" "/w/a;/w/a+" got)
expect("drop beneath, characters a regular expression reads" "${got}" "/w/ab;/w/c")

# Patterns that cannot be read fail; each runs in a script of its own.
foreach(pattern "!" "/" "a//b" "x\\" "[]" "[z-a]" "[[:word:]]")
  string(REPLACE "\\" "\\\\" escaped "${pattern}")
  file(WRITE "${CMAKE_CURRENT_BINARY_DIR}/bad-pattern.cmake"
       "include(\"${HELPERS}\")\n_fernwright_pattern_expression(\"${escaped}\" e n d)\n")
  execute_process(COMMAND "${CMAKE_COMMAND}" -P "${CMAKE_CURRENT_BINARY_DIR}/bad-pattern.cmake"
                  RESULT_VARIABLE result ERROR_VARIABLE error)
  if(result EQUAL 0 OR NOT error MATCHES "EXCLUDE pattern")
    message(SEND_ERROR "the pattern '${pattern}' did not fail: ${error}")
  endif()
endforeach()
file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/bad-pattern.cmake")

# Include directories: those holding, or with beneath them, an entry that is
# neither a directory taken nor a source.
set(t "/w/fw")
set(directories "${t};${t}/src;${t}/src/deep;${t}/proto;${t}/proto/msg;${t}/lib;${t}/lib/Src")
list(APPEND directories "${t}/lib/Inc" "${t}/other" "${t}/other/one")
set(sources "${t}/src/a.c;${t}/src/deep/b.c;${t}/lib/Src/l.c;${t}/other/one/x.c")
set(entries "${t}/src;${t}/proto;${t}/lib;${t}/other;${t}/src/a.c;${t}/src/deep;${t}/src/deep/b.c")
list(APPEND entries "${t}/proto/msg" "${t}/proto/msg/msg.h" "${t}/lib/Src" "${t}/lib/Inc")
list(APPEND entries "${t}/lib/Src/l.c" "${t}/lib/Inc/l.h" "${t}/other/one" "${t}/other/.git")
list(APPEND entries "${t}/other/one/x.c")
_fernwright_include_directories("${t}" "${directories}" "${entries}" "${sources}" got)
expect("include directories" "${got}"
       "${t};${t}/proto;${t}/proto/msg;${t}/lib;${t}/lib/Inc;${t}/other")
_fernwright_include_directories("${t}" "${t};${t}/a" "${t}/a;${t}/a/a.c" "${t}/a/a.c" got)
expect("a tree of sources alone" "${got}" "")

# Build directories' parents: those holding nothing but build directories.
set(directories "${t};${t}/build;${t}/out;${t}/out/x;${t}/mixed")
set(entries "${t}/build;${t}/out;${t}/mixed;${t}/build/debug;${t}/build/release;${t}/out/x")
list(APPEND entries "${t}/out/x/one" "${t}/mixed/b1" "${t}/mixed/notes.txt" "${t}/b2")
_fernwright_build_parents("${t}" "${directories}"
                          "${t}/build/debug;${t}/build/release;${t}/out/x/one;${t}/mixed/b1;${t}/b2"
                          "${entries}" got)
expect("build directories' parents" "${got}" "${t}/build;${t}/out/x;${t}/out")

# The length of the include flags as the compile line and GCC carry them.
_fernwright_include_flags_length("/a;/b c" FALSE got)
expect("flags length" "${got}" "14")  # "-I/a " "\"-I/b c\" "
_fernwright_include_flags_length("/a;/b c" TRUE got)
expect("flags length, GNU" "${got}" "22")  # "'-I' '/a' " "'-I' '/b c' "
# compiler | Windows host | response file | limit
set(rows
  GNU FALSE FALSE 131072
  GNU FALSE TRUE 131072
  GNU TRUE TRUE 32767
  Clang FALSE FALSE 131072
  Clang FALSE TRUE 0
  MSVC TRUE FALSE 32767
  MSVC TRUE TRUE 0)
foreach(i RANGE 0 27 4)
  math(EXPR i1 "${i} + 1")
  math(EXPR i2 "${i} + 2")
  math(EXPR i3 "${i} + 3")
  list(GET rows ${i} id)
  list(GET rows ${i1} windows)
  list(GET rows ${i2} response)
  list(GET rows ${i3} wanted)
  _fernwright_command_line_limit(${id} ${windows} ${response} got)
  expect("limit of ${id}, Windows ${windows}, response file ${response}" "${got}" "${wanted}")
endforeach()

# Headers that hide others: standard names at any depth, one name in two
# include directories (in search order), and the count past the lines shown.
set(directories "${t};${t}/net;${t}/net/compat;${t}/b;${t}/a")
set(files "${t}/net/compat/errno.h;${t}/net/sys/types.h;${t}/a/cfg.h;${t}/b/cfg.h;${t}/b/Cfg.h")
list(APPEND files "${t}/a/version" "${t}/a/main.c" "${t}/b/one.h" "${t}/ctypes.h")
_fernwright_standard_headers(FALSE standard)
_fernwright_shadowing_report("${t}" "${directories}" "${files}" "${standard}" FALSE 10 got)
expect("hiding headers" "${got}"
       "  ${t}/net/compat/errno.h hides the standard header of that name
  ${t}/net/sys/types.h hides the standard header of that name
  cfg.h in 2 directories, found in the first:
      ${t}/b
      ${t}/a")
_fernwright_standard_headers(TRUE standard)
_fernwright_shadowing_report("${t}" "${directories}" "${files}" "${standard}" TRUE 3 got)
expect("hiding headers, case folded, shortened" "${got}"
       "  ${t}/net/compat/errno.h hides the standard header of that name
  ${t}/net/sys/types.h hides the standard header of that name
  ${t}/a/version hides the standard header of that name
  ... and 1 more")
_fernwright_shadowing_report("${t}" "${directories}" "${t}/a/x.h;${t}/b/y.h" "${standard}" FALSE 3 got)
expect("no hiding headers" "${got}" "")
