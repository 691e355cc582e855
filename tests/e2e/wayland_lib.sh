# Shared by the Wayland end-to-end scripts, on top of lib.sh: headless
# compositors, each in its own process group that the exit trap ends once
# their clients have ended.
# A compositor that cannot start on this machine skips the test (exit 77).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# The panel decides its platform itself here; lib.sh's choice would hide that.
unset QT_QPA_PLATFORM DISPLAY XDG_SESSION_TYPE XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP

# The stand-in shell also says what platform the opened program would inherit.
cat >"$E2E_TMP/bin/xdg-open" <<EOF
#!/bin/sh
{ printf 'argc=%s' "\$#"; printf ' [%s]' "\$@"; printf ' QT_QPA_PLATFORM=%s' "\${QT_QPA_PLATFORM-unset}"; echo; } >>"$OPENED_LOG"
EOF

GROUPS_STARTED=()
stop_groups() {
  local g
  for g in ${GROUPS_STARTED[@]+"${GROUPS_STARTED[@]}"}; do kill -- "-$g" 2>/dev/null || true; done
  for g in ${GROUPS_STARTED[@]+"${GROUPS_STARTED[@]}"}; do wait "$g" 2>/dev/null || true; done
  GROUPS_STARTED=()
}
# The panel and the other clients end before their compositor, which would
# otherwise take their display from under them. set -e would end the trap at
# the (exit) that hands cleanup the status.
trap 'rc=$?; set +e; stop_started; stop_groups; (exit $rc); cleanup' EXIT

skip() {
  echo "SKIP: $*"
  exit 77
}

# in_group LOG COMMAND...: COMMAND in a new session (so its process group ends
# with everything it started), output to LOG. Sets GROUP_PID.
in_group() {
  local log=$1
  shift
  setsid "$@" >"$log" 2>&1 </dev/null &
  GROUP_PID=$!
  GROUPS_STARTED+=("$GROUP_PID")
}

group_alive() { kill -0 "$1" 2>/dev/null; }

# The panel's stderr, less what the program under test does not write itself
# (Qt's and the compositor's notes).
vessik_says() { grep '^Vessik: ' "$VESSIK_ERR" || true; }

# Xwayland puts its sockets in this world-writable folder but does not make
# it; Xvfb does, so a machine that never ran one may lack it.
x11_socket_dir() {
  [ -d /tmp/.X11-unix ] || mkdir -m 1777 /tmp/.X11-unix 2>/dev/null || [ -d /tmp/.X11-unix ] ||
    skip "cannot make /tmp/.X11-unix for XWayland's sockets"
}

file_nonempty() { [ -s "$1" ]; }

# start_kwin WIDTHxHEIGHT: KWin's virtual backend with XWayland, on its own
# session bus. Exports WAYLAND_DISPLAY, DISPLAY (its XWayland), XAUTHORITY and
# DBUS_SESSION_BUS_ADDRESS; KWIN_LOG is where its scripts print.
start_kwin() {
  local real dir=$E2E_TMP/kwin
  real=$(command -v kwin_wayland) || fail "kwin_wayland is missing; run scripts/install-deps.sh"
  command -v dbus-run-session >/dev/null || fail "dbus-run-session is missing; run scripts/install-deps.sh"
  command -v dbus-send >/dev/null || fail "dbus-send is missing; run scripts/install-deps.sh"
  x11_socket_dir
  mkdir -p "$dir"
  # Debian's binary carries a file capability that a container may refuse at
  # exec; a plain copy works, and KWin finds its parts by its own name.
  cp "$real" "$dir/kwin_wayland"
  # KWin starts this with the session's addresses once XWayland is up.
  cat >"$dir/session.sh" <<EOF
#!/bin/sh
env >"$dir/session.env.tmp" && mv "$dir/session.env.tmp" "$dir/session.env"
EOF
  chmod +x "$dir/session.sh"
  KWIN_LOG=$dir/kwin.log
  in_group "$KWIN_LOG" env KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
    QT_LOGGING_RULES='js.debug=true;kwin_scripting.debug=true' \
    dbus-run-session -- "$dir/kwin_wayland" --virtual --xwayland --socket vessik-kwin \
    --width "${1%x*}" --height "${1#*x}" "$dir/session.sh"
  KWIN_GROUP=$GROUP_PID
  local end=$((SECONDS + 90))
  until [ -s "$dir/session.env" ]; do
    group_alive "$KWIN_GROUP" || skip "KWin could not run here: $(tail -n 5 "$KWIN_LOG")"
    ((SECONDS < end)) || skip "KWin did not bring up XWayland in 90 s: $(tail -n 5 "$KWIN_LOG")"
    sleep 0.2
  done
  local name
  for name in WAYLAND_DISPLAY DISPLAY XAUTHORITY DBUS_SESSION_BUS_ADDRESS; do
    export "$name=$(sed -n "s/^$name=//p" "$dir/session.env")"
  done
  [ -n "$XAUTHORITY" ] || unset XAUTHORITY
  [ -n "$DISPLAY" ] || skip "KWin started without XWayland: $(tail -n 5 "$KWIN_LOG")"
  note "KWin on $WAYLAND_DISPLAY, its XWayland on $DISPLAY"
}

script_done() {
  ! grep "^kwin_scripting: $2:" "$KWIN_LOG" || fail "KWin's script $2 failed"
  grep -q "^js: $1 end" "$KWIN_LOG"
}
# kwin_script BODY: runs BODY as a KWin script, where print(tag, ...) makes a
# line of output; prints those lines.
kwin_script() {
  # Callers run this in a subshell, so no counter of the caller's can name it.
  local tag js reply id
  tag=vessik-probe-$(date +%s%N)
  js=$E2E_TMP/kwin/$tag.js
  printf 'const tag = "%s";\n%s\nprint(tag, "end");\n' "$tag" "$1" >"$js"
  reply=$(dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.loadScript "string:$js" "string:$tag") || fail "KWin refused the script $js"
  id=$(echo "$reply" | awk '/int32/ {print $2}')
  [ -n "$id" ] && [ "$id" -ge 0 ] || fail "KWin did not load $js: $reply"
  dbus-send --session --print-reply --dest=org.kde.KWin "/$id" org.kde.kwin.Script.run >/dev/null
  wait_for 20 "KWin to run $tag" script_done "$tag" "$js"
  dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.unloadScript "string:$tag" >/dev/null
  sed -n "s/^js: $tag //p" "$KWIN_LOG" | grep -v '^end$' || true
}

# kwin_windows: one line per window KWin manages:
# pid x y width height keepAbove opacity stacking-index caption
# (frame geometry; the higher the index, the nearer the top).
kwin_windows() {
  kwin_script 'for (const w of workspace.clientList()) {
  const g = w.frameGeometry;
  print(tag, w.pid, g.x, g.y, g.width, g.height, w.keepAbove, w.opacity, w.stackingOrder, w.caption);
}'
}

# kwin_move PID X Y: the window of process PID to X,Y, as a user would drag it.
kwin_move() {
  kwin_script "for (const w of workspace.clientList()) {
  if (w.pid == $1) {
    const g = w.frameGeometry;
    w.frameGeometry = {x: $2, y: $3, width: g.width, height: g.height};
  }
}" >/dev/null
}

# kwin_window PID: KWin's line for the window of process PID, empty if none.
kwin_window() { kwin_windows | awk -v p="$1" '$1 == p' | head -n1; }

has_kwin_window() {
  group_alive "$KWIN_GROUP" || fail "KWin ended: $(tail -n 5 "$KWIN_LOG")"
  # A program that ended (a zombie until waited for) has no window to wait for.
  [[ "$(ps -o stat= -p "$1" 2>/dev/null)" == [^Z]* ]] || fail "process $1 ended before KWin managed its window$([ "$1" != "${VESSIK_PID:-}" ] || echo "; stderr: $(cat "$VESSIK_ERR")")"
  [ -n "$(kwin_window "$1")" ]
}

# start_pointer PROGRAM: KWin's fake pointer (tests/e2e/fake_pointer.cpp),
# one for the whole run: KWin's seat has a pointer only while it runs.
start_pointer() {
  coproc POINTER { exec "$1" 2>"$E2E_TMP/fake_pointer.err"; }
  PIDS+=("$POINTER_PID")
  POINTER_IN=${POINTER[1]} POINTER_OUT=${POINTER[0]}
}

# pointer STEP...: the fake pointer takes the steps (see fake_pointer.cpp).
pointer() {
  local reply=""
  echo "$*" >&"$POINTER_IN" || fail "the fake pointer ended: $(cat "$E2E_TMP/fake_pointer.err")"
  read -r -t 60 reply <&"$POINTER_OUT" || true
  [ "$reply" = done ] || fail "the fake pointer did not take '$*': ${reply:-no answer} $(cat "$E2E_TMP/fake_pointer.err")"
}

# start_weston WIDTHxHEIGHT: weston's headless backend without XWayland, a
# black desktop and no panel of its own, screenshots allowed. Exports WAYLAND_DISPLAY.
start_weston() {
  command -v weston >/dev/null || fail "weston is missing; run scripts/install-deps.sh"
  command -v weston-screenshooter >/dev/null || fail "weston-screenshooter is missing; run scripts/install-deps.sh"
  local dir=$E2E_TMP/weston
  mkdir -p "$dir"
  cat >"$dir/weston.ini" <<EOF
[core]
idle-time=0
[shell]
panel-position=none
background-color=0xff000000
EOF
  WESTON_LOG=$dir/weston.log
  # --debug lets any client take screenshots.
  in_group "$WESTON_LOG" weston --config="$dir/weston.ini" --backend=headless-backend.so --use-pixman \
    --width="${1%x*}" --height="${1#*x}" --socket=vessik-weston --debug
  WESTON_GROUP=$GROUP_PID
  local end=$((SECONDS + 60))
  until [ -S "$XDG_RUNTIME_DIR/vessik-weston" ] && grep -q 'launching.*weston-desktop-shell' "$WESTON_LOG"; do
    group_alive "$WESTON_GROUP" || skip "weston could not run here: $(tail -n 5 "$WESTON_LOG")"
    ((SECONDS < end)) || skip "weston did not start in 60 s: $(tail -n 5 "$WESTON_LOG")"
    sleep 0.2
  done
  export WAYLAND_DISPLAY=vessik-weston
  note "weston on $WAYLAND_DISPLAY"
}

WESTON_SHOTS=0
# weston_shot NAME: the whole desktop, kept as NAME.ppm.
weston_shot() {
  WESTON_SHOTS=$((WESTON_SHOTS + 1))
  local dir=$E2E_TMP/weston/shot-$WESTON_SHOTS
  mkdir -p "$dir"
  (cd "$dir" && timeout 20 weston-screenshooter) >"$dir/log" 2>&1 || return 1
  convert "$dir"/wayland-screenshot-*.png "$E2E_TMP/$1.ppm"
}
