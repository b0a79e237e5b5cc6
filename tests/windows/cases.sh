# Sourced by the Windows test scripts, which define each case as a shell
# function test_<name> and the work directory $work. run_cases runs the
# cases named (all of them when none is), each in a subshell of its own so
# that one that stops short cannot take the others with it, and reports
# each: "PASS: <name>" or "FAIL: <name>" ("SKIP: <name>" for one still
# pending, below), with what the case printed indented beneath. It ends with a summary, and fails when a case did.

# pending[<name>]: why the case <name> is known to fail still, in the way
# it says with fail_unless_pending. Failing so, and only so, it is reported
# as "SKIP: <name>" with that reason, and not counted as a failure; once it
# passes it is one, so that the mark goes with the reason.
declare -A pending=()

# Counts a failure of the case running (or of the setup before the cases),
# and says what failed.
failures=0
pending_failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A failure that a pending case is known to have (see pending above); in
# any other case, a failure.
fail_unless_pending() {
  if [ -n "${pending[${case_name:-}]:-}" ]; then
    echo "FAIL (pending): $*"
    pending_failures=$((pending_failures + 1))
  else
    fail "$@"
  fi
}

# run_cases NAME... -- CHOSEN...: the cases NAME..., or of them those
# CHOSEN (from the script's command line) when any are.
run_cases() {
  local -a all=() chosen=() passed=() failed=() skipped=()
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
      pending_failures=0
      case_name=$name
      # A drive letter a case maps goes with it, however it ends.
      drive_link=""
      trap '[ -n "$drive_link" ] && rm -f "$drive_link"' EXIT
      "test_$name"
      if [ "$failures" -ne 0 ]; then
        exit 1
      elif [ "$pending_failures" -ne 0 ]; then
        exit 2
      fi
    ) >"$work/case.log" 2>&1
    local outcome=$?
    if [ -n "${pending[$name]:-}" ] && [ $outcome -eq 0 ]; then
      echo "FAIL: $name: passes, but is marked pending; take the mark off (${pending[$name]})"
      failed+=("$name")
    elif [ $outcome -eq 2 ]; then
      echo "SKIP: $name: pending: ${pending[$name]}"
      skipped+=("$name")
    elif [ $outcome -eq 0 ]; then
      echo "PASS: $name"
      passed+=("$name")
    else
      echo "FAIL: $name"
      failed+=("$name")
    fi
    sed 's/^/    /' "$work/case.log"
  done
  local summary="${#passed[@]} of ${#chosen[@]} cases passed"
  if [ ${#skipped[@]} -gt 0 ]; then
    summary+=", ${#skipped[@]} skipped as pending: ${skipped[*]}"
  fi
  echo "$(basename "$0"): $summary"
  if [ ${#failed[@]} -gt 0 ]; then
    echo "failed: ${failed[*]}"
    return 1
  fi
}
