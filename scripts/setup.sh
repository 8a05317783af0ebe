#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds the tree in build/
# (incrementally). Sourced by run.sh and test.sh, which set `setup_for`:
#   run   the packages of packages.txt; builds the programs only
#   test  those of test-packages.txt as well and the decimal-comma test locale; builds all
# The build uses CMAKE_BUILD_PARALLEL_LEVEL jobs (default: every core).
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${PAPERLOOM_BUILD_DIR:-$top/build}
setup_for=${setup_for:-test}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

package_lists=("$top/scripts/packages.txt")
[[ $setup_for == test ]] && package_lists+=("$top/scripts/test-packages.txt")
mapfile -t wanted < <(cat "${package_lists[@]}" | grep -v '^\s*#' | grep -v '^\s*$')
# What is installed, by name and by what it provides (a Node.js from elsewhere provides npm).
declare -A installed=()
while IFS='|' read -r state name provides; do
  [[ $state == ii* ]] || continue
  installed[$name]=1
  IFS=',' read -ra provided <<<"$provides"
  for item in "${provided[@]}"; do
    item=${item# }
    installed[${item%% *}]=1
  done
done < <(dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n' 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
  [[ -n ${installed[$pkg]:-} ]] || missing+=("$pkg")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  # Another apt run (an unattended upgrade) may hold the lock for a while.
  apt_options=(-o DPkg::Lock::Timeout=600 -o Dpkg::Use-Pty=0)
  apt-get "${apt_options[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" install -y -qq \
    --no-install-recommends "${missing[@]}"
fi

if [[ $setup_for == test ]]; then
  # Tests run a second time under a locale whose decimal separator is a comma.
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    if [[ $(id -u) -eq 0 ]]; then
      localedef -i de_DE -f UTF-8 de_DE.UTF-8
    else
      echo "The locale de_DE.UTF-8 is missing. Run as root: localedef -i de_DE -f UTF-8 de_DE.UTF-8" >&2
      exit 1
    fi
  fi

  # pdf.js checks the PDFs the tests write as well. It comes from the npm registry, so it is
  # installed from the lock file beside its package.json, whose checksums npm verifies; the
  # optional native canvas is left out (the checks draw nothing).
  tools=$build_dir/tools
  readers=$top/tests/support/pdfjs
  if command -v npm >/dev/null 2>&1 &&
     ! cmp -s "$readers/package-lock.json" "$tools/package-lock.json"; then
    rm -rf "$tools"
    mkdir -p "$tools"
    cp "$readers/package.json" "$readers/package-lock.json" "$tools/"
    npm ci --silent --no-audit --no-fund --omit=optional --prefix "$tools" ||
      { rm -rf "$tools"; echo "pdf.js could not be installed; the tests check PDFs without it." >&2; }
  fi
fi

# A build folder that run.sh configures first leaves the tests and benchmarks out (their
# packages may be missing); test.sh turns them on, and run.sh keeps what it finds.
configure_args=()
if [[ $setup_for == test ]]; then
  configure_args=(-DPAPERLOOM_BUILD_TESTS=ON -DPAPERLOOM_BUILD_BENCH=ON)
elif [[ ! -f $build_dir/CMakeCache.txt ]]; then
  configure_args=(-DPAPERLOOM_BUILD_TESTS=OFF -DPAPERLOOM_BUILD_BENCH=OFF)
fi
cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure_args[@]}" \
  ${PAPERLOOM_CMAKE_ARGS:-}
if [[ $setup_for == test ]]; then
  cmake --build "$build_dir"
else
  cmake --build "$build_dir" --target paperloom_programs
fi
