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
# Windows shows a program's icon up to 256 px (large icons, the Start menu): the same drawing at that
# size (the coordinates above times 16/3), not 48 px scaled up, joins the three small ones in the
# icon built into vessik.exe.
convert -size 256x256 xc:none \
  -fill '#f4f7ff' -stroke '#1f3fbf' -strokewidth 10.7 -draw 'roundrectangle 16,16 234.7,234.7 42.7,42.7' \
  -stroke none -fill '#0000ff' \
  -draw 'rectangle 58.7,69.3 202.2,95.5' -draw 'rectangle 58.7,117.3 170.2,143.5' \
  -draw 'rectangle 58.7,165.3 186.2,191.5' \
  -depth 8 "$tmp/256.png"
mkdir -p resources/windows
convert "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" "$tmp/256.png" -depth 8 resources/windows/vessik.ico
