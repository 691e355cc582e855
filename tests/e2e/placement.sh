#!/usr/bin/env bash
# The panel on screens too small for its built-in place: at the top right of
# the screen, all of it in sight, bare and under a window manager, and at a
# 150 % scale, where size and place scale with it.
source "$(dirname "$0")/lib.sh"

# The place's distance from a 2560-pixel-wide screen's right edge, kept on smaller screens.
RIGHT_GAP=$((2560 - PANEL_X))

# on_screen WHAT X Y W H SCREEN_W SCREEN_H
on_screen() {
  (($2 >= 0 && $3 >= 0 && $2 + $4 <= $6 && $3 + $5 <= $7)) ||
    fail "$1: ${4}x${5} at $2,$3 is not wholly on the ${6}x${7} screen"
}

WORK=$(new_workdir work)
write_list "$WORK/default.xml" /srv/vessik-e2e/a.txt

note "1920x1080, bare: top right, whole"
start_xvfb 1920x1080
start_vessik "$WORK"
wait_panel
echo "   content ${PW}x${PH} at $PX,$PY"
[ "${PW}x${PH}" = "${PANEL_W}x${PANEL_H}" ] || fail "bare: content is ${PW}x${PH}, not ${PANEL_W}x${PANEL_H}"
[ "$PX,$PY" = "$((1920 - RIGHT_GAP)),$PANEL_Y" ] || fail "bare: content at $PX,$PY, not $((1920 - RIGHT_GAP)),$PANEL_Y"
on_screen bare "$PX" "$PY" "$PW" "$PH" 1920 1080
shoot bare-1920
[ "$(line_count_of bare-1920)" -eq 1 ] || fail "bare: the line is not drawn"
stop_vessik

note "1920x1080, under openbox: the frame there, whole"
start_openbox
start_vessik "$WORK"
wait_panel
read -r FX FY FW FH < <(frame_of "$PANEL")
echo "   frame ${FW}x${FH} at $FX,$FY, content ${PW}x${PH} at $PX,$PY"
[ "$FX,$FY" = "$((1920 - RIGHT_GAP)),$PANEL_Y" ] || fail "openbox: frame at $FX,$FY, not $((1920 - RIGHT_GAP)),$PANEL_Y"
[ "${PW}x${PH}" = "${PANEL_W}x${PANEL_H}" ] || fail "openbox: content is ${PW}x${PH}, not ${PANEL_W}x${PANEL_H}"
on_screen openbox "$FX" "$FY" "$FW" "$FH" 1920 1080
stop_vessik

note "2800x1200 at 150 %: 1867x800 to the program, so the top right again, scaled"
start_xvfb 2800x1200
export QT_SCALE_FACTOR=1.5
start_vessik "$WORK"
unset QT_SCALE_FACTOR
wait_panel
echo "   content ${PW}x${PH} at $PX,$PY"
[ "${PW}x${PH}" = "$((PANEL_W * 3 / 2))x$((PANEL_H * 3 / 2))" ] ||
  fail "150 %: content is ${PW}x${PH}, not $((PANEL_W * 3 / 2))x$((PANEL_H * 3 / 2))"
[ "$PY" = "$((PANEL_Y * 3 / 2))" ] || fail "150 %: content at y $PY, not $((PANEL_Y * 3 / 2))"
# The screen's width in the program's pixels is rounded: a pixel or two either way.
gap=$((2800 - PX))
((gap >= RIGHT_GAP * 3 / 2 - 2 && gap <= RIGHT_GAP * 3 / 2 + 2)) ||
  fail "150 %: content ends $gap px from the right edge, not about $((RIGHT_GAP * 3 / 2))"
on_screen "150 %" "$PX" "$PY" "$PW" "$PH" 2800 1200
shoot scaled
[ "$(line_count_of scaled)" -eq 1 ] || fail "150 %: the line is not drawn"
stop_vessik
[ ! -s "$VESSIK_ERR" ] || fail "unexpected stderr: $(cat "$VESSIK_ERR")"

# in_sight_on_screen WHAT: the content wholly on the 1920x1080 screen, and lines painted to its foot.
in_sight_on_screen() {
  on_screen "$1" "$PX" "$PY" "$PW" "$PH" 1920 1080
  shoot "$1"
  local last
  last=$(bands "$1" | tail -n1 | awk '{print $6}')
  # The lowest line ends within two lines' height of the foot: the panel is full of lines, all on the screen.
  ((last >= PH - 2 * (PH / $(line_count_of "$1")) - 2)) ||
    fail "$1: the last line painted ends at row $last of $PH"
}
LONG=$(new_workdir long)
LINES=()
for i in $(seq -w 0 99); do LINES+=("/srv/vessik-e2e/n$i.txt"); done
write_list "$LONG/default.xml" "${LINES[@]}"
note "1920x1080 at 200 %: 960x540 to the program, too low for the panel, which takes the screen's height"
start_xvfb 1920x1080
export QT_SCALE_FACTOR=2
start_vessik "$LONG"
wait_panel
echo "   bare: content ${PW}x${PH} at $PX,$PY"
[ "$PW" = $((PANEL_W * 2)) ] || fail "200 %: content is $PW wide, not $((PANEL_W * 2))"
((PH < PANEL_H * 2)) || fail "200 %: content is ${PW}x${PH}, taller than the screen allows"
in_sight_on_screen bare-200
stop_vessik
start_openbox
start_vessik "$LONG"
unset QT_SCALE_FACTOR
wait_panel
read -r FX FY FW FH < <(frame_of "$PANEL")
echo "   openbox: frame ${FW}x${FH} at $FX,$FY, content ${PW}x${PH} at $PX,$PY"
on_screen "openbox 200 %" "$FX" "$FY" "$FW" "$FH" 1920 1080
in_sight_on_screen openbox-200
stop_vessik
note "placement: all checks passed"
