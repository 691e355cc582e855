#!/usr/bin/env bash
# A Wayland desktop without XWayland: weston headless, Qt's Wayland plugin
# installed. The panel starts natively, says so in one line, shows its lines
# and stays up; also on KDE's name when no X server answers at DISPLAY, or
# one answers and refuses it.
# weston's headless backend has no seat, so nothing here presses or drops.
source "$(dirname "$0")/wayland_lib.sh"
command -v xdpyinfo >/dev/null || fail "xdpyinfo is missing; run scripts/install-deps.sh"

start_weston 1920x1080
export XDG_SESSION_TYPE=wayland
WORK=$(new_workdir work)
write_list "$WORK/default.xml" /srv/a.txt /srv/notes /srv/b.md

# native_lines NAME N: a new desktop shot NAME shows one window (all else is
# black) whose middle half holds N lines of blue text. The middle half leaves
# out the window's icon and buttons that Qt draws in its title bar.
native_lines() {
  local w h x y
  weston_shot "$1" || return 1
  read -r w h x y < <(convert "$E2E_TMP/$1.ppm" -format '%@' info: 2>/dev/null | tr 'x+' '  ')
  [ "${w:-0}" -ge "$PANEL_W" ] && [ "${h:-0}" -ge "$PANEL_H" ] || return 1
  PX=$((x + w / 4)) PY=$y PW=$((w / 2)) PH=$h
  [ "$(line_count_of "$1")" -eq "$2" ]
}

# started MESSAGE: the panel said MESSAGE alone, shows its three lines and stays up.
started() {
  wait_for 30 "the panel's three lines on weston's desktop" native_lines "shot-$RUNS" 3
  [ "$(vessik_says)" = "$1" ] || fail "the panel's stderr is not the one expected line: $(cat "$VESSIK_ERR")"
  sleep 1
  vessik_alive || fail "the program ended: $(cat "$VESSIK_ERR")"
  native_lines "later-$RUNS" 3 || fail "the lines are gone a second later"
  group_alive "$WESTON_GROUP" || fail "weston ended: $(tail -n 5 "$WESTON_LOG")"
}

note "no X server at all"
start_vessik "$WORK"
started "Vessik: Wayland session: running natively on Wayland: the desktop decides the panel's place and whether it stays on top"
stop_vessik

note "KDE's name, but no X server answers at DISPLAY"
DEAD=3500
while [ -e "/tmp/.X11-unix/X$DEAD" ] || xdpyinfo -display ":$DEAD" >/dev/null 2>&1; do DEAD=$((DEAD + 1)); done
DISPLAY=:$DEAD XDG_CURRENT_DESKTOP=KDE start_vessik "$WORK"
started "Vessik: Wayland session on KDE: no X server answers at DISPLAY=:$DEAD, so running natively on Wayland: the desktop decides the panel's place and whether it stays on top"
stop_vessik

note "KDE's name, and an X server that answers but refuses the panel: native all the same"
command -v xauth >/dev/null || fail "xauth is missing; run scripts/install-deps.sh"
: >"$E2E_TMP/xvfb.auth"
: >"$E2E_TMP/display"
Xvfb -displayfd 3 -auth "$E2E_TMP/xvfb.auth" -nolisten tcp 3>"$E2E_TMP/display" >"$E2E_TMP/xvfb.log" 2>&1 &
PIDS+=($!)
wait_for 30 "Xvfb to report its display" file_has_line "$E2E_TMP/display"
LOCKED=:$(head -n1 "$E2E_TMP/display")
# Xvfb lets in only holders of this cookie, which the panel is not given.
xauth -f "$E2E_TMP/xvfb.auth" add "$LOCKED" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
DISPLAY=$LOCKED XAUTHORITY=$E2E_TMP/no-such-authority XDG_CURRENT_DESKTOP=KDE start_vessik "$WORK"
started "Vessik: Wayland session on KDE: the X server at DISPLAY=$LOCKED did not take the panel, so running natively on Wayland: the desktop decides the panel's place and whether it stays on top"
stop_vessik
note "passed"
