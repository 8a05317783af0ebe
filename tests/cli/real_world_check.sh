#!/usr/bin/env bash
# Every JPEG, TIFF, GIF and BMP file shipped by Debian's test-image packages goes through the
# batch tool, one file per run: none may crash or hang, every refusal must name the file and
# give a reason, and the first page of every accepted file must match ImageMagick's rendering
# of its first frame, flattened on white and taken through the same two JPEG generations,
# within an RMSE of $max_rmse (normalised to 0 ... 1).
# The packages are fetched with apt-get download into a temporary folder; without them the
# check is skipped (exit 77), saying why.
# Usage: real_world_check.sh PATH-TO-PAPERLOOM-CLI
set -uo pipefail
cli=$1
max_rmse=${PAPERLOOM_REAL_WORLD_MAX_RMSE:-0.01}
packages=(gdk-pixbuf-tests libtiff-doc libsdl2-image-tests)

convert=$(command -v convert-im6.q16 || command -v convert) || { echo "needs ImageMagick" >&2; exit 1; }
compare=$(command -v compare-im6.q16 || command -v compare) || { echo "needs ImageMagick" >&2; exit 1; }
identify=$(command -v identify-im6.q16 || command -v identify) || { echo "needs ImageMagick" >&2; exit 1; }
command -v pdfimages > /dev/null || { echo "needs pdfimages (poppler-utils)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && apt-get download "${packages[@]}" > "$work/apt.log" 2>&1); then
  echo "skipped: apt-get download ${packages[*]} failed:" >&2
  tail -3 "$work/apt.log" >&2
  exit 77
fi
for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/files"; done
# The default settings at a zoom of 100 %, where a page's geometry is exact in page units: with
# the page as large as the picture and --stretch, the page shows the picture pixel for pixel.
printf '\r\n3\r\n80\r\n3\r\n\r\nFalse\r\nFalse\r\n1500\r\n1200\r\n0\r\nFalse\r\nFalse\r\n\r\n100\r\n' \
  > "$work/settings.ini"

mapfile -d '' files < <(find "$work/files" -type f \
  \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.tif' -o -iname '*.tiff' \
     -o -iname '*.gif' -o -iname '*.bmp' \) -print0 | sort -z)

accepted=0 refused=0 matched=0 faults=0 unreadable=0
fault() {
  echo "FAULT $1" >&2
  faults=$((faults + 1))
}
for file in "${files[@]}"; do
  name=${file#"$work/files"}
  rm -f "$work/out.pdf" "$work"/page-*
  # ImageMagick's size of the first frame's canvas; the default page when it has none.
  read -r width height < <("$identify" -format '%W %H\n' "${file}[0]" 2> /dev/null | head -1)
  page_size=()
  [[ ${width:-0} -gt 0 && ${height:-0} -gt 0 ]] && page_size=(--width "$width" --height "$height")
  timeout 60 "$cli" --settings "$work/settings.ini" -q -f -j 1 --quality 95 --stretch \
    "${page_size[@]}" -o "$work/out.pdf" "$file" 2> "$work/err.txt"
  status=$?
  if ((status == 124)); then fault "$name: hangs"; continue; fi
  if ((status > 2)); then fault "$name: ended with status $status"; continue; fi
  if ((status != 0)); then
    refused=$((refused + 1))
    echo "refused $name: $(sed "s|$work/files||g" "$work/err.txt" | head -c 300)"
    # The message names the file and goes on with a reason.
    if ! grep -qF "'$file': " "$work/err.txt" ||
       [[ $(sed -n "s|.*'$file': \(.*\)|\1|p" "$work/err.txt" | head -1) == "" ]]; then
      fault "$name: the refusal does not name the file and a reason"
    fi
    continue
  fi
  accepted=$((accepted + 1))
  pdfimages -f 1 -l 1 -j "$work/out.pdf" "$work/page" 2> /dev/null
  page=$(ls "$work"/page-* 2> /dev/null | head -1)
  if [[ -z $page ]]; then fault "$name: no picture on the first page"; continue; fi
  size=$("$identify" -format '%wx%h' "$page" 2> /dev/null)
  # ImageMagick's first frame, on its canvas, laid over white, at the size of ours, then
  # through the two JPEG generations every page takes (the import's and the export's, the
  # same quality and libjpeg's 4:2:0 sampling), so that what remains is the readers' difference.
  if ! "$convert" "${file}[0]" -background white -flatten -alpha off -colorspace sRGB \
       -resize "${size}!" -quality 95 -sampling-factor 2x2,1x1,1x1 "$work/first.jpg" \
       2> /dev/null ||
     ! "$convert" "$work/first.jpg" -quality 95 -sampling-factor 2x2,1x1,1x1 \
       "$work/reference.jpg" 2> /dev/null; then
    unreadable=$((unreadable + 1))
    echo "accepted $name: ImageMagick cannot read it"
    fault "$name: accepted, but ImageMagick cannot read it"
    continue
  fi
  rmse=$("$compare" -metric RMSE "$page" "$work/reference.jpg" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
  if [[ -z $rmse ]]; then fault "$name: cannot be compared"; continue; fi
  echo "accepted $name: RMSE $rmse"
  if awk -v r="$rmse" -v m="$max_rmse" 'BEGIN { exit !(r <= m) }'; then
    matched=$((matched + 1))
  else
    fault "$name: RMSE $rmse against ImageMagick, more than $max_rmse"
  fi
done

echo "files ${#files[@]}: accepted $accepted (matching ImageMagick within RMSE $max_rmse: $matched," \
     "ImageMagick cannot read: $unreadable), refused $refused; faults $faults"
((${#files[@]} > 0)) || { echo "no files found in ${packages[*]}" >&2; exit 1; }
((faults == 0))
