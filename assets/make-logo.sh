#!/usr/bin/env bash
# Rebuilds assets/logo.png (256 x 256, 8-bit RGBA) with ImageMagick 6: an amber
# ring and a night-blue face, both radial gradients, under the vector dial of
# logo-dial.mvg. Thick hands and a bright V keep it a clock at 16 pixels.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
disc() {  # disc RADIUS INNER-COLOUR OUTER-COLOUR OUT
  convert -size 256x256 "radial-gradient:$2-$3" \
    \( -size 256x256 xc:black -fill white -draw "circle 127.5,127.5 127.5,$((128 - $1))" \) \
    -alpha off -compose CopyOpacity -composite "$4"
}
disc 124 '#F7A95F' '#A8461A' "$tmp/ring.png"
disc 101 '#2C3B57' '#0E141E' "$tmp/face.png"
convert "$tmp/ring.png" "$tmp/face.png" -compose over -composite \
  \( -size 256x256 -background none mvg:logo-dial.mvg \) -compose over -composite \
  -define png:color-type=6 -define png:compression-level=9 -depth 8 logo.png
