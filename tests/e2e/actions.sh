#!/usr/bin/env bash
# What the mouse does to the lines: hover, left, middle and right press (a menu).
source "$(dirname "$0")/lib.sh"

DATA=$E2E_TMP/data
LONG=$DATA/a-rather-long-folder-name/and-another-one-below-it/deep.txt
SPACED=$DATA/a\ b/文.txt
THIRD="$DATA/50% #3.txt"
GONE=$DATA/gone.txt
mkdir -p "$(dirname "$LONG")" "$(dirname "$SPACED")"
touch "$LONG" "$SPACED" "$THIRD"
# The last entry repeats the second's path: removing a path takes every entry of it.
ENTRIES=("$SPACED" "$LONG" "$THIRD" "$GONE" "$LONG")

start_xvfb
WORK=$(new_workdir work)
write_list "$WORK/default.xml" "${ENTRIES[@]}"
cp "$WORK/default.xml" "$E2E_TMP/list.before"
start_vessik "$WORK"
wait_panel

wait_for 20 "all five lines to be painted" shows_lines base 5
read -ra BASE <<<"$(hashes base 0 4)"
read -ra BASE_TOP <<<"$(tops base)"
LONG_NAME=$(band base 1)
# Lines 2 and 5 show the same name: they are three line heights apart. The
# first line's Chinese may make it taller than the others.
LINE_H=$(((BASE_TOP[4] - BASE_TOP[1]) / 3))
echo "   lines at rows ${BASE_TOP[*]} of the panel, ${LINE_H} px apart below the first"

note "hover shows the whole path; leaving shows the name again"
hover 130 "$(middle_of base 1)"
# The whole path is wider than the panel, so it runs off both edges.
hovered() {
  shoot hover
  band hover 1 | awk -v r=$((PW - 1)) '{exit !($2 <= 2 && $3 >= r - 2)}'
}
wait_for 10 "line 2 to show its whole path (was: $LONG_NAME)" hovered
read -ra HOVER <<<"$(hashes hover 0 4)"
[ "${HOVER[0]} ${HOVER[*]:2}" = "${BASE[0]} ${BASE[*]:2}" ] || fail "hovering line 2 changed other lines"

note "a right press opens a menu of the line's actions; Escape closes it, nothing done"
press 3 130 "$(middle_of base 1)"
windows_shown() { xdotool search --onlyvisible --pid "$VESSIK_PID" 2>/dev/null | wc -l; }
menu_shown() { [ "$(windows_shown)" -ge 2 ]; }
menu_gone() { [ "$(windows_shown)" -eq 1 ]; }
wait_for 10 "the menu to show" menu_shown
xdotool key Escape
wait_for 10 "the menu to close" menu_gone
hover "$EMPTY_X" "$EMPTY_Y"
left() {
  shoot left
  [ "$(hashes left 0 5)" = "${BASE[*]} none" ]
}
wait_for 10 "line 2 to show its name again after the pointer left" left
# Presses are handled in order, so the right one is over by now; a stray shell
# call it started would show up in the check after the next left press.
same_file "$WORK/default.xml" "$E2E_TMP/list.before" || fail "a right press changed default.xml"
vessik_alive || fail "the program ended after a right press"

note "a left press hands the file:// URL to the desktop shell"
press 1 130 "$(middle_of base 0)"
wait_for 20 "xdg-open to be called" file_has_line "$OPENED_LOG"
sleep 1 # a second, stray call (a double open, the right press) would come within this
EXPECTED_URL="file://$DATA/a%20b/%E6%96%87.txt"
[ "$(cat "$OPENED_LOG")" = "argc=1 [$EXPECTED_URL]" ] ||
  fail "xdg-open calls were: $(cat "$OPENED_LOG"), expected exactly one: argc=1 [$EXPECTED_URL]"
echo "   xdg-open got $EXPECTED_URL"

note "a left press on a missing path reports it and goes on"
press 1 130 "$(middle_of base 3)"
MISSING_MSG="Vessik: cannot open $GONE: no such file or folder"
reported() { grep -qxF "$MISSING_MSG" "$VESSIK_ERR"; }
wait_for 10 "the message '$MISSING_MSG'" reported
vessik_alive || fail "the program ended after opening a missing path"
panel_mapped || fail "the window went away after opening a missing path"
[ "$(line_count "$OPENED_LOG")" -eq 1 ] || fail "a missing path went to xdg-open: $(cat "$OPENED_LOG")"
same_file "$WORK/default.xml" "$E2E_TMP/list.before" || fail "pressing lines changed default.xml"

note "a middle press takes the line away and every entry of its path out of the file"
press 2 130 "$(middle_of base 1)"
wait_for 10 "default.xml to be rewritten" file_changed_from "$WORK/default.xml" "$E2E_TMP/list.before"
printf '%s\n' \
  '<?xml version="1.0" encoding="utf-8"?>' \
  '<settings>' \
  "	<OpenFile id=\"1\" FilePath=\"$SPACED\"/>" \
  "	<OpenFile id=\"3\" FilePath=\"$THIRD\"/>" \
  "	<OpenFile id=\"4\" FilePath=\"$GONE\"/>" \
  '</settings>' >"$E2E_TMP/list.expected"
same_file "$WORK/default.xml" "$E2E_TMP/list.expected" ||
  fail "default.xml after the middle press:$(echo; diff "$E2E_TMP/list.expected" "$WORK/default.xml")"
hover "$EMPTY_X" "$EMPTY_Y"
# The panel shows what the file holds: the repeated path's line goes too, and
# the lines below move up a place each.
moved_up() {
  shoot removed
  [ "$(hashes removed 0 4)" = "${BASE[0]} ${BASE[2]} ${BASE[3]} none none" ]
}
wait_for 10 "the lines below the removed one to move up" moved_up
read -ra TOP <<<"$(tops removed)"
[ "${TOP[*]}" = "${BASE_TOP[0]} $((BASE_TOP[2] - LINE_H)) $((BASE_TOP[3] - LINE_H))" ] ||
  fail "after the removal the lines are at rows ${TOP[*]}, not one line (${LINE_H} px) higher each"
press 1 130 "$(middle_of removed 1)"
second_call() { [ "$(line_count "$OPENED_LOG")" -ge 2 ]; }
wait_for 20 "the line now 2nd to open" second_call
THIRD_URL="file://$DATA/50%25%20%233.txt"
[ "$(sed -n 2p "$OPENED_LOG")" = "argc=1 [$THIRD_URL]" ] ||
  fail "the line now 2nd opened $(sed -n 2p "$OPENED_LOG"), not $THIRD_URL"
echo "   xdg-open got $THIRD_URL"

vessik_alive || fail "the program ended"
[ "$(grep -cv '^Vessik: cannot open ' "$VESSIK_ERR")" -eq 0 ] || fail "unexpected stderr: $(cat "$VESSIK_ERR")"
note "actions: all checks passed"
