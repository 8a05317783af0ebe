#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from paperloom.svg (needs rsvg-convert from
# librsvg2-bin). The PNGs are checked in, so building and packaging need no SVG renderer.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" paperloom.svg -o "paperloom-$size.png"
done
