#!/usr/bin/env bash
# Changes that cannot be saved (the list's disk turned read-only while the panel
# runs): a removed line comes back, a dropped file shows no line, the panel says
# why for a few seconds; once the disk is writable again changes go through and
# nothing is shown.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/xfe.sh"

WORK=$E2E_TMP/work
mkdir -p "$WORK"
if ! mount -t tmpfs -o size=1m vessik-e2e "$WORK" 2>"$E2E_TMP/mount.err"; then
  echo "SKIP: cannot mount a tmpfs here ($(cat "$E2E_TMP/mount.err")); CI runs as root"
  exit 77
fi
unmount_work() {
  local rc=$?
  umount -l "$WORK" 2>/dev/null || true
  cleanup "$rc"
}
trap unmount_work EXIT
cp "$ICON" "$WORK/1.ico"

FILES=$E2E_TMP/files
mkdir -p "$FILES"
touch "$FILES/a-first.txt" "$FILES/b-second.txt" "$FILES/c-third.txt" "$FILES/d-dropped.txt"
write_list "$WORK/default.xml" "$FILES/a-first.txt" "$FILES/b-second.txt" "$FILES/c-third.txt"

start_xvfb
start_vessik "$WORK"
wait_panel
wait_for 20 "three lines" shows_lines base 3
read -ra BASE <<<"$(hashes base 0 2)"
cp "$WORK/default.xml" "$E2E_TMP/list.before"

note "read-only: a middle press takes the line away, and it comes back in its place"
mount -o remount,ro "$WORK"
press 2 $((PW / 2)) "$(middle_of base 1)"
hover "$EMPTY_X" 300
second_refusal() { refused 2; }
refused() { [ "$(grep -c 'Read-only file system' "$VESSIK_ERR")" -ge "$1" ]; }
wait_for 10 "the removal to fail" refused 1
back() {
  shoot back
  [ "$(hashes back 0 3)" = "${BASE[*]} none" ]
}
# The notice lasts a few seconds, the line's return for good: the notice first.
wait_for 10 "the notice after a failed removal" notice_shown back-notice
wait_for 10 "the line to come back" back
echo "   $(tail -n1 "$VESSIK_ERR")"
same_file "$WORK/default.xml" "$E2E_TMP/list.before" || fail "the list changed on a read-only disk"

note "read-only: a dropped file shows no line"
start_xfe "$FILES"
drop_until second_refusal 4
# Shown with the refusal: once it is there, so would be any line the drop made.
wait_for 10 "the notice after a failed drop" notice_shown dropped-notice
shoot dropped
[ "$(hashes dropped 0 3)" = "${BASE[*]} none" ] || fail "a drop that could not be saved changed the lines"
same_file "$WORK/default.xml" "$E2E_TMP/list.before" || fail "the list changed on a read-only disk"
stop_xfe

note "writable again: the notice goes, a removal goes through and shows nothing"
mount -o remount,rw "$WORK"
wait_for 20 "the notice to go" no_notice quiet
press 2 $((PW / 2)) "$(middle_of base 1)"
hover "$EMPTY_X" 300
wait_for 10 "the removal to be saved" file_changed_from "$WORK/default.xml" "$E2E_TMP/list.before"
wait_for 10 "two lines" shows_lines removed 2
no_notice removed-quiet || fail "a notice after a change that went through"
[ "$(grep -vc 'Read-only file system' "$VESSIK_ERR")" -eq 0 ] || fail "unexpected stderr: $(cat "$VESSIK_ERR")"
vessik_alive || fail "the program ended"
note "failures: all checks passed"
