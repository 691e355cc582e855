#!/usr/bin/env bash
# The panel while screens change under it, on a real X server whose outputs
# change at run time (Xorg's dummy driver, xrandr), under openbox: a lower
# resolution, a monitor unplugged, a panel the user moved that still fits, and
# a second start bringing a panel the user left half off screen back.
# Places are the frame's, as the X server reports them (xwininfo).
source "$(dirname "$0")/lib.sh"

for tool in Xorg xrandr openbox; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/install-deps.sh)"; exit 77; }
done
[ -f /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
  { echo "SKIP: no dummy video driver (xserver-xorg-video-dummy)"; exit 77; }

# The distance of the start-up place from the right edge of a screen too small for the built-in one.
RIGHT_GAP=$((2560 - PANEL_X))

# Xorg with the dummy driver: outputs DUMMY0..15, modes from this monitor's
# lines (CVT timings), room for two screens side by side.
start_xorg() {
  local conf=$E2E_TMP/xorg.conf fd_file=$E2E_TMP/display
  cat >"$conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoAddGPU" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "2560x1440" 312.25 2560 2752 3024 3488 1440 1443 1448 1493 -hsync +vsync
  Modeline "1920x1080" 173.00 1920 2048 2248 2576 1080 1083 1088 1120 -hsync +vsync
  Modeline "1366x768" 85.50 1366 1436 1579 1792 768 771 774 798 -hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Modes "1920x1080" "2560x1440" "1366x768"
    Virtual 4480 1440
  EndSubSection
EndSection
CONF
  : >"$fd_file"
  Xorg -displayfd 3 -config "$conf" -configdir "$E2E_TMP/no-xorg.conf.d" -noreset -nolisten tcp -novtswitch \
    -sharevts -logfile "$E2E_TMP/xorg.log" 3>"$fd_file" >"$E2E_TMP/xorg.out" 2>&1 &
  local pid=$!
  PIDS+=("$pid")
  local end=$((SECONDS + 30))
  until file_has_line "$fd_file"; do
    if ! kill -0 "$pid" 2>/dev/null || ((SECONDS >= end)); then
      echo "SKIP: Xorg with the dummy driver does not start here:"
      tail -n 5 "$E2E_TMP/xorg.log" "$E2E_TMP/xorg.out" 2>/dev/null
      exit 77
    fi
    sleep 0.1
  done
  DISPLAY=":$(head -n1 "$fd_file")"
  export DISPLAY
  note "Xorg (dummy) on $DISPLAY"
}

# window_of PID: the program's mapped window, waited for.
window_of() {
  local pid=$1 w="" end=$((SECONDS + 30))
  until w=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Vessik$' 2>/dev/null | head -n1) && [ -n "$w" ]; do
    kill -0 "$pid" 2>/dev/null || fail "the program $pid exited early"
    ((SECONDS < end)) || fail "gave up waiting for the window of $pid"
    sleep 0.1
  done
  echo "$w"
}

# The screens as xrandr has them: "W H X Y" per active output.
monitors() { xrandr --listactivemonitors | awk 'NR > 1 {split($3, g, /[x+\/]/); print g[1], g[3], g[5], g[6]}'; }

# wholly_on_a_screen X Y W H
wholly_on_a_screen() {
  monitors | awk -v x="$1" -v y="$2" -v w="$3" -v h="$4" '
    x >= $3 && y >= $4 && x + w <= $3 + $1 && y + h <= $4 + $2 {ok = 1} END {exit !ok}'
}

# frame_at WINDOW X Y: its frame is at X,Y and wholly on one screen.
frame_at() {
  local fx fy fw fh
  read -r fx fy fw fh < <(frame_of "$1")
  [ "$fx,$fy" = "$2,$3" ] && wholly_on_a_screen "$fx" "$fy" "$fw" "$fh"
}
frame_is() {
  local fx fy fw fh
  read -r fx fy fw fh < <(frame_of "$1")
  echo "$fx,$fy ${fw}x${fh}"
}

mode_is() { xrandr | grep -q "current $1 x $2,"; }
set_mode() {
  xrandr --output DUMMY0 --mode "$1"
  wait_for 10 "the screen at $1" mode_is "${1%x*}" "${1#*x}"
}

# A start in DIR while a panel runs there: exits 0 once that panel answered.
second_start() {
  local rc=0
  (cd "$1" && PATH="$E2E_TMP/bin:$PATH" timeout 20 "$VESSIK_BIN") >"$E2E_TMP/second.out" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || fail "the second start exited $rc: $(cat "$E2E_TMP/second.out")"
}

A=$(new_workdir a)
B=$(new_workdir b)
write_list "$A/default.xml" /srv/vessik-e2e/a.txt
write_list "$B/default.xml" /srv/vessik-e2e/b.txt

start_xorg
set_mode 1920x1080
start_openbox

note "1920x1080: two panels at the top right; the user moves one"
start_vessik "$A"
PID_A=$VESSIK_PID
WIN_A=$(window_of "$PID_A")
start_vessik "$B"
PID_B=$VESSIK_PID
WIN_B=$(window_of "$PID_B")
wait_for 10 "panel B at the top right" frame_at "$WIN_B" $((1920 - RIGHT_GAP)) "$PANEL_Y"
xdotool windowmove "$WIN_A" 100 100
frame_moved() { [ "$(frame_is "$WIN_A" | cut -d' ' -f1)" != "$((1920 - RIGHT_GAP)),$PANEL_Y" ]; }
wait_for 10 "panel A to be moved" frame_moved
MOVED=$(frame_is "$WIN_A")
echo "   A moved to $MOVED; B at $(frame_is "$WIN_B")"

note "1920x1080 -> 1366x768: B comes to the new top right, A stays where the user put it"
set_mode 1366x768
wait_for 10 "panel B wholly on 1366x768 at its top right" frame_at "$WIN_B" $((1366 - RIGHT_GAP)) "$PANEL_Y"
# A saw the same change; a second start in its folder is answered only once A
# has turned its event loop since.
second_start "$A"
[ "$(frame_is "$WIN_A")" = "$MOVED" ] || fail "panel A moved from $MOVED to $(frame_is "$WIN_A") though it fitted"
echo "   A at $(frame_is "$WIN_A"), B at $(frame_is "$WIN_B")"
kill "$PID_A" "$PID_B"
wait "$PID_A" "$PID_B" 2>/dev/null || true
untrack "$PID_A"
untrack "$PID_B"

note "laptop 1366x768 with a 1920x1080 monitor on its right: the panel on the monitor"
xrandr --addmode DUMMY1 1920x1080
xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0
two_monitors() { [ "$(monitors | wc -l)" -eq 2 ]; }
wait_for 10 "the second monitor" two_monitors
start_vessik "$A"
WIN=$(window_of "$VESSIK_PID")
wait_for 10 "the panel at its built-in place, on the monitor" frame_at "$WIN" "$PANEL_X" "$PANEL_Y"
echo "   at $(frame_is "$WIN")"

note "the monitor unplugged: the panel comes to the laptop's top right"
xrandr --output DUMMY1 --off
wait_for 10 "the panel wholly on the laptop's screen" frame_at "$WIN" $((1366 - RIGHT_GAP)) "$PANEL_Y"
echo "   at $(frame_is "$WIN")"

note "a monitor plugged in while the panel runs is followed: the panel moved onto it, then the monitor made smaller"
# The laptop named primary: a change of which screen is primary is followed on its own.
xrandr --output DUMMY0 --primary
xrandr --output DUMMY1 --mode 1920x1080 --right-of DUMMY0
wait_for 10 "the second monitor" two_monitors
xdotool windowmove "$WIN" 2866 "$PANEL_Y"
on_the_monitor() {
  local fx fy fw fh
  read -r fx fy fw fh < <(frame_of "$WIN")
  [ "$fx" -ge 2732 ] && wholly_on_a_screen "$fx" "$fy" "$fw" "$fh"
}
wait_for 10 "the panel on the monitor, past what it will keep" on_the_monitor
echo "   moved to $(frame_is "$WIN")"
xrandr --addmode DUMMY1 1366x768
xrandr --output DUMMY1 --mode 1366x768
smaller_monitor() { monitors | grep -q '^1366 768 1366 0$'; }
wait_for 10 "the monitor at 1366x768" smaller_monitor
wholly_on() {
  local fx fy fw fh
  read -r fx fy fw fh < <(frame_of "$WIN")
  wholly_on_a_screen "$fx" "$fy" "$fw" "$fh"
}
wait_for 10 "the panel wholly on a screen again" wholly_on
echo "   at $(frame_is "$WIN")"
xrandr --output DUMMY1 --off
wait_for 10 "the panel wholly on the laptop's screen" frame_at "$WIN" $((1366 - RIGHT_GAP)) "$PANEL_Y"

note "left half off screen by the user, a second start brings it back"
xdotool windowmove "$WIN" 1250 "$PANEL_Y"
half_off() {
  local fx fy fw fh
  read -r fx fy fw fh < <(frame_of "$WIN")
  ! wholly_on_a_screen "$fx" "$fy" "$fw" "$fh"
}
wait_for 10 "the panel half off screen" half_off
echo "   moved to $(frame_is "$WIN")"
second_start "$A"
wait_for 10 "the panel back at the top right" frame_at "$WIN" $((1366 - RIGHT_GAP)) "$PANEL_Y"
echo "   at $(frame_is "$WIN")"
vessik_alive || fail "the panel quit"
stop_vessik
note "screens: all checks passed"
