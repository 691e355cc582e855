#!/usr/bin/env bash
# The installer under wine on a private Xvfb with openbox, as a user runs it: a silent install
# for one user, the Start-menu entry starting the panel in %APPDATA%\Vessik (made with an empty
# list and the icon when missing, an existing list kept byte for byte), installing over a
# running panel, and a silent uninstall that closes the panel and leaves the list.
#   wine_install.sh SETUP_EXE VERSION SOURCE_DIR
[ $# -eq 3 ] || { echo "usage: $0 SETUP_EXE VERSION SOURCE_DIR" >&2; exit 2; }
SETUP=$(realpath "$1")
VERSION=$2
# lib.sh checks the program it is handed: here that is wine, which runs the installer.
set -- "$(command -v wine)" "$3"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wine_lib.sh"
command -v winepath >/dev/null || fail "winepath is missing; run scripts/install-deps.sh windows"
[ -f "$SETUP" ] || fail "no installer at $SETUP"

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
reg_value() { wine reg query "$KEY" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"; }

# install WHAT: the installer run silently, as "setup.exe /S" from a script; it must succeed.
install() {
  local rc=0
  wine "$SETUP" /S >"$E2E_TMP/setup.out" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || fail "the silent install $1 ended with status $rc"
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

note "installing again while the panel runs: it is closed, the program replaced"
install "over a running panel"
wait_for 20 "the panel to be closed" no_panel
[ -f "$INSTDIR/vessik.exe" ] || fail "vessik.exe is gone after installing again"
same_file "$LIST_DIR/default.xml" "$E2E_TMP/list.before" || fail "installing again changed the list"

note "a silent uninstall while the panel runs: the program goes, the list stays"
start_from_menu
wait_wine_panel
wine "$INSTDIR/uninstall.exe" /S >/dev/null 2>&1 || fail "the silent uninstall failed to start"
# The uninstaller goes on from a copy of itself in the temp folder.
gone() { [ ! -e "$INSTDIR/uninstall.exe" ] && [ ! -e "$INSTDIR" ]; }
wait_for 60 "%LOCALAPPDATA%\\Programs\\Vessik to be removed" gone
no_panel || fail "the panel still runs after the uninstall"
[ ! -e "$LINK" ] || fail "the Start-menu entry is still there"
[ -z "$(reg_value DisplayName)" ] || fail "the uninstall entry is still there"
same_file "$LIST_DIR/default.xml" "$E2E_TMP/list.before" || fail "uninstalling changed the list"
[ -f "$LIST_DIR/1.ico" ] || fail "uninstalling removed the icon from %APPDATA%\\Vessik"
note "wine install: all checks passed"
