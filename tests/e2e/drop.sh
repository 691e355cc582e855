#!/usr/bin/env bash
# Files dragged from a real file manager (xfe) onto the panel, bare and under
# openbox, and what a restart brings back.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/xfe.sh"

# expect_list ENTRY...: default.xml holds exactly these entries, each "id path".
expect_list() {
  local e
  {
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<settings>'
    for e in "$@"; do printf '\t<OpenFile id="%s" FilePath="%s"/>\n' "${e%% *}" "${e#* }"; done
    echo '</settings>'
  } >"$E2E_TMP/list.expected"
  same_file "$WORK/default.xml" "$E2E_TMP/list.expected" ||
    fail "default.xml is not as expected:$(echo; diff "$E2E_TMP/list.expected" "$WORK/default.xml")"
}

OLD1=/srv/vessik-e2e/first.txt
OLD2=/srv/vessik-e2e/second-entry.txt
PLAN=$E2E_TMP/from/计划.txt
NOTES=$E2E_TMP/more/b-notes.txt
REPORT="$E2E_TMP/more/报告 第二.txt"
mkdir -p "$(dirname "$PLAN")" "$(dirname "$NOTES")"
touch "$PLAN" "$NOTES" "$REPORT"

start_xvfb
WORK=$(new_workdir work)
write_list "$WORK/default.xml" "$OLD1" "$OLD2"

note "bare X server: one file with a Chinese name"
start_vessik "$WORK"
wait_panel
wait_for 20 "the two saved lines" shows_lines before 2
BEFORE=$(hashes before 0 1)
start_xfe "$(dirname "$PLAN")"
drop 1
expect_list "1 $OLD1" "2 $OLD2" "3 $PLAN"
wait_for 10 "a third line for the dropped file" shows_lines dropped 3
[ "$(hashes dropped 0 1)" = "$BEFORE" ] || fail "the drop changed the lines already there"
band dropped 2 | awk -v c=$((PW / 2)) '{m = ($2 + $3) / 2; exit !(m >= c - 3 && m <= c + 3)}' ||
  fail "the new line is not centred: $(band dropped 2)"
DROPPED=$(hashes dropped 0 2)
vessik_alive || fail "the program ended after the drop"

note "a restart in the same directory shows the dropped file again"
stop_vessik
start_vessik "$WORK"
wait_panel
wait_for 20 "the three saved lines after a restart" shows_lines restarted 3
[ "$(hashes restarted 0 2)" = "$DROPPED" ] || fail "after a restart the lines look different"
expect_list "1 $OLD1" "2 $OLD2" "3 $PLAN"
stop_vessik
stop_xfe

note "under openbox: two files in one drop, in xfe's order"
start_openbox
start_vessik "$WORK"
wait_panel
wait_for 20 "the three saved lines under openbox" shows_lines openbox-before 3
start_xfe "$(dirname "$NOTES")"
drop 1 2
expect_list "1 $OLD1" "2 $OLD2" "3 $PLAN" "4 $NOTES" "5 $REPORT"
wait_for 10 "two more lines for the two dropped files" shows_lines openbox-dropped 5
[ "$(hashes openbox-dropped 0 2)" = "$(hashes openbox-before 0 2)" ] || fail "the drop changed the lines already there"
vessik_alive || fail "the program ended after the drop"

note "names with an unescaped # and ?, as xfe puts them in a drag, keep their whole path"
ODD=$E2E_TMP/odd
HASH="$ODD/a b#1%.txt"
QUERY="$ODD/why?.txt"
mkdir -p "$ODD"
touch "$HASH" "$QUERY"
stop_xfe
start_xfe "$ODD"
drop 1 2
expect_list "1 $OLD1" "2 $OLD2" "3 $PLAN" "4 $NOTES" "5 $REPORT" "6 $HASH" "7 $QUERY"
vessik_alive || fail "the program ended after the drop"
[ ! -s "$VESSIK_ERR" ] || fail "unexpected stderr: $(cat "$VESSIK_ERR")"

note "onto a list longer than the panel: the dropped line waits below the edge until removals bring it up"
stop_vessik
# Lines with empty names show no ink: the only blue is the dropped line's.
EMPTY_LINES=()
for ((i = 1; i <= 50; i++)); do EMPTY_LINES+=("/srv/vessik-e2e/empty/$i/"); done
WORK=$(new_workdir long)
write_list "$WORK/default.xml" "${EMPTY_LINES[@]}"
start_vessik "$WORK"
wait_panel
drop 1
saved=()
for ((i = 1; i <= 50; i++)); do saved+=("$i ${EMPTY_LINES[i - 1]}"); done
expect_list "${saved[@]}" "51 $HASH"
# The presses are made on the top line, where the line moving up under the
# pointer shows its full path: only ink in the lower half counts.
below_top() { bands "$1" | awk -v h="$PH" '$5 > h / 2'; }
ink() { [ -n "$(below_top "$1")" ]; }
hover 2 3
shoot long-dropped
! ink long-dropped || fail "the dropped line is in sight below 50 lines: $(below_top long-dropped)"
# Each middle press on the top line takes one away; once the dropped line is
# in sight its label is painted within a second of the rewrite.
removals=0
came_up() {
  shoot "long-$removals"
  ink "long-$removals"
}
remove_top() {
  cp "$WORK/default.xml" "$E2E_TMP/list.before-press"
  press 2 $((PW / 2)) 3
  wait_for 10 "default.xml to be rewritten" file_changed_from "$WORK/default.xml" "$E2E_TMP/list.before-press"
  hover 2 3
}
until came_up; do
  ((removals < 50)) || fail "the dropped line never came into sight"
  remove_top
  removals=$((removals + 1))
  end=$((SECONDS + 1))
  until ((SECONDS >= end)) || came_up; do sleep 0.1; done
done
read -r _ left right _ top _ < <(below_top "long-$removals")
echo "   in sight after $removals removals, at y $top"
awk -v l="$left" -v r="$right" -v c=$((PW / 2)) 'BEGIN {m = (l + r) / 2; exit !(m >= c - 3 && m <= c + 3)}' ||
  fail "the dropped line is not centred: x $left..$right"
remove_top
moved_up() {
  shoot long-last
  now=$(below_top long-last | awk '{print $5}')
  [ -n "$now" ] && ((now < top))
}
wait_for 10 "the dropped line to move up" moved_up
line_h=$((top - now))
# It came in at the bottom: the slot it came to is the last one that reaches into the panel.
((top + line_h >= PH - line_h && top < PH)) ||
  fail "the dropped line came into sight at y $top, lines $line_h px apart: not at the bottom edge"
vessik_alive || fail "the program ended"
[ ! -s "$VESSIK_ERR" ] || fail "unexpected stderr: $(cat "$VESSIK_ERR")"
note "drop: all checks passed"
