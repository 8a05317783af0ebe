#!/usr/bin/env bash
# Builds the Debian package paperloom_<version>_<arch>.deb into build-package/ and checks it
# with lintian. Installs what it needs (as root) like the other scripts.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PAPERLOOM_PACKAGE_DIR:-$top/build-package}

# What building needs, and what packaging adds.
mapfile -t wanted < <(grep -hv '^\s*#' "$top/scripts/packages.txt" | grep -v '^\s*$')
wanted+=(dpkg-dev file lintian)
missing=()
for pkg in "${wanted[@]}"; do
  [[ $(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null) == "install ok installed" ]] ||
    missing+=("$pkg")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages. Run as root: apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi

# Debian's own compiler and linker flags, hardening included, as a package build would use.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
export CFLAGS="$(dpkg-buildflags --get CFLAGS) $CPPFLAGS"
export CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
export LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DPAPERLOOM_BUILD_TESTS=OFF -DPAPERLOOM_BUILD_BENCH=OFF
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
(cd "$build" && cpack -G DEB)
deb=$(ls -t "$build"/paperloom_*.deb | head -n 1)
echo "Package: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
# Errors fail the script; the warnings left are listed.
lintian --fail-on error --tag-display-limit 0 "$deb"
