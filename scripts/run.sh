#!/usr/bin/env bash
# Sets up, builds and starts the desktop program.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
setup_for=run
source "$top/scripts/setup.sh"
program="$build_dir/app/paperloom"
if [[ ! -x $program ]]; then
  echo "The desktop program is not built yet." >&2
  exit 1
fi
exec "$program"
