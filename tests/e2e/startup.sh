#!/usr/bin/env bash
# The window the program opens and the lines it shows, bare and under a window
# manager, and every start-up failure.
source "$(dirname "$0")/lib.sh"

# The shown names differ in width, so the widths give the order away. The 3rd
# and 5th show the same name from different paths and must match to the pixel;
# the 4th shows nothing but keeps its place.
ENTRIES=(
  /srv/vessik-e2e/a.txt
  /srv/vessik-e2e/deeper/still/a-much-longer-name.txt
  report.txt
  /srv/vessik-e2e/folder/
  /srv/elsewhere/else/report.txt
)

# Records the root's children being created and mapped. The sync markers are
# root property changes, so once a marker shows up every earlier event has too.
start_root_watch() {
  WATCH_LOG=$E2E_TMP/watch-$1.log
  xev -root -event substructure -event property >"$WATCH_LOG" 2>&1 &
  WATCH_PID=$!
  PIDS+=("$WATCH_PID")
  wait_for 10 "the root watcher" watch_marker _VESSIK_E2E_START
}
watch_marker() {
  xprop -root -f "$1" 8s -set "$1" x
  grep -q "($1)" "$WATCH_LOG"
}
stop_root_watch() {
  wait_for 10 "the root watcher to catch up" watch_marker _VESSIK_E2E_END
  kill "$WATCH_PID"
  wait "$WATCH_PID" 2>/dev/null || true
  untrack "$WATCH_PID"
}

check_window() {
  local what=$1 name opacity
  name=$(xprop -id "$PANEL" WM_NAME | sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p')
  [ "$name" = Vessik ] || fail "$what: WM_NAME is '$name', not 'Vessik'"
  opacity=$(xprop -id "$PANEL" _NET_WM_WINDOW_OPACITY | awk '{print $NF}')
  awk -v o="$opacity" 'BEGIN { d = o / 4294967295 - 0.65; exit !(o ~ /^[0-9]+$/ && d * d <= 1 / 255 / 255) }' ||
    fail "$what: _NET_WM_WINDOW_OPACITY is '$opacity', not within 1/255 of 0.65"
  xprop -id "$PANEL" _NET_WM_STATE | grep -qw _NET_WM_STATE_ABOVE ||
    fail "$what: not always on top: $(xprop -id "$PANEL" _NET_WM_STATE)"
  [ "${PW}x${PH}" = "${PANEL_W}x${PANEL_H}" ] || fail "$what: content is ${PW}x${PH}, not ${PANEL_W}x${PANEL_H}"
}

painted() {
  shoot "$1"
  [ -n "$(band "$1" 0)" ]
}

# check_lines NAME: the lines of ENTRIES in the screenshot NAME.
check_lines() {
  local shot=$1 b widths centre_x tops h
  wait_for 20 "the first line to be painted" painted "$shot"
  b=$(bands "$shot")
  echo "$b" | awk '{printf "   text %s: x %s..%s, y %s..%s, %s blue, %s pure blue\n", $1, $2, $3, $5, $6, $4, $7}'
  [ "$(echo "$b" | wc -l)" -eq 4 ] || fail "$shot: $(echo "$b" | wc -l) lines of text, not 4 (the 4th name is empty)"
  # The 1st, 3rd and 5th names rise no higher than their t's: the empty 4th line
  # keeps its place when the 3rd and 5th are as far apart as the 1st and 3rd.
  read -ra tops <<<"$(echo "$b" | awk '{printf "%s ", $5}')"
  ((tops[3] - tops[2] == tops[2] - tops[0])) ||
    fail "$shot: text at rows ${tops[*]}: the empty 4th line does not keep a line's height"
  echo "$b" | awk '$7 > 0 {found = 1} END {exit !found}' || fail "$shot: no pixel of the text is pure blue (0,0,255)"
  centre_x=$((PANEL_W / 2))
  echo "$b" | awk -v c="$centre_x" '{m = ($2 + $3) / 2; if (m < c - 3 || m > c + 3) exit 1}' ||
    fail "$shot: a line is not centred on x=$((PX + centre_x)) of the screen"
  widths=$(echo "$b" | awk '{printf "%s ", $3 - $2}')
  # shellcheck disable=SC2086
  set -- $widths
  (($1 < $3 && $3 < $2)) || fail "$shot: line widths $widths do not follow the file's order"
  read -ra h <<<"$(hashes "$shot" 2 3)"
  [ "${h[0]}" = "${h[1]}" ] ||
    fail "$shot: lines 3 and 5 both name report.txt yet look different"
}

note "bare X server: window properties, place and lines"
start_xvfb
GOOD=$(new_workdir good)
write_list "$GOOD/default.xml" "${ENTRIES[@]}"
cp "$GOOD/default.xml" "$E2E_TMP/good-list.before"
start_root_watch good
start_vessik "$GOOD"
wait_panel
check_window "bare"
[ "$PX,$PY" = "$PANEL_X,$PANEL_Y" ] || fail "bare: content at $PX,$PY, not $PANEL_X,$PANEL_Y"
check_lines bare
stop_root_watch
# The watcher must see this map, or its silence below would prove nothing.
grep -A1 MapNotify "$WATCH_LOG" | grep -q "window $(printf '0x%x' "$PANEL")," ||
  fail "the root watcher missed the panel being mapped"
same_file "$GOOD/default.xml" "$E2E_TMP/good-list.before" || fail "starting rewrote default.xml"
stop_vessik
[ ! -s "$VESSIK_ERR" ] || fail "a clean start wrote to stderr: $(cat "$VESSIK_ERR")"

note "start-up failures"
# name            what the message must name
FAILURES=(
  "missing_icon   1.ico"
  "empty_icon     1.ico"
  "truncated_icon 1.ico"
  "malformed_list default.xml"
  "missing_list   default.xml"
)
for row in "${FAILURES[@]}"; do
  read -r name culprit <<<"$row"
  dir=$(new_workdir "fail-$name")
  write_list "$dir/default.xml" /srv/vessik-e2e/a.txt
  case $name in
    missing_icon) rm "$dir/1.ico" ;;
    empty_icon) : >"$dir/1.ico" ;;
    truncated_icon) head -c 100 "$ICON" >"$dir/1.ico" ;;
    malformed_list) head -n 3 "$GOOD/default.xml" >"$dir/default.xml" ;;
    missing_list) rm "$dir/default.xml" ;;
    *) fail "no set-up for $name" ;;
  esac
  [ -f "$dir/default.xml" ] && cp "$dir/default.xml" "$E2E_TMP/$name.before"

  start_root_watch "$name"
  err=$E2E_TMP/$name.err
  rc=0
  (cd "$dir" && exec env PATH="$E2E_TMP/bin:$PATH" "$VESSIK_BIN") >"$E2E_TMP/$name.out" 2>"$err" &
  pid=$!
  PIDS+=("$pid")
  # Started from a menu there is no terminal: the reason is shown in a message box.
  box_mapped() { BOX=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Vessik$' 2>/dev/null | head -n1) || true; [ -n "$BOX" ]; }
  wait_for 20 "$name: the message box" box_mapped
  xprop -id "$BOX" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_DIALOG ||
    fail "$name: the window shown is not a message box: $(xprop -id "$BOX" _NET_WM_WINDOW_TYPE)"
  shoot "$name-box"
  kill -0 "$pid" 2>/dev/null || fail "$name: the program did not wait for the message box to be read"
  # Qt may remake the box's window as it settles: find it again until the key lands.
  gone() { ! kill -0 "$pid" 2>/dev/null; }
  end=$((SECONDS + 20))
  until gone; do
    ((SECONDS < end)) || fail "$name: the message box did not take Return"
    box_mapped && xdotool key --window "$BOX" Return 2>/dev/null || true
    sleep 0.5
  done
  # [quirk: xdotool] The box goes on the key's press; the release, sent after it, can fail and
  # leave Return held down, whose repeats would close the next box at once.
  xdotool keyup Return 2>/dev/null || true
  wait "$pid" || rc=$?
  untrack "$pid"
  stop_root_watch

  [ "$rc" -eq 1 ] || fail "$name: exit status $rc, not 1"
  [ "$(wc -l <"$err")" -eq 1 ] || fail "$name: stderr is not one line: $(cat "$err")"
  grep -q '^Vessik: ' "$err" || fail "$name: stderr does not start with 'Vessik: ': $(cat "$err")"
  # By its full path: a start from a shortcut or a menu does not show which folder it was in.
  grep -qF "$(cd "$dir" && pwd -P)/$culprit" "$err" || fail "$name: the message does not name $dir/$culprit: $(cat "$err")"
  [ "$(grep -c MapNotify "$WATCH_LOG")" -eq 1 ] ||
    fail "$name: a window beside the message box was mapped"
  if [ -f "$E2E_TMP/$name.before" ]; then
    same_file "$dir/default.xml" "$E2E_TMP/$name.before" || fail "$name: default.xml changed"
  else
    [ ! -e "$dir/default.xml" ] || fail "$name: default.xml was created"
  fi
  echo "   $name: $(cat "$err")"
done

note "the session ends while a start-up failure's message box is up: the box goes, status 1"
for sig in TERM HUP; do
  dir=$(new_workdir "fail-signal-$sig")
  write_list "$dir/default.xml" /srv/vessik-e2e/a.txt
  rm "$dir/1.ico"
  rc=0
  (cd "$dir" && exec env PATH="$E2E_TMP/bin:$PATH" "$VESSIK_BIN") >"$E2E_TMP/signal-$sig.out" 2>"$E2E_TMP/signal-$sig.err" &
  pid=$!
  PIDS+=("$pid")
  wait_for 20 "SIG$sig: the message box" box_mapped
  kill -"$sig" "$pid"
  timeout 10 tail --pid="$pid" -s 0.1 -f /dev/null || fail "SIG$sig: the program still runs 10 s after the signal, its box up"
  wait "$pid" || rc=$?
  untrack "$pid"
  [ "$rc" -eq 1 ] || fail "SIG$sig: exit status $rc, not the failure's 1"
  echo "   SIG$sig: ended with status 1"
done

note "under openbox: the frame takes the place, the content keeps its size"
start_openbox
start_vessik "$GOOD"
wait_panel
check_window "openbox"
root=$(xwininfo -root | awk '/Window id:/ {print $4}')
frame=$(printf '0x%x' "$PANEL")
while parent=$(xwininfo -tree -id "$frame" | awk '/Parent window id:/ {print $4}') && [ "$parent" != "$root" ]; do
  frame=$parent
done
[ "$frame" != "$(printf '0x%x' "$PANEL")" ] || fail "openbox: the window was not given a frame"
read -r FX FY < <(xwininfo -id "$frame" | awk '/Absolute upper-left X:/ {x = $NF} /Absolute upper-left Y:/ {y = $NF} END {print x, y}')
[ "$FX,$FY" = "$PANEL_X,$PANEL_Y" ] || fail "openbox: frame at $FX,$FY, not $PANEL_X,$PANEL_Y"
((PX >= FX && PY >= FY)) || fail "openbox: content at $PX,$PY lies outside its frame at $FX,$FY"
check_lines openbox

# A newer window, made active, must still stay below the panel.
xev -name vessik-e2e-other >/dev/null 2>&1 &
PIDS+=($!)
other_mapped() { OTHER=$(xdotool search --onlyvisible --name '^vessik-e2e-other$' | head -n1) || true; [ -n "$OTHER" ]; }
wait_for 20 "another window" other_mapped
xdotool windowactivate --sync "$OTHER"
other_active() { xprop -root _NET_ACTIVE_WINDOW | grep -q "$(printf '0x%x' "$OTHER")\$"; }
wait_for 10 "the other window to be active" other_active
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING)
[ "$(echo "$stacking" | awk '{print $NF}')" = "$(printf '0x%x' "$PANEL")" ] ||
  fail "openbox: the panel is not the topmost window: $stacking"
stop_vessik
[ ! -s "$VESSIK_ERR" ] || fail "a clean start under openbox wrote to stderr: $(cat "$VESSIK_ERR")"
note "startup: all checks passed"
