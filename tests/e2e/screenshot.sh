#!/usr/bin/env bash
# Not a test: renews docs/screenshot.png, the panel with a few entries.
# Usage: bash tests/e2e/screenshot.sh build/vessik .
source "$(dirname "$0")/lib.sh"

start_xvfb
WORK=$(new_workdir shot)
# Latin names only, in the labels' own font: no fallback font shows in the picture.
write_list "$WORK/default.xml" \
  "/home/ana/Documents/Quarterly report.odt" \
  /home/ana/Pictures/harbour.jpg \
  /home/ana/Projects/vessik \
  /home/ana/Downloads/résumé.pdf \
  /home/ana/Music/evening.m3u
start_vessik "$WORK"
wait_panel
all_painted() {
  shoot shot
  [ "$(line_count_of shot)" -eq 5 ]
}
wait_for 20 "the five lines" all_painted
mkdir -p "$SRC_DIR/docs"
convert "$E2E_TMP/shot.ppm" -crop "${PW}x${PH}+${PX}+${PY}" +repage -strip "$SRC_DIR/docs/screenshot.png"
note "wrote $SRC_DIR/docs/screenshot.png"
