#!/usr/bin/env bash
# What a blind user hears: Orca runs on the panel's display, speaking through
# speech-dispatcher into a file (one utterance a line, no sound), and the words
# it speaks are checked for a failure's notice, the line that takes focus after
# Delete, a line's position in the list ("3 of 6"), a moved line's new place
# ("moved to 4 of 5"), a refused paste and a refused removal said again, an empty
# panel's hint, what a paste added, focus moving past the bottom edge of a long
# list, where the position counts the whole list, and End on 1,500 lines, which
# moves the column once. Then, on a Chinese desktop (zh_CN) with espeak-ng's
# Mandarin voice, a moved line's place in Chinese.
source "$(dirname "$0")/lib.sh"

PYTHON=/usr/bin/python3
for tool in dbus-daemon orca speech-dispatcher xclip; do
  command -v "$tool" >/dev/null || fail "$tool is missing; run scripts/install-deps.sh"
done
[ -x /usr/lib/speech-dispatcher-modules/sd_generic ] ||
  fail "no speech-dispatcher generic module; run scripts/install-deps.sh"
# [quirk: Orca] its launcher quits when another process named orca runs as root.
if [ "$(id -u)" -eq 0 ] && pgrep -x orca >/dev/null; then
  echo "SKIP: another Orca runs as root; Orca would not start" >&2
  exit 77
fi

start_xvfb
start_openbox

# A session bus, and the accessibility bus reporting accessibility as on, as a
# desktop with a screen reader has them.
start_accessibility_bus
a11y_bus() { dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1; }
wait_for 20 "the accessibility bus" a11y_bus
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null

# speech-dispatcher with one output module, which appends each utterance to a file,
# and each after the voice's language (espeak-ng's name for it) to another.
SPOKEN=$E2E_TMP/spoken.txt
VOICED=$E2E_TMP/voiced.txt
: >"$SPOKEN"
SPEECHD=$E2E_TMP/speechd
mkdir -p "$SPEECHD/modules"
cat >"$SPEECHD/to-file" <<EOF
#!/bin/sh
tee -a "$VOICED" | cut -d' ' -f2- >>"$SPOKEN"
EOF
chmod +x "$SPEECHD/to-file"
cat >"$SPEECHD/modules/to-file.conf" <<EOF
GenericExecuteSynth "echo \\'\$LANGUAGE \$DATA\\' | $SPEECHD/to-file"
AddVoice "en" "MALE1" "en"
AddVoice "zh" "MALE1" "cmn"
GenericLanguage "en" "en" "utf-8"
GenericLanguage "zh" "cmn" "utf-8"
EOF
cat >"$SPEECHD/speechd.conf" <<EOF
AddModule "to-file" "sd_generic" "to-file.conf"
DefaultModule "to-file"
DefaultLanguage "en"
AudioOutputMethod "libao"
EOF
echo "default_driver=null" >"$HOME/.libao"
SOCKET=$E2E_TMP/speechd.sock
export SPEECHD_ADDRESS=unix_socket:$SOCKET
speech-dispatcher --run-single --timeout 0 --config-dir "$SPEECHD" --socket-path "$SOCKET" \
  --log-dir "$E2E_TMP" >"$E2E_TMP/speechd.out" 2>&1 &
PIDS+=($!)
wait_for 20 "speech-dispatcher's socket" test -S "$SOCKET"

mkdir -p "$E2E_TMP/orca-prefs"
orca --replace --disable braille --user-prefs "$E2E_TMP/orca-prefs" --debug-file "$E2E_TMP/orca.debug" >"$E2E_TMP/orca.out" 2>&1 &
PIDS+=($!)
# The line counted before each step: what Orca speaks from then on.
MARK=0
mark() { MARK=$(line_count "$SPOKEN"); }
since_mark() { tail -n +"$((MARK + 1))" "$SPOKEN"; }
# grep reads it all: with -q, tail's pipe would break.
spoke() { [ "$(since_mark | grep -cF -- "$1")" -gt 0 ]; }
wait_for 60 "Orca to speak" file_has_line "$SPOKEN"

DATA=$E2E_TMP/data
mkdir -p "$DATA"
WORK=$(new_workdir work)
ENTRIES=()
for name in alpha bravo charlie delta echo; do
  touch "$DATA/$name.txt"
  ENTRIES+=("$DATA/$name.txt")
done
ENTRIES+=("$DATA/gone.txt") # no such file
write_list "$WORK/default.xml" "${ENTRIES[@]}"
pointer_to 0 0

note "the panel shown and activated: Orca speaks the first line"
mark
start_vessik "$WORK"
wait_panel
wait_for 20 "the lines to be painted" shows_lines base 6
xdotool windowactivate --sync "$PANEL"
wait_for 30 "Orca to speak the first line" spoke alpha.txt

note "on the third line Orca's Where Am I (keypad Enter) says its place in the list"
xdotool key Down Down
wait_for 20 "Orca to speak line 3" spoke charlie.txt
mark
xdotool key KP_Enter
wait_for 20 "Orca to speak the position" spoke "3 of 6"
echo "   heard: $(since_mark | tr '\n' '|')"

note "Delete on the middle line: Orca speaks the line that takes its place"
mark
xdotool key Delete
wait_for 20 "Orca to speak the line moving up" spoke delta.txt
echo "   heard: $(since_mark | tr '\n' '|')"

note "a failed open is spoken as its notice shows"
xdotool key Down Down
wait_for 20 "Orca to speak the last line" spoke gone.txt
mark
xdotool key Return
wait_for 20 "Orca to speak the notice" spoke "cannot open $DATA/gone.txt"
echo "   heard: $(since_mark | tr '\n' '|')"

note "Ctrl+Shift+Up on the last line moves it: Orca speaks its new place"
mark
xdotool key ctrl+shift+Up
wait_for 20 "Orca to speak the new place" spoke "moved to 4 of 5"
echo "   heard: $(since_mark | tr '\n' '|')"

note "a refused paste is spoken as its notice shows"
printf 'file://elsewhere/x.txt\r\n' | xclip -quiet -selection clipboard -target text/uri-list -in >/dev/null 2>&1 &
PIDS+=($!)
clip_holds() { [[ "$(xclip -out -selection clipboard -target text/uri-list 2>/dev/null)" == *elsewhere* ]]; }
wait_for 10 "the clipboard to hold the link" clip_holds
mark
xdotool key ctrl+v
wait_for 20 "Orca to speak the notice" spoke "cannot add file://elsewhere/x.txt"
echo "   heard: $(since_mark | tr '\n' '|')"

note "a refused removal is spoken as its notice shows"
rm "$WORK/default.xml"
mark
xdotool key Delete
wait_for 20 "Orca to speak the notice" spoke "cannot read default.xml"
echo "   heard: $(since_mark | tr '\n' '|')"

note "a removal refused while the list does not read, its reason already on the notice, is spoken"
wait_for 20 "Orca to speak that the list does not read" spoke "the panel keeps the lines it last read"
mark
xdotool key Delete
wait_for 20 "Orca to speak the notice again" spoke "cannot read default.xml"
echo "   heard: $(since_mark | tr '\n' '|')"
stop_vessik

note "an empty panel: Orca speaks its hint as the panel is activated"
EMPTY=$(new_workdir empty)
write_list "$EMPTY/default.xml"
mark
start_vessik "$EMPTY"
wait_panel
xdotool windowactivate --sync "$PANEL"
wait_for 30 "Orca to speak the hint" spoke "Drop files here to add them"
echo "   heard: $(since_mark | tr '\n' '|')"

note "a paste of two files: Orca says what was added"
printf 'file://%s\r\nfile://%s\r\n' "$DATA/alpha.txt" "$DATA/bravo.txt" |
  xclip -quiet -selection clipboard -target text/uri-list -in >/dev/null 2>&1 &
PIDS+=($!)
clip_holds_two() { [[ "$(xclip -out -selection clipboard -target text/uri-list 2>/dev/null)" == *bravo.txt* ]]; }
wait_for 10 "the clipboard to hold the two files" clip_holds_two
mark
xdotool key ctrl+v
wait_for 20 "Orca to speak what was added" spoke "2 files added"
echo "   heard: $(since_mark | tr '\n' '|')"

note "Delete of the only line: Orca speaks the hint, again on Where Am I and with the panel activated again"
mark
xdotool key Delete
wait_for 20 "Orca to speak the line moving up" spoke bravo.txt
mark
xdotool key Delete
wait_for 20 "Orca to speak the hint after the last line went" spoke "Drop files here to add them"
echo "   heard: $(since_mark | tr '\n' '|')"
mark
xdotool key KP_Enter
wait_for 20 "Orca's Where Am I to speak the hint" spoke "Drop files here to add them"
echo "   heard: $(since_mark | tr '\n' '|')"
# Another program's window in front (a second panel, of another folder), then the panel again,
# as Alt+Tab goes there and back.
ELSEWHERE=$(new_workdir elsewhere)
write_list "$ELSEWHERE/default.xml" "$DATA/echo.txt"
(cd "$ELSEWHERE" && exec "$VESSIK_BIN") >"$E2E_TMP/elsewhere.out" 2>"$E2E_TMP/elsewhere.err" &
OTHER_PID=$!
PIDS+=("$OTHER_PID")
other_window() { OTHER=$(xdotool search --onlyvisible --pid "$OTHER_PID" --name '^Vessik$' 2>/dev/null | head -n1) || true; [ -n "$OTHER" ]; }
wait_for 20 "the other panel" other_window
mark
xdotool windowactivate --sync "$OTHER"
wait_for 30 "Orca to speak the other panel's line" spoke echo.txt
mark
xdotool windowactivate --sync "$PANEL"
wait_for 20 "Orca to speak the hint as the panel comes back" spoke "Drop files here to add them"
echo "   heard: $(since_mark | tr '\n' '|')"
kill "$OTHER_PID"
wait "$OTHER_PID" 2>/dev/null || true
untrack "$OTHER_PID"
stop_vessik

# hear_first_of_long SHOT: the panel started on $LONG, its lines painted (screenshot SHOT) and
# activated, and Orca speaking its first line.
hear_first_of_long() {
  mark
  start_vessik "$LONG"
  wait_panel
  wait_for 20 "the lines to be painted" shows_more_lines "$1" 10
  xdotool windowactivate --sync "$PANEL"
  wait_for 30 "Orca to speak the first line" spoke n00.txt
}

note "Down past the bottom edge of a long list: Orca speaks each line as focus reaches it"
LONG=$(new_workdir long)
LINES=()
for i in $(seq -w 0 79); do
  touch "$DATA/n$i.txt"
  LINES+=("$DATA/n$i.txt")
done
write_list "$LONG/default.xml" "${LINES[@]}"
hear_first_of_long long
IN_SIGHT=$(line_count_of long)
[ "$IN_SIGHT" -lt 70 ] || fail "the panel shows $IN_SIGHT lines: too tall for this check"
BEYOND=$((IN_SIGHT + 2))
for ((i = 1; i <= BEYOND; i++)); do
  mark
  xdotool key Down
  wait_for 20 "Orca to speak line $((i + 1))" spoke "$(printf 'n%02d.txt' "$i")"
done
echo "   $IN_SIGHT lines in sight; each of the $BEYOND Downs spoken"
mark
xdotool key KP_Enter
wait_for 20 "Orca to speak the position" spoke "$((BEYOND + 1)) of 80"
echo "   heard: $(since_mark | tr '\n' '|')"
stop_vessik

note "End on a list of 150 (Orca counts a list over 100 by its index alone): the last of 150"
for i in $(seq 80 149); do
  touch "$DATA/n$i.txt"
  LINES+=("$DATA/n$i.txt")
done
write_list "$LONG/default.xml" "${LINES[@]}"
hear_first_of_long long150
mark
xdotool key End
wait_for 20 "Orca to speak the last line" spoke n149.txt
mark
xdotool key KP_Enter
wait_for 20 "Orca to speak the position" spoke "150 of 150"
echo "   heard: $(since_mark | tr '\n' '|')"

stop_vessik

note "End on a list of 1,500: the column moves once, Orca speaks the last line, and keypad Enter opens nothing"
# Counts the accessible-name changes every application reports over AT-SPI (only the panel
# reports any here), the count written down as it changes.
NAMES=$E2E_TMP/name-changes
"$PYTHON" - "$NAMES" <<'PY' >"$E2E_TMP/names.log" 2>&1 &
import os
import sys
import pyatspi
from gi.repository import GLib
out = sys.argv[1]
count = 0
def heard(event):
    global count
    count += 1
def write():
    with open(out + ".tmp", "w") as f:
        f.write("%d\n" % count)
    os.replace(out + ".tmp", out)
    return True
pyatspi.Registry.registerEventListener(heard, "object:property-change:accessible-name")
GLib.timeout_add(50, write)
pyatspi.Registry.start()
PY
PIDS+=($!)
wait_for 20 "the name-change listener" test -s "$NAMES"
for i in $(seq 150 1499); do
  touch "$DATA/n$i.txt"
  LINES+=("$DATA/n$i.txt")
done
write_list "$LONG/default.xml" "${LINES[@]}"
hear_first_of_long long1500
IN_SIGHT=$(line_count_of long1500)
BEFORE=$(cat "$NAMES")
mark
xdotool key End
wait_for 30 "Orca to speak the last line" spoke n1499.txt
# What End changed has been told by the time Orca speaks the line it lands on; a later key
# (Up, spoken too) makes sure the panel has handled everything End sent.
mark
xdotool key Up
wait_for 30 "Orca to speak the line above" spoke n1498.txt
AFTER=$(cat "$NAMES")
CHANGES=$((AFTER - BEFORE))
echo "   End and Up on 1,500 lines, $IN_SIGHT in sight: $CHANGES name changes over AT-SPI"
((CHANGES <= 3 * IN_SIGHT)) || fail "End and Up sent $CHANGES name changes for $IN_SIGHT lines in sight: the column moved line by line"
OPENED_BEFORE=$(line_count "$OPENED_LOG")
mark
xdotool key KP_Enter
wait_for 30 "Orca to speak the position" spoke "1499 of 1500"
echo "   heard: $(since_mark | tr '\n' '|')"
# A key after it, handled after it: had keypad Enter reached the panel, the line would be open by then.
mark
xdotool key Down
wait_for 30 "Orca to speak the last line again" spoke n1499.txt
[ "$(line_count "$OPENED_LOG")" -eq "$OPENED_BEFORE" ] ||
  fail "keypad Enter (Orca's Where Am I) opened a line: $(tail -n1 "$OPENED_LOG")"

vessik_alive || fail "the program ended"
stop_vessik

note "on a Chinese desktop, Ctrl+Shift+Up on the third of five: Orca hands the Chinese notice to the Mandarin voice"
if ! locale -a | grep -qix 'zh_CN\.utf-\?8'; then
  fail "no zh_CN.UTF-8 locale; run scripts/install-deps.sh"
elif ! espeak-ng --voices=cmn 2>/dev/null | awk '$2 == "cmn" {f = 1} END {exit !f}'; then
  echo "   SKIP: espeak-ng has no Mandarin voice (cmn): nothing could speak Chinese"
else
  export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
  unset LANGUAGE
  # The Orca of the session started on a Chinese desktop: it takes its language from the locale.
  mark
  orca --replace --disable braille --user-prefs "$E2E_TMP/orca-prefs" --debug-file "$E2E_TMP/orca-zh.debug" \
    >"$E2E_TMP/orca-zh.out" 2>&1 &
  PIDS+=($!)
  wait_for 60 "the Chinese Orca to speak" spoke ""
  write_list "$WORK/default.xml" "${ENTRIES[@]:0:5}"
  mark
  start_vessik "$WORK"
  wait_panel
  wait_for 20 "the lines to be painted" shows_lines zh 5
  xdotool windowactivate --sync "$PANEL"
  wait_for 30 "Orca to speak the first line" spoke alpha.txt
  xdotool key Down Down
  wait_for 20 "Orca to speak line 3" spoke charlie.txt
  MOVED="已移到第 2 项，共 5 项"
  # [quirk: Orca] the full-width comma reaches speech as ",": the words are compared, not the stops.
  words() { perl -CSD -pe 's/[\p{P}\h]//g'; }
  voiced() { tail -n +"$((MARK + 1))" "$VOICED" | grep '^cmn ' | words | grep -cF -- "$(words <<<"$MOVED")"; }
  mark
  xdotool key ctrl+shift+Up
  handed() { [ "$(voiced)" -gt 0 ]; }
  wait_for 20 "Orca to hand '$MOVED' to the Mandarin voice" handed
  echo "   heard: $(since_mark | tr '\n' '|')"
  # The voice speaks what it was handed.
  SPEECH=$E2E_TMP/moved-cmn.wav
  espeak-ng -v cmn -w "$SPEECH" "$MOVED" || fail "espeak-ng's Mandarin voice could not speak '$MOVED'"
  [ "$(stat -c %s "$SPEECH")" -gt 10000 ] || fail "espeak-ng's Mandarin voice made $(stat -c %s "$SPEECH") bytes of '$MOVED'"
  echo "   '$MOVED' spoken by the cmn voice as $(stat -c %s "$SPEECH") bytes of sound"
  stop_vessik
fi
note "screen_reader: all checks passed"
