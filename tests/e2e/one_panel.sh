#!/usr/bin/env bash
# One panel per folder belongs to its user: the socket and lock sit in a folder
# only the user can enter, a client gets one short line and a moment, and a
# session that ends takes both away. Another user's cases run as a second user
# id of the test's own (as root, through setpriv); elsewhere they are skipped.
source "$(dirname "$0")/lib.sh"

export USER=${USER:-$(id -un)}
visible_panels() { xdotool search --onlyvisible --name '^Vessik$' 2>/dev/null | wc -l; }
panel_socket() { find "$1" -maxdepth 1 -type s -name 'vessik-*' | head -n1; }
has_socket() { [ -n "$(panel_socket "$1")" ]; }
# The most memory the process has held so far, in KiB.
peak_kib() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }
second_start() {
  local rc=0
  (cd "$1" && shift && exec timeout 20 env PATH="$E2E_TMP/bin:$PATH" "$@" "$VESSIK_BIN") \
    2>"$E2E_TMP/second.err" || rc=$?
  [ "$rc" -eq 0 ] || fail "a second start in $1 exited with $rc: $(cat "$E2E_TMP/second.err")"
}
# stop_with SIGNAL: the panel ends with status 0 and leaves neither socket nor lock.
stop_with() {
  local sock lock rc=0
  sock=$(panel_socket "$XDG_RUNTIME_DIR")
  lock=$sock.lock
  [ -f "$lock" ] || fail "no lock beside the socket $sock"
  kill -s "$1" "$VESSIK_PID"
  wait "$VESSIK_PID" || rc=$?
  untrack "$VESSIK_PID"
  [ "$rc" -eq 0 ] || fail "SIG$1 ended the panel with status $rc: $(cat "$VESSIK_ERR")"
  [ ! -e "$sock" ] || fail "SIG$1 left the socket $sock"
  [ ! -e "$lock" ] || fail "SIG$1 left the lock $lock"
}

start_xvfb
start_openbox
WORK=$(new_workdir work)
write_list "$WORK/default.xml" /srv/vessik-e2e/one.txt /srv/vessik-e2e/two.txt

for signal in TERM HUP; do
  note "SIG$signal: the panel quits with status 0 and takes its socket and lock away"
  start_vessik "$WORK"
  wait_panel
  wait_for 20 "the panel's socket in XDG_RUNTIME_DIR" has_socket "$XDG_RUNTIME_DIR"
  stop_with "$signal"
done

note "a client that floods the panel or says nothing is dropped, and the panel does not grow"
start_vessik "$WORK"
wait_panel
wait_for 20 "the panel's socket" has_socket "$XDG_RUNTIME_DIR"
SOCK=$(panel_socket "$XDG_RUNTIME_DIR")
before=$(peak_kib "$VESSIK_PID")
sent=$(python3 - "$SOCK" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
chunk, sent = b"x" * (1 << 20), 0
try:
    for _ in range(200):
        s.sendall(chunk)
        sent += len(chunk)
except OSError:
    pass
print(sent)
PY
)
after=$(peak_kib "$VESSIK_PID")
note "sent $sent bytes without a line end; the panel's peak went from $before to $after KiB"
[ "$sent" -lt $((200 << 20)) ] || fail "the panel took 200 MiB without a line end"
[ $((after - before)) -lt 20480 ] || fail "the panel's peak grew from $before to $after KiB"
silent=$(python3 - "$SOCK" <<'PY'
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
s.settimeout(30)
try:
    print("closed" if s.recv(1) == b"" else "answered")
except socket.timeout:
    print("kept")
PY
)
[ "$silent" = closed ] || fail "a silent client was $silent, not dropped"
second_start "$WORK"
[ "$(visible_panels)" -eq 1 ] || fail "$(visible_panels) panels after a second start"
vessik_alive || fail "the panel ended"

note "a FIFO at the lock's name blocks nothing: the panel starts"
LOCK=$SOCK.lock
stop_with TERM
mkfifo "$LOCK"
start_vessik "$WORK"
wait_panel
wait_for 20 "the panel's socket" has_socket "$XDG_RUNTIME_DIR"
[ -f "$LOCK" ] || fail "the FIFO is still at the lock's name"
stop_with TERM

note "a lock left by a panel that was killed, its process number now another running panel's: a start at once"
start_vessik "$WORK"
wait_panel
wait_for 20 "the panel's socket" has_socket "$XDG_RUNTIME_DIR"
kill -KILL "$VESSIK_PID"
wait "$VESSIK_PID" 2>/dev/null || true
untrack "$VESSIK_PID"
[ -f "$LOCK" ] || fail "a killed panel left no lock at $LOCK"
ELSEWHERE=$(new_workdir elsewhere)
write_list "$ELSEWHERE/default.xml" /srv/vessik-e2e/three.txt
start_vessik "$ELSEWHERE"
wait_panel
OTHER_PANEL=$VESSIK_PID
# As if the system had handed the dead panel's number to the one running elsewhere.
sed -i "1s/.*/$OTHER_PANEL/" "$LOCK"
start_vessik "$WORK"
wait_for 20 "the second panel's window" bash -c '[ "$(xdotool search --onlyvisible --name "^Vessik\$" 2>/dev/null | wc -l)" -eq 2 ]'
wait_for 20 "the new panel's socket" test -S "$SOCK"
! grep -q "does not answer" "$VESSIK_ERR" || fail "the start waited for the panel elsewhere: $(cat "$VESSIK_ERR")"
[ "$(head -n1 "$LOCK")" = "$VESSIK_PID" ] || fail "the lock names $(head -n1 "$LOCK"), not the new panel $VESSIK_PID"
second_start "$WORK"
[ "$(visible_panels)" -eq 2 ] || fail "$(visible_panels) panels after a second start in a folder of the two"
stop_vessik
kill "$OTHER_PANEL"
wait "$OTHER_PANEL" 2>/dev/null || true
untrack "$OTHER_PANEL"

note "without XDG_RUNTIME_DIR: a private folder in the user's cache folder, and a second start finds the panel"
OWN_TMP=$E2E_TMP/own-tmp
mkdir -m 1777 "$OWN_TMP"
RUN_DIR=$XDG_RUNTIME_DIR
# without_runtime_dir TMP: later starts have no XDG_RUNTIME_DIR and TMPDIR=TMP.
without_runtime_dir() {
  export TMPDIR=$1
  unset XDG_RUNTIME_DIR
}
with_runtime_dir() {
  unset TMPDIR
  export XDG_RUNTIME_DIR=$RUN_DIR
}
without_runtime_dir "$OWN_TMP"
start_vessik "$WORK"
wait_panel
wait_for 20 "the panel's socket in the private folder" has_socket "$HOME/.cache/vessik"
[ "$(stat -c '%a %u' "$HOME/.cache/vessik")" = "700 $(id -u)" ] ||
  fail "the private folder is $(stat -c '%a %u' "$HOME/.cache/vessik")"
[ ! -e "$OWN_TMP/vessik-$(id -u)" ] || fail "a folder was made in the temporary folder as well"
second_start "$WORK"
[ "$(visible_panels)" -eq 1 ] || fail "$(visible_panels) panels after a second start"
stop_vessik

note "without XDG_RUNTIME_DIR and a cache folder open to others: a private folder in the temporary folder"
OPEN_HOME=$E2E_TMP/open-home
mkdir -p "$OPEN_HOME/.cache"
chmod 777 "$OPEN_HOME/.cache"
HOME=$OPEN_HOME start_vessik "$WORK"
wait_panel
wait_for 20 "the panel's socket in the private folder" has_socket "$OWN_TMP/vessik-$(id -u)"
[ "$(stat -c '%a %u' "$OWN_TMP/vessik-$(id -u)")" = "700 $(id -u)" ] ||
  fail "the private folder is $(stat -c '%a %u' "$OWN_TMP/vessik-$(id -u)")"
(HOME=$OPEN_HOME second_start "$WORK")
[ "$(visible_panels)" -eq 1 ] || fail "$(visible_panels) panels after a second start"
stop_vessik
with_runtime_dir

note "a start that failed lets go of the folder while its message box is up: of three starts, one panel"
MENDED=$(new_workdir mended)
echo '<settings><OpenFile' >"$MENDED/default.xml"
start_vessik "$MENDED"
FAILED_PID=$VESSIK_PID
FAILED_ERR=$VESSIK_ERR
failed_box() { BOX=$(xdotool search --all --onlyvisible --pid "$FAILED_PID" --name '^Vessik$' 2>/dev/null | head -n1) || true; [ -n "$BOX" ]; }
wait_for 20 "the failed start's message box" failed_box
write_list "$MENDED/default.xml" /srv/vessik-e2e/one.txt
start_vessik "$MENDED"
wait_panel
wait_for 20 "the second start's socket" has_socket "$XDG_RUNTIME_DIR"
! grep -q 'does not answer' "$VESSIK_ERR" || fail "the second start waited for the failed one: $(cat "$VESSIK_ERR")"
# The box read and closed, as its user would. Qt may remake its window as it settles:
# found again until the key lands.
end=$((SECONDS + 20))
while kill -0 "$FAILED_PID" 2>/dev/null; do
  ((SECONDS < end)) || fail "the failed start's message box did not take Return"
  failed_box && xdotool key --window "$BOX" Return 2>/dev/null || true
  sleep 0.5
done
# [quirk: xdotool] A release that fails to land would leave Return held down.
xdotool keyup Return 2>/dev/null || true
wait "$FAILED_PID" 2>/dev/null || true
untrack "$FAILED_PID"
grep -q 'not a valid list' "$FAILED_ERR" || fail "the failed start did not say why: $(cat "$FAILED_ERR")"
second_start "$MENDED"
[ "$(visible_panels)" -eq 1 ] || fail "$(visible_panels) panels after a third start"
stop_with TERM

# Another user: any user id the system does not use, through setpriv.
OTHER=""
if [ "$(id -u)" -ne 0 ]; then
  note "SKIP another user's cases: they need root to run as a second user"
elif ! command -v setpriv >/dev/null; then
  note "SKIP another user's cases: no setpriv"
else
  for id in $(seq 61000 61100); do
    getent passwd "$id" >/dev/null || getent group "$id" >/dev/null || { OTHER=$id; break; }
  done
  [ -n "$OTHER" ] || note "SKIP another user's cases: no free user id"
fi
if [ -n "$OTHER" ]; then
  AS_OTHER=(setpriv --reuid="$OTHER" --regid="$OTHER" --clear-groups --inh-caps=-all --)
  as_other() { "${AS_OTHER[@]}" "$@"; }
  chmod 711 "$E2E_TMP"  # the other user passes through to the shared folder, sees nothing else
  SHARED=$E2E_TMP/shared
  mkdir -m 1777 "$SHARED"
  FAKE_LOG=$SHARED/asked.log
  as_other touch "$FAKE_LOG"
  # plant LOCK SOCKET: as the other user, a lock and a socket that answers "ok"
  # to every start and writes down what it heard.
  plant() {
    as_other sh -c 'echo x >"$1"' - "$1"
    # Not through a function: $! is then the server itself, which the exit trap ends.
    "${AS_OTHER[@]}" /usr/bin/python3 - "$2" "$FAKE_LOG" <<'PY' &
import os, socket, sys
path, log = sys.argv[1], sys.argv[2]
s = socket.socket(socket.AF_UNIX)
s.bind(path)
os.chmod(path, 0o777)
s.listen(8)
while True:
    c, _ = s.accept()
    c.settimeout(2)
    try:
        heard = c.recv(64)
    except OSError:
        heard = b""
    with open(log, "a") as f:
        f.write("asked %r\n" % heard)
    try:
        c.sendall(b"ok\n")
    except OSError:
        pass
    c.close()
PY
    PIDS+=($!)
    wait_for 20 "the planted socket $2" test -S "$2"
  }
  no_one_asked() { [ ! -s "$FAKE_LOG" ] || fail "the planted socket heard: $(cat "$FAKE_LOG")"; }

  note "another user's lock and answering socket at the old name in the temporary folder stop nothing"
  OLD=$SHARED/vessik-$(printf '%s\n%s' "$USER" "$(realpath "$WORK")" | sha256sum | cut -c1-24)
  plant "$OLD.lock" "$OLD"
  export TMPDIR=$SHARED
  start_vessik "$WORK"
  wait_panel
  no_one_asked
  stop_vessik
  with_runtime_dir

  note "without XDG_RUNTIME_DIR, another user's folder at the temporary folder's place stops nothing"
  FOREIGN=$SHARED/vessik-$(id -u)
  as_other mkdir -m 700 "$FOREIGN"
  NEW=$FOREIGN/vessik-$(printf '%s\n%s' "$(id -u)" "$(realpath "$WORK")" | sha256sum | cut -c1-24)
  plant "$NEW.lock" "$NEW"
  without_runtime_dir "$SHARED"
  start_vessik "$WORK"
  wait_panel
  wait_for 20 "the panel's socket in the user's cache folder" has_socket "$HOME/.cache/vessik"
  ! grep -q '^Vessik: ' "$VESSIK_ERR" || fail "the start said: $(cat "$VESSIK_ERR")"
  second_start "$WORK"
  [ "$(visible_panels)" -eq 1 ] || fail "$(visible_panels) panels after a second start beside another user's folder"
  no_one_asked
  stop_vessik

  note "where the cache folder cannot be used, another user's folder there is refused, with its lock and socket"
  HOME=$OPEN_HOME start_vessik "$WORK"
  wait_panel
  no_one_asked
  grep -q "belongs to another user" "$VESSIK_ERR" || fail "nothing said of the refused folder: $(cat "$VESSIK_ERR")"
  stop_vessik
  with_runtime_dir
  [ "$(stat -c %u "$FOREIGN")" = "$OTHER" ] || fail "the other user's folder was taken over"
fi
note "one_panel: all checks passed"
