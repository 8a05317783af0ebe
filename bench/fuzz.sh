#!/usr/bin/env bash
# Runs every libFuzzer target (or the ones named) for SECONDS each, all at once, and prints
# the executions each ran and what it found.
#
#   bench/fuzz.sh [SECONDS] [TARGET ...]      default 60 s; targets: tiff jpeg gif bmp ico
#                                             language settings dib worker jpeg2000
#
# Builds the fuzz preset (build-fuzz/, clang) when needed. Seeds are the generated files of
# paperloom_fuzz_seeds, the shipped language files and, when their Debian packages are
# installed, the image suites of gdk-pixbuf-tests and checkit-tiff. The corpus grows in
# build-fuzz/fuzz-corpus/ from run to run; findings land in build-fuzz/fuzz-findings/<target>/
# (crashes, leaks, time-outs, broken results; inputs slower than 10 s are listed apart) and
# belong, once minimised, in tests/fixtures/fuzz/<target>/ where the replay test runs them.
# Exits 1 when a target found something other than slow inputs.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PAPERLOOM_FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(tiff jpeg gif bmp ico language settings dib worker jpeg2000)

if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake --preset fuzz -B "$build" >/dev/null
fi
cmake --build "$build" --target paperloom_fuzz_targets >/dev/null

# The build generates the seeds (tests/fuzz/fuzz-seeds/); the suites below join a copy.
seeds=$build/fuzz-seeds
rm -rf "$seeds"
cp -r "$build/tests/fuzz/fuzz-seeds" "$seeds"
mkdir -p "$build/fuzz-logs"

# Files of an installed Debian package with one of the given extensions, at most 256 KiB.
package_files() {
  local package=$1
  shift
  # A package that is not installed adds nothing (and must not end the script).
  { dpkg -L "$package" 2>/dev/null || true; } | { grep -iE "\.($(IFS='|'; echo "$*"))\$" || true; } |
    while read -r file; do
      if [[ -f $file && $(stat -c %s "$file") -le 262144 ]]; then echo "$file"; fi
    done
}
add_suite() {
  local target=$1 package=$2
  shift 2
  package_files "$package" "$@" | while read -r file; do
    cp "$file" "$seeds/$target/$package-$(echo "$file" | md5sum | cut -c1-8)-$(basename "$file")"
  done
}
add_suite tiff gdk-pixbuf-tests tif tiff
add_suite tiff checkit-tiff tif tiff
add_suite jpeg gdk-pixbuf-tests jpg jpeg
add_suite gif gdk-pixbuf-tests gif
add_suite bmp gdk-pixbuf-tests bmp
add_suite ico gdk-pixbuf-tests ico

mkdir -p "$build/fuzz-tmp"
export TMPDIR=$build/fuzz-tmp QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

pids=()
for target in "${targets[@]}"; do
  corpus=$build/fuzz-corpus/$target findings=$build/fuzz-findings/$target
  mkdir -p "$corpus" "$findings"
  "$build/tests/fuzz/fuzz_$target" "$corpus" "$seeds/$target" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=65536 \
    -print_final_stats=1 -artifact_prefix="$findings/" \
    >"$build/fuzz-logs/$target.log" 2>&1 &
  pids+=($!)
done

status=0
printf '%-10s %14s %10s  %s\n' target executions "exec/s" result
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  code=0
  wait "${pids[$i]}" || code=$?
  log=$build/fuzz-logs/$target.log
  runs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
  speed=$(grep -oE 'stat::average_exec_per_sec: *[0-9]+' "$log" | grep -oE '[0-9]+$' || true)
  found=$(find "$build/fuzz-findings/$target" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(find "$build/fuzz-findings/$target" -type f -name 'slow-unit-*' | wc -l)
  if ((code == 0 && found == 0)); then
    result=clean
  else
    result="FOUND $found (exit $code): see $log"
    status=1
  fi
  ((slow == 0)) || result="$result, $slow slow inputs (over 10 s)"
  printf '%-10s %14s %10s  %s\n' "$target" "${runs:-?}" "${speed:-?}" "$result"
done

# What was found, in full (base64) so that it can be replayed from a log alone.
for target in "${targets[@]}"; do
  find "$build/fuzz-findings/$target" -type f ! -name 'slow-unit-*' | sort | while read -r file; do
    echo
    echo "---- $target: $(basename "$file"), $(stat -c %s "$file") bytes"
    grep -E 'ERROR|SUMMARY|Broken result' "$build/fuzz-logs/$target.log" | head -n 5
    base64 "$file"
  done
done
exit "$status"
