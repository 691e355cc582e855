#!/usr/bin/env bash
# Moving lines: Ctrl+Shift+Up, Down, Home and End on the focused line, the menu's
# moves, a right-button drag onto another line and one given up with Escape (a right
# click still opens the menu, a left press still opens on the press), a move the list
# cannot take coming back, a second panel on the list following; and the wheel
# reaching every line of a long list.
source "$(dirname "$0")/lib.sh"

DATA=$E2E_TMP/data
mkdir -p "$DATA"
ENTRIES=()
for name in alpha bravo charlie delta echo; do
  touch "$DATA/$name.txt"
  ENTRIES+=("$DATA/$name.txt")
done
url_of() { echo "file://$1"; } # the paths here need no escaping

start_xvfb
start_openbox
WORK=$(new_workdir work)
write_list "$WORK/default.xml" "${ENTRIES[@]}"
pointer_to 0 0
start_vessik "$WORK"
wait_panel
FIRST=$PANEL
FIRST_PID=$VESSIK_PID
wait_for 20 "five lines" shows_lines base 5
read -ra BASE <<<"$(hashes base 0 4)"

# moved ID...: waits for default.xml to hold the entries of those ids (1 is alpha), in
# that order, each with its id.
list_is() { same_file "$WORK/default.xml" "$E2E_TMP/list.expected"; }
moved() {
  {
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<settings>'
    for id in "$@"; do printf '\t<OpenFile id="%s" FilePath="%s"/>\n' "$id" "${ENTRIES[id - 1]}"; done
    echo '</settings>'
  } >"$E2E_TMP/list.expected"
  wait_for 10 "default.xml to hold $*" list_is
}
# shows_order SHOT FOCUSED ID...: the panel shows those entries in that order, each as
# at rest but line FOCUSED (-1: none), which shows its path.
shows_order() {
  local shot=$1 focused=$2 k=0 id now
  shift 2
  shoot "$shot"
  read -ra now <<<"$(hashes "$shot" 0 $(($# - 1)))"
  for id in "$@"; do
    if [ "$k" -eq "$focused" ]; then
      [ "${now[k]}" != "${BASE[id - 1]}" ] && [ "${now[k]}" != none ] || return 1
    else
      [ "${now[k]}" = "${BASE[id - 1]}" ] || return 1
    fi
    k=$((k + 1))
  done
}
order() { wait_for 10 "the panel to show $*" shows_order "$@"; }
opened() { [ "$(line_count "$OPENED_LOG")" -ge "$1" ]; }

note "Ctrl+Shift+Up, Down, Home and End move the focused line, focus staying on it"
xdotool windowactivate --sync "$PANEL"
xdotool key Down Down # charlie
xdotool key ctrl+shift+Up
moved 1 3 2 4 5
order keys-up 1 1 3 2 4 5
xdotool key ctrl+shift+Down
moved 1 2 3 4 5
order keys-down 2 1 2 3 4 5
xdotool key ctrl+shift+Home
moved 3 1 2 4 5
order keys-home 0 3 1 2 4 5
xdotool key ctrl+shift+End
moved 1 2 4 5 3
order keys-end 4 1 2 4 5 3
note "at the bottom Ctrl+Shift+Down moves nothing: the Ctrl+Shift+Up after it moves one place"
xdotool key ctrl+shift+Down ctrl+shift+Up
moved 1 2 4 3 5
order keys-end-up 3 1 2 4 3 5
xdotool key Return
wait_for 20 "xdg-open to be called" opened 1
[ "$(cat "$OPENED_LOG")" = "argc=1 [$(url_of "${ENTRIES[2]}")]" ] ||
  fail "Return after the moves opened $(cat "$OPENED_LOG"), not charlie"

note "the menu's Move to top, from the Menu key"
windows_shown() { xdotool search --onlyvisible --pid "$VESSIK_PID" 2>/dev/null | wc -l; }
menu_shown() { [ "$(windows_shown)" -ge 2 ]; }
menu_gone() { [ "$(windows_shown)" -eq 1 ]; }
xdotool key Menu
wait_for 10 "the menu" menu_shown
# Open, Remove, Move up, Move down, Move to top
xdotool key --delay 50 Down Down Down Down Down Return
moved 3 1 2 4 5
order menu-top 0 3 1 2 4 5
wait_for 10 "the menu to close" menu_gone

note "a right press opens the menu on its release; on the last line its Move up moves it"
hover 130 "$(middle_of base 4)"
xdotool mousedown 3
sleep 0.5 # a menu opened by the press would show within this
menu_gone || fail "the menu opened on the right press, not its release"
xdotool mouseup 3
wait_for 10 "the menu" menu_shown
# Open, Remove, Move up (Move down and Move to bottom are greyed at the bottom)
xdotool key --delay 50 Down Down Down Return
moved 3 1 2 5 4
wait_for 10 "the menu to close" menu_gone

note "a right-button drag from the first line onto the fourth puts it there, a mark showing where"
# full_width_mark SHOT: a row of the panel all in the focus mark's colour (black).
full_width_mark() {
  shoot "$1"
  convert "$E2E_TMP/$1.ppm" -crop "${PW}x${PH}+${PX}+${PY}" +repage -depth 8 rgb:- |
    od -An -tu1 -v -w3 | awk -v w="$PW" '
      { x = (NR - 1) % w; y = int((NR - 1) / w); if ($1 + $2 + $3 == 0) n[y]++ }
      END { for (y in n) if (n[y] == w) found = 1; exit !found }'
}
not_marked() { ! full_width_mark "$1"; }
full_width_mark before-drag && fail "a full-width bar shows before any drag"
FROM_Y=$(middle_of base 0)
TO_Y=$(middle_of base 3)
hover 130 "$FROM_Y"
xdotool mousedown 3
for step in 1 2 3 4; do hover 130 $((FROM_Y + (TO_Y - FROM_Y) * step / 4)); done
wait_for 10 "the mark to show" full_width_mark dragging
same_file "$WORK/default.xml" "$E2E_TMP/list.expected" || fail "the list changed before the release"
xdotool mouseup 3
moved 1 2 5 3 4
sleep 0.5 # a menu the release opened would show within this
menu_gone || fail "the release of a drag opened the menu"
hover "$EMPTY_X" "$EMPTY_Y"
wait_for 10 "the mark to go" not_marked after-drag
vessik_alive || fail "the program ended"

note "Escape during a right-button drag gives it up: the release moves nothing, opens no menu"
cp "$WORK/default.xml" "$E2E_TMP/list.before-escape"
hover 130 "$FROM_Y"
xdotool mousedown 3
for step in 1 2 3 4; do hover 130 $((FROM_Y + (TO_Y - FROM_Y) * step / 4)); done
wait_for 10 "the mark to show" full_width_mark escaping
xdotool key Escape
wait_for 10 "the mark to go" not_marked escaped
xdotool mouseup 3
sleep 0.5 # a menu or a move the release started would show within this
menu_gone || fail "the release of a drag given up opened the menu"
same_file "$WORK/default.xml" "$E2E_TMP/list.before-escape" || fail "a drag given up changed default.xml"

note "a left press still opens on the press"
hover 130 "$(middle_of base 0)"
: >"$OPENED_LOG"
xdotool mousedown 1
wait_for 20 "xdg-open before the release" opened 1
xdotool mouseup 1
[ "$(cat "$OPENED_LOG")" = "argc=1 [$(url_of "${ENTRIES[0]}")]" ] ||
  fail "the left press opened $(cat "$OPENED_LOG"), not alpha"

note "a move while another program holds the list's lock comes back and says why"
hover "$EMPTY_X" "$EMPTY_Y"
# Held by this shell, as a script holds it with flock(1), until it lets go.
exec 9>"$WORK/.default.xml.vessik.lock"
flock -n 9 || fail "cannot take the list's lock"
xdotool windowactivate --sync "$PANEL"
cp "$WORK/default.xml" "$E2E_TMP/list.before-refused"
shoot before-refused
read -ra BEFORE <<<"$(hashes before-refused 0 4)"
SAID=$(grep -c "another program has held its lock" "$VESSIK_ERR" || true)
xdotool key ctrl+shift+Home
refused() { [ "$(grep -c "another program has held its lock" "$VESSIK_ERR" || true)" -gt "$SAID" ]; }
wait_for 10 "the refusal on stderr" refused
wait_for 10 "the notice" notice_shown refused
[ "$(hashes refused 0 4)" = "${BEFORE[*]}" ] || fail "the refused move did not come back: lines are not as before"
same_file "$WORK/default.xml" "$E2E_TMP/list.before-refused" || fail "a refused move changed default.xml"
flock -u 9
exec 9>&-

note "a second panel on the same list (through a link) follows the new order"
OTHER=$(new_workdir other)
ln -s "$WORK/default.xml" "$OTHER/default.xml"
start_vessik "$OTHER"
wait_panel
SECOND=$PANEL
[ "$SECOND" != "$FIRST" ] || fail "a start in another folder found the first panel"
side_by_side "$FIRST" "$SECOND"
wait_panel
order second-start -1 1 2 5 3 4
PANEL=$FIRST
read -r PX PY PW PH < <(geometry_of "$FIRST")
xdotool windowactivate --sync "$FIRST"
xdotool key ctrl+shift+Home # the focused line, charlie, to the top
moved 3 1 2 5 4
PANEL=$SECOND
read -r PX PY PW PH < <(geometry_of "$SECOND")
order second-followed -1 3 1 2 5 4
kill "$VESSIK_PID"
wait "$VESSIK_PID" 2>/dev/null || true
untrack "$VESSIK_PID"
VESSIK_PID=$FIRST_PID
[ "$(grep -cv '^Vessik: ' "$VESSIK_ERR")" -eq 0 ] || fail "unexpected stderr: $(cat "$VESSIK_ERR")"
stop_vessik

note "the wheel over a list of 100 lines reaches line 100, and no further; back up to line 1"
LONG=$(new_workdir long)
LINES=()
for i in $(seq -w 1 100); do
  touch "$DATA/n$i.txt"
  LINES+=("$DATA/n$i.txt")
done
write_list "$LONG/default.xml" "${LINES[@]}"
pointer_to 0 0
start_vessik "$LONG"
wait_panel
wait_for 20 "the lines to be painted" shows_more_lines long 10
IN_SIGHT=$(line_count_of long)
echo "   $IN_SIGHT lines in sight"
hover 130 "$(middle_of long 5)"
xdotool click --repeat 60 --delay 20 5
# The column moved up to the end: a last line wholly in sight above the bottom edge,
# the panel still full of lines.
at_the_end() {
  shoot long-end
  [ "$(line_count_of long-end)" -ge $((IN_SIGHT - 1)) ] &&
    bands long-end | tail -n1 | awk -v h="$PH" '{exit !($6 < h - 1)}'
}
wait_for 10 "the column at its end" at_the_end
LAST=$(bands long-end | tail -n1 | awk '{print int(($5 + $6) / 2)}')
: >"$OPENED_LOG"
press 1 130 "$LAST"
wait_for 20 "xdg-open to be called" opened 1
[ "$(cat "$OPENED_LOG")" = "argc=1 [$(url_of "${LINES[99]}")]" ] ||
  fail "the lowest line after the wheel opened $(cat "$OPENED_LOG"), not line 100"
hover 130 "$(middle_of long 5)"
xdotool click --repeat 60 --delay 20 4
at_the_top() {
  shoot long-top
  [ "$(hashes long-top 0 2)" = "$(hashes long 0 2)" ]
}
hover "$EMPTY_X" "$EMPTY_Y"
wait_for 10 "the column back at the top" at_the_top
press 1 130 "$(middle_of long 0)"
wait_for 20 "xdg-open to be called" opened 2
[ "$(sed -n 2p "$OPENED_LOG")" = "argc=1 [$(url_of "${LINES[0]}")]" ] ||
  fail "the top line after the wheel back up opened $(sed -n 2p "$OPENED_LOG"), not line 1"
vessik_alive || fail "the program ended"
note "moves: all checks passed"
