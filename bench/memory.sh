#!/usr/bin/env bash
# Peak memory (resident set size) of paperloom-cli against the number of pages, at one job and
# at the default number of jobs, on the generated scan corpus (bench/corpus.sh); the corpus's
# 30 pages are repeated for the longer documents. Prints a table and checks the targets:
#   300 pages at -j 1 under 150 MiB, at the default -j under 400 MiB, and less than 100 KiB
#   more per page from 30 to 300 pages (both job counts).
# Exits 1 when a target is missed.
#
#   bench/memory.sh [corpus-folder]      (default: build/bench-corpus)
#   PAPERLOOM_BUILD_DIR=<build> COUNTS="30 100 300" bench/memory.sh
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PAPERLOOM_BUILD_DIR:-$top/build}
corpus=${1:-$build/bench-corpus}
cli=$build/cli/paperloom-cli
read -r -a counts <<<"${COUNTS:-30 100 300}"

[[ -x $cli ]] || { echo "Build paperloom-cli in $build first." >&2; exit 1; }
[[ -x /usr/bin/time ]] || { echo "Install the package time (GNU time) first." >&2; exit 1; }
magick=$(command -v convert-im6.q16 || command -v convert) ||
  { echo "Install imagemagick first (it makes the corpus)." >&2; exit 1; }
source "$top/bench/corpus.sh"
make_corpus

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
pages=("$corpus"/page*.jpg)

# Peak RSS in KiB of one run over $2 pages with jobs $1 ("" for the default).
peak_kib() {
  local jobs=$1 count=$2 files=()
  for ((i = 0; i < count; i++)); do files+=("${pages[i % ${#pages[@]}]}"); done
  local args=(-q -f)
  [[ -n $jobs ]] && args+=(-j "$jobs")
  /usr/bin/time -f %M -o "$out/rss" "$cli" "${args[@]}" "${files[@]}" -o "$out/out.pdf"
  cat "$out/rss"
}

failed=0
check() {  # description, value, limit
  if awk -v v="$2" -v l="$3" 'BEGIN { exit !(v < l) }'; then
    printf '  ok    %s: %s < %s\n' "$1" "$2" "$3"
  else
    printf '  MISS  %s: %s, target < %s\n' "$1" "$2" "$3"
    failed=1
  fi
}

echo "paperloom-cli peak RSS, $(nproc) cores (other work on the machine is not excluded)"
printf '%-8s %14s %14s\n' pages "-j 1 (MiB)" "default (MiB)"
declare -A one many
for count in "${counts[@]}"; do
  one[$count]=$(peak_kib 1 "$count")
  many[$count]=$(peak_kib "" "$count")
  printf '%-8s %14.1f %14.1f\n' "$count" "$(awk -v k="${one[$count]}" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="${many[$count]}" 'BEGIN { print k / 1024 }')"
done

first=${counts[0]}
last=${counts[-1]}
mib() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
per_page() { awk -v a="$1" -v b="$2" -v n="$((last - first))" 'BEGIN { printf "%.1f", (b - a) / n }'; }
echo "targets:"
check "$last pages at -j 1 (MiB)" "$(mib "${one[$last]}")" 150
check "$last pages at the default -j (MiB)" "$(mib "${many[$last]}")" 400
check "growth per page $first to $last at -j 1 (KiB)" "$(per_page "${one[$first]}" "${one[$last]}")" 100
check "growth per page $first to $last at the default -j (KiB)" \
  "$(per_page "${many[$first]}" "${many[$last]}")" 100
exit "$failed"
