#!/usr/bin/env bash
# Runs every test of one build once, CTEST_PARALLEL_LEVEL tests at once (default: every core).
#
#   scripts/run-suite.sh CTEST-ARGS...   e.g. --test-dir build, or --preset asan (from the top)
#
# No test gets a second try: a scan through SANE's test device that hangs or fails is a fault
# to mend, not noise (its driver runs in the worker process, which is killed when it hangs).
set -uo pipefail

jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
exec ctest "$@" --output-on-failure --no-tests=error --parallel "$jobs"
