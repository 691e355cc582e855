#!/usr/bin/env bash
# The installer under wine on a private Xvfb with openbox, as a user runs it: a silent install
# for one user, the Start-menu entry starting the panel in %APPDATA%\Vessik (made with an empty
# list and the icon when missing, an existing list kept byte for byte), installing over a
# running panel, which starts again, the start at sign-in asked for and kept on upgrades, and a
# silent uninstall that closes the panel, leaves the list and takes the sign-in start with it;
# the same choice made on the installer's pages, gone through with the pointer.
#   wine_install.sh SETUP_EXE VERSION SOURCE_DIR BUTTON_READER_EXE
[ $# -eq 4 ] || { echo "usage: $0 SETUP_EXE VERSION SOURCE_DIR BUTTON_READER_EXE" >&2; exit 2; }
SETUP=$(realpath "$1")
VERSION=$2
BUTTONS=$(realpath "$4")
# lib.sh checks the program it is handed: here that is wine, which runs the installer.
set -- "$(command -v wine)" "$3"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wine_lib.sh"
command -v winepath >/dev/null || fail "winepath is missing; run scripts/install-deps.sh windows"
[ -f "$SETUP" ] || fail "no installer at $SETUP"
[ -f "$BUTTONS" ] || fail "no button reader at $BUTTONS"

start_xvfb
start_openbox
note "a fresh wine prefix"
wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a prefix"

# Windows' folders of this prefix's user, as Unix paths.
win_folder() { winepath -u "$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')"; }
LOCAL=$(win_folder LOCALAPPDATA)
ROAMING=$(win_folder APPDATA)
[ -d "$LOCAL" ] && [ -d "$ROAMING" ] || fail "no %LOCALAPPDATA% ($LOCAL) or %APPDATA% ($ROAMING) in the prefix"
INSTDIR=$LOCAL/Programs/Vessik
LINK="$ROAMING/Microsoft/Windows/Start Menu/Programs/Vessik.lnk"
LIST_DIR=$ROAMING/Vessik
KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vessik'
reg_value() { wine reg query "${2:-$KEY}" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"; }
RUN_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
sign_in_command() { reg_value Vessik "$RUN_KEY"; }

# install WHAT [SWITCH...]: the installer run silently, as "setup.exe /S" from a script; it must succeed.
install() {
  local rc=0 what=$1
  shift
  wine "$SETUP" /S "$@" >"$E2E_TMP/setup.out" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || fail "the silent install $what ended with status $rc"
}

# button TEXT: the installer's button or check box of that text is shown; sets STATE (checked or
# unchecked) and BX, BY, where to click it.
button() {
  local found
  found=$(wine "$BUTTONS" "$1" 2>/dev/null | tr -d '\r') || return 1
  read -r STATE BX BY <<<"$found"
  [ -n "$BY" ]
}
click_button() {
  wait_for 60 "the installer's button '$1'" button "$1"
  xdotool mousemove --sync "$BX" "$BY" click 1
}
SIGN_IN_TEXT="Start Vessik when I sign in"

# by_pages WHAT [untick]: the installer started as a double click does and gone through with the
# pointer, a running panel closed when it asks; the sign-in box unticked if asked. Sets BOX_SHOWN,
# how the finish page first showed the box. "Start Vessik" stays ticked, so the panel runs after.
by_pages() {
  local rc=0 pid
  (cd "$E2E_TMP" && exec wine "$SETUP") >"$E2E_TMP/setup-pages.out" 2>&1 &
  pid=$!
  PIDS+=("$pid")
  local running=0
  no_panel || running=1
  click_button "&Install"
  [ "$running" -eq 0 ] || click_button OK
  wait_for 120 "the finish page" button "$SIGN_IN_TEXT"
  BOX_SHOWN=$STATE
  if [ "${2:-}" = untick ]; then
    xdotool mousemove --sync "$BX" "$BY" click 1
    unticked() { button "$SIGN_IN_TEXT" && [ "$STATE" = unchecked ]; }
    wait_for 10 "the sign-in box to be unticked" unticked
  fi
  click_button "&Finish"
  timeout 60 tail --pid="$pid" -f /dev/null || fail "the installer still runs after Finish"
  wait "$pid" || rc=$?
  untrack "$pid"
  [ "$rc" -eq 0 ] || fail "the install $1 by its pages ended with status $rc"
}

# Started as a click on the Start-menu entry: through the shell, from a folder of no importance.
start_from_menu() {
  VESSIK_PID=
  (cd "$E2E_TMP" && wine start /unix "$LINK") >/dev/null 2>&1 || fail "the shell cannot start $LINK"
}
no_panel() { [ -z "$(xdotool search --onlyvisible --name '^Vessik$' 2>/dev/null)" ]; }

note "a silent install, for this user alone"
install "into an empty prefix"
for file in vessik.exe vessik-launch.exe uninstall.exe Qt6Core.dll platforms/qwindows.dll imageformats/qico.dll \
  1.ico LICENSE.txt licences/LGPL-3.0.txt licences/Qt-third-party.txt; do
  [ -f "$INSTDIR/$file" ] || fail "not installed: %LOCALAPPDATA%\\Programs\\Vessik\\$file"
done
[ ! -e "$INSTDIR/default.xml" ] || fail "a list was installed beside the program"
[ -f "$LINK" ] || fail "no Start-menu entry at $LINK"
[ ! -e "$LIST_DIR" ] || fail "installing made %APPDATA%\\Vessik already"
WIN_INSTDIR=$(winepath -w "$INSTDIR")
[ "$(reg_value DisplayName)" = Vessik ] || fail "the uninstall entry's name is '$(reg_value DisplayName)'"
[ "$(reg_value DisplayVersion)" = "$VERSION" ] || fail "the uninstall entry's version is '$(reg_value DisplayVersion)', not $VERSION"
[ "$(reg_value InstallLocation)" = "$WIN_INSTDIR" ] || fail "the uninstall entry's folder is '$(reg_value InstallLocation)'"
[ "$(reg_value UninstallString)" = "\"$WIN_INSTDIR\\uninstall.exe\"" ] ||
  fail "the uninstall entry runs '$(reg_value UninstallString)'"
echo "   $WIN_INSTDIR, a Start-menu entry, the per-user uninstall entry of version $VERSION"
[ -z "$(sign_in_command)" ] || fail "a silent install without /AUTOSTART made a sign-in start: $(sign_in_command)"
SIGN_IN="\"$WIN_INSTDIR\\vessik-launch.exe\""

note "the Start-menu entry: the panel in %APPDATA%\\Vessik, made with an empty list and the icon"
start_from_menu
wait_wine_panel
printf '<?xml version="1.0" encoding="utf-8"?>\r\n<settings/>\r\n' >"$E2E_TMP/empty.expected"
wait_for 10 "the list in %APPDATA%\\Vessik" test -f "$LIST_DIR/default.xml"
same_file "$LIST_DIR/default.xml" "$E2E_TMP/empty.expected" ||
  fail "the new list is not an empty one: $(cat -A "$LIST_DIR/default.xml")"
same_file "$LIST_DIR/1.ico" "$ICON" || fail "the icon in %APPDATA%\\Vessik is not the project's"

note "the installer's helper closes the panel of this installation"
wine "$INSTDIR/vessik-launch.exe" --close "$WIN_INSTDIR" || fail "closing the panel failed"
wait_for 20 "the panel to go" no_panel

note "an existing list is read from %APPDATA%\\Vessik and never touched"
mkdir -p "$E2E_TMP/data"
touch "$E2E_TMP/data/one.txt" "$E2E_TMP/data/two.txt"
crlf_list "$LIST_DIR/default.xml" "$(win_path "$E2E_TMP/data/one.txt")" "$(win_path "$E2E_TMP/data/two.txt")"
cp "$LIST_DIR/default.xml" "$E2E_TMP/list.before"
# The user deleted the icon: it comes back; the list stays.
rm "$LIST_DIR/1.ico"
start_from_menu
wait_wine_panel
measure_client
wait_for 30 "the two entries of the list to be painted" painted listed 2
same_file "$LIST_DIR/1.ico" "$ICON" || fail "the deleted icon was not put back"
same_file "$LIST_DIR/default.xml" "$E2E_TMP/list.before" || fail "starting changed the existing list"

# reinstall WHAT [SWITCH...]: a silent install over the running panel, which is closed and
# started again, a new process in %APPDATA%\Vessik showing the list there.
reinstall() {
  local old=$PANEL
  install "$@"
  [ -f "$INSTDIR/vessik.exe" ] || fail "vessik.exe is gone after installing $1"
  old_gone() { ! xdotool getwindowname "$old" >/dev/null 2>&1; }
  wait_for 20 "the panel to be closed by the install $1" old_gone
  wait_wine_panel
  wait_for 30 "the panel started again after the install $1 to show the list's two entries" painted listed-again 2
  same_file "$LIST_DIR/default.xml" "$E2E_TMP/list.before" || fail "installing $1 changed the list"
}

note "installing again while the panel runs: it is closed, the program replaced, the panel started again"
reinstall "over a running panel"
[ -z "$(sign_in_command)" ] || fail "an upgrade made a sign-in start no one asked for: $(sign_in_command)"

note "a silent install with /AUTOSTART: the panel starts at sign-in, through the launcher"
reinstall "with /AUTOSTART" /AUTOSTART
[ "$(sign_in_command)" = "$SIGN_IN" ] || fail "the sign-in start runs '$(sign_in_command)', not $SIGN_IN"
reinstall "again, without a switch"
[ "$(sign_in_command)" = "$SIGN_IN" ] || fail "an upgrade dropped the sign-in start: '$(sign_in_command)'"
echo "   $RUN_KEY\\Vessik: $(sign_in_command), kept by an upgrade"

note "signing in runs that command: the panel in %APPDATA%\\Vessik, wherever the sign-in starts"
wine "$INSTDIR/vessik-launch.exe" --close "$WIN_INSTDIR" || fail "closing the panel failed"
wait_for 20 "the panel to go" no_panel
# A folder with a list and icon of its own: a panel started there would show three lines.
mkdir -p "$E2E_TMP/elsewhere"
cp "$ICON" "$E2E_TMP/elsewhere/1.ico"
crlf_list "$E2E_TMP/elsewhere/default.xml" 'C:\a.txt' 'C:\b.txt' 'C:\c.txt'
command=$(sign_in_command)
[[ $command == \"*\" ]] || fail "the sign-in command is not one quoted program: $command"
program=${command:1:-1}
(cd "$E2E_TMP/elsewhere" && wine "$program") >/dev/null 2>&1 || fail "the sign-in command failed: $command"
wait_wine_panel
wait_for 30 "the panel started at sign-in to show %APPDATA%\\Vessik's two entries" painted signed-in 2
[ "$(line_count_of signed-in)" -eq 2 ] || fail "the panel started at sign-in shows $(line_count_of signed-in) lines, not 2"

note "/NOAUTOSTART takes it away again, /AUTOSTART brings it back"
reinstall "with /NOAUTOSTART" /NOAUTOSTART
[ -z "$(sign_in_command)" ] || fail "/NOAUTOSTART left the sign-in start: $(sign_in_command)"
reinstall "with /AUTOSTART" /AUTOSTART
[ "$(sign_in_command)" = "$SIGN_IN" ] || fail "/AUTOSTART did not bring the sign-in start back"

note "by the pages, over a running panel: closed when asked, the box shows the earlier choice, unticked it goes"
by_pages "over a running panel" untick
[ "$BOX_SHOWN" = checked ] || fail "the finish page showed the sign-in box $BOX_SHOWN, though it was chosen before"
[ -z "$(sign_in_command)" ] || fail "the unticked box left the sign-in start: $(sign_in_command)"
wait_wine_panel
wait_for 30 "the panel started from the finish page to show the list" painted finish-started 2
echo "   the box showed $BOX_SHOWN; unticked, no sign-in start"

note "a silent uninstall while the panel runs: the program goes, the list stays, the sign-in start goes"
# The panel the finish page started runs; a start from the menu now could outlive the uninstall.
reinstall "with /AUTOSTART again" /AUTOSTART
[ "$(sign_in_command)" = "$SIGN_IN" ] || fail "no sign-in start to uninstall"
wine "$INSTDIR/uninstall.exe" /S >/dev/null 2>&1 || fail "the silent uninstall failed to start"
# The uninstaller goes on from a copy of itself in the temp folder.
gone() { [ ! -e "$INSTDIR/uninstall.exe" ] && [ ! -e "$INSTDIR" ]; }
wait_for 60 "%LOCALAPPDATA%\\Programs\\Vessik to be removed" gone
no_panel || fail "the panel still runs after the uninstall"
[ ! -e "$LINK" ] || fail "the Start-menu entry is still there"
[ -z "$(reg_value DisplayName)" ] || fail "the uninstall entry is still there"
[ -z "$(sign_in_command)" ] || fail "the sign-in start is still there: $(sign_in_command)"
same_file "$LIST_DIR/default.xml" "$E2E_TMP/list.before" || fail "uninstalling changed the list"
[ -f "$LIST_DIR/1.ico" ] || fail "uninstalling removed the icon from %APPDATA%\\Vessik"
note "a Run value named Vessik that runs something else is not ours: installs and uninstalls leave it"
OTHER='"C:\Tools\vessik\vessik.exe"'
wine reg add "$RUN_KEY" /v Vessik /d "$OTHER" /f >/dev/null 2>&1 || fail "cannot add a Run value"
install "beside another Vessik's sign-in start"
[ "$(sign_in_command)" = "$OTHER" ] || fail "a silent install changed another program's Run value to '$(sign_in_command)'"
wine "$INSTDIR/uninstall.exe" /S >/dev/null 2>&1 || fail "the silent uninstall failed to start"
wait_for 60 "%LOCALAPPDATA%\\Programs\\Vessik to be removed" gone
[ "$(sign_in_command)" = "$OTHER" ] || fail "the uninstall removed another program's Run value"

note "a first install by the pages offers the sign-in start ticked; the uninstall takes it away"
wine reg delete "$RUN_KEY" /v Vessik /f >/dev/null 2>&1 || fail "cannot remove the Run value"
by_pages "into a prefix without Vessik"
[ "$BOX_SHOWN" = checked ] || fail "a first install's finish page showed the sign-in box $BOX_SHOWN"
[ "$(sign_in_command)" = "$SIGN_IN" ] || fail "the ticked box made the sign-in start '$(sign_in_command)'"
wait_wine_panel
wine "$INSTDIR/uninstall.exe" /S >/dev/null 2>&1 || fail "the silent uninstall failed to start"
wait_for 60 "%LOCALAPPDATA%\\Programs\\Vessik to be removed" gone
wait_for 20 "the panel to be closed by the uninstall" no_panel
[ -z "$(sign_in_command)" ] || fail "the uninstall left the sign-in start: $(sign_in_command)"

note "wine install: all checks passed"
