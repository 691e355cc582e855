#!/usr/bin/env bash
# The Windows zip as a user unpacks it, vessik.exe run under wine on a private Xvfb
# with openbox: the window, a second start leaving one panel, hover, a left press reaching
# the file type's handler, a middle press leaving a CR LF list, lines moved by a key, a
# right-button drag and the wheel, a real drag from xfe, a list
# another program renames over the panel's, Ctrl+V with files on the Windows clipboard, the end
# of the session, the message box of a start that fails, a pointer that jumps leaving no line
# showing its path, End on 1,500 lines and the keypad's keys, the panel brought back on screen
# when wine's desktop shrinks under it, and at 200 % on 1920x1080 the panel within the desktop.
#   wine.sh ZIP OPEN_MARKER_EXE CLIP_FILES_EXE SOURCE_DIR DISPLAY_CHANGER_EXE
[ $# -eq 5 ] || { echo "usage: $0 ZIP OPEN_MARKER_EXE CLIP_FILES_EXE SOURCE_DIR DISPLAY_CHANGER_EXE" >&2; exit 2; }
ZIP=$(realpath "$1")
MARKER=$(realpath "$2")
CLIPPER=$(realpath "$3")
RESOLUTION=$(realpath "$5")
# lib.sh checks the program it is handed: here that is wine, which runs vessik.exe.
set -- "$(command -v wine)" "$4"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/xfe.sh"
source "$(dirname "$0")/wine_lib.sh"
source "$(dirname "$0")/wine_moves.sh"
source "$(dirname "$0")/wine_reach.sh"
[ -f "$ZIP" ] || fail "no zip at $ZIP"
[ -f "$MARKER" ] || fail "no marker program at $MARKER"
[ -f "$CLIPPER" ] || fail "no clipboard program at $CLIPPER"
[ -f "$RESOLUTION" ] || fail "no display changer at $RESOLUTION"

DATA=$E2E_TMP/data
LONG=$DATA/a-rather-long-folder-name/and-another-one-below-it/deep.txt
MIDDLE=$DATA/third.txt
MARKED="$DATA/a b/50% #3 文.vessikmark"
GONE=$DATA/gone.txt
mkdir -p "$(dirname "$LONG")" "$(dirname "$MARKED")"
touch "$LONG" "$MIDDLE" "$MARKED"
ENTRIES=("$(win_path "$LONG")" "$(win_path "$MIDDLE")" "$(win_path "$GONE")" "$(win_path "$MARKED")")

start_xvfb
start_openbox
note "a fresh wine prefix, and the marker program as the handler of .vessikmark files"
wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a prefix"
mkdir -p "$E2E_TMP/handler"
cp "$MARKER" "$E2E_TMP/handler/open_marker.exe"
MARKER_LOG=$E2E_TMP/handler/opened.log
wine reg add 'HKLM\Software\Classes\.vessikmark' /ve /d VessikE2E.Marker /f >/dev/null 2>&1 ||
  fail "cannot register the file type"
wine reg add 'HKLM\Software\Classes\VessikE2E.Marker\shell\open\command' /ve /f \
  /d "\"$(win_path "$E2E_TMP/handler/open_marker.exe")\" \"%1\"" >/dev/null 2>&1 ||
  fail "cannot register the handler"

# unpack NAME: the zip unpacked into E2E_TMP/NAME; prints the program's folder.
unpack() {
  mkdir -p "$E2E_TMP/$1"
  (cd "$E2E_TMP/$1" && unzip -q "$ZIP") || fail "cannot unpack $ZIP"
  [ -f "$E2E_TMP/$1/vessik/vessik.exe" ] || fail "the zip has no vessik/vessik.exe"
  echo "$E2E_TMP/$1/vessik"
}

# The outermost window around PANEL below the root: the window manager's frame.
frame_of() {
  local root frame parent
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  frame=$(printf '0x%x' "$1")
  while parent=$(xwininfo -tree -id "$frame" | awk '/Parent window id:/ {print $4}') && [ "$parent" != "$root" ]; do
    frame=$parent
  done
  echo "$frame"
}

# _NET_WM_ICON holds images of 1.ico: every image of a size the icon file has is that image, pixel
# for pixel where it is opaque ([quirk: wine] its round trip through a Windows icon changes the colour of
# half-transparent pixels).
check_icon() {
  local raw=$E2E_TMP/net-wm-icon.txt checked=0 size index
  xprop -id "$PANEL" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^[^=]*= *//' | tr -d ' ' | tr ',' '\n' >"$raw"
  [ "$(wc -l <"$raw")" -gt 2 ] || fail "the window has no _NET_WM_ICON"
  for index in 0 1 2; do
    size=$(identify -format '%w' "$ICON[$index]" 2>/dev/null) || continue
    convert "$ICON[$index]" -depth 8 rgba:- | od -An -tu1 -v -w4 >"$E2E_TMP/icon-$size.rgba"
    awk -v size="$size" '
      FNR == NR { r[FNR] = $1; g[FNR] = $2; b[FNR] = $3; a[FNR] = $4; next }
      { v[++n] = $1 }
      END {
        for (i = 1; i + 1 <= n; i += 2 + v[i] * v[i + 1]) {
          if (v[i] != size || v[i + 1] != size) continue
          for (p = 1; p <= size * size; p++) {
            x = v[i + 1 + p]; A = int(x / 16777216); R = int(x / 65536) % 256; G = int(x / 256) % 256; B = x % 256
            d = A - a[p]; if (d * d > 4) { print "pixel " p - 1 ": alpha " A ", not " a[p]; exit 1 }
            if (a[p] < 255) continue
            if ((R - r[p]) ^ 2 + (G - g[p]) ^ 2 + (B - b[p]) ^ 2 > 3 * 8 ^ 2) {
              print "pixel " p - 1 ": " R "," G "," B ", not " r[p] "," g[p] "," b[p]; exit 1
            }
          }
          found = 1
        }
        exit !found
      }' "$E2E_TMP/icon-$size.rgba" "$raw" >"$E2E_TMP/icon-$size.diff" && checked=$((checked + 1))
    if [ -s "$E2E_TMP/icon-$size.diff" ]; then fail "the ${size}px window icon differs from 1.ico: $(cat "$E2E_TMP/icon-$size.diff")"; fi
  done
  ((checked > 0)) || fail "_NET_WM_ICON holds none of 1.ico's sizes: $(awk 'NR <= 2' "$raw" | tr '\n' ' ')"
  echo "   icon: $checked of 1.ico's sizes found in _NET_WM_ICON, pixel for pixel"
}

check_window() {
  local name opacity
  measure_client
  name=$(xprop -id "$PANEL" WM_NAME | sed -n 's/^WM_NAME([A-Z_]*) = "\(.*\)"$/\1/p')
  [ "$name" = Vessik ] || fail "WM_NAME is '$name', not 'Vessik'"
  opacity=$(xprop -id "$PANEL" _NET_WM_WINDOW_OPACITY | awk '{print $NF}')
  awk -v o="$opacity" 'BEGIN { d = o / 4294967295 - 0.65; exit !(o ~ /^[0-9]+$/ && d * d <= 1 / 255 / 255) }' ||
    fail "_NET_WM_WINDOW_OPACITY is '$opacity', not within 1/255 of 0.65"
  xprop -id "$PANEL" _NET_WM_STATE | grep -qw _NET_WM_STATE_ABOVE ||
    fail "not always on top: $(xprop -id "$PANEL" _NET_WM_STATE)"
  [ "${PW}x${PH}" = "${PANEL_W}x${PANEL_H}" ] || fail "content is ${PW}x${PH}, not ${PANEL_W}x${PANEL_H}"
  check_icon
}

# Windows places the outer edge of a window, its frame included, where the program asks; here
# that is the window manager's frame (which adds nothing) around wine's.
check_place() {
  local frame fx fy
  frame=$(frame_of "$PANEL")
  read -r fx fy < <(xwininfo -id "$frame" | awk '/Absolute upper-left X:/ {x = $NF} /Absolute upper-left Y:/ {y = $NF} END {print x, y}')
  # Measured under wine 8: the frame's top edge goes where asked, and its left edge one frame
  # width further left, the client area's edge where asked.
  [ "$fx,$fy" = "$PANEL_X,$PANEL_Y" ] || [ "$PX,$fy" = "$PANEL_X,$PANEL_Y" ] ||
    fail "frame at $fx,$fy, not $PANEL_X,$PANEL_Y (client area at $PX,$PY)"
  echo "   frame at $fx,$fy, client area at $PX,$PY"
}

APP=$(unpack user)
note "the zip as unpacked, started in its folder: an empty panel"
[ -f "$APP/default.xml" ] && [ -f "$APP/1.ico" ] || fail "the zip lacks its default.xml or 1.ico"
start_wine "$APP"
wait_wine_panel
check_window
check_place
# Another window, made active, must stay below the panel.
xev -name vessik-e2e-other >/dev/null 2>&1 &
PIDS+=($!)
other_mapped() { OTHER=$(xdotool search --onlyvisible --name '^vessik-e2e-other$' | head -n1) || true; [ -n "$OTHER" ]; }
wait_for 20 "another window" other_mapped
xdotool windowactivate --sync "$OTHER"
stacking=$(xprop -root _NET_CLIENT_LIST_STACKING)
[ "$(echo "$stacking" | awk '{print $NF}')" = "$(printf '0x%x' "$PANEL")" ] ||
  fail "the panel is not the topmost window: $stacking"

note "a second start in the same folder leaves one panel and exits 0"
FIRST_PID=$VESSIK_PID
start_wine "$APP"
rc=0
timeout 60 tail --pid="$VESSIK_PID" -f /dev/null || fail "the second vessik.exe still runs after 60 s"
wait "$VESSIK_PID" || rc=$?
untrack "$VESSIK_PID"
[ "$rc" -eq 0 ] || fail "the second start ended with status $rc, not 0; stderr: $(cat "$VESSIK_ERR")"
VESSIK_PID=$FIRST_PID
vessik_alive || fail "the first panel ended on the second start"
panels=$(xdotool search --onlyvisible --name '^Vessik$' 2>/dev/null | wc -l)
[ "$panels" -eq 1 ] || fail "$panels windows named Vessik after a second start"
stop_vessik
printf '<?xml version="1.0" encoding="utf-8"?>\r\n<settings/>\r\n' >"$E2E_TMP/empty.expected"
same_file "$APP/default.xml" "$E2E_TMP/empty.expected" || fail "starting changed the shipped default.xml"

note "four entries: hover, presses"
crlf_list "$APP/default.xml" "${ENTRIES[@]}"
cp "$APP/default.xml" "$E2E_TMP/list.before"
start_wine "$APP"
wait_wine_panel
wait_for 30 "four lines to be painted" painted base 4
read -ra BASE <<<"$(hashes base 0 4)"
mapfile -t MID < <(for k in 0 1 2 3; do middle_of base "$k"; done)

whover 130 "${MID[0]}"
# The whole path is wider than the panel, so it runs off both edges.
hovered() {
  shoot hover
  band hover 0 | awk -v r=$((PW - 1)) '{exit !($2 <= 2 && $3 >= r - 2)}'
}
wait_for 10 "line 1 to show its whole path" hovered
read -ra HOVER <<<"$(hashes hover 0 4)"
[ "${HOVER[*]:1}" = "${BASE[*]:1}" ] || fail "hovering line 1 changed other lines"
whover "$EMPTY_X" "$EMPTY_Y"
left() {
  shoot left
  [ "$(hashes left 0 4)" = "${BASE[*]}" ]
}
wait_for 10 "line 1 to show its name again after the pointer left" left

note "a left press hands the path to the file type's handler"
wpress 1 130 "${MID[3]}"
wait_for 30 "the handler to be started" file_has_line "$MARKER_LOG"
sleep 1 # a second, stray start would come within this
EXPECTED="argc=1 [$(win_path "$MARKED")]"
[ "$(cat "$MARKER_LOG")" = "$EXPECTED" ] ||
  fail "the handler's starts were: $(cat "$MARKER_LOG"), expected exactly one: $EXPECTED"
echo "   the handler got $(win_path "$MARKED")"

note "a left press on a missing path: the shell refuses, the panel goes on"
wpress 1 130 "${MID[2]}"
MISSING_MSG="Vessik: cannot open $(win_path "$GONE"): the desktop shell refused it"
reported() { grep -qF "$MISSING_MSG" "$VESSIK_ERR"; }
wait_for 20 "the message '$MISSING_MSG'" reported
vessik_alive || fail "the program ended after opening a missing path"
[ "$(line_count "$MARKER_LOG")" -eq 1 ] || fail "the handler was started again: $(cat "$MARKER_LOG")"
same_file "$APP/default.xml" "$E2E_TMP/list.before" || fail "left presses changed default.xml"

note "a middle press takes the line away and leaves a CR LF list"
wpress 2 130 "${MID[1]}"
wait_for 10 "default.xml to be rewritten" file_changed_from "$APP/default.xml" "$E2E_TMP/list.before"
# The ids stay as they were: 1, 3, 4.
printf '%s\r\n' '<?xml version="1.0" encoding="utf-8"?>' '<settings>' \
  "	<OpenFile id=\"1\" FilePath=\"${ENTRIES[0]}\"/>" \
  "	<OpenFile id=\"3\" FilePath=\"${ENTRIES[2]}\"/>" \
  "	<OpenFile id=\"4\" FilePath=\"${ENTRIES[3]}\"/>" \
  '</settings>' >"$E2E_TMP/list.expected"
same_file "$APP/default.xml" "$E2E_TMP/list.expected" ||
  fail "default.xml after the middle press:$(echo; diff "$E2E_TMP/list.expected" "$APP/default.xml" | cat -A)"
whover "$EMPTY_X" "$EMPTY_Y"
moved_up() {
  shoot removed
  [ "$(hashes removed 0 3)" = "${BASE[0]} ${BASE[2]} ${BASE[3]} none" ]
}
wait_for 10 "the lines below the removed one to move up" moved_up
wine_moves

note "a real drag from xfe: wine hands it over as a Windows drop"
PLAN=$E2E_TMP/from/计划.txt
mkdir -p "$(dirname "$PLAN")"
touch "$PLAN"
WORK=$APP
start_xfe "$(dirname "$PLAN")"
drop 1
printf '%s\r\n' '<?xml version="1.0" encoding="utf-8"?>' '<settings>' \
  "	<OpenFile id=\"1\" FilePath=\"${ENTRIES[0]}\"/>" \
  "	<OpenFile id=\"3\" FilePath=\"${ENTRIES[2]}\"/>" \
  "	<OpenFile id=\"4\" FilePath=\"${ENTRIES[3]}\"/>" \
  "	<OpenFile id=\"4\" FilePath=\"$(win_path "$PLAN")\"/>" \
  '</settings>' >"$E2E_TMP/list.expected"
same_file "$APP/default.xml" "$E2E_TMP/list.expected" ||
  fail "default.xml after the drop:$(echo; diff "$E2E_TMP/list.expected" "$APP/default.xml" | cat -A)"
wait_for 10 "a fourth line for the dropped file" painted dropped 4
stop_xfe

note "a list that cannot be written: the removed line comes back, a drop shows no line, the panel says why"
chmod a-w "$APP/default.xml" # wine shows it as a read-only file
cp "$APP/default.xml" "$E2E_TMP/list.readonly"
whover "$EMPTY_X" "$EMPTY_Y"
wait_for 10 "the four lines" painted ro-base 4
read -ra RO <<<"$(hashes ro-base 0 4)"
second_refusal() { refused 2; }
refused() { [ "$(grep -c 'cannot write' "$VESSIK_ERR")" -ge "$1" ]; }
wpress 2 130 "${MID[0]}"
whover "$EMPTY_X" 300
wait_for 20 "the removal to fail" refused 1
back() {
  shoot ro-back
  [ "$(hashes ro-back 0 4)" = "${RO[*]}" ]
}
# The notice lasts a few seconds, the line's return for good: the notice first.
wait_for 10 "the notice after a failed removal" notice_shown ro-notice
wait_for 10 "the line to come back" back
echo "   $(grep 'cannot write' "$VESSIK_ERR" | tail -n1 | tr -d '\r')"
start_xfe "$(dirname "$PLAN")"
drop_until second_refusal 1
stop_xfe
whover "$EMPTY_X" 300
# Shown with the refusal: once it is there, so would be any line the drop made.
wait_for 10 "the notice after a failed drop" notice_shown ro-drop-notice
shoot ro-dropped
[ "$(hashes ro-dropped 0 4)" = "${RO[*]}" ] || fail "a drop that could not be saved changed the lines"
same_file "$APP/default.xml" "$E2E_TMP/list.readonly" || fail "a read-only list was changed"
chmod u+w "$APP/default.xml"
wait_for 20 "the notice to go" no_notice ro-quiet
vessik_alive || fail "the program ended after the drop"

note "Ctrl+V with files on the Windows clipboard, as Explorer's Copy puts them there, adds both in one CR LF list"
PASTED=("$DATA/pasted one.txt" "$DATA/粘贴.txt")
touch "${PASTED[@]}"
cp "$APP/default.xml" "$E2E_TMP/list.before-paste"
wine "$CLIPPER" "$(win_path "${PASTED[0]}")" "$(win_path "${PASTED[1]}")" ||
  fail "clip_files could not put the files on the clipboard"
xdotool windowactivate --sync "$PANEL"
xdotool key ctrl+v
wait_for 10 "default.xml to be rewritten" file_changed_from "$APP/default.xml" "$E2E_TMP/list.before-paste"
printf '%s\r\n' '<?xml version="1.0" encoding="utf-8"?>' '<settings>' \
  "	<OpenFile id=\"1\" FilePath=\"${ENTRIES[0]}\"/>" \
  "	<OpenFile id=\"3\" FilePath=\"${ENTRIES[2]}\"/>" \
  "	<OpenFile id=\"4\" FilePath=\"${ENTRIES[3]}\"/>" \
  "	<OpenFile id=\"4\" FilePath=\"$(win_path "$PLAN")\"/>" \
  "	<OpenFile id=\"5\" FilePath=\"$(win_path "${PASTED[0]}")\"/>" \
  "	<OpenFile id=\"6\" FilePath=\"$(win_path "${PASTED[1]}")\"/>" \
  '</settings>' >"$E2E_TMP/list.expected"
same_file "$APP/default.xml" "$E2E_TMP/list.expected" ||
  fail "default.xml after Ctrl+V:$(echo; diff "$E2E_TMP/list.expected" "$APP/default.xml" | cat -A)"
wait_for 10 "six lines" painted pasted 6

note "Ctrl+V with a file the list cannot store adds nothing and says why"
REFUSED="$DATA/price €.txt"
touch "$REFUSED"
cp "$APP/default.xml" "$E2E_TMP/list.before-paste"
wine "$CLIPPER" "$(win_path "$REFUSED")" || fail "clip_files could not put the file on the clipboard"
xdotool windowactivate --sync "$PANEL"
xdotool key ctrl+v
wait_for 10 "the notice after a refused paste" notice_shown paste-refused
refused_paste() { [ "$(grep -F "cannot add" "$VESSIK_ERR" | grep -cF "price")" -gt 0 ]; }
wait_for 10 "the reason on stderr" refused_paste
echo "   $(grep -F "cannot add" "$VESSIK_ERR" | tail -n1 | tr -d '\r')"
same_file "$APP/default.xml" "$E2E_TMP/list.before-paste" || fail "a refused paste changed default.xml"

note "a list another program renames over the panel's: the panel follows it (wine's change notifications)"
wait_for 20 "the notice to go" no_notice paste-quiet
crlf_list "$E2E_TMP/renamed.xml" "${ENTRIES[0]}"
mv -f "$E2E_TMP/renamed.xml" "$APP/default.xml"
one_line() {
  shoot followed
  [ "$(line_count_of followed)" -eq 1 ]
}
wait_for 10 "the one line of the new list" one_line
stop_vessik

note "the session ends: the panel quits with status 0 and lets go of its lock"
SESSION=$(unpack session)
TEMP_DIR=$(winepath -u "$(wine cmd /c echo "%TEMP%" 2>/dev/null | tr -d '\r')")
ls "$TEMP_DIR" >"$E2E_TMP/temp.before"
# Through start /wait, which ends with the program's Windows exit status.
RUNS=$((RUNS + 1))
VESSIK_ERR=$E2E_TMP/vessik-$RUNS.err
(cd "$SESSION" && exec wine start /wait /unix "$SESSION/vessik.exe") >/dev/null 2>"$VESSIK_ERR" &
VESSIK_PID=$!
PIDS+=("$VESSIK_PID")
wait_wine_panel
LOCK=$(ls "$TEMP_DIR" | grep -vxF -f "$E2E_TMP/temp.before" | grep '^vessik-.*\.lock$') ||
  fail "no lock of the new panel in %TEMP%: $(ls "$TEMP_DIR")"
# As at a sign-out: every program's windows are asked, then told the session ends.
wineboot --end-session >/dev/null 2>&1 || fail "the session's end was refused"
timeout 30 tail --pid="$VESSIK_PID" -f /dev/null || fail "vessik.exe still runs after the session ended"
rc=0
wait "$VESSIK_PID" || rc=$?
untrack "$VESSIK_PID"
[ "$rc" -eq 0 ] || fail "exit status $rc after the session ended, not 0"
[ ! -e "$TEMP_DIR/$LOCK" ] || fail "the panel left its lock %TEMP%\\$LOCK behind"
[ ! -s "$VESSIK_ERR" ] || fail "the end of the session wrote to stderr: $(cat "$VESSIK_ERR")"
echo "   status 0, %TEMP%\\$LOCK removed"

note "a start without 1.ico: a message box, then exit status 1"
BROKEN=$(unpack broken)
rm "$BROKEN/1.ico"
start_wine "$BROKEN"
box_shown() {
  vessik_alive || fail "vessik.exe ended before showing a message box; stderr: $(cat "$VESSIK_ERR")"
  BOX=$(xdotool search --onlyvisible --name '^Vessik$' 2>/dev/null | head -n1) || true
  [ -n "$BOX" ]
}
wait_for 60 "the message box" box_shown
read -r BW BH < <(xwininfo -id "$BOX" | awk '/^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print w, h}')
[ "${BW}x${BH}" != "${PANEL_W}x${PANEL_H}" ] || fail "a window the panel's size came up instead of a message box"
shoot message-box
read -r BX BY < <(xwininfo -id "$BOX" | awk '/Absolute upper-left X:/ {x = $NF} /Absolute upper-left Y:/ {y = $NF} END {print x, y}')
# An error box: its red icon and dark text.
read -r RED DARK < <(convert "$E2E_TMP/message-box.ppm" -crop "${BW}x${BH}+${BX}+${BY}" +repage -depth 8 rgb:- |
  od -An -tu1 -v -w3 | awk '$1 > 200 && $2 < 80 && $3 < 80 {r++} $1 < 90 && $2 < 90 && $3 < 90 {d++} END {print r + 0, d + 0}')
((RED > 20 && DARK > 20)) || fail "the message box shows no error icon or no text ($RED red, $DARK dark pixels)"
sleep 1
vessik_alive || fail "vessik.exe did not wait for the message box"
xdotool windowactivate --sync "$BOX" key Return
rc=0
timeout 20 tail --pid="$VESSIK_PID" -f /dev/null || fail "vessik.exe still runs after the message box was closed"
wait "$VESSIK_PID" || rc=$?
untrack "$VESSIK_PID"
[ "$rc" -eq 1 ] || fail "exit status $rc, not 1"
# By its full path, as Windows writes it.
grep -qF "Vessik: cannot load the icon $(win_path "$BROKEN")\\1.ico: " "$VESSIK_ERR" ||
  fail "stderr does not say why, naming $(win_path "$BROKEN")\\1.ico: $(cat "$VESSIK_ERR")"
echo "   message box ${BW}x${BH}, exit status 1, stderr: $(head -n1 "$VESSIK_ERR" | tr -d '\r')"
note "the session ends while a start-up failure's message box is up: the box goes, status 1"
start_wine "$BROKEN"
wait_for 60 "the message box" box_shown
wineboot --end-session >/dev/null 2>&1 || fail "the session's end was refused"
timeout 30 tail --pid="$VESSIK_PID" -f /dev/null || fail "vessik.exe still runs, its box up, after the session ended"
rc=0
wait "$VESSIK_PID" || rc=$?
untrack "$VESSIK_PID"
[ "$rc" -eq 1 ] || fail "exit status $rc after the session ended under the message box, not the failure's 1"
echo "   ended with status 1"
wine_reach
note "the desktop shrinks under the panel: it is placed again from the new top-right corner"
# Wine's virtual desktop, from here on for every program: unlike Xvfb's screen it changes size as
# a Windows screen's resolution does, and programs are told so.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 || fail "cannot ask for a virtual desktop"
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 2700x1100 /f >/dev/null 2>&1 ||
  fail "cannot size the virtual desktop"
# Taken up by the desktop process a new wine server starts: one still running from the steps
# before (it lingers a moment after its last program) would keep the plain desktop.
wineserver -w
SHRINK=$(unpack shrink)
start_wine "$SHRINK"
wait_wine_panel
desktop_window() { DESKTOP=$(xdotool search --onlyvisible --name '^Default - Wine desktop$' | head -n1) || true; [ -n "$DESKTOP" ]; }
wait_for 20 "wine's desktop window" desktop_window
# place_in_desktop: the panel's client area within the desktop, "X,Y", and the desktop's size.
place_in_desktop() {
  local dx dy dw dh
  read -r dx dy dw dh < <(geometry_of "$DESKTOP")
  read -r WX WY WW WH < <(geometry_of "$PANEL")
  # As measured under wine 8 above: the frame's top edge and the client area's left edge go where asked.
  echo "$((WX - dx + (WW - PANEL_W) / 2)),$((WY - dy)) ${dw}x$dh"
}
[ "$(place_in_desktop)" = "$PANEL_X,$PANEL_Y 2700x1100" ] ||
  fail "on the 2700x1100 desktop the panel is at $(place_in_desktop), not $PANEL_X,$PANEL_Y"
SMALL_W=1600 SMALL_H=900
wine "$RESOLUTION" "$SMALL_W" "$SMALL_H" >"$E2E_TMP/resolution.out" 2>&1 ||
  fail "wine did not change its desktop's size: $(cat "$E2E_TMP/resolution.out")"
placed_again() { [ "$(place_in_desktop)" = "$((SMALL_W - (2560 - PANEL_X))),$PANEL_Y ${SMALL_W}x$SMALL_H" ]; }
wait_for 20 "the panel at $((SMALL_W - (2560 - PANEL_X))),$PANEL_Y of the ${SMALL_W}x$SMALL_H desktop" placed_again
((WY - $(geometry_of "$DESKTOP" | cut -d' ' -f2) + WH <= SMALL_H)) || fail "the panel's foot is below the desktop's"
vessik_alive || fail "the panel ended"
echo "   2700x1100 -> ${SMALL_W}x$SMALL_H: client area from $PANEL_X,$PANEL_Y to $(place_in_desktop)"
stop_vessik
wine_scale

note "wine: all checks passed"
