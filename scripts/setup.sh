#!/usr/bin/env bash
# Installs the Debian packages that are missing and the decimal-comma test locale, then
# configures and builds the tree in build/ (incrementally). Sourced by run.sh and test.sh.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${PAPERLOOM_BUILD_DIR:-$top/build}

mapfile -t wanted < <(grep -v '^\s*#' "$top/scripts/packages.txt" | grep -v '^\s*$')
missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Tests run a second time under a locale whose decimal separator is a comma.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  if [[ $(id -u) -eq 0 ]]; then
    localedef -i de_DE -f UTF-8 de_DE.UTF-8
  else
    echo "The locale de_DE.UTF-8 is missing. Run as root: localedef -i de_DE -f UTF-8 de_DE.UTF-8" >&2
    exit 1
  fi
fi

# pdf.js checks the PDFs the tests write as well, where Node.js is installed.
pdfjs_version=4.10.38
if command -v npm >/dev/null 2>&1 &&
   [[ ! -f $build_dir/tools/node_modules/pdfjs-dist/package.json ]]; then
  mkdir -p "$build_dir/tools"
  npm install --silent --no-audit --no-fund --prefix "$build_dir/tools" "pdfjs-dist@$pdfjs_version" ||
    echo "pdf.js could not be installed; the tests check PDFs without it." >&2
fi

cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${PAPERLOOM_CMAKE_ARGS:-}
cmake --build "$build_dir" --parallel "$(nproc)"
