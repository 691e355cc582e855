#!/usr/bin/env bash
# Draws the project's icon, resources/1.ico (16, 32 and 48 px): three blue lines on a pale card,
# and the same sizes as PNG for the desktop's icon theme (resources/vessik.svg is the same drawing).
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 48x48 xc:none \
  -fill '#f4f7ff' -stroke '#1f3fbf' -strokewidth 2 -draw 'roundrectangle 3,3 44,44 8,8' \
  -stroke none -fill '#0000ff' \
  -draw 'rectangle 11,13 37,17' -draw 'rectangle 11,22 31,26' -draw 'rectangle 11,31 34,35' \
  "$tmp/48.png"
convert "$tmp/48.png" -resize 32x32 "$tmp/32.png"
convert "$tmp/48.png" -resize 16x16 "$tmp/16.png"
convert "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" resources/1.ico
for size in 16 32 48; do convert "$tmp/$size.png" -strip "resources/icons/vessik-$size.png"; done
