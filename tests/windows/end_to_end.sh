#!/usr/bin/env bash
# The Windows program on real trees under Wine: the trees, links, drive
# mappings and locales are made on the Linux side.
#
#   tests/windows/end_to_end.sh path/to/fernwright.exe path/to/windows_probe.exe [CASE...]
#
# Each case is a function test_<case> below, reported on its own (see
# cases.sh); the CASEs named run alone. Run it through tests/windows/with-wine,
# which sets up WINEPREFIX. Wine lists a directory's entries sorted, as NTFS
# does, so the expected orders below are sorted ones.
set -u

exe=$(realpath "$1")
probe=$(realpath "$2")
shift 2
: "${WINEPREFIX:?run this through tests/windows/with-wine}"
work=$(mktemp -d)
cleanup() {
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/cases.sh"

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

# Makes the locale $1 (such as ru_RU) under $work/locales, once.
make_locale() {
  local locales=$work/locales
  mkdir -p "$locales"
  [ -d "$locales/$1.UTF-8" ] && return 0
  if ! LOCPATH=$locales localedef -i "$1" -f UTF-8 "$locales/$1.UTF-8" 2>"$work/localedef.err"; then
    fail "cannot make the $1.UTF-8 locale: $(cat "$work/localedef.err")"
    return 1
  fi
}

# CMake reads UTF-8 on Windows: whatever the ANSI code page, the names are
# written as their UTF-8 bytes. In code page 932, 機能 would end in a 5C byte
# ('\') and ソース and ドライバー would hold 5C and 5B ('[') bytes.
test_utf8_under_every_code_page() {
  local top=$work/encoding/proj
  local -a names=(a "caf"$'\xc3\xa9' $'\xd0\x96\xd1\x83\xd0\xba' $'\xe6\xa9\x9f\xe8\x83\xbd'
    $'\xe3\x82\xbd\xe3\x83\xbc\xe3\x82\xb9' $'\xe3\x83\x89\xe3\x83\xa9\xe3\x82\xa4\xe3\x83\x90\xe3\x83\xbc')
  local name
  for name in "${names[@]}"; do mkdir -p "$top/$name/x"; done
  local locale code_page
  for locale in C:1252 ru_RU:1251 ja_JP:932; do
    code_page=${locale#*:}
    locale=${locale%:*}
    local -a environment=(LC_ALL=C.UTF-8)
    if [ "$locale" != C ]; then
      make_locale "$locale" || continue
      environment=(LC_ALL="$locale.UTF-8" LOCPATH="$work/locales")
    fi
    (cd "$top" && env "${environment[@]}" wine "$probe" acp </dev/null >"$work/acp" 2>&1)
    [ "$(tr -d '\r' <"$work/acp")" == "$code_page" ] ||
      fail "code page $code_page: the probe says $(cat "$work/acp")"
    run_in "$top" "${environment[@]}"
    expect_success "code page $code_page"
    local blocks
    blocks=$(grep -c '^target_include_directories' "$top/fernwright.txt")
    [ "$blocks" -eq 13 ] || fail "code page $code_page: $blocks blocks, not 13"
    for name in "${names[@]}"; do
      block "proj/$name" >"$work/wanted"
      block "proj/$name/x" >>"$work/wanted"
      grep -qF -f <(head -n 2 "$work/wanted") "$top/fernwright.txt" ||
        fail "code page $code_page: no UTF-8 block for proj/$name"
    done
    if LC_ALL=C grep -q '[\\[]' "$top/fernwright.txt"; then
      fail "code page $code_page: a '\\' or '[' byte stands in the file"
    fi
  done
}

# A directory swapped for a link while the tree is walked is never entered:
# proj/b becomes a link to a directory outside the tree while the run walks
# proj/a (Wine lists sorted, so proj/a comes first). When the swap comes
# decides what is right: before proj's listing, the link is listed and left
# out; once the walk has passed proj/b, the file is the tree's as it was;
# in between, opening proj/b (under Wine, opening the link opens its target)
# gives another directory than the one listed, and the run fails naming
# it, with the blocks before it written. Whatever the moment, the file is
# one of those three, and nothing outside the tree is named. The swap comes
# at half the time a run takes here, so that most runs see the change.
test_directory_swapped_for_a_link() {
  local base=$work/swap top=$work/swap/proj try caught=0
  mkdir -p "$top/b/inside" "$base/outside/secret/inner"
  mkdir -p "$top/a"
  (cd "$top/a" && seq 1 4000 | sed 's/^/d/' | xargs mkdir)
  swap() { mv "$top/b" "$base/b.real" && ln -s ../outside "$top/b"; }
  swap_back() { rm "$top/b" && mv "$base/b.real" "$top/b"; }
  # The files of the tree with proj/b a directory, and a link.
  local started ended
  started=$(date +%s%N)
  run_in "$top" LC_ALL=C.UTF-8
  ended=$(date +%s%N)
  expect_success "swap, proj/b a directory"
  cp "$top/fernwright.txt" "$work/with-b.txt"
  grep -q 'PRIVATE proj/b/inside)' "$work/with-b.txt" ||
    fail "swap: no block for proj/b/inside, a directory"
  # The blocks before proj/b's, which a run that fails there must write.
  sed -n '/PRIVATE proj\/b)\r$/q;p' "$work/with-b.txt" >"$work/before-b.txt"
  grep -q 'PRIVATE proj/a/d4000)' "$work/before-b.txt" ||
    fail "swap: the blocks before proj/b are not those of proj/a"
  swap
  run_in "$top" LC_ALL=C.UTF-8
  expect_success "swap, proj/b a link"
  cp "$top/fernwright.txt" "$work/without-b.txt"
  grep -q 'PRIVATE proj/b' "$work/without-b.txt" && fail "swap: a block for proj/b, a link"
  swap_back
  local half=$(((ended - started) / 2000000))  # in milliseconds
  for try in 1 2 3; do
    (cd "$top" && LC_ALL=C.UTF-8 wine "$exe" </dev/null >"$work/out" 2>"$work/err") &
    local tool=$!
    sleep "$((half / 1000)).$(printf '%03d' $((half % 1000)))"
    swap
    wait "$tool"
    status=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
    if [ "$status" -eq 1 ] &&
      [ "$err" = "fernwright: error: cannot walk directory 'proj/b': changed while it was walked" ]; then
      caught=$((caught + 1))
      cmp -s "$top/fernwright.txt" "$work/before-b.txt" ||
        fail "swap, try $try: the file is not the blocks before proj/b"
    else
      expect_success "swap, try $try"
      cmp -s "$top/fernwright.txt" "$work/with-b.txt" ||
        cmp -s "$top/fernwright.txt" "$work/without-b.txt" ||
        fail "swap, try $try: the file is the tree's neither with proj/b nor without it"
    fi
    if grep -q 'secret' "$top/fernwright.txt"; then
      fail "swap, try $try: a block for a directory outside the tree"
    fi
    swap_back
  done
  echo "swap: $caught of 3 runs saw proj/b change under them (a swap after $half ms)"
}

# An old file held open by another program (an indexer, a virus scanner)
# with FILE_SHARE_DELETE: deleting it only marks it, so it is moved aside
# first; the new file is a new one, never the doomed old one appended to.
test_held_open_old_file() {
  local top=$work/held/proj try
  mkdir -p "$top/a"
  for try in 1 2 3; do
    printf 'old output\r\n' >"$top/fernwright.txt"
    rm -f "$work/release"
    (cd "$top" && wine "$probe" hold fernwright.txt "$(winepath -w "$work/release")" \
      </dev/null >"$work/held.out" 2>&1) &
    local holder=$!
    local waited=0
    until grep -q held "$work/held.out" 2>/dev/null || [ $waited -ge 200 ]; do
      sleep 0.05
      waited=$((waited + 1))
    done
    grep -q held "$work/held.out" || fail "held open: the probe did not hold the file ($(cat "$work/held.out"))"
    run_in "$top" LC_ALL=C.UTF-8
    expect_success "held open, try $try"
    expect_file "held open, try $try" "$top/fernwright.txt" blocks proj proj/a
    touch "$work/release"
    wait "$holder"
    local left
    left=$(ls -A "$top" | grep -v -x -e a -e fernwright.txt)
    [ -z "$left" ] || fail "held open, try $try: left behind: $left"
  done
}

# Runs started at once replace each other's files while they are written:
# each pair must end with one complete file and nothing left beside it.
test_runs_at_once() {
  local top=$work/twice/proj try
  mkdir -p "$top"
  (cd "$top" && printf '%s\n' d{0..9}/e{0..9}/f{0..4} | xargs mkdir -p)
  run_in "$top" LC_ALL=C.UTF-8
  expect_success "runs at once, alone"
  cp "$top/fernwright.txt" "$work/alone.txt"
  for try in 1 2 3 4 5 6; do
    (cd "$top" && LC_ALL=C.UTF-8 wine "$exe" </dev/null >"$work/first.out" 2>&1) &
    local first=$!
    (cd "$top" && LC_ALL=C.UTF-8 wine "$exe" </dev/null >"$work/second.out" 2>&1) &
    local second=$!
    local first_status=0 second_status=0
    wait "$first" || first_status=$?
    wait "$second" || second_status=$?
    [ "$first_status" -eq 0 ] || fail "runs at once, try $try: exit status $first_status ($(cat "$work/first.out"))"
    [ "$second_status" -eq 0 ] || fail "runs at once, try $try: exit status $second_status ($(cat "$work/second.out"))"
    expect_file "runs at once, try $try" "$top/fernwright.txt" cat "$work/alone.txt"
    local left
    left=$(ls -A "$top" | grep -v -x -e 'd[0-9]' -e fernwright.txt)
    [ -z "$left" ] || fail "runs at once, try $try: left behind: $left"
  done
}

# A killed run can leave its old output set aside under a name made of its
# process ID and a counter; a later run with the same ID takes another name.
# Windows gives multiples of 4 as process IDs: every one below 65536 is taken.
test_name_set_aside_taken() {
  local top=$work/stale/proj
  mkdir -p "$top/a"
  (cd "$top" && seq 4 4 65532 | sed 's/.*/.fernwright-&-1.deleted/' | xargs touch)
  printf 'old output\r\n' >"$top/fernwright.txt"
  run_in "$top" LC_ALL=C.UTF-8
  expect_success "name set aside taken"
  expect_file "name set aside taken" "$top/fernwright.txt" blocks proj proj/a
  local names
  names=$(ls -A "$top" | grep -c -x -e '\.fernwright-[0-9]*-1\.deleted')
  [ "$names" -eq 16383 ] || fail "name set aside taken: $names of the 16383 old names left"
  [ -z "$(ls -A "$top" | grep -v -x -e a -e fernwright.txt -e '\.fernwright-[0-9]*-1\.deleted')" ] ||
    fail "name set aside taken: left behind: $(ls -A "$top" | grep -v -e '-1\.deleted$')"
}

# Win32 drops the '.' that ends a name, so CMake for Windows would read
# proj/trail for proj/trail.: the run stops there with the blocks before it.
test_name_ending_in_a_dot() {
  local top=$work/dot/proj
  mkdir -p "$top/a" "$top/trail" "$top/trail./x" "$top/z"
  run_in "$top" LC_ALL=C.UTF-8
  [ "$status" -eq 1 ] || fail "name ending in a dot: exit status $status"
  [ "$err" == "fernwright: error: cannot write a block for directory 'proj/trail.': CMake for Windows would drop the '.' at the end of a name in it and read another directory" ] ||
    fail "name ending in a dot: error '$err'"
  expect_file "name ending in a dot" "$top/fernwright.txt" blocks proj proj/a proj/trail
}

# A program reading the old file without sharing delete (CMake reading the
# last output) keeps it from being replaced: the run tries again for about a
# second, then fails with the old file as it was.
test_old_file_being_read() {
  local top=$work/reading/proj when
  mkdir -p "$top/a"
  for when in soon never; do
    printf 'old output\r\n' >"$top/fernwright.txt"
    rm -f "$work/release" "$work/read.out"
    (cd "$top" && wine "$probe" read fernwright.txt "$(winepath -w "$work/release")" \
      </dev/null >"$work/read.out" 2>&1) &
    local reader=$! waited=0
    until grep -q held "$work/read.out" 2>/dev/null || [ $waited -ge 200 ]; do
      sleep 0.05
      waited=$((waited + 1))
    done
    grep -q held "$work/read.out" || fail "being read: the probe did not open the file ($(cat "$work/read.out"))"
    local releaser=""
    if [ "$when" = soon ]; then
      (sleep 0.6 && touch "$work/release") &
      releaser=$!
    fi
    run_in "$top" LC_ALL=C.UTF-8
    if [ "$when" = soon ]; then
      expect_success "being read, let go soon"
      expect_file "being read, let go soon" "$top/fernwright.txt" blocks proj proj/a
    else
      [ "$status" -eq 1 ] || fail "being read, never let go: exit status $status"
      [[ "$err" == "fernwright: error: cannot delete 'fernwright.txt': "* ]] ||
        fail "being read, never let go: error '$err'"
      expect_file "being read, never let go" "$top/fernwright.txt" printf 'old output\r\n'
    fi
    [ -n "$releaser" ] && wait "$releaser"
    touch "$work/release"
    wait "$reader"
    [ -z "$(ls -A "$top" | grep -v -x -e a -e fernwright.txt)" ] ||
      fail "being read, $when: left behind: $(ls -A "$top")"
  done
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

# The loader reads the program's manifest: long paths, Windows 7 to 11, and
# no code page of its own (the output is UTF-8 whatever the ANSI code page).
test_manifest() {
  (cd "$work" && wine "$probe" manifest "$(winepath -w "$exe")" </dev/null >"$work/manifest" 2>&1)
  expect_file "manifest" "$work/manifest" printf '%s\r\n' "longPathAware true" "activeCodePage none" \
    "supportedOS 7" "supportedOS 8" "supportedOS 8.1" "supportedOS 10"
}

run_cases example_tree paths_past_max_path directory_link_not_entered names_cmake_reads_specially \
  drive_root utf8_under_every_code_page directory_swapped_for_a_link held_open_old_file \
  runs_at_once name_set_aside_taken old_file_being_read read_only_old_file \
  output_name_is_a_directory name_ending_in_a_dot manifest -- "$@"
