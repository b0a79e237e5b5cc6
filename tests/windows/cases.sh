# Sourced by the Windows test scripts, which define each case as a shell
# function test_<name> and the work directory $work. run_cases runs the
# cases named (all of them when none is), each in a subshell of its own so
# that one that stops short cannot take the others with it, and reports
# each: "PASS: <name>" or "FAIL: <name>", with what the case printed
# indented beneath. It ends with a summary, and fails when a case did.

# Counts a failure of the case running (or of the setup before the cases),
# and says what failed.
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run_cases NAME... -- CHOSEN...: the cases NAME..., or of them those
# CHOSEN (from the script's command line) when any are.
run_cases() {
  local -a all=() chosen=() passed=() failed=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    all+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
  chosen=("$@")
  [ ${#chosen[@]} -gt 0 ] || chosen=("${all[@]}")
  local name each known
  for name in "${chosen[@]}"; do
    known=no
    for each in "${all[@]}"; do [ "$each" = "$name" ] && known=yes; done
    if [ $known = no ]; then
      echo "FAIL: $name: no such case (the cases: ${all[*]})"
      failed+=("$name")
      continue
    fi
    (
      failures=0
      # A drive letter a case maps goes with it, however it ends.
      drive_link=""
      trap '[ -n "$drive_link" ] && rm -f "$drive_link"' EXIT
      "test_$name"
      [ "$failures" -eq 0 ]
    ) >"$work/case.log" 2>&1
    if [ $? -eq 0 ]; then
      echo "PASS: $name"
      passed+=("$name")
    else
      echo "FAIL: $name"
      failed+=("$name")
    fi
    sed 's/^/    /' "$work/case.log"
  done
  echo "$(basename "$0"): ${#passed[@]} of ${#chosen[@]} cases passed"
  if [ ${#failed[@]} -gt 0 ]; then
    echo "failed: ${failed[*]}"
    return 1
  fi
}
