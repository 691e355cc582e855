#!/usr/bin/env bash
# One panel per folder, and panels that show what default.xml holds whoever
# writes it: a hand edit, another panel on the same list, a list that stops
# reading for a while.
source "$(dirname "$0")/lib.sh"

visible_panels() { xdotool search --onlyvisible --name '^Vessik$' 2>/dev/null | wc -l; }
viewable() { xwininfo -id "$1" | grep -q 'Map State: IsViewable'; }
not_viewable() { ! viewable "$1"; }

start_xvfb
start_openbox
WORK=$(new_workdir work)
write_list "$WORK/default.xml" /srv/vessik-e2e/one.txt /srv/vessik-e2e/two.txt /srv/vessik-e2e/three.txt
start_vessik "$WORK"
wait_panel
FIRST=$PANEL
FIRST_PID=$VESSIK_PID
wait_for 20 "three lines" shows_lines start 3

note "a second start in the same folder brings the panel forward and exits 0"
second_start() {
  local rc=0
  (cd "$1" && exec timeout 20 env PATH="$E2E_TMP/bin:$PATH" "$VESSIK_BIN") 2>"$E2E_TMP/second.err" || rc=$?
  [ "$rc" -eq 0 ] || fail "a second start in $1 exited with $rc: $(cat "$E2E_TMP/second.err")"
}
second_start "$WORK"
[ "$(visible_panels)" -eq 1 ] || fail "$(visible_panels) panels after a second start"
ln -s "$WORK" "$E2E_TMP/link-to-work"
second_start "$E2E_TMP/link-to-work"
[ "$(visible_panels)" -eq 1 ] || fail "$(visible_panels) panels after a start through a link to the folder"
xdotool windowminimize "$FIRST"
wait_for 10 "the panel to be minimized" not_viewable "$FIRST"
second_start "$WORK"
wait_for 10 "the minimized panel to come back" viewable "$FIRST"
vessik_alive || fail "the first panel ended"

note "a hand edit shows within a second or so"
cp "$WORK/default.xml" "$E2E_TMP/edit"
sed -i 's|</settings>|\t<OpenFile id="9" FilePath="/srv/vessik-e2e/four.txt"/>\n</settings>|' "$E2E_TMP/edit"
cat "$E2E_TMP/edit" >"$WORK/default.xml"  # written in place, as an editor may
wait_for 30 "the hand-added line" shows_lines edited 4
no_notice edited || fail "a notice shows after a hand edit"

note "a list that stops reading: lines kept, a lasting sign, changes refused; then picked up again"
printf '<settings><OpenFile' >"$WORK/default.xml"
wait_for 30 "the sign that the list cannot be read" notice_shown broken
[ "$(line_count_of broken)" -ge 3 ] || fail "the lines went when the list stopped reading"
grep -q "^Vessik: default.xml is not a valid list" "$VESSIK_ERR" || fail "no reason on stderr: $(cat "$VESSIK_ERR")"
cp "$WORK/default.xml" "$E2E_TMP/broken.before"
said_invalid() { grep -c "^Vessik: default.xml is not a valid list" "$VESSIK_ERR" || true; }
SAID=$(said_invalid)
press 2 $((PW / 2)) "$(middle_of start 0)"
# The press is refused with the same reason, once handled.
refused_again() { [ "$(said_invalid)" -gt "$SAID" ]; }
wait_for 10 "the removal to be refused" refused_again
same_file "$WORK/default.xml" "$E2E_TMP/broken.before" || fail "a list that does not read was rewritten"
sleep 7  # longer than a brief notice lasts
notice_shown still-broken || fail "the sign went while the list still does not read"
write_list "$WORK/default.xml" /srv/vessik-e2e/one.txt /srv/vessik-e2e/five.txt
wait_for 30 "the list read again" shows_lines fixed 2
wait_for 10 "the sign to go" no_notice fixed-clean

note "another panel on the same list (through a link): each shows the other's change"
OTHER=$(new_workdir other)
ln -s "$WORK/default.xml" "$OTHER/default.xml"
start_vessik "$OTHER"
wait_panel
SECOND=$PANEL
[ "$SECOND" != "$FIRST" ] || fail "a start in another folder found the first panel"
[ "$(visible_panels)" -eq 2 ] || fail "$(visible_panels) panels for two folders"
# Side by side, so the screenshots tell them apart.
side_by_side "$FIRST" "$SECOND"
wait_panel
wait_for 20 "the second panel's two lines" shows_lines second 2
cp "$WORK/default.xml" "$E2E_TMP/two.before"
press 2 $((PW / 2)) "$(middle_of second 0)"
wait_for 10 "the second panel's rewrite" file_changed_from "$WORK/default.xml" "$E2E_TMP/two.before"
[ -L "$OTHER/default.xml" ] || fail "the rewrite replaced the link"
PANEL=$FIRST
read -r PX PY _ < <(geometry_of "$FIRST")
wait_for 30 "the first panel to show the other's removal" shows_lines first-after 1
kill -0 "$FIRST_PID" || fail "the first panel ended"
note "panels: all checks passed"
