#!/usr/bin/env bash
# The package config and fernwright_add_directories() under CMake for
# Windows, run by Wine, with the Windows program: small projects are
# configured and what their target got (INCLUDE_DIRECTORIES, SOURCES) is
# checked. There is no Windows compiler here, so the generate step fails
# ("Cannot determine link language"); the configure, which runs the tool and
# the helper, completes before it and is what counts.
#
#   tests/windows/helper.sh CMAKE_EXE CMAKE BUILD_DIR
#
# CMAKE_EXE is CMake for Windows (cmake.exe); empty, the test is skipped
# (exit 77). CMAKE, a CMake for this machine, installs the Windows build in
# BUILD_DIR into a fresh prefix, found there by find_package(); the sources
# this script lies in are vendored too. Run it through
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
build=$(realpath "$3")
source_dir=$(realpath "$(dirname "$0")/../..")
: "${WINEPREFIX:?run this through tests/windows/with-wine}"
work=$(mktemp -d)
drive_link=""
cleanup() {
  [ -n "$drive_link" ] && rm -f "$drive_link"
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! "$linux_cmake" --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cannot install the Windows build in $build"
  exit 1
fi
package=$(winepath -w "$work/prefix/lib/cmake/fernwright")

# Every Windows user profile has %LOCALAPPDATA%\Temp (the default TEMP); a
# fresh Wine prefix makes it only on first use.
local_app_data=$(wine cmd /c echo %LOCALAPPDATA% </dev/null 2>/dev/null | tr -d '\r')
if [ -z "$local_app_data" ]; then
  echo "FAIL: Wine gives no LOCALAPPDATA"
  exit 1
fi
mkdir -p "$(winepath -u "$local_app_data")/Temp"

# A Linux path as CMake for Windows spells it: Z:/tmp/...
windows_path() {
  winepath -w "$1" | tr '\\' /
}

# configure LABEL SOURCE_DIR BUILD_DIR TOP [OPTION...]: a project in
# SOURCE_DIR whose target gets the tree at TOP (as the helper's call spells
# it, with the OPTIONs after it), configured into BUILD_DIR (both Windows
# paths); its include directories and sources land in the Linux files
# $work/directories and $work/sources, one a line, sorted. The project gets
# fernwright through the installed package, or through the CMake code in
# $how with the cache settings in $settings when those are set.
configure() {
  local label=$1 source=$2 binary=$3 top=$4
  shift 4
  local linux_source
  linux_source=$(winepath -u "$source")
  cat >"$linux_source/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.20)
project(probe NONE)
${how:-find_package(fernwright CONFIG REQUIRED)}
add_executable(app)
fernwright_add_directories(app "$top" $*)
get_target_property(directories app INCLUDE_DIRECTORIES)
get_target_property(sources app SOURCES)
string(REPLACE ";" "\n" directories "\${directories}")
string(REPLACE ";" "\n" sources "\${sources}")
file(WRITE "\${CMAKE_BINARY_DIR}/directories.txt" "\${directories}\n")
file(WRITE "\${CMAKE_BINARY_DIR}/sources.txt" "\${sources}\n")
EOF
  rm -f "$work/directories" "$work/sources"
  (cd "$linux_source" && LC_ALL=C.UTF-8 wine "$cmake_exe" -S "$source" -B "$binary" \
    -G "Unix Makefiles" -DCMAKE_MAKE_PROGRAM=C:/windows/system32/cmd.exe \
    "-Dfernwright_DIR=$package" ${settings:-} </dev/null >"$work/out" 2>"$work/err")
  if ! grep -q '^-- Configuring done' "$work/out"; then
    fail "$label: the configure did not complete:"
    cat "$work/out" "$work/err"
    return 1
  fi
  local linux_binary
  linux_binary=$(winepath -u "$binary")
  tr -d '\r' <"$linux_binary/directories.txt" | LC_ALL=C sort >"$work/directories"
  tr -d '\r' <"$linux_binary/sources.txt" | LC_ALL=C sort >"$work/sources"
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

# Directories and sources of an everyday tree: names with spaces and
# parentheses, an empty directory, and what stays out: hidden directories, an
# EXCLUDEd one, another build directory in the tree, and as include
# directories those whose subtrees hold sources only.
test_tree() {
  local project=$work/tree
  local top=$project/firmware
  mkdir -p "$top/a/c" "$top/b" "$top/sp ace" "$top/p(ar)en" "$top/.git/hooks" "$top/tests" \
    "$top/cmake-build-debug/CMakeFiles"
  touch "$top/main.c" "$top/k.h" "$top/a/c/start.S" "$top/sp ace/x.c" "$top/sp ace/x.h" \
    "$top/p(ar)en/y.cpp" \
    "$top/.git/hooks/h.c" "$top/tests/t.c" "$top/cmake-build-debug/CMakeCache.txt" \
    "$top/cmake-build-debug/CMakeFiles/id.c"
  local base
  base=$(windows_path "$project")
  configure "tree" "$base" "$base/build" firmware 'EXCLUDE "tests/"' || return
  local f=$base/firmware
  expect "tree" "$work/directories" "$f" "$f/sp ace"
  expect "tree" "$work/sources" "$f/main.c" "$f/a/c/start.S" "$f/p(ar)en/y.cpp" "$f/sp ace/x.c"
}

# CMake's glob ignores case on Windows, and so does a plain include() of the
# tool's file: MAIN2.CPP and Uart.Cpp are sources there, and so through the
# helper.
test_suffix_case() {
  local project=$work/case
  local top=$project/firmware
  mkdir -p "$top/drv"
  touch "$top/low.c" "$top/MAIN2.CPP" "$top/drv/Uart.Cpp"
  local base
  base=$(windows_path "$project")
  configure "suffix case" "$base" "$base/build" firmware ALL_INCLUDE_DIRECTORIES || return
  local f=$base/firmware
  expect "suffix case" "$work/directories" "$f" "$f/drv"
  expect "suffix case" "$work/sources" "$f/low.c" "$f/MAIN2.CPP" "$f/drv/Uart.Cpp"
}

# A top directly below a drive's root, which is also the project with its
# build directory inside: one separator after the drive, and the hidden, the
# EXCLUDEd and the build directory still left out.
test_top_below_a_drive_root() {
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
  configure "drive root" "$s" "$s/build" '${CMAKE_CURRENT_SOURCE_DIR}' \
    'EXCLUDE "skip/"' || return
  expect "drive root" "$work/directories" "$s" "$s/inc"
  expect "drive root" "$work/sources" "$s/main.c" "$s/inc/i.c"
}

# Vendored (add_subdirectory of the sources) with the Windows program given
# beforehand, as a build machine without a C++ compiler does it.
test_vendored_with_a_given_program() {
  local project=$work/vendored
  mkdir -p "$project/firmware/lib"
  touch "$project/firmware/main.c" "$project/firmware/lib/lib.c" "$project/firmware/lib/lib.h"
  local base
  base=$(windows_path "$project")
  how="add_subdirectory($(windows_path "$source_dir") fernwright)" \
    settings="-DFERNWRIGHT_EXECUTABLE=$(windows_path "$work/prefix/bin/fernwright.exe")" \
    configure "vendored" "$base" "$base/build" firmware || return
  local f=$base/firmware
  expect "vendored" "$work/directories" "$f" "$f/lib"
  expect "vendored" "$work/sources" "$f/main.c" "$f/lib/lib.c"
}

test_tree
test_suffix_case
test_top_below_a_drive_root
test_vendored_with_a_given_program

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all helper checks passed under $(basename "$cmake_exe")"
