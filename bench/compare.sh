#!/usr/bin/env bash
# Times paperloom-cli against the tools a user would pick instead, on one generated corpus,
# in one run, and prints the medians and the ratios.
#
#   bench/compare.sh [corpus-folder]      (default: build/bench-corpus)
#   PAPERLOOM_BUILD_DIR=<build> RUNS=5 bench/compare.sh
#
# Corpus: 30 scan-like 2480 x 3508 JPEG pages (A4 at 300 dpi) and a few LZW and bilevel
# TIFFs. Contenders, each producing one PDF of 1200 x 1500 pages at quality 80:
#   img2pdf            wraps the JPEGs without re-encoding: the floor of any tool
#   ImageMagick        convert -resize 1200x1500 -quality 80 per page, wrapped by img2pdf
#                      (Debian's ImageMagick policy forbids writing PDF directly)
#   libvips            vips thumbnail to 1200x1500 at Q=80 per page, wrapped by img2pdf
# each single-threaded and with every core; paperloom-cli also with 4 jobs. The TIFFs are timed
# as a second, smaller set. The codec floor (paperloom_codec_floor_bench on a corpus page:
# decode the scan, encode and decode the pool JPEG, encode the page, plain libjpeg-turbo) is
# what paperloom-cli's time per page is compared with.
set -euo pipefail

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PAPERLOOM_BUILD_DIR:-$top/build}
corpus=${1:-$build/bench-corpus}
cli=$build/cli/paperloom-cli
floor_bench=$build/bench/paperloom_codec_floor_bench
runs=${RUNS:-5}
cores=$(nproc)

need=(img2pdf libvips-tools imagemagick hyperfine time python3)
missing=()
for pkg in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "Run as root first: apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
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
printf '%s\n' "${pages[@]}" >"$out/pages.txt"
printf '%s\n' "${tiffs[@]}" >"$out/tiffs.txt"

# Resize-and-wrap pipelines of the other tools: $1 = parallel jobs, $2 = list of inputs,
# $3 = name of the run. Every page is written as a JPEG and all are wrapped by img2pdf.
cat >"$out/magick.sh" <<SH
#!/usr/bin/env bash
set -e
rm -rf "$out/\$3" && mkdir -p "$out/\$3"
# xargs runs sh -c SCRIPT FOLDER NUMBER FILE: \$0 is the folder, \$1 the number, \$2 the file.
nl -nrz -w3 -s' ' "\$2" | MAGICK_THREAD_LIMIT=1 xargs -P "\$1" -L1 sh -c \
  '"$magick" "\$2" -resize 1200x1500 -quality 80 "\$0/\$1.jpg"' "$out/\$3"
img2pdf -o "$out/\$3.pdf" "$out/\$3"/*.jpg
SH
cat >"$out/vips.sh" <<SH
#!/usr/bin/env bash
set -e
rm -rf "$out/\$3" && mkdir -p "$out/\$3"
nl -nrz -w3 -s' ' "\$2" | VIPS_CONCURRENCY=1 xargs -P "\$1" -L1 sh -c \
  'vips thumbnail "\$2" "\$0/\$1.jpg[Q=80]" 1200 --height 1500' "$out/\$3"
img2pdf -o "$out/\$3.pdf" "$out/\$3"/*.jpg
SH
chmod +x "$out/magick.sh" "$out/vips.sh"

echo "Timing ${#pages[@]} JPEG pages and ${#tiffs[@]} TIFFs, $runs runs each, $cores cores"
hyperfine --runs "$runs" --warmup 1 --export-json "$out/times.json" --style basic \
  -n "img2pdf (no re-encoding)" "img2pdf -o $out/floor.pdf ${pages[*]}" \
  -n "paperloom-cli -j 1" "$cli -q -f -j 1 ${pages[*]} -o $out/p1.pdf" \
  -n "paperloom-cli -j 4" "$cli -q -f -j 4 ${pages[*]} -o $out/p4.pdf" \
  -n "paperloom-cli -j $cores" "$cli -q -f -j $cores ${pages[*]} -o $out/pn.pdf" \
  -n "ImageMagick 1 job" "$out/magick.sh 1 $out/pages.txt im1" \
  -n "ImageMagick $cores jobs" "$out/magick.sh $cores $out/pages.txt imn" \
  -n "libvips 1 job" "$out/vips.sh 1 $out/pages.txt vips1" \
  -n "libvips $cores jobs" "$out/vips.sh $cores $out/pages.txt vipsn" >/dev/null
hyperfine --runs "$runs" --warmup 1 --export-json "$out/tiff-times.json" --style basic \
  -n "TIFFs paperloom-cli -j 1" "$cli -q -f -j 1 ${tiffs[*]} -o $out/t1.pdf" \
  -n "TIFFs ImageMagick 1 job" "$out/magick.sh 1 $out/tiffs.txt timg" \
  -n "TIFFs libvips 1 job" "$out/vips.sh 1 $out/tiffs.txt tvips" >/dev/null

# The codec floor on the corpus's first page, median of five repetitions, in ms.
PAPERLOOM_BENCH_SCAN=${pages[0]} "$floor_bench" --benchmark_filter='^CodecFloorPerPage$' \
  --benchmark_repetitions=5 --benchmark_format=json --benchmark_out="$out/floor.json" \
  --benchmark_out_format=json >/dev/null 2>&1

# Peak memory of the batch tool on the whole corpus and on a third of it, to see the growth.
peak() { /usr/bin/time -f '%M' "$cli" -q -f -j "$1" "${@:2}" -o "$out/mem.pdf" 2>&1 >/dev/null | tail -n 1; }
mem30=$(peak 1 "${pages[@]}")
mem10=$(peak 1 "${pages[@]:0:10}")
mem30j=$(peak 4 "${pages[@]}")
mem30n=$(peak "$cores" "${pages[@]}")

python3 - "$out" "${#pages[@]}" "${#tiffs[@]}" "$cores" "$mem10" "$mem30" "$mem30j" "$mem30n" \
  "$(stat -c %s "$out/p1.pdf")" <<'PY'
import json, sys
out, pages, tiffs, cores = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
def medians(name):
    return {r["command"]: r["median"] for r in json.load(open(f"{out}/{name}"))["results"]}
med, tmed = medians("times.json"), medians("tiff-times.json")
floor = [b for b in json.load(open(f"{out}/floor.json"))["benchmarks"]
         if b.get("aggregate_name") == "median"][0]
floor_ms = floor["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[floor["time_unit"]]
print(f"\n{'contender':32} {'median s':>9} {'ms/page':>8}")
for table, count in ((med, pages), (tmed, tiffs)):
    for name, m in table.items():
        print(f"{name:32} {m:9.3f} {m * 1000 / count:8.1f}")
print(f"{'codec floor (libjpeg-turbo)':32} {'':9} {floor_ms:8.1f}")
p1 = "paperloom-cli -j 1"
def line(text, value, target):
    print(f"  {text:44}: {value:6.2f}   ({target})")
print("\nratios:")
line("ImageMagick 1 job / paperloom-cli -j 1", med["ImageMagick 1 job"] / med[p1], "target >= 4")
line("libvips 1 job / paperloom-cli -j 1", med["libvips 1 job"] / med[p1], "target >= 1")
line("paperloom-cli -j 1 per page / codec floor", med[p1] * 1000 / pages / floor_ms, "target <= 1.5")
line("paperloom-cli -j 1 / -j 4", med[p1] / med["paperloom-cli -j 4"], "target >= 3")
line(f"paperloom-cli -j 1 / -j {cores}", med[p1] / med[f"paperloom-cli -j {cores}"], "no target")
line("paperloom-cli -j 1 / img2pdf", med[p1] / med["img2pdf (no re-encoding)"], "the floor of any tool")
line("TIFFs ImageMagick / paperloom-cli", tmed["TIFFs ImageMagick 1 job"] / tmed["TIFFs paperloom-cli -j 1"], "no target")
line("TIFFs libvips / paperloom-cli", tmed["TIFFs libvips 1 job"] / tmed["TIFFs paperloom-cli -j 1"], "no target")
mem10, mem30, mem30j, mem30n, size = (int(x) for x in sys.argv[5:10])
print(f"\npeak memory, 30 pages: -j 1 {mem30 / 1024:.0f} MB, -j 4 {mem30j / 1024:.0f} MB, "
      f"-j {cores} {mem30n / 1024:.0f} MB (target < 400 MB)")
print(f"growth from 10 to 30 pages at -j 1: {(mem30 - mem10) / 20:.0f} kB/page, against "
      f"{size / pages / 1024:.0f} kB of PDF and {floor['pool_kB']:.0f} kB of pool JPEG per page")
PY
