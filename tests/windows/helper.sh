#!/usr/bin/env bash
# The package from the Windows zip under CMake for Windows, run by Wine, with
# the Windows fernwright-scan.exe: the zip is made with cpack and unpacked,
# small projects find the package there, and what they got is checked (their
# target's INCLUDE_DIRECTORIES and SOURCES, the helper's variables, its
# messages, the configure's dependencies).
#
# There is no Windows compiler here. A project that enables no language
# configures (which runs the program and the helper) and then fails to
# generate ("Cannot determine link language"). One that needs the check of a
# GNU compiler's command lines at the end of the configure, or a generated
# build system, enables C with a toolchain file that names a GNU compiler and
# skips CMake's probing of it: the compiler is never run.
#
#   tests/windows/helper.sh CMAKE_EXE CMAKE CPACK BUILD_DIR [CASE...]
#
# CMAKE_EXE is CMake for Windows (cmake.exe); empty, the test is skipped
# (exit 77). CMAKE and CPACK, for this machine, unpack and make the zip of
# the Windows build in BUILD_DIR; the sources this script lies in are
# vendored too. Each case is a function test_<case> below, reported on its
# own (see cases.sh); the CASEs named run alone. Run it through
# tests/windows/with-wine, which sets up WINEPREFIX.
set -u

cmake_exe=${1:-}
if [ -z "$cmake_exe" ]; then
  echo "skipped: no CMake for Windows given; configure this build with" \
    "-DFERNWRIGHT_WINDOWS_CMAKE=/path/to/cmake.exe to run this test"
  exit 77
fi
if [ ! -f "$cmake_exe" ]; then
  echo "FAIL: no CMake for Windows at '$cmake_exe'"
  exit 1
fi
cmake_exe=$(realpath "$cmake_exe")
linux_cmake=$2
cpack=$3
build=$(realpath "$4")
shift 4
probe=$build/tests/windows_probe.exe
source_dir=$(realpath "$(dirname "$0")/../..")
: "${WINEPREFIX:?run this through tests/windows/with-wine}"
work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/cases.sh"

# The zip, as a user unpacks it: one folder, the programs in its bin/.
if ! "$cpack" -G ZIP --config "$build/CPackConfig.cmake" -B "$work/pack" >"$work/pack.log" 2>&1; then
  cat "$work/pack.log"
  echo "FAIL: cpack cannot make the zip of $build"
  exit 1
fi
zip=$(ls "$work"/pack/*.zip)
mkdir "$work/unpacked"
(cd "$work/unpacked" && "$linux_cmake" -E tar xf "$zip")
prefix=$work/unpacked/$(basename "$zip" .zip)
for program in fernwright.exe fernwright-scan.exe; do
  [ -f "$prefix/bin/$program" ] || fail "$(basename "$zip") has no bin/$program"
done

# Every Windows user profile has %LOCALAPPDATA%\Temp (the default TEMP); a
# fresh Wine prefix makes it only on first use.
local_app_data=$(wine cmd /c echo %LOCALAPPDATA% </dev/null 2>/dev/null | tr -d '\r')
if [ -z "$local_app_data" ]; then
  echo "FAIL: Wine gives no LOCALAPPDATA"
  exit 1
fi
mkdir -p "$(winepath -u "$local_app_data")/Temp"

# Japanese names need a Japanese locale, and give code page 932.
mkdir "$work/locales"
if ! LOCPATH=$work/locales localedef -i ja_JP -f UTF-8 "$work/locales/ja_JP.UTF-8" \
  2>"$work/localedef.err"; then
  fail "cannot make the ja_JP.UTF-8 locale: $(cat "$work/localedef.err")"
fi
japanese=(LC_ALL=ja_JP.UTF-8 LOCPATH="$work/locales")

# The locale of the Wine runs: C.UTF-8 unless a test sets another.
locale=(LC_ALL=C.UTF-8)

# An absolute Linux path as CMake for Windows spells it: Z:/tmp/... (Z: is
# Wine's drive for /. Asked of winepath, some thirty times a run, it came
# back empty in two runs of some fifteen under the Japanese locale.)
windows_path() {
  printf 'Z:%s' "$1"
}

# A toolchain file for a GNU C compiler that is never run.
printf 'MZ' >"$work/gcc.exe"
cat >"$work/gnu.cmake" <<EOF
set(CMAKE_C_COMPILER "$(windows_path "$work/gcc.exe")")
set(CMAKE_C_COMPILER_ID GNU)
set(CMAKE_C_COMPILER_VERSION 12.2.0)
set(CMAKE_C_COMPILER_ID_RUN TRUE)
set(CMAKE_C_COMPILER_FORCED TRUE)
EOF

# configure LABEL PROJECT TOP [OPTION...]: a project in the Linux directory
# PROJECT whose target app gets the tree at TOP (as the helper's call spells
# it, with the OPTIONs after it), configured into PROJECT/build. It finds
# fernwright in the unpacked zip, or through the CMake code in $how with the
# cache settings in $settings; $languages is its project()'s (NONE unless
# set; C names the GNU compiler that is never run), and $more is CMake code
# run after the call; $spelled, when set, is PROJECT as CMake is given it
# (a drive's path). Leaves the output in $work/out, and the target's
# include directories and sources, one a line, sorted, in $work/directories
# and $work/sources. Returns 1 when the configure did not complete, and
# unless $may_fail is set counts a failure.
configure() {
  local label=$1 project=$2 top=$3
  shift 3
  cat >"$project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(probe ${languages:-NONE})
${how:-find_package(fernwright CONFIG REQUIRED)}
add_executable(app)
fernwright_add_directories(app "$top" $*)
${more:-}
get_target_property(directories app INCLUDE_DIRECTORIES)
get_target_property(sources app SOURCES)
string(REPLACE ";" "\n" directories "\${directories}")
string(REPLACE ";" "\n" sources "\${sources}")
file(WRITE "\${CMAKE_BINARY_DIR}/directories.txt" "\${directories}\n")
file(WRITE "\${CMAKE_BINARY_DIR}/sources.txt" "\${sources}\n")
EOF
  local -a toolchain=()
  if [ "${languages:-NONE}" = C ]; then
    toolchain=("-DCMAKE_TOOLCHAIN_FILE=$(windows_path "$work/gnu.cmake")")
  fi
  local source=${spelled:-}
  [ -n "$source" ] || source=$(windows_path "$project")
  rm -f "$work/directories" "$work/sources" "$project/build/directories.txt" \
    "$project/build/sources.txt"
  (cd "$project" && env "${locale[@]}" wine "$cmake_exe" -S "$source" -B "$source/build" \
    -G "Unix Makefiles" -DCMAKE_MAKE_PROGRAM=C:/windows/system32/cmd.exe "${toolchain[@]}" \
    "-DCMAKE_PREFIX_PATH=$(windows_path "$prefix")" ${settings:-} </dev/null 2>&1 |
    tr -d '\r' >"$work/out")
  read_lists "$project/build"
  if ! grep -q '^-- Configuring done' "$work/out"; then
    if [ -z "${may_fail:-}" ]; then
      fail "$label: the configure did not complete:"
      cat "$work/out"
    fi
    return 1
  fi
}

# read_lists BUILD: what the last configure (or rerun) of BUILD wrote.
read_lists() {
  local list
  for list in directories sources; do
    if [ -f "$1/$list.txt" ]; then
      tr -d '\r' <"$1/$list.txt" | LC_ALL=C sort >"$work/$list"
    else
      : >"$work/$list"
    fi
  done
}

# expect LABEL FILE LINE...: FILE holds exactly the LINEs, in any order.
expect() {
  local label=$1 file=$2
  shift 2
  printf '%s\n' "$@" | LC_ALL=C sort >"$work/expected"
  if ! cmp -s "$file" "$work/expected"; then
    fail "$label: $(basename "$file") differs (< seen, > expected)"
    diff "$file" "$work/expected" | head -n 20
  fi
}

# expect_output LABEL TEXT: the last configure printed TEXT, wherever CMake
# broke its lines.
expect_output() {
  local text
  text=$(printf "%s" "$2" | tr -s ' \n' '  ')
  if ! tr -s ' \n' '  ' <"$work/out" | grep -qF -- "$text"; then
    fail "$1: the configure did not print '$2':"
    cat "$work/out"
  fi
}

# check_build_system PROJECT: what the build's first step runs, the check of
# PROJECT's build system, which configures again if it is out of date.
check_build_system() {
  local source
  source=$(windows_path "$1")
  (cd "$1/build" && env "${locale[@]}" wine "$cmake_exe" "-S$source" "-B$source/build" \
    --check-build-system CMakeFiles/Makefile.cmake 0 </dev/null 2>&1 | tr -d '\r' >"$work/out")
}

# Directories and sources of an everyday tree, through the package in the
# zip, whose fernwright::scan is the program in its bin/: names with spaces
# and parentheses, an empty directory, headers among the target's sources,
# and what stays out: hidden directories, an EXCLUDEd one, another build
# directory in the tree, and as include directories those whose subtrees
# hold sources only.
test_package_and_tree() {
  local project=$work/tree
  local top=$project/firmware
  mkdir -p "$top/a/c" "$top/b" "$top/sp ace" "$top/p(ar)en" "$top/.git/hooks" "$top/tests" \
    "$top/cmake-build-debug/CMakeFiles"
  touch "$top/main.c" "$top/k.h" "$top/a/c/start.S" "$top/sp ace/x.c" "$top/sp ace/x.h" \
    "$top/p(ar)en/y.cpp" \
    "$top/.git/hooks/h.c" "$top/tests/t.c" "$top/cmake-build-debug/CMakeCache.txt" \
    "$top/cmake-build-debug/CMakeFiles/id.c"
  more='get_target_property(scan fernwright::scan LOCATION)
file(WRITE "${CMAKE_BINARY_DIR}/scan.txt" "${scan}\n")' \
    configure "tree" "$project" firmware 'EXCLUDE "tests/"' || return
  tr -d '\r' <"$project/build/scan.txt" >"$work/scan"
  expect "tree: fernwright::scan" "$work/scan" \
    "$(windows_path "$prefix")/bin/fernwright-scan.exe"
  local f
  f=$(windows_path "$top")
  expect "tree" "$work/directories" "$f" "$f/sp ace"
  expect "tree" "$work/sources" "$f/main.c" "$f/k.h" "$f/a/c/start.S" "$f/p(ar)en/y.cpp" \
    "$f/sp ace/x.c" "$f/sp ace/x.h"
}

# CMake's glob ignores case on Windows, and so does the helper: MAIN2.CPP and
# Uart.Cpp are sources, and every header's suffix counts in any case, where
# a make fragment named Makefile.inc is no header.
test_suffix_case() {
  local project=$work/case
  local top=$project/firmware
  mkdir -p "$top/drv"
  touch "$top/low.c" "$top/MAIN2.CPP" "$top/drv/Uart.Cpp" "$top/drv/Regs.HPP" \
    "$top/drv/old.Hh" "$top/drv/Vectors.INC" "$top/drv/lower.hpp" "$top/Makefile.inc" \
    "$top/drv/makefile.INC"
  more='fernwright_scan(tree firmware)
string(REPLACE ";" "\n" headers "${tree_HEADERS}")
file(WRITE "${CMAKE_BINARY_DIR}/headers.txt" "${headers}\n")' \
    configure "suffix case" "$project" firmware ALL_INCLUDE_DIRECTORIES || return
  local f
  f=$(windows_path "$top")
  local -a headers=("$f/drv/Regs.HPP" "$f/drv/old.Hh" "$f/drv/Vectors.INC" "$f/drv/lower.hpp")
  expect "suffix case" "$work/directories" "$f" "$f/drv"
  expect "suffix case" "$work/sources" "$f/low.c" "$f/MAIN2.CPP" "$f/drv/Uart.Cpp" "${headers[@]}"
  tr -d '\r' <"$project/build/headers.txt" | LC_ALL=C sort >"$work/headers"
  expect "suffix case: tree_HEADERS" "$work/headers" "${headers[@]}"
}

# EXCLUDE folds case as CMake's glob does, as git for Windows does with
# core.ignorecase: "templates/" leaves out Source/Templates/ too, where a
# lower-case templates/ elsewhere keeps the pattern from matching nothing,
# and the record names the pattern for both.
test_exclude_folds_case() {
  local project=$work/fold
  local top=$project/firmware
  mkdir -p "$top/Source/Templates" "$top/lib/templates"
  touch "$top/main.c" "$top/Source/app.c" "$top/Source/Templates/system_x.c" \
    "$top/Source/Templates/startup_x.s" "$top/lib/templates/t.c" "$top/lib/lib.c"
  configure "fold" "$project" firmware EXCLUDE templates/ EXTRA_SUFFIXES .s || return
  local f
  f=$(windows_path "$top")
  expect "fold" "$work/sources" "$f/main.c" "$f/Source/app.c" "$f/lib/lib.c"
  if grep -q 'match nothing' "$work/out"; then
    fail "fold: a pattern matched nothing:"
    cat "$work/out"
  fi
  local record=$project/build/fernwright/app.txt
  local directory
  for directory in Source/Templates/ lib/templates/; do
    if ! grep -qxF "$(printf 'EXCLUDE:1:templates/\t%s' "$directory")" "$record"; then
      fail "fold: the record names no EXCLUDE:1:templates/ for $directory:"
      cat "$record"
    fi
  done
}

# units TEXT: the UTF-16 code units of TEXT.
units() {
  printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | wc -c | awk '{ print $1 / 2 }'
}

# The compile line's length as GCC gets it on Windows, under code page 932,
# for a tree below a root named with Japanese characters and a ': each -I
# and its directory an option '...' of its own, counted in UTF-16 code
# units, each ' of a path written '\'' (4). A limit between the count in
# units and the count in bytes passes; one below the count in units fails.
test_command_line_in_units() {
  local -a saved_locale=("${locale[@]}")
  locale=("${japanese[@]}")
  local acp
  acp=$(env "${locale[@]}" wine "$probe" acp </dev/null | tr -d '\r')
  if [ "$acp" != 932 ]; then
    fail "command line: the Japanese locale gives code page '$acp', not 932"
  fi
  # (Under Wine, cmake.exe ends with exit 9 and no word when its source
  # directory is one of some Japanese names, 機能 or 資料; these it takes.)
  local project="$work/日本'ソース"
  local top=$project/firmware
  local i
  for i in 01 02 03 04 05 06 07 08 09 10 11 12 13 14 15 16 17 18 19 20; do
    mkdir -p "$top/d$i"
    touch "$top/d$i/d$i.h" "$top/d$i/d$i.c"
  done
  local answer=$project/build/fernwright/check.answer
  languages=C settings=-DFERNWRIGHT_COMMAND_LINE_LIMIT=1 may_fail=1 \
    configure "command line" "$project" firmware
  local message
  message=$(tr '\n' ' ' <"$answer" 2>/dev/null)
  local pattern="compile lines of 'app' can take ([0-9]+) characters: ([0-9]+) include directories take ([0-9]+), and .* flags with room for the source and the object ([0-9]+), more than 1 "
  if [[ ! $message =~ $pattern ]]; then
    fail "command line: no error for the limit 1:"
    cat "$work/out"
    locale=("${saved_locale[@]}")
    return
  fi
  local total=${BASH_REMATCH[1]} count=${BASH_REMATCH[2]} include=${BASH_REMATCH[3]}
  local rest=${BASH_REMATCH[4]}
  local in_units=0 in_bytes=0 directory quotes directories=0
  while IFS= read -r directory; do
    quotes=$(tr -cd "'" <<<"$directory" | wc -c)
    # '-I' and '<directory>', each with its space.
    in_units=$((in_units + 5 + $(units "$directory") + 3 + 3 * quotes))
    in_bytes=$((in_bytes + 5 + $(printf '%s' "$directory" | wc -c) + 3 + 3 * quotes))
    directories=$((directories + 1))
  done <"$work/directories"
  if [ "$count" != 21 ] || [ "$directories" != 21 ]; then
    fail "command line: $count include directories counted, $directories on the target, not 21"
  fi
  if [ "$include" != "$in_units" ] || [ "$total" != $((include + rest)) ]; then
    fail "command line: the include flags take $include, not $in_units (in bytes $in_bytes)"
  fi
  local between=$((rest + (in_units + in_bytes) / 2))
  languages=C settings=-DFERNWRIGHT_COMMAND_LINE_LIMIT=$between \
    configure "command line: a limit of $between, between units and bytes" "$project" firmware
  languages=C settings=-DFERNWRIGHT_COMMAND_LINE_LIMIT=$((total - 1)) may_fail=1 \
    configure "command line" "$project" firmware &&
    fail "command line: a limit of $((total - 1)) passed"
  expect_output "command line" "can take $total characters"
  locale=("${saved_locale[@]}")
}

# A top named in Japanese under code page 932, reached through "..": the
# program resolves it (CMake's file(REAL_PATH) of such a name ends cmake.exe
# under Wine) and CMake gets its names exactly.
test_japanese_top() {
  local -a saved_locale=("${locale[@]}")
  locale=("${japanese[@]}")
  local project=$work/日本/proj
  local top=$work/日本/ソース/ドライバー
  mkdir -p "$project" "$top/機能"
  touch "$top/機能/a.c" "$top/機能/b.h" "$top/main.c"
  configure "Japanese top" "$project" ../ソース/ドライバー || {
    locale=("${saved_locale[@]}")
    return
  }
  local f
  f=$(windows_path "$top")
  expect "Japanese top" "$work/directories" "$f" "$f/機能"
  expect "Japanese top" "$work/sources" "$f/main.c" "$f/機能/a.c" "$f/機能/b.h"
  locale=("${saved_locale[@]}")
}

# A directory whose name ends in a space is a configure dependency like any
# other: the generated build system lists it so that Win32 keeps the space
# ("<dir> /"), and a file added there makes the next build's check of the
# build system configure again, where nothing changed did not.
test_trailing_space_dependency() {
  local project=$work/space
  local top=$project/firmware
  mkdir -p "$top/sp "
  touch "$top/main.c" "$top/sp /a.c"
  languages=C configure "trailing space" "$project" firmware || return
  local f
  f=$(windows_path "$top")
  if ! tr -d '\r' <"$project/build/CMakeFiles/Makefile.cmake" | grep -qxF "  \"$f/sp /\""; then
    fail "trailing space: CMAKE_MAKEFILE_DEPENDS does not list '$f/sp /':"
    grep -F "$f" "$project/build/CMakeFiles/Makefile.cmake"
  fi
  check_build_system "$project"
  if grep -q '^-- Configuring' "$work/out"; then
    fail "trailing space: the build system's check configured again with nothing changed"
  fi
  touch "$top/sp /added.c"
  check_build_system "$project"
  if ! grep -q '^-- Configuring done' "$work/out"; then
    fail "trailing space: a file added to '$f/sp ' did not make the check configure again:"
    cat "$work/out"
  fi
  read_lists "$project/build"
  expect "trailing space" "$work/sources" "$f/main.c" "$f/sp /a.c" "$f/sp /added.c"
}

# A name that ends in '.', which CMake for Windows would read without it,
# fails the configure in a directory that is kept, naming it, and is no
# trouble where nothing is taken: in a hidden or an EXCLUDEd directory, or
# EXCLUDEd itself.
test_trailing_dot() {
  local project=$work/dot
  local top=$project/firmware
  mkdir -p "$top/.cache/x." "$top/skip/y." "$top/old."
  touch "$top/main.c" "$top/.cache/x./a.c" "$top/.cache/f." "$top/skip/y./b.c" \
    "$top/skip/g." "$top/old./c.c"
  configure "trailing dot" "$project" firmware EXCLUDE skip/ old./ || return
  local f
  f=$(windows_path "$top")
  expect "trailing dot" "$work/sources" "$f/main.c"
  mkdir -p "$top/kept/w."
  touch "$top/kept/w./d.c"
  may_fail=1 configure "trailing dot" "$project" firmware EXCLUDE skip/ old./ &&
    fail "trailing dot: a kept directory 'kept/w.' passed"
  expect_output "trailing dot" "  $f/kept/w./ (CMake for Windows would drop the '.'"
}

# A top whose name ends in a space or a '.', beside a folder of the name
# without it, is refused saying why: Win32 drops them, and the walk took
# the other folder's sources. Without such a folder, the same refusal.
test_top_name_win32_cuts() {
  local project=$work/cut
  mkdir -p "$project/fw/other" "$project/fw /mine" "$project/fw./mine" "$project/alone. "
  touch "$project/fw/other/wrong.c" "$project/fw /mine/right.c" "$project/fw./mine/right.c"
  local top
  for top in "fw " "fw." "alone. "; do
    may_fail=1 configure "top '$top'" "$project" "$top" &&
      fail "top '$top': the configure passed"
    expect_output "top '$top'" "Windows drops the '${top: -1}' that ends the name '$top'"
    if grep -q 'wrong\.c' "$work/sources"; then
      fail "top '$top': the target took the other folder's wrong.c"
    fi
  done
}

# A top directly below a drive's root, which is also the project with its
# build directory inside: one separator after the drive, and the hidden, the
# EXCLUDEd and the build directory still left out. The drive's root itself
# is refused as a top. (A share's root cannot be made under Wine, which
# resolves \\server\share to a drive's path: the program's test of the
# roots covers it.)
test_drive_root() {
  local letter
  for letter in q p o n m; do
    [ -e "$WINEPREFIX/dosdevices/$letter:" ] || break
  done
  if [ -e "$WINEPREFIX/dosdevices/$letter:" ]; then
    fail "drive root: no free drive letter among Q: to M:"
    return
  fi
  mkdir -p "$work/drive/sdk/inc" "$work/drive/sdk/.hidden" "$work/drive/sdk/skip"
  touch "$work/drive/sdk/main.c" "$work/drive/sdk/inc/i.c" "$work/drive/sdk/inc/i.h" \
    "$work/drive/sdk/.hidden/h.c" \
    "$work/drive/sdk/skip/s.c"
  drive_link="$WINEPREFIX/dosdevices/$letter:"
  ln -sfn "$work/drive" "$drive_link"
  local upper
  upper=$(tr a-z A-Z <<<"$letter")
  local s=$upper:/sdk
  spelled=$s configure "drive root" "$work/drive/sdk" '${CMAKE_CURRENT_SOURCE_DIR}' \
    'EXCLUDE "skip/"' || return
  expect "drive root" "$work/directories" "$s" "$s/inc"
  expect "drive root" "$work/sources" "$s/main.c" "$s/inc/i.c" "$s/inc/i.h"
  spelled=$s may_fail=1 configure "drive root" "$work/drive/sdk" "$upper:/" &&
    fail "drive root: the top $upper:/ passed"
  expect_output "drive root" "'$upper:/' is the root of a file system"
}

# Vendored (add_subdirectory of the sources) with the Windows programs given
# beforehand, from the zip, as a build machine without a C++ compiler does.
test_vendored_with_given_programs() {
  local project=$work/vendored
  mkdir -p "$project/firmware/lib"
  touch "$project/firmware/main.c" "$project/firmware/lib/lib.c" "$project/firmware/lib/lib.h"
  local bin
  bin=$(windows_path "$prefix/bin")
  how="add_subdirectory($(windows_path "$source_dir") fernwright)" \
    settings="-DFERNWRIGHT_EXECUTABLE=$bin/fernwright.exe -DFERNWRIGHT_SCAN_EXECUTABLE=$bin/fernwright-scan.exe" \
    configure "vendored" "$project" firmware || return
  local f
  f=$(windows_path "$project/firmware")
  expect "vendored" "$work/directories" "$f" "$f/lib"
  expect "vendored" "$work/sources" "$f/main.c" "$f/lib/lib.c" "$f/lib/lib.h"
}

echo "CMake for Windows: $cmake_exe"
run_cases package_and_tree suffix_case exclude_folds_case command_line_in_units japanese_top \
  trailing_space_dependency trailing_dot top_name_win32_cuts drive_root \
  vendored_with_given_programs -- "$@"
status=$?
if [ "$failures" -ne 0 ]; then
  echo "FAIL: the setup before the cases (above)"
  status=1
fi
exit "$status"
