#!/usr/bin/env bash
# Times paperloom-cli against the tools a user would pick instead, on one generated corpus,
# in one run, and prints the medians, the ratios and peak memory; exits with status 1 when a
# target below is missed.
#
#   bench/compare.sh [corpus-folder]      (default: build/bench-corpus)
#   PAPERLOOM_BUILD_DIR=<build> RUNS=5 bench/compare.sh
#
# Corpus: 30 scan-like 2480 x 3508 JPEG pages (A4 at 300 dpi) and a few LZW and bilevel
# TIFFs. Contenders, each producing one PDF of 1200 x 1500 pages at quality 80:
#   img2pdf            wraps the JPEGs without re-encoding: the floor of any tool
#   paperloom-cli      -j 1, -j 1 --direct, -j 4 and the default number of jobs
#   ImageMagick        convert -resize 1200x1500 -quality 80, one process per page, one thread
#   vipsthumbnail      libvips' shrink-on-load thumbnailer, every page in one process, one thread
#   vips resize        libvips' Lanczos-3 resize by the page's scale, one process per page
# The tools other than paperloom-cli write JPEG pages that img2pdf wraps (Debian's ImageMagick
# policy forbids writing PDF directly). The contenders run interleaved: each round runs every
# contender once, in the same order, so that a machine that slows down or speeds up during
# the run weighs on all of them alike; the median of the rounds counts. The TIFFs are a
# second, smaller set. The codec floor (paperloom_codec_floor_bench on a corpus page: decode
# the scan, encode and decode the pool JPEG, encode the page, plain libjpeg-turbo) is what
# paperloom-cli's time per page is compared with.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PAPERLOOM_BUILD_DIR:-$top/build}
corpus=${1:-$build/bench-corpus}
cli=$build/cli/paperloom-cli
floor_bench=$build/bench/paperloom_codec_floor_bench
runs=${RUNS:-5}
cores=$(nproc)
default_jobs=$((cores < 8 ? cores : 8))

need=(img2pdf libvips-tools imagemagick time python3)
missing=()
for pkg in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Run as root first: apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi
for program in "$cli" "$floor_bench"; do
  [[ -x $program ]] || { echo "Build $(basename "$program") in $build first." >&2; exit 1; }
done

# Debian's ImageMagick 6 binary by its own name, whatever else is on PATH.
magick=$(command -v convert-im6.q16 || command -v convert)

source "$top/bench/corpus.sh"

make_corpus
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
pages=("$corpus"/page*.jpg)
tiffs=("$corpus"/*.tif)

# The other tools' pipelines: $1 = the name of the run (its folder and PDF), the rest the
# inputs. Every page is written as a JPEG and all are wrapped by img2pdf.
fresh() { rm -rf "${out:?}/$1" && mkdir -p "$out/$1"; }
wrap() { img2pdf -o "$out/$1.pdf" "$out/$1"/*.jpg; }
run_magick() {
  local name=$1 n=0 file
  fresh "$name"
  for file in "${@:2}"; do
    n=$((n + 1))
    MAGICK_THREAD_LIMIT=1 "$magick" "$file" -resize 1200x1500 -quality 80 \
      "$out/$name/$(printf '%03d' $n).jpg"
  done
  wrap "$name"
}
run_vipsthumbnail() {
  local name=$1
  fresh "$name"
  VIPS_CONCURRENCY=1 vipsthumbnail -s 1200x1500 -o "$out/$name/%s.jpg[Q=80]" "${@:2}"
  wrap "$name"
}
run_vips_resize() {
  local name=$1 n=0 file
  fresh "$name"
  # An A4 page at 2480 x 3508 fits a 1200 x 1500 page by its height.
  local scale
  scale=$(python3 -c 'print(min(1200 / 2480, 1500 / 3508))')
  for file in "${@:2}"; do
    n=$((n + 1))
    VIPS_CONCURRENCY=1 vips resize "$file" "$out/$name/$(printf '%03d' $n).jpg[Q=80]" "$scale"
  done
  wrap "$name"
}
run_cli() { "$cli" -q -f "${@:2}" -o "$out/$1.pdf"; }

# The contenders of a set: "label|function name args" (the inputs are appended).
page_contenders=(
  "img2pdf (no re-encoding)|img2pdf_floor"
  "paperloom-cli -j 1|run_cli p1 -j 1"
  "paperloom-cli -j 1 --direct|run_cli pd -j 1 --direct"
  "paperloom-cli -j 4|run_cli p4 -j 4"
  "paperloom-cli -j $default_jobs (default)|run_cli pn"
  "ImageMagick 1 job|run_magick im1"
  "vipsthumbnail 1 thread|run_vipsthumbnail vt1"
  "vips resize 1 thread|run_vips_resize vr1"
)
tiff_contenders=(
  "TIFFs paperloom-cli -j 1|run_cli t1 -j 1"
  "TIFFs ImageMagick 1 job|run_magick tim"
  "TIFFs vipsthumbnail 1 thread|run_vipsthumbnail tvt"
)
img2pdf_floor() { img2pdf -o "$out/floor.pdf" "$@"; }

# Runs every contender once per round, in order, after one warm-up round; appends
# "label<TAB>seconds" lines to $1.
interleave() {
  local times=$1 set=$2 round entry label command start end
  local -n contenders=$3
  local -n inputs=$4
  for ((round = 0; round <= runs; round++)); do
    for entry in "${contenders[@]}"; do
      label=${entry%%|*}
      command=${entry#*|}
      start=$(date +%s%N)
      # shellcheck disable=SC2086 # the command is a function name and its words
      $command "${inputs[@]}" >/dev/null 2>&1 || { echo "$label failed" >&2; exit 1; }
      end=$(date +%s%N)
      ((round == 0)) || printf '%s\t%s\t%s\n' "$set" "$label" "$(((end - start) / 1000))" >>"$times"
    done
  done
}

echo "Timing ${#pages[@]} JPEG pages and ${#tiffs[@]} TIFFs, $runs interleaved rounds, $cores cores"
interleave "$out/times.tsv" pages page_contenders pages
interleave "$out/times.tsv" tiffs tiff_contenders tiffs

# The codec floor on the corpus's first page, median of five repetitions, in ms.
PAPERLOOM_BENCH_SCAN=${pages[0]} "$floor_bench" --benchmark_filter='^CodecFloorPerPage$' \
  --benchmark_repetitions=5 --benchmark_format=json --benchmark_out="$out/floor.json" \
  --benchmark_out_format=json >/dev/null 2>&1

# Peak memory of the batch tool on the whole corpus and on a third of it, to see the growth
# (bench/memory.sh measures it against page count up to 300 pages).
peak() { /usr/bin/time -f '%M' "$cli" -q -f -j "$1" "${@:2}" -o "$out/mem.pdf" 2>&1 >/dev/null | tail -n 1; }
mem30=$(peak 1 "${pages[@]}")
mem10=$(peak 1 "${pages[@]:0:10}")
mem30n=$(peak "$default_jobs" "${pages[@]}")

python3 - "$out" "${#pages[@]}" "${#tiffs[@]}" "$default_jobs" "$mem10" "$mem30" "$mem30n" \
  "$(stat -c %s "$out/p1.pdf")" <<'PY'
import collections, json, statistics, sys
out, pages, tiffs, jobs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
mem10, mem30, mem30n, size = (int(x) for x in sys.argv[5:9])
runs = collections.defaultdict(list)
sets = {}
for line in open(f"{out}/times.tsv"):
    kind, label, us = line.rstrip("\n").split("\t")
    runs[label].append(int(us) / 1e6)
    sets[label] = kind
med = {label: statistics.median(times) for label, times in runs.items()}
floor = [b for b in json.load(open(f"{out}/floor.json"))["benchmarks"]
         if b.get("aggregate_name") == "median"][0]
floor_ms = floor["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[floor["time_unit"]]

print(f"\n{'contender':36} {'median s':>9} {'ms/page':>8}")
for label, m in med.items():
    count = pages if sets[label] == "pages" else tiffs
    print(f"{label:36} {m:9.3f} {m * 1000 / count:8.1f}")
print(f"{'codec floor (libjpeg-turbo)':36} {'':9} {floor_ms:8.1f}")

missed = []
def check(text, value, target=None, at_least=True):
    if target is None:
        print(f"  {text:48}: {value:6.2f}")
        return
    ok = value >= target if at_least else value <= target
    sign = ">=" if at_least else "<="
    print(f"  {text:48}: {value:6.2f}   (target {sign} {target}){'' if ok else '   MISSED'}")
    if not ok:
        missed.append(text)

p1 = med["paperloom-cli -j 1"]
print("\nratios (time of the other / time of paperloom-cli -j 1, above 1: paperloom-cli is faster):")
check("ImageMagick 1 job / paperloom-cli -j 1", med["ImageMagick 1 job"] / p1, 4)
check("vipsthumbnail 1 thread / paperloom-cli -j 1", med["vipsthumbnail 1 thread"] / p1, 1)
check("vips resize 1 thread / paperloom-cli -j 1", med["vips resize 1 thread"] / p1, 1)
check("paperloom-cli -j 1 / -j 1 --direct", p1 / med["paperloom-cli -j 1 --direct"], 1.3)
check("paperloom-cli -j 1 per page / codec floor", p1 * 1000 / pages / floor_ms, 1.5, False)
check("paperloom-cli -j 1 / -j 4", p1 / med["paperloom-cli -j 4"], 3)
check(f"paperloom-cli -j 1 / -j {jobs}", p1 / med[f"paperloom-cli -j {jobs} (default)"])
check("paperloom-cli -j 1 / img2pdf", p1 / med["img2pdf (no re-encoding)"])
tp1 = med["TIFFs paperloom-cli -j 1"]
check("TIFFs ImageMagick / paperloom-cli", med["TIFFs ImageMagick 1 job"] / tp1)
check("TIFFs vipsthumbnail / paperloom-cli", med["TIFFs vipsthumbnail 1 thread"] / tp1)

print(f"\npeak memory, 30 pages: -j 1 {mem30 / 1024:.0f} MiB, -j {jobs} {mem30n / 1024:.0f} MiB")
check("peak MiB at 30 pages, -j 1", mem30 / 1024, 150, False)
check(f"peak MiB at 30 pages, -j {jobs}", mem30n / 1024, 400, False)
print(f"growth from 10 to 30 pages at -j 1: {(mem30 - mem10) / 20:.0f} KiB/page, against "
      f"{size / pages / 1024:.0f} KiB of PDF and {floor['pool_kB']:.0f} kB of pool JPEG per page")
if missed:
    print("\ntargets missed: " + "; ".join(missed))
    sys.exit(1)
print("\nevery target met")
PY
