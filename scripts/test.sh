#!/usr/bin/env bash
# Sets up, builds and runs every test. Arguments go to ctest instead (for example -R Pdf), which
# then runs just what they select, once.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
setup_for=test
source "$top/scripts/setup.sh"
if (($#)); then
  cd "$build_dir"
  exec ctest --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --no-tests=error "$@"
fi
exec "$top/scripts/run-suite.sh" --test-dir "$build_dir"
