# Shared by the end-to-end scripts, which source it with the program's path and
# the source tree as their two arguments. Everything runs on a private X server
# in a private temp dir; the exit trap ends every process started here, and
# keeps the dir (screenshots, logs) on failure or when VESSIK_E2E_KEEP is set.
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 VESSIK_BINARY SOURCE_DIR" >&2; exit 2; }
VESSIK_BIN=$(realpath "$1")
SRC_DIR=$(realpath "$2")
ICON=$SRC_DIR/resources/1.ico

# shellcheck disable=SC2034 # used by the scripts that source this
readonly PANEL_W=260 PANEL_H=600 PANEL_X=2295 PANEL_Y=88

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
note() { echo "-- $*"; }

for tool in Xvfb xdotool xprop xwininfo xev import convert od awk timeout; do
  command -v "$tool" >/dev/null || fail "$tool is missing; run scripts/install-deps.sh"
done
[ -x "$VESSIK_BIN" ] || fail "no program at $VESSIK_BIN"
[ -f "$ICON" ] || fail "no icon at $ICON"

E2E_TMP=$(mktemp -d /tmp/vessik-e2e.XXXXXX)
PIDS=()

# Ends every process started here, the last started first.
stop_started() {
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[i]}" 2>/dev/null || true; done
  # One that does not end on TERM (a screen reader stalled on the bus) is killed, not waited for.
  for i in ${PIDS[@]+"${PIDS[@]}"}; do
    timeout 10 tail --pid="$i" -s 0.1 -f /dev/null 2>/dev/null || kill -KILL "$i" 2>/dev/null || true
    wait "$i" 2>/dev/null || true
  done
  PIDS=()
}

# cleanup [STATUS]: STATUS, when a trap of the script's own calls it, is the run's; an
# "(exit STATUS)" before it would end the trap there under set -e, leaving everything running.
cleanup() {
  local rc=${1:-$?}
  stop_started
  if [ "$rc" -eq 0 ] && [ -z "${VESSIK_E2E_KEEP:-}" ]; then
    rm -rf "$E2E_TMP"
  else
    echo "screenshots and logs kept in $E2E_TMP" >&2
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Nothing from the caller's session may leak in: a real desktop, a Wayland
# socket, a user's file manager settings, a real xdg-open.
unset WAYLAND_DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS XAUTHORITY
export HOME=$E2E_TMP/home XDG_RUNTIME_DIR=$E2E_TMP/run LANG=C.UTF-8 LC_ALL=C.UTF-8
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$E2E_TMP/bin"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Stands in for the desktop shell: one line per call, with the argument count.
OPENED_LOG=$E2E_TMP/opened.log
cat >"$E2E_TMP/bin/xdg-open" <<EOF
#!/bin/sh
{ printf 'argc=%s' "\$#"; printf ' [%s]' "\$@"; echo; } >>"$OPENED_LOG"
EOF
chmod +x "$E2E_TMP/bin/xdg-open"

# Removes pid from the set the exit trap ends, once the caller has ended it.
untrack() {
  local keep=() p
  for p in "${PIDS[@]}"; do [ "$p" = "$1" ] || keep+=("$p"); done
  PIDS=(${keep[@]+"${keep[@]}"})
}

# wait_for SECONDS WHAT COMMAND...: runs COMMAND until it succeeds.
wait_for() {
  local limit=$1 what=$2
  shift 2
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < end)) || fail "gave up after ${limit}s waiting for $what"
    sleep 0.1
  done
}

file_has_line() { [ "$(wc -l <"$1")" -ge 1 ]; }

# start_xvfb [WIDTHxHEIGHT]: one screen, 2800x1200 unless given.
start_xvfb() {
  local fd_file=$E2E_TMP/display
  : >"$fd_file"
  # -displayfd: the server picks a free display and reports it once ready.
  Xvfb -displayfd 3 -screen 0 "${1:-2800x1200}x24" -nolisten tcp -noreset 3>"$fd_file" \
    >"$E2E_TMP/xvfb.log" 2>&1 &
  PIDS+=($!)
  wait_for 30 "Xvfb to report its display" file_has_line "$fd_file"
  DISPLAY=":$(head -n1 "$fd_file")"
  export DISPLAY
  note "Xvfb on $DISPLAY"
}

wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

start_openbox() {
  openbox --sm-disable >"$E2E_TMP/openbox.log" 2>&1 &
  PIDS+=($!)
  wait_for 30 "openbox to take the screen" wm_ready
}

# A private session bus and the accessibility bus on it, as a desktop session has them.
BUS_LAUNCHER=/usr/libexec/at-spi-bus-launcher
start_accessibility_bus() {
  command -v dbus-daemon >/dev/null || fail "dbus-daemon is missing; run scripts/install-deps.sh"
  [ -x "$BUS_LAUNCHER" ] || fail "no $BUS_LAUNCHER (at-spi2-core); run scripts/install-deps.sh"
  dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$E2E_TMP/bus" >"$E2E_TMP/dbus.log" 2>&1 &
  PIDS+=($!)
  wait_for 10 "the session bus" file_has_line "$E2E_TMP/bus"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$E2E_TMP/bus")
  export DBUS_SESSION_BUS_ADDRESS
  "$BUS_LAUNCHER" --launch-immediately >"$E2E_TMP/at-spi.log" 2>&1 &
  PIDS+=($!)
}

# new_workdir NAME: a working directory holding the project's icon.
new_workdir() {
  local dir=$E2E_TMP/$1
  mkdir -p "$dir"
  cp "$ICON" "$dir/1.ico"
  echo "$dir"
}

# write_list FILE PATH...: a list in the program's own layout, ids from 1.
write_list() {
  local file=$1 i=0 p
  shift
  {
    echo '<?xml version="1.0" encoding="utf-8"?>'
    if [ $# -eq 0 ]; then
      echo '<settings/>'
    else
      echo '<settings>'
      for p in "$@"; do
        i=$((i + 1))
        printf '\t<OpenFile id="%s" FilePath="%s"/>\n' "$i" "$p"
      done
      echo '</settings>'
    fi
  } >"$file"
}

RUNS=0
# start_vessik DIR: runs the program in DIR with the stub shell first on PATH.
# Sets VESSIK_PID and VESSIK_ERR (its stderr).
start_vessik() {
  RUNS=$((RUNS + 1))
  VESSIK_ERR=$E2E_TMP/vessik-$RUNS.err
  (cd "$1" && exec env PATH="$E2E_TMP/bin:$PATH" "$VESSIK_BIN") >"$E2E_TMP/vessik-$RUNS.out" 2>"$VESSIK_ERR" &
  VESSIK_PID=$!
  PIDS+=("$VESSIK_PID")
}

stop_vessik() {
  kill "$VESSIK_PID"
  wait "$VESSIK_PID" 2>/dev/null || true
  untrack "$VESSIK_PID"
}

vessik_alive() { kill -0 "$VESSIK_PID" 2>/dev/null; }

panel_mapped() {
  vessik_alive || fail "the program exited early; stderr: $(cat "$VESSIK_ERR")"
  PANEL=$(xdotool search --all --onlyvisible --pid "$VESSIK_PID" --name '^Vessik$' 2>/dev/null | head -n1) || true
  [ -n "$PANEL" ]
}

# geometry_of WINDOW: its place on screen and size, "x y width height".
geometry_of() {
  xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x = $NF} /Absolute upper-left Y:/ {y = $NF}
    /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print x, y, w, h}'
}

# frame_of WINDOW: the place and size of the outermost window around WINDOW.
frame_of() {
  local root frame=$1 parent
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  while parent=$(xwininfo -tree -id "$frame" | awk '/Parent window id:/ {print $4}') && [ "$parent" != "$root" ]; do
    frame=$parent
  done
  geometry_of "$frame"
}

# Waits for the program's window; sets PANEL and the content's place on screen
# (PX, PY) and size (PW, PH).
wait_panel() {
  wait_for 30 "the Vessik window" panel_mapped
  read -r PX PY PW PH < <(geometry_of "$PANEL")
}

# shoot NAME: the whole screen, kept as NAME.ppm.
shoot() { import -window root "$E2E_TMP/$1.ppm"; }

# bands NAME: the text lines of the panel in the screenshot NAME, top down,
# each a run of rows holding blue pixels: lines of any font or height are apart
# by at least one row without. For each: index, leftmost x, rightmost x, pixel
# count, top y, bottom y (panel coordinates), and how many are pure (0,0,255).
bands() {
  convert "$E2E_TMP/$1.ppm" -crop "${PW}x${PH}+${PX}+${PY}" +repage -depth 8 rgb:- |
    od -An -tu1 -v -w3 |
    awk -v w="$PW" -v h="$PH" '
      {
        i = NR - 1; x = i % w; y = int(i / w)
        if ($3 - $1 >= 64 && $3 - $2 >= 64) {
          if (!(y in n)) { x0[y] = x; x1[y] = x }
          if (x < x0[y]) x0[y] = x
          if (x > x1[y]) x1[y] = x
          n[y]++
          if ($1 == 0 && $2 == 0 && $3 == 255) p[y]++
        }
      }
      END {
        k = -1
        for (y = 0; y < h; y++) {
          if (!(y in n)) continue
          if (!(y - 1 in n)) { k++; bx0[k] = x0[y]; bx1[k] = x1[y]; by0[k] = y }
          if (x0[y] < bx0[k]) bx0[k] = x0[y]
          if (x1[y] > bx1[k]) bx1[k] = x1[y]
          bn[k] += n[y]; bp[k] += p[y]; by1[k] = y
        }
        for (i = 0; i <= k; i++) print i, bx0[i], bx1[i], bn[i], by0[i], by1[i], bp[i] + 0
      }'
}

# band NAME K: the bands line of text line K, empty if there is none.
band() { bands "$1" | awk -v k="$2" '$1 == k'; }

# line_count_of NAME: how many text lines the screenshot NAME shows.
line_count_of() { bands "$1" | wc -l; }

# shows_lines NAME N: a new screenshot NAME shows N text lines.
shows_lines() {
  shoot "$1"
  [ "$(line_count_of "$1")" -eq "$2" ]
}
# shows_more_lines SHOT N: more than N lines painted (a long list fills the panel).
shows_more_lines() {
  shoot "$1"
  [ "$(line_count_of "$1")" -gt "$2" ]
}

# notice_shown NAME: a new screenshot NAME shows the panel's notice (its pale
# background) in the panel's lowest rows.
notice_shown() {
  shoot "$1"
  # grep -c reads it all: with -q the converter's pipe would break.
  [ "$(convert "$E2E_TMP/$1.ppm" -crop "${PW}x40+${PX}+$((PY + PH - 40))" +repage -depth 8 txt:- |
    grep -c "(255,244,206)")" -gt 0 ]
}
no_notice() { ! notice_shown "$1"; }

# hashes NAME FIRST LAST: a digest of every pixel of text lines FIRST..LAST
# (their rows, the panel's width), space separated; "none" for a line not there.
hashes() {
  local b k y0 y1 out=()
  b=$(bands "$1")
  for ((k = $2; k <= $3; k++)); do
    read -r y0 y1 < <(echo "$b" | awk -v k="$k" '$1 == k {print $5, $6}')
    if [ -z "${y0:-}" ]; then
      out+=(none)
    else
      out+=("$(convert "$E2E_TMP/$1.ppm" -crop "${PW}x$((y1 - y0 + 1))+${PX}+$((PY + y0))" +repage -depth 8 rgb:- |
        md5sum | cut -d' ' -f1)")
    fi
    y0=""
  done
  echo "${out[*]}"
}

# tops NAME: the top rows of the text lines, space separated.
tops() { bands "$1" | awk '{printf "%s ", $5}'; }
# middle_of NAME K: a row of the panel inside text line K.
middle_of() { band "$1" "$2" | awk '{print int(($5 + $6) / 2)}'; }

# pointer_to X Y [WINDOW]: the pointer to X,Y of the screen or of WINDOW. A
# --sync move onto the pointer's own place waits for motion that never comes,
# so that one is skipped.
pointer_to() {
  local x=$1 y=$2 at
  if [ $# -eq 3 ]; then
    read -r x y < <(xwininfo -id "$3" | awk -v x="$x" -v y="$y" '
      /Absolute upper-left X:/ {ox = $NF} /Absolute upper-left Y:/ {oy = $NF} END {print ox + x, oy + y}')
  fi
  at=$(xdotool getmouselocation | sed 's/^x:\([0-9]*\) y:\([0-9]*\) .*/\1 \2/')
  [ "$at" = "$x $y" ] || xdotool mousemove --sync "$x" "$y"
}
# hover X Y: the pointer to X,Y of the panel's content.
hover() { pointer_to "$1" "$2" "$PANEL"; }
# press BUTTON X Y: a click at X,Y of the panel's content.
press() {
  hover "$2" "$3"
  xdotool click "$1"
}

# Where no label is: moving here leaves any label.
# shellcheck disable=SC2034
readonly EMPTY_X=130 EMPTY_Y=500

same_file() { cmp -s "$1" "$2"; }
file_changed_from() { ! cmp -s "$1" "$2"; }
line_count() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }

# side_by_side FIRST SECOND: the second panel's window moved to the left of the first's,
# wholly apart from it.
side_by_side() {
  xdotool windowmove "$2" 1700 88
  apart() {
    local x1 x2 w2
    read -r x1 _ < <(geometry_of "$1")
    read -r x2 _ w2 _ < <(geometry_of "$2")
    ((x2 + w2 <= x1))
  }
  wait_for 10 "the second panel to the left of the first" apart "$1" "$2"
}
