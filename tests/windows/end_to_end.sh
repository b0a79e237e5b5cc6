#!/usr/bin/env bash
# The Windows program on real trees under Wine: the trees, links, drive
# mappings and locales are made on the Linux side.
#
#   tests/windows/end_to_end.sh path/to/fernwright.exe
#
# Run it through tests/windows/with-wine, which sets up WINEPREFIX. Wine lists
# a directory's entries sorted, as NTFS does, so the expected orders below are
# sorted ones.
set -u

exe=$(realpath "$1")
: "${WINEPREFIX:?run this through tests/windows/with-wine}"
work=$(mktemp -d)
drive_link=""
cleanup() {
  [ -n "$drive_link" ] && rm -f "$drive_link"
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Runs the program in directory $1 with the environment settings that follow;
# leaves status, out and err behind.
run_in() {
  local directory=$1
  shift
  (cd "$directory" && env "$@" wine "$exe" </dev/null >"$work/out" 2>"$work/err")
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

# The block of a plain path, as every line of it ends on Windows.
block() {
  printf '%s\r\n' \
    "target_include_directories(\${project_elf} PRIVATE $1)" \
    "file(GLOB dir_sources \"$1/*.c\"  \"$1/*.cpp\"  \"$1/*.S\"  )" \
    "if(dir_sources)" \
    "    foreach(src \${dir_sources})" \
    "        target_sources(\${project_elf} PRIVATE \${src})" \
    "    endforeach()" \
    "endif()"
}

# Compares file $2 with what the rest of the command line prints.
expect_file() {
  local label=$1 file=$2
  shift 2
  "$@" >"$work/expected"
  if ! cmp -s "$file" "$work/expected"; then
    fail "$label: $file differs from what was expected"
    diff <(cat -A "$file") <(cat -A "$work/expected") | head -n 20
  fi
}

blocks() {
  local path
  for path in "$@"; do block "$path"; done
}

expect_success() {
  local label=$1
  [ "$status" -eq 0 ] || fail "$label: exit status $status ($err)"
  [ -z "$out$err" ] || fail "$label: printed '$out$err'"
}

test_example_tree() {
  local top=$work/example/proj
  mkdir -p "$top/a/c" "$top/b"
  touch "$top/main.c" "$top/a/uart.cpp" "$top/a/c/start.S"
  run_in "$top" LC_ALL=C.UTF-8
  expect_success "example tree"
  {
    printf '%s\r\n' \
      'target_include_directories(${project_elf} PRIVATE proj)' \
      'file(GLOB dir_sources "proj/*.c"  "proj/*.cpp"  "proj/*.S"  )' \
      'if(dir_sources)' \
      '    foreach(src ${dir_sources})' \
      '        target_sources(${project_elf} PRIVATE ${src})' \
      '    endforeach()' \
      'endif()'
    blocks proj/a proj/a/c proj/b
  } >"$work/example.txt"
  expect_file "example tree" "$top/fernwright.txt" cat "$work/example.txt"
  # A second run replaces the file rather than adding to it.
  cp "$top/fernwright.txt" "$work/first.txt"
  run_in "$top" LC_ALL=C.UTF-8
  expect_success "second run"
  expect_file "second run" "$top/fernwright.txt" cat "$work/first.txt"
}

test_directory_link_not_entered() {
  local top=$work/links/proj
  mkdir -p "$top/real/inner" "$work/links/outside/hidden"
  ln -s real "$top/link"
  ln -s "$work/links/outside" "$top/out"
  ln -s nowhere "$top/dangling"
  run_in "$top" LC_ALL=C.UTF-8
  expect_success "directory links"
  expect_file "directory links" "$top/fernwright.txt" blocks proj proj/real proj/real/inner
}

test_names_cmake_reads_specially() {
  local top=$work/names/proj
  local -a names=("sp ace" "p(ar)en" "h#sh" "d\$ollar" "[x]" "\${VAR}")
  local -a includes=('"proj/sp ace"' '"proj/p(ar)en"' '"proj/h#sh"' '"proj/d\$ollar"' '"proj/[x]"'
    '"proj/\${VAR}"')
  local -a patterns=('proj/sp ace' 'proj/p(ar)en' 'proj/h#sh' 'proj/d\$ollar' 'proj/[[]x]'
    'proj/\${VAR}')
  local i name
  for name in "${names[@]}"; do mkdir -p "$top/$name"; done
  run_in "$top" LC_ALL=C.UTF-8
  expect_success "odd names"
  local text
  text=$(cat "$top/fernwright.txt")
  for i in "${!names[@]}"; do
    local p=${patterns[$i]}
    local wanted
    wanted=$(printf '%s\r\n' \
      "target_include_directories(\${project_elf} PRIVATE ${includes[$i]})" \
      "file(GLOB dir_sources \"$p/*.c\"  \"$p/*.cpp\"  \"$p/*.S\"  )")
    [[ "$text" == *"$wanted"* ]] || fail "odd names: no block for '${names[$i]}' as $wanted"
  done
  local blocks
  blocks=$(grep -c '^target_include_directories' "$top/fernwright.txt")
  [ "$blocks" -eq 7 ] || fail "odd names: $blocks blocks, not 7"
}

test_drive_root() {
  local letter
  for letter in r s t u v w x y; do
    [ -e "$WINEPREFIX/dosdevices/$letter:" ] || break
  done
  local root=$work/drive
  mkdir -p "$root/tools"
  drive_link="$WINEPREFIX/dosdevices/$letter:"
  ln -s "$root" "$drive_link"
  local upper=${letter^^}
  (cd "$work" && LC_ALL=C.UTF-8 wine cmd /c "cd /d $upper:\\ && $(winepath -w "$exe")" \
    </dev/null >"$work/out" 2>"$work/err")
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  expect_success "drive root"
  expect_file "drive root" "$root/fernwright.txt" blocks "$upper:/" "$upper:/tools"
  rm -f "$drive_link"
  drive_link=""
}

test_code_pages() {
  local top=$work/encoding/proj
  mkdir -p "$top/a" "$top/b" "$top/caf"$'\xc3\xa9' "$top/z" "$top/"$'\xd0\x96\xd1\x83\xd0\xba'"/x"
  # Code page 1252 holds é but not Ж: the run ends there, after the complete
  # blocks before it.
  run_in "$top" LC_ALL=C.UTF-8
  [ "$status" -eq 1 ] || fail "code page 1252: exit status $status"
  [ -z "$out" ] || fail "code page 1252: printed '$out' on standard output"
  local wanted_error="fernwright: error: cannot encode the path of directory 'proj/"$'\xd0\x96\xd1\x83\xd0\xba'"': not representable in the output encoding (code page 1252)"
  [ "$err" == "$wanted_error" ] || fail "code page 1252: error '$err'"
  expect_file "code page 1252" "$top/fernwright.txt" \
    blocks proj proj/a proj/b proj/caf$'\xe9' proj/z

  # Code page 1251 holds Ж; the same tree without é then succeeds.
  local locales=$work/locales
  mkdir -p "$locales"
  if ! LOCPATH=$locales localedef -i ru_RU -f UTF-8 "$locales/ru_RU.UTF-8" 2>"$work/localedef.err"; then
    fail "cannot make the ru_RU.UTF-8 locale: $(cat "$work/localedef.err")"
    return
  fi
  rmdir "$top/caf"$'\xc3\xa9'
  run_in "$top" LC_ALL=ru_RU.UTF-8 LOCPATH="$locales"
  expect_success "code page 1251"
  expect_file "code page 1251" "$top/fernwright.txt" \
    blocks proj proj/a proj/b proj/z proj/$'\xc6\xf3\xea' proj/$'\xc6\xf3\xea'/x
}

test_read_only_old_file() {
  local top=$work/readonly/proj
  mkdir -p "$top/a"
  printf 'old output\r\n' >"$top/fernwright.txt"
  chmod a-w "$top/fernwright.txt"
  run_in "$top" LC_ALL=C.UTF-8
  [ "$status" -eq 1 ] || fail "read-only old file: exit status $status"
  [[ "$err" == "fernwright: error: cannot delete 'fernwright.txt': "* ]] ||
    fail "read-only old file: error '$err'"
  expect_file "read-only old file" "$top/fernwright.txt" printf 'old output\r\n'
}

test_output_name_is_a_directory() {
  local top=$work/directory/proj
  mkdir -p "$top/fernwright.txt"
  run_in "$top" LC_ALL=C.UTF-8
  [ "$status" -eq 1 ] || fail "output name is a directory: exit status $status"
  [ "$err" == "fernwright: error: cannot open 'fernwright.txt': it is a directory" ] ||
    fail "output name is a directory: error '$err'"
  [ -z "$(ls -A "$top/fernwright.txt")" ] || fail "output name is a directory: it was written into"
}

test_paths_past_max_path() {
  local top=$work/long/proj path=proj i
  local -a expected=(proj)
  mkdir -p "$top"
  for ((i = 0; i < 60; i++)); do
    path+=/directory
    expected+=("$path")
  done
  mkdir -p "$work/long/$path"
  run_in "$top" LC_ALL=C.UTF-8
  expect_success "paths past MAX_PATH"
  expect_file "paths past MAX_PATH" "$top/fernwright.txt" blocks "${expected[@]}"
}

for test in test_example_tree test_paths_past_max_path test_directory_link_not_entered test_names_cmake_reads_specially \
  test_drive_root test_code_pages test_read_only_old_file test_output_name_is_a_directory; do
  before=$failures
  $test
  [ "$failures" -eq "$before" ] && echo "ok: $test"
done
if [ "$failures" -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
