#!/usr/bin/env bash
# A KDE Wayland session: KWin headless with XWayland, Qt's Wayland plugin
# installed. The panel goes through XWayland by itself and keeps its place, its
# top and its opacity (as KWin reports them), shows its lines, takes a drop from
# a native Wayland window and opens an item without handing its platform on.
# A user's QT_QPA_PLATFORM still wins, and natively the panel still takes a
# drop and removes a line. An X11 session stays on X though WAYLAND_DISPLAY is
# set, and an X server that refuses the panel leaves it native, said so.
# Usage: wayland_kwin.sh VESSIK SOURCE_DIR DRAG_SOURCE FAKE_POINTER
DRAG_SOURCE=${3:-}
FAKE_POINTER=${4:-}
set -- "$1" "$2"
source "$(dirname "$0")/wayland_lib.sh"

[ -x "$DRAG_SOURCE" ] || fail "no drag source program at '$DRAG_SOURCE'"
[ -x "$FAKE_POINTER" ] ||
  fail "no fake pointer program at '$FAKE_POINTER': it needs libwayland-dev, libwayland-bin and plasma-wayland-protocols at configure time (scripts/install-deps.sh)"

FIRST=$E2E_TMP/files/first.txt
SECOND=$E2E_TMP/files/second
DROPPED="$E2E_TMP/from/计划 一.txt"
mkdir -p "$SECOND" "$(dirname "$DROPPED")"
touch "$FIRST" "$DROPPED"

start_kwin 2800x1200
start_pointer "$FAKE_POINTER"
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=KDE
WORK=$(new_workdir work)
write_list "$WORK/default.xml" "$FIRST" "$SECOND"

note "no QT_QPA_PLATFORM: through XWayland, said in one line"
start_vessik "$WORK"
wait_panel
[ "$(vessik_says)" = "Vessik: Wayland session on KDE: running through XWayland so the panel keeps its place and stays on top" ] ||
  fail "the panel's stderr is not the one expected line: $(cat "$VESSIK_ERR")"
wait_for 20 "KWin to manage the panel" has_kwin_window "$VESSIK_PID"

# panel_state: KWin's "x y width height keepAbove opacity" for the panel.
panel_state() { kwin_window "$VESSIK_PID" | awk '{print $2, $3, $4, $5, $6, $7}'; }
# KWin first maps a new X window at 0,0 and moves it a moment later, so the
# window's place is KWin's word once it has settled, never the first xwininfo.
settled() {
  panel_state >"$E2E_TMP/kwin-panel.state"
  read -r KX KY KW KH ABOVE OPACITY <"$E2E_TMP/kwin-panel.state"
  [ "$KX $KY $KW $KH $ABOVE" = "$PANEL_X $PANEL_Y $PANEL_W $PANEL_H true" ] &&
    awk -v o="$OPACITY" 'BEGIN {exit !(o > 0.64 && o < 0.66)}'
}
wait_for 20 "KWin to show the panel at ${PANEL_W}x$PANEL_H+$PANEL_X+$PANEL_Y, above, at opacity 0.65 (its last word: kwin-panel.state)" settled
SX=$KX SY=$KY

# Shots of the panel's X window alone: bands measure from its corner.
shoot_panel() { import -window "$PANEL" "$E2E_TMP/$1.ppm"; }
PX=0 PY=0
shows_lines() {
  shoot_panel "$1"
  [ "$(line_count_of "$1")" -eq "$2" ]
}
wait_for 20 "the two saved lines" shows_lines before 2

note "hover shows the whole path; a left press opens the item, which inherits no platform"
ROW=$(middle_of before 0)
BEFORE=$(hashes before 0 0)
NUDGE=0
hovered() {
  # XWayland may take up KWin's pointer only after the first moves: again
  # until the line shows it.
  NUDGE=$((1 - NUDGE))
  pointer move $((SX + PW / 2 + NUDGE)) $((SY + ROW))
  shoot_panel hover
  [ "$(hashes hover 0 0)" != "$BEFORE" ]
}
wait_for 20 "line 1 to show its whole path" hovered
pointer down wait 50 up
wait_for 10 "the shell to be called" file_nonempty "$OPENED_LOG"
[ "$(cat "$OPENED_LOG")" = "argc=1 [file://$FIRST] QT_QPA_PLATFORM=unset" ] ||
  fail "the shell was called as: $(cat "$OPENED_LOG")"

note "a drop from a native Wayland window"
env -u DISPLAY QT_QPA_PLATFORM=wayland "$DRAG_SOURCE" "$DROPPED" >"$E2E_TMP/drag.out" 2>"$E2E_TMP/drag.err" &
DRAG_PID=$!
PIDS+=("$DRAG_PID")
wait_for 30 "the drag source's window" has_kwin_window "$DRAG_PID"
read -r _ DX DY DW DH _ < <(kwin_window "$DRAG_PID")
pointer move $((DX + DW / 2)) $((DY + DH / 2)) wait 200 down wait 200 \
  move $((DX + DW / 2 + 40)) $((DY + DH / 2)) move $((SX + EMPTY_X)) $((SY + EMPTY_Y)) wait 300 up
wait_for 20 "the dropped file in the list" grep -qF "FilePath=\"$DROPPED\"" "$WORK/default.xml"
write_list "$E2E_TMP/list.expected" "$FIRST" "$SECOND" "$DROPPED"
same_file "$WORK/default.xml" "$E2E_TMP/list.expected" ||
  fail "default.xml after the drop:$(echo; diff "$E2E_TMP/list.expected" "$WORK/default.xml")"
wait_for 10 "the drag source to see its drag end" grep -q '^drag ended: ' "$E2E_TMP/drag.out"
grep -q '^drag ended: [1-9]' "$E2E_TMP/drag.out" || fail "the drag source saw its drop refused: $(cat "$E2E_TMP/drag.out")"
wait_for 10 "a third line for the dropped file" shows_lines dropped 3

note "the source window was pressed last, and the panel is still above it"
read -r PANEL_INDEX < <(kwin_window "$VESSIK_PID" | awk '{print $8}')
read -r SOURCE_INDEX < <(kwin_window "$DRAG_PID" | awk '{print $8}')
[ "$PANEL_INDEX" -gt "$SOURCE_INDEX" ] ||
  fail "the drag source is above the panel (stacking $SOURCE_INDEX over $PANEL_INDEX)"
[ "$(panel_state)" = "$KX $KY $KW $KH $ABOVE $OPACITY" ] || fail "the panel changed to $(panel_state)"
vessik_alive || fail "the program ended"
stop_vessik

note "QT_QPA_PLATFORM=wayland from the user wins: natively the panel still takes a drop and removes"
LINE_ROW_2=$(middle_of dropped 1)
kill "$DRAG_PID"
wait "$DRAG_PID" 2>/dev/null || true
untrack "$DRAG_PID"
QT_QPA_PLATFORM=wayland start_vessik "$WORK"
wait_for 30 "KWin to manage the native panel" has_kwin_window "$VESSIK_PID"
[ "$(vessik_says)" = "Vessik: Wayland session on KDE: running on QT_QPA_PLATFORM=wayland as set" ] ||
  fail "the panel's stderr is not the one expected line: $(cat "$VESSIK_ERR")"
[ -z "$(xdotool search --pid "$VESSIK_PID" 2>/dev/null)" ] || fail "the panel made an X window anyway"
note "natively KWin gives: $(panel_state) (x y width height keepAbove opacity)"
# The content is the frame's bottom part, as wide as the panel, whatever KWin adds as a title bar.
read -r NX NY NW NH _ < <(panel_state)
CX=$((NX + (NW - PANEL_W) / 2)) CY=$((NY + NH - PANEL_H))

DROPPED2=$E2E_TMP/from/second-drop.txt
touch "$DROPPED2"
env -u DISPLAY QT_QPA_PLATFORM=wayland "$DRAG_SOURCE" "$DROPPED2" >"$E2E_TMP/drag2.out" 2>"$E2E_TMP/drag2.err" &
DRAG_PID=$!
PIDS+=("$DRAG_PID")
wait_for 30 "the second drag source's window" has_kwin_window "$DRAG_PID"
# Clear of the panel, whose place KWin chose.
kwin_move "$DRAG_PID" $((CX > 400 ? 20 : CX + PANEL_W + 20)) 20
read -r _ DX DY DW DH _ < <(kwin_window "$DRAG_PID")
pointer move $((DX + DW / 2)) $((DY + DH / 2)) wait 200 down wait 200 \
  move $((DX + DW / 2 + 40)) $((DY + DH / 2)) move $((CX + EMPTY_X)) $((CY + EMPTY_Y)) wait 300 up
wait_for 20 "the second dropped file in the list" grep -qF "FilePath=\"$DROPPED2\"" "$WORK/default.xml"

pointer move $((CX + PANEL_W / 2)) $((CY + LINE_ROW_2)) wait 300 middle
wait_for 10 "the second line to leave the list" bash -c "! grep -qF 'FilePath=\"$SECOND\"' '$WORK/default.xml'"
# Ids stay as they were given.
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<settings>'
  printf '\t<OpenFile id="%s" FilePath="%s"/>\n' 1 "$FIRST" 3 "$DROPPED" 4 "$DROPPED2"
  echo '</settings>'
} >"$E2E_TMP/list.expected"
same_file "$WORK/default.xml" "$E2E_TMP/list.expected" ||
  fail "default.xml after a native drop and removal:$(echo; diff "$E2E_TMP/list.expected" "$WORK/default.xml")"
vessik_alive || fail "the native panel ended"
stop_vessik

note "an X11 session with WAYLAND_DISPLAY set (a nested compositor): on X all the same, and silent"
XDG_SESSION_TYPE=x11 start_vessik "$WORK"
wait_panel
[ -z "$(vessik_says)" ] || fail "the panel spoke in an X11 session: $(cat "$VESSIK_ERR")"
stop_vessik

note "an X server that answers but refuses the panel: natively, and the line says so"
# Takes each connection and drops it at once, at a display number nobody uses
# (Debian's python3, which python3-pyatspi brings).
/usr/bin/python3 -c '
import os, socket, sys
s = socket.socket(socket.AF_UNIX)
for n in range(3100, 3400):
    if os.path.exists("/tmp/.X11-unix/X%d" % n):
        continue
    try:
        s.bind("\0/tmp/.X11-unix/X%d" % n)
        break
    except OSError:
        pass
s.listen(8)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(":%d\n" % n)
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
while True:
    s.accept()[0].close()
' "$E2E_TMP/refuser.display" &
PIDS+=($!)
wait_for 30 "the refusing X server" file_nonempty "$E2E_TMP/refuser.display"
REFUSER=$(cat "$E2E_TMP/refuser.display")
DISPLAY=$REFUSER start_vessik "$WORK"
wait_for 30 "KWin to manage the panel" has_kwin_window "$VESSIK_PID"
[ "$(vessik_says)" = "Vessik: Wayland session on KDE: the X server at DISPLAY=$REFUSER did not take the panel, so running natively on Wayland: the desktop decides the panel's place and whether it stays on top" ] ||
  fail "the panel's stderr is not the one expected line: $(cat "$VESSIK_ERR")"
stop_vessik
# Where the server drops the connection between Qt's connect and its first write, that
# write raised SIGPIPE and ended the panel: a few starts in a row, each past Qt's choice.
past_the_choice() {
  [[ "$(ps -o stat= -p "$VESSIK_PID" 2>/dev/null)" == [^Z]* ]] || fail "start $start: the panel ended: $(cat "$VESSIK_ERR")"
  grep -q 'did not take the panel' "$VESSIK_ERR"
}
for ((start = 1; start <= 20; start++)); do
  DISPLAY=$REFUSER start_vessik "$WORK"
  wait_for 30 "start $start: the panel past Qt's choice of platform" past_the_choice
  stop_vessik
done
echo "   20 more starts against the refusing X server: each chose Wayland and went on"
note "passed"
