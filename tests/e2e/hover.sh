#!/usr/bin/env bash
# A line shows its whole path only while the pointer is on it, with a pointer
# that jumps (as a fast mouse, a touch screen or a tablet moves it): after
# drops that end over a line and middle presses on other lines, reached
# without the motion in between, the pointer away from the panel's lines
# leaves every line as a fresh panel on the same list shows it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/xfe.sh"

FILES=$E2E_TMP/files
mkdir -p "$FILES"
ENTRIES=()
for name in alpha bravo charlie delta echo foxtrot golf hotel; do
  touch "$FILES/$name.txt"
  ENTRIES+=("$FILES/$name.txt")
done
FROM=$E2E_TMP/from
mkdir -p "$FROM"
for i in 1 2 3 4 5; do touch "$FROM/dropped-$i.txt"; done

start_xvfb
start_openbox
WORK=$(new_workdir work)
write_list "$WORK/default.xml" "${ENTRIES[@]}"
start_vessik "$WORK"
wait_panel
wait_for 20 "the eight saved lines" shows_lines before 8
start_xfe "$FROM"

# jump_to X Y: the pointer straight to X,Y of the panel's content, no motion in between.
jump_to() {
  local x y
  read -r x y < <(xwininfo -id "$PANEL" | awk -v x="$1" -v y="$2" '
    /Absolute upper-left X:/ {ox = $NF} /Absolute upper-left Y:/ {oy = $NF} END {print ox + x, oy + y}')
  xdotool mousemove "$x" "$y"
}
ROUNDS=5
for ((round = 1; round <= ROUNDS; round++)); do
  # A drop that ends over line ROUND, then a middle press on the panel between lines and off
  # the panel, each reached in one jump.
  shoot "round-$round"
  DROP_JUMP=1 DROP_Y=$(middle_of "round-$round" $((round - 1))) drop "$round"
  jump_to "$EMPTY_X" "$EMPTY_Y"
  xdotool click 2
  xdotool mousemove 1500 1000
done
note "then a removal, the line reached in one jump, and off the panel again"
cp "$WORK/default.xml" "$E2E_TMP/list.before-press"
shoot removal
jump_to $((PW / 2)) "$(middle_of removal 6)"
xdotool click 2
wait_for 10 "the middle press's removal" file_changed_from "$WORK/default.xml" "$E2E_TMP/list.before-press"
xdotool mousemove 1500 1000
# The pointer off the panel: each line as a fresh panel shows it.
N=$(grep -c '<OpenFile' "$WORK/default.xml")
settled() {
  shoot after
  [ "$(line_count_of after)" -eq "$N" ]
}
wait_for 10 "the $N lines" settled
AFTER=$(hashes after 0 $((N - 1)))
stop_vessik
stop_xfe
pointer_to 0 0
start_vessik "$WORK"
wait_panel
wait_for 20 "the $N lines of a fresh panel" shows_lines fresh "$N"
xdotool mousemove 1500 1000
shoot fresh
FRESH=$(hashes fresh 0 $((N - 1)))
if [ "$AFTER" != "$FRESH" ]; then
  read -ra a <<<"$AFTER"
  read -ra f <<<"$FRESH"
  differ=()
  for ((k = 0; k < N; k++)); do [ "${a[k]}" = "${f[k]}" ] || differ+=("$((k + 1))"); done
  fail "after $ROUNDS drops and a removal, lines ${differ[*]} of $N differ from a fresh panel's (after.ppm, fresh.ppm)"
fi
vessik_alive || fail "the program ended"
echo "   $ROUNDS drops over a line, a middle press between lines after each, a removal: $N lines as a fresh panel shows them"

note "hover: all checks passed"
