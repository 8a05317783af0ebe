#!/usr/bin/env bash
# Runs every test of one build in two passes and prints how many tries the scanner tests took.
#
#   scripts/run-suite.sh CTEST-ARGS...   e.g. --test-dir build, or --preset asan (from the top)
#
# The SANE test backend (sane-backends 1.2.1) cancels its reader thread asynchronously and now
# and then deadlocks inside glibc when it does (scanimage hangs the same way). The tests that
# scan through it therefore get up to three tries each, in a pass of their own; every other
# test runs once. A test that fails every try fails the run. Runs CTEST_PARALLEL_LEVEL tests at
# once (default: every core).
set -uo pipefail

sane_tests='^(SaneBridge\.|SaneProtocol\.|app\.SaneScanTest)'
sane_tries=3
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
sane_log=$(mktemp)
trap 'rm -f "$sane_log"' EXIT

ctest "$@" --output-on-failure --no-tests=error --parallel "$jobs" -E "$sane_tests"
status=$?

echo
echo "---- Tests over the SANE test backend, up to $sane_tries tries each ----"
ctest "$@" --output-on-failure --no-tests=error --parallel "$jobs" -R "$sane_tests" \
  --repeat "until-pass:$sane_tries" 2>&1 | tee "$sane_log"
sane_status=${PIPESTATUS[0]}

# ctest prints "Start N: NAME" for every try, and lists what failed every try at the end.
failed=$(sed -n '/^The following tests FAILED:/,$p' "$sane_log" | sed -nE 's/^\s+[0-9]+ - (\S+).*/\1/p')
sed -nE 's/^\s+Start\s+[0-9]+: (\S+)$/\1/p' "$sane_log" | sort | uniq -c |
  awk -v failed=" $(echo $failed) " '
    {
      ++tests
      if (index(failed, " " $2 " ")) line = sprintf("\n  %s: failed %d tries", $2, $1)
      else if ($1 > 1) line = sprintf("\n  %s: passed at try %d", $2, $1)
      else next
      ++again
      listed = listed line
    }
    END { printf "SANE backend tests: %d, %d needed more than one try%s\n", tests, again, listed }'

((status == 0 && sane_status == 0))
