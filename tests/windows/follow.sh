#!/usr/bin/env bash
# FOLLOW_INCLUDES on Windows, end to end, as a firmware team sees it: CMake
# for Windows and Ninja for Windows, run by Wine, configure and build small
# projects with the stand-in compiler (standin_cc.cc), which opens headers
# through Win32 as a Windows compiler does and lists them in its depfile.
# Each case is built twice from one tree: with the include directories the
# follow gives, and with the default rule's (the reference). The reference
# must open exactly the headers the case names, and the follow's build the
# same ones; where the header is nowhere to be had, both must fail and the
# follow's configure or build must name it. Nothing is compiled for real.
#
#   tests/windows/follow.sh CMAKE_EXE NINJA_EXE FERNWRIGHT_EXE SCAN_EXE STANDIN_EXE PROBE_EXE [CASE...]
#
# CMAKE_EXE and NINJA_EXE are CMake and Ninja for Windows; either empty,
# the test is skipped (exit 77). The other programs are the Windows build's.
# Each case is a function test_<case> below, reported on its own (see
# cases.sh); the CASEs named run alone. Run it through
# tests/windows/with-wine, which sets up WINEPREFIX.
set -u

cmake_exe=${1:-}
ninja_exe=${2:-}
if [ -z "$cmake_exe" ] || [ -z "$ninja_exe" ]; then
  echo "skipped: no CMake or Ninja for Windows given; configure this build with" \
    "-DFERNWRIGHT_WINDOWS_CMAKE=/path/to/cmake.exe -DFERNWRIGHT_WINDOWS_NINJA=/path/to/ninja.exe" \
    "to run this test"
  exit 77
fi
for program in "$cmake_exe" "$ninja_exe"; do
  if [ ! -f "$program" ]; then
    echo "FAIL: no program at '$program'"
    exit 1
  fi
done
cmake_exe=$(realpath "$cmake_exe")
ninja_exe=$(realpath "$ninja_exe")
fernwright_exe=$(realpath "$3")
scan_exe=$(realpath "$4")
standin_exe=$(realpath "$5")
probe=$(realpath "$6")
shift 6
source_dir=$(realpath "$(dirname "$0")/../..")
: "${WINEPREFIX:?run this through tests/windows/with-wine}"
work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/cases.sh"

# The options of each case's two builds, as the package names them. The
# follow is not the default yet: FOLLOW_INCLUDES turns it on, and the
# default rule is the reference. (Once it is the default, the follow's
# build takes no option and the reference NO_FOLLOW_INCLUDES.)
follow_options=FOLLOW_INCLUDES
reference_options=

# Cases that fail still for what the follow is not given yet, each with
# why: while the follow's build fails where the default rule's builds, and
# only then, reported as skipped; as failures once they pass, so that the
# mark goes when the reason does.
no_code_page="the follow is not told the target's compiler or the ANSI code page \
(FollowInput::ansi_code_page is 0 and FollowInput::languages empty), so it takes a name saved in \
code page 1252 as UTF-8 and finds no file, says nothing at the configure, and leaves out the \
directory the compile needs"
pending[code_page_1252]=$no_code_page
pending[shift_jis_5c]=${no_code_page/1252/932}
pending[latin_case_1252]=$no_code_page
pending[cyrillic_case_1251]=${no_code_page/1252/1251}

# An absolute Linux path as CMake for Windows spells it (Z: is Wine's drive
# for /).
windows_path() {
  printf 'Z:%s' "$1"
}

# Every Windows user profile has %LOCALAPPDATA%\Temp (the default TEMP); a
# fresh Wine prefix makes it only on first use.
local_app_data=$(wine cmd /c echo %LOCALAPPDATA% </dev/null 2>/dev/null | tr -d '\r')
if [ -z "$local_app_data" ]; then
  echo "FAIL: Wine gives no LOCALAPPDATA"
  exit 1
fi
mkdir -p "$(winepath -u "$local_app_data")/Temp"

# The stand-in, named as a GNU cross compiler, in a toolchain file that
# spares CMake probing it.
mkdir "$work/toolchain"
cp "$standin_exe" "$work/toolchain/x86_64-w64-mingw32-gcc.exe"
cat >"$work/toolchain/standin.cmake" <<EOF
set(CMAKE_C_COMPILER "$(windows_path "$work/toolchain/x86_64-w64-mingw32-gcc.exe")")
set(CMAKE_C_COMPILER_ID GNU)
set(CMAKE_C_COMPILER_VERSION 12.2.0)
set(CMAKE_C_COMPILER_ID_RUN TRUE)
set(CMAKE_C_COMPILER_FORCED TRUE)
EOF

# The locales of the code pages, each checked against the ANSI code page
# Wine gives it: C.UTF-8 1252, ru_RU 1251, ja_JP 932.
mkdir "$work/locales"
for each in ru_RU ja_JP; do
  if ! LOCPATH=$work/locales localedef -i "$each" -f UTF-8 "$work/locales/$each.UTF-8" \
    2>"$work/localedef.err"; then
    fail "cannot make the $each.UTF-8 locale: $(cat "$work/localedef.err")"
  fi
done
western=(LC_ALL=C.UTF-8)
russian=(LC_ALL=ru_RU.UTF-8 LOCPATH="$work/locales")
japanese=(LC_ALL=ja_JP.UTF-8 LOCPATH="$work/locales")
for each in western:1252 russian:1251 japanese:932; do
  declare -n environment=${each%:*}
  acp=$(env "${environment[@]}" wine "$probe" acp </dev/null 2>/dev/null | tr -d '\r')
  if [ "$acp" != "${each#*:}" ]; then
    fail "the locale ${environment[0]} gives code page '$acp', not ${each#*:}"
  fi
  unset -n environment
done

# The locale of the Wine runs: western unless a case sets another (each
# case runs in a subshell of its own).
locale=("${western[@]}")

# The tree of a case: $project/firmware, made by the case, and its
# CMakeLists.txt, whose target app takes it through fernwright with the
# options -DFERNWRIGHT_TEST_OPTIONS gives and the CMake code in $more after.
new_project() {
  project=$work/$1
  mkdir -p "$project/firmware/src"
  cat >"$project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(follow C)
add_subdirectory("$(windows_path "$source_dir")" fernwright)
add_executable(app)
fernwright_add_directories(app firmware \${FERNWRIGHT_TEST_OPTIONS})
${more:-}
get_target_property(directories app INCLUDE_DIRECTORIES)
if(NOT directories)
  set(directories "")
endif()
string(REPLACE ";" "\n" directories "\${directories}")
file(WRITE "\${CMAKE_BINARY_DIR}/directories.txt" "\${directories}\n")
EOF
}

# build NAME OPTIONS: configures $project into $project/build-NAME, the
# call taking OPTIONS (a list), and builds it (see build_again). Returns 1
# when the configure or the build failed.
build() {
  local name=$1 options=$2
  local source
  source=$(windows_path "$project")
  : >"$work/$name.directories"
  : >"$work/$name.opened"
  if ! (cd "$project" && env "${locale[@]}" wine "$cmake_exe" -S "$source" \
    -B "$source/build-$name" -G Ninja "-DCMAKE_MAKE_PROGRAM=$(windows_path "$ninja_exe")" \
    "-DCMAKE_TOOLCHAIN_FILE=$(windows_path "$work/toolchain/standin.cmake")" \
    "-DFERNWRIGHT_EXECUTABLE=$(windows_path "$fernwright_exe")" \
    "-DFERNWRIGHT_SCAN_EXECUTABLE=$(windows_path "$scan_exe")" \
    "-DFERNWRIGHT_TEST_OPTIONS=$options" </dev/null >"$work/raw" 2>&1); then
    tr -d '\r' <"$work/raw" >"$work/$name.out"
    return 1
  fi
  tr -d '\r' <"$work/raw" >"$work/$name.out"
  build_again "$name"
}

# build_again NAME: builds $project/build-NAME, which configures again where
# it must. Adds the output to $work/NAME.out, and leaves the target's include
# directories (below the tree, "." the tree itself) in $work/NAME.directories
# and the files each source's compile opened, from Ninja's record of the
# depfiles, as "<source> <file>" lines below the project, in
# $work/NAME.opened. Returns 1 when the build failed.
build_again() {
  local name=$1 status=0
  (cd "$project" && env "${locale[@]}" wine "$ninja_exe" -C "build-$name" </dev/null \
    >"$work/raw" 2>&1) || status=1
  tr -d '\r' <"$work/raw" >>"$work/$name.out"
  local prefix
  prefix=$(windows_path "$project/firmware/")
  tr -d '\r' <"$project/build-$name/directories.txt" | sed '/^$/d' |
    awk -v p="$prefix" '{ if (index($0, p) == 1) $0 = substr($0, length(p) + 1); else if ($0 "/" == p) $0 = "."; print }' |
    LC_ALL=C sort >"$work/$name.directories"
  (cd "$project" && env "${locale[@]}" wine "$ninja_exe" -C "build-$name" -t deps </dev/null |
    tr -d '\r') | awk -v p="$(windows_path "$project/")" '
      /^[^ ].*: #deps/ {
        object = substr($0, 1, index($0, ": #deps") - 1)
        source = ""
        if (object ~ /^CMakeFiles\/app\.dir\/.*\.obj$/) {
          source = substr(object, length("CMakeFiles/app.dir/") + 1)
          source = substr(source, 1, length(source) - 4)
        }
        next
      }
      /^    / && source != "" {
        file = substr($0, 5)
        if (index(file, p) == 1) file = substr(file, length(p) + 1)
        print source " " file
      }' | LC_ALL=C sort >"$work/$name.opened"
  return "$status"
}

# What a build did, for the case's report.
describe() {
  local name=$1 outcome=$2
  local directories
  directories=$(tr '\n' ' ' <"$work/$name.directories")
  echo "  $name: $outcome; include directories: ${directories:-none}"
  if [ -s "$work/$name.opened" ]; then
    echo "    opened: $(cut -d ' ' -f 2- "$work/$name.opened" | tr '\n' ' ')"
  fi
}

# The lines of a build's output that say what went wrong, and whether its
# configure warned at all.
errors_of() {
  grep -q 'CMake Warning' "$work/$1.out" || echo "    (the configure warned of nothing)"
  grep -E 'error|Error|FAILED|warning|Warning' "$work/$1.out" | head -n 12 | sed 's/^/    /'
}

# wanted FILE...: $work/wanted, what firmware/src/main.c's compile is to
# open: itself and the FILEs (below firmware/), as $work/NAME.opened has it.
wanted() {
  local -a files=("firmware/src/main.c")
  local file
  for file in "$@"; do files+=("firmware/$file"); done
  printf 'firmware/src/main.c %s\n' "${files[@]}" | LC_ALL=C sort >"$work/wanted"
}

# expect_opened LABEL FILE...: the reference build of $project succeeds,
# and firmware/src/main.c's compile opens it and exactly the FILEs (below
# firmware/); then the follow's build does the same, opening the same files.
expect_opened() {
  local label=$1
  shift
  wanted "$@"
  if ! build reference "$reference_options"; then
    fail "$label: the default rule's build failed, so the case shows nothing:"
    cat "$work/reference.out"
    return
  fi
  describe reference built
  if ! cmp -s "$work/reference.opened" "$work/wanted"; then
    fail "$label: the default rule's build did not open what the case says (< opened, > said):"
    diff "$work/reference.opened" "$work/wanted"
    return
  fi
  if ! build follow "$follow_options"; then
    describe follow failed
    fail_unless_pending "$label: the build with the follow's include directories failed where" \
      "the default rule's built:"
    errors_of follow
    return
  fi
  describe follow built
  if ! cmp -s "$work/follow.opened" "$work/reference.opened"; then
    fail "$label: the follow's build opened other files than the default rule's (< follow," \
      "> default rule):"
    diff "$work/follow.opened" "$work/reference.opened"
  fi
}

# expect_missing LABEL NAME: no build of $project can have the header its
# compiler calls NAME: the reference build fails saying so, and so does the
# follow's, whose configure or build names it.
expect_missing() {
  local label=$1 name=$2
  local said="fatal error: $name: No such file or directory"
  if build reference "$reference_options"; then
    fail "$label: the default rule's build built, where no header '$name' should be had"
    return
  fi
  describe reference failed
  if ! grep -qF -- "$said" "$work/reference.out"; then
    fail "$label: the default rule's build failed otherwise than '$said':"
    cat "$work/reference.out"
    return
  fi
  if build follow "$follow_options"; then
    describe follow built
    fail "$label: the follow's build built without a header '$name'"
    return
  fi
  describe follow failed
  if ! grep -qF -- "$name" "$work/follow.out"; then
    fail "$label: the follow's build failed, and neither its configure nor its build named" \
      "'$name':"
    cat "$work/follow.out"
  fi
  errors_of follow
}

# The header names of the cases, in UTF-8 (the tree's names) and as saved
# in a code page.
kaese=K$'\xC3\xA4'se.h
kaese_1252=K$'\xE4'se.h
hyouji=$'\xE8\xA1\xA8\xE7\xA4\xBA'.h             # 表示.h
hyouji_932=$'\x95\x5C\x8E\xA6'.h                 # 表 ends in 0x5C
apfel_upper=$'\xC3\x84'PFEL.h                    # ÄPFEL.h
apfel_upper_1252=$'\xC4'PFEL.h
apfel=$'\xC3\xA4'pfel.h                          # äpfel.h
driver_upper=$'\xD0\x94\xD1\x80\xD0\xB0\xD0\xB9\xD0\xB2\xD0\xB5\xD1\x80'.h   # Драйвер.h
driver_upper_1251=$'\xC4\xF0\xE0\xE9\xE2\xE5\xF0'.h
driver=$'\xD0\xB4\xD1\x80\xD0\xB0\xD0\xB9\xD0\xB2\xD0\xB5\xD1\x80'.h         # драйвер.h

# main_c TEXT: firmware/src/main.c, TEXT's bytes as they are.
main_c() {
  printf '%s\nint main(void) { return 0; }\n' "$1" >"$project/firmware/src/main.c"
}

# '\' between the names of a quoted include found through an include
# directory.
test_backslash_in_name() {
  new_project backslash
  mkdir -p "$project/firmware/bsp/drivers"
  main_c '#include "drivers\uart.h"'
  touch "$project/firmware/bsp/drivers/uart.h"
  expect_opened "drivers\\uart.h" bsp/drivers/uart.h
}

# A quoted include beside the file, through a subdirectory, whose own
# include needs a directory.
test_beside_in_subdirectory() {
  new_project beside
  mkdir -p "$project/firmware/src/sub" "$project/firmware/config"
  main_c '#include "sub\local.h"'
  printf '#include "cfg.h"\n' >"$project/firmware/src/sub/local.h"
  touch "$project/firmware/config/cfg.h"
  expect_opened "sub\\local.h" src/sub/local.h config/cfg.h
}

# "..\" beside the file, and the include of the header it reaches.
test_parent_by_backslash() {
  new_project parent
  mkdir -p "$project/firmware/inc" "$project/firmware/board"
  main_c '#include "..\inc\x.h"'
  printf '#include <board.h>\n' >"$project/firmware/inc/x.h"
  touch "$project/firmware/board/board.h"
  expect_opened "..\\inc\\x.h" inc/x.h board/board.h
}

# A name saved in Windows-1252, as the compiler reads it under that ANSI
# code page.
test_code_page_1252() {
  new_project kaese
  mkdir -p "$project/firmware/k"
  main_c "#include \"$kaese_1252\""
  touch "$project/firmware/k/$kaese"
  expect_opened "Windows-1252 name" "k/$kaese"
}

# The same source for a compiler told that unmarked text is UTF-8: the
# bytes name no file, and the build must say so.
test_code_page_1252_told_utf8() {
  more='target_compile_options(app PRIVATE --utf-8)' new_project kaese-utf8
  mkdir -p "$project/firmware/k"
  main_c "#include \"$kaese_1252\""
  touch "$project/firmware/k/$kaese"
  expect_missing "Windows-1252 name read as UTF-8" K$'\xEF\xBF\xBD'se.h
}

# A Shift_JIS name whose second byte is 0x5C, '\' in ASCII: under code page
# 932 it is part of 表, no separator.
test_shift_jis_5c() {
  locale=("${japanese[@]}")
  new_project sjis
  mkdir -p "$project/firmware/k"
  main_c "#include \"$hyouji_932\""
  touch "$project/firmware/k/$hyouji"
  expect_opened "Shift_JIS name" "k/$hyouji"
}

# case_fold PROJECT LABEL SAVED FILE: an include saved as the bytes SAVED
# finds FILE in fruit/, whose name differs from the include's only in the
# case of a letter that is not ASCII.
case_fold() {
  local label=$2 saved=$3 file=$4
  new_project "$1"
  mkdir -p "$project/firmware/fruit"
  main_c "#include \"$saved\""
  touch "$project/firmware/fruit/$file"
  expect_opened "$label" "fruit/$file"
}

test_latin_case_1252() {
  case_fold latin "$apfel_upper for $apfel, Windows-1252" "$apfel_upper_1252" "$apfel"
}

test_cyrillic_case_1251() {
  locale=("${russian[@]}")
  case_fold cyrillic "$driver_upper for $driver, Windows-1251" "$driver_upper_1251" "$driver"
}

# A UTF-16 source with a byte-order mark, which cl compiles: its includes
# are read, and a name that is not ASCII is the same whatever the ANSI code
# page, and folds (ÄPFEL.h is fruit/äpfel.h).
test_utf16_with_bom() {
  new_project utf16
  mkdir -p "$project/firmware/bsp" "$project/firmware/fruit"
  {
    printf '\xFF\xFE'
    printf '#include "board.h"\r\n#include "%s"\r\nint main(void) { return 0; }\r\n' \
      "$apfel_upper" | iconv -f UTF-8 -t UTF-16LE
  } >"$project/firmware/src/main.c"
  touch "$project/firmware/bsp/board.h" "$project/firmware/fruit/$apfel"
  expect_opened "UTF-16 source" bsp/board.h "fruit/$apfel"
}

# An edit after a build that makes an include need a directory the
# configure did not give: the next build fails, naming the include as it
# is written, and the one after configures again by itself and opens what
# the default rule's build opens. (Under Wine, cmd.exe runs what follows an
# '&&' whatever came before, so the failed check does not stop the compile
# there, as it does on Windows: that compile fails too.)
test_edit_needs_a_directory() {
  new_project edit
  mkdir -p "$project/firmware/bsp/drivers" "$project/firmware/spi/drivers"
  main_c '#include "drivers\uart.h"'
  touch "$project/firmware/bsp/drivers/uart.h" "$project/firmware/spi/drivers/spi.h"
  expect_opened "before the edit" bsp/drivers/uart.h
  main_c '#include "drivers\uart.h"
#include "drivers\spi.h"'
  : >"$work/follow.out"
  if build_again follow; then
    fail "the first build after the edit built"
  fi
  local said='src/main.c:2: #include "drivers\spi.h" needs '
  if ! grep -qF -- "$said" "$work/follow.out"; then
    fail "the first build after the edit did not say '$said...':"
    cat "$work/follow.out"
  fi
  grep -F -- "$said" "$work/follow.out" | sed 's/^ */  said: /'
  : >"$work/follow.out"
  if ! build_again follow; then
    fail "the second build after the edit failed:"
    cat "$work/follow.out"
    return
  fi
  describe follow "built again"
  : >"$work/reference.out"
  wanted bsp/drivers/uart.h spi/drivers/spi.h
  if ! build_again reference || ! cmp -s "$work/reference.opened" "$work/wanted"; then
    fail "after the edit, the default rule's build did not open what the case says:"
    cat "$work/reference.out" "$work/reference.opened"
  elif ! cmp -s "$work/follow.opened" "$work/reference.opened"; then
    fail "after the edit, the follow's build opened other files than the default rule's" \
      "(< follow, > default rule):"
    diff "$work/follow.opened" "$work/reference.opened"
  fi
}

echo "CMake for Windows: $cmake_exe"
echo "Ninja for Windows: $ninja_exe"
run_cases backslash_in_name beside_in_subdirectory parent_by_backslash code_page_1252 \
  code_page_1252_told_utf8 shift_jis_5c latin_case_1252 cyrillic_case_1251 utf16_with_bom \
  edit_needs_a_directory -- "$@"
status=$?
if [ "$failures" -ne 0 ]; then
  echo "FAIL: the setup before the cases (above)"
  status=1
fi
exit "$status"
