# The generated corpus the benchmarks share, sourced by them: make_corpus fills $corpus (once)
# with 30 scan-like 2480 x 3508 JPEG pages (A4 at 300 dpi), page01.jpg ... page30.jpg, and a
# few LZW and bilevel TIFFs. Needs $magick, ImageMagick 6's convert.

make_corpus() {
  mkdir -p "$corpus"
  [[ -f $corpus/.complete ]] && return
  echo "Generating the corpus in $corpus ..."
  # One page: off-white paper with sensor noise, 60 lines of dark "text" blocks, a grey photo.
  # Each rectangle is one -draw argument ("rectangle x0,y0 x1,y1").
  local lines=()
  for ((i = 0; i < 60; i++)); do
    local y=$((300 + i * 50)) w=$((1200 + (i * 373) % 900))
    lines+=(-draw "rectangle 240,$y $((240 + w)),$((y + 22))")
  done
  "$magick" -size 2480x3508 xc:'#f4f1ea' -seed 7 -attenuate 0.6 +noise Gaussian \
    -fill '#202020' "${lines[@]}" \
    -fill '#8a8f96' -draw 'rectangle 1400,2600 2240,3300' \
    -blur 0x0.7 -quality 92 "$corpus/base.jpg"
  for ((n = 1; n <= 30; n++)); do
    "$magick" "$corpus/base.jpg" -roll +$((n * 7))+$((n * 11)) -quality 92 \
      "$corpus/$(printf 'page%02d.jpg' "$n")"
  done
  "$magick" "$corpus/page01.jpg" -compress LZW "$corpus/lzw1.tif"
  "$magick" "$corpus/page02.jpg" -compress LZW "$corpus/lzw2.tif"
  "$magick" "$corpus/page03.jpg" -threshold 60% -monochrome -compress Group4 "$corpus/bilevel1.tif"
  "$magick" "$corpus/page04.jpg" -threshold 60% -monochrome -compress Group4 "$corpus/bilevel2.tif"
  rm -f "$corpus/base.jpg"
  touch "$corpus/.complete"
}

