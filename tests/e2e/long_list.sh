#!/usr/bin/env bash
# A list longer than the panel: the lines fill it to the bottom edge, removals
# bring the lines below into sight in list order, and the line that moves up
# under a still pointer shows its full path.
source "$(dirname "$0")/lib.sh"

# Entry i shows 1 + i % 20 letters w, so a line's width tells which entry it is.
# The folder is long enough that a full path runs off both edges.
readonly COUNT=60
DATA=$E2E_TMP/data/a-folder-with-a-name-long-enough-to-run-off-both-edges
ENTRIES=()
for ((i = 0; i < COUNT; i++)); do
  ENTRIES+=("$DATA/$i/$(printf 'w%.0s' $(seq $((1 + i % 20))))")
done

start_xvfb
WORK=$(new_workdir work)
write_list "$WORK/default.xml" "${ENTRIES[@]}"
start_vessik "$WORK"
wait_panel

# seen NAME: the text lines of the panel as seen in a new screenshot NAME, one
# per line: top y, bottom y, left x, right x (panel coordinates).
seen() {
  shoot "$1"
  bands "$1" | awk '{print $5, $6, $2, $3}' >"$E2E_TMP/$1.lines"
}

# The first lines show 1 and 2 letters: their widths give the width of one.
first_lines() {
  seen start
  [ "$(wc -l <"$E2E_TMP/start.lines")" -ge 3 ]
}
wait_for 20 "the first lines to be painted" first_lines
read -r TOP0 _ L0 R0 < <(sed -n 1p "$E2E_TMP/start.lines")
read -r TOP1 _ L1 R1 < <(sed -n 2p "$E2E_TMP/start.lines")
PITCH=$((TOP1 - TOP0))
W1=$((R0 - L0))
PER_W=$((R1 - L1 - W1))
((PITCH > 0 && PER_W > 0)) || fail "cannot tell the lines apart: $(cat "$E2E_TMP/start.lines")"
echo "   lines every $PITCH px, a letter $PER_W px wide"

# shown NAME: which entries the lines of NAME show, as letter counts; "path"
# for a line cut at both edges, which shows a full path.
shown() {
  awk -v w1="$W1" -v per="$PER_W" -v pw="$PW" '
    { if ($3 <= 2 && $4 >= pw - 3) printf "path "; else printf "%d ", 1 + int(($4 - $3 - w1) / per + 0.5) }' \
    "$E2E_TMP/$1.lines"
}
# expected I...: the letter counts of entries I..., as shown gives them.
expected() {
  local i
  for i in "$@"; do printf '%d ' $((1 + i % 20)); done
}

# The panel's remaining entries, in order, and how many lines fit.
REMAINING=($(seq 0 $((COUNT - 1))))
FIT=$(wc -l <"$E2E_TMP/start.lines")
check_lines() {
  local name=$1 got want
  got=$(shown "$name")
  want=$(expected "${REMAINING[@]:0:FIT}")
  [ "$got" = "$want" ] || fail "$name: the lines show $got; expected $want"
  awk -v c=$((PW / 2)) '{m = ($3 + $4) / 2; if (m < c - 3 || m > c + 3) exit 1}' "$E2E_TMP/$name.lines" ||
    fail "$name: a line is not centred: $(cat "$E2E_TMP/$name.lines")"
}

note "the lines fill the panel to its bottom edge, in list order"
check_lines start
((FIT < COUNT)) || fail "all $COUNT lines fit; the list must be longer than the panel"
last_top=$(tail -n1 "$E2E_TMP/start.lines" | cut -d' ' -f1)
((last_top + 2 * PITCH > PH)) || fail "the lines stop at y=$last_top, with room for more below"
echo "   $FIT of $COUNT lines in sight"

# remove ROW: a middle press on line ROW with the pointer kept still, then the
# rewrite; REMAINING follows.
remove() {
  local row=$1
  cp "$WORK/default.xml" "$E2E_TMP/list.before"
  press 2 $((PW / 2)) $((TOP0 + row * PITCH + 3))
  wait_for 10 "default.xml to be rewritten" file_changed_from "$WORK/default.xml" "$E2E_TMP/list.before"
  REMAINING=("${REMAINING[@]:0:row}" "${REMAINING[@]:row+1}")
}

note "a still pointer: the line moving up under it shows its full path"
hover $((PW / 2)) $((TOP0 + 3))
first_hovered() {
  seen hover
  [ "$(shown hover | cut -d' ' -f1)" = path ]
}
wait_for 10 "the first line to show its full path" first_hovered
remove 0
next_hovered() {
  seen moved
  [ "$(shown moved)" = "path $(expected "${REMAINING[@]:1:FIT-1}")" ]
}
wait_for 10 "the line moved up under the pointer to show its full path" next_hovered

note "removals bring the lines below the edge into sight"
# Left of the short lines, on a row no press is made on: a full path runs under every x of its own row.
OFF_Y=$((TOP0 + 10 * PITCH + 3))
hover 2 "$OFF_Y"
off() {
  seen off
  [ "$(shown off)" = "$(expected "${REMAINING[@]:0:FIT}")" ]
}
wait_for 10 "the line to show its name again" off
check_lines off
for row in 3 0 5; do
  remove "$row"
  hover 2 "$OFF_Y"
  after_removal() {
    seen "removed-$row"
    [ "$(shown "removed-$row")" = "$(expected "${REMAINING[@]:0:FIT}")" ]
  }
  wait_for 10 "the lines to move up after removing line $row" after_removal
  check_lines "removed-$row"
done

{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<settings>'
  for i in "${REMAINING[@]}"; do printf '\t<OpenFile id="%s" FilePath="%s"/>\n' $((i + 1)) "${ENTRIES[i]}"; done
  echo '</settings>'
} >"$E2E_TMP/list.expected"
same_file "$WORK/default.xml" "$E2E_TMP/list.expected" ||
  fail "default.xml after the removals:$(echo; diff "$E2E_TMP/list.expected" "$WORK/default.xml")"
vessik_alive || fail "the program ended"
[ ! -s "$VESSIK_ERR" ] || fail "unexpected stderr: $(cat "$VESSIK_ERR")"
note "long list: all checks passed"
