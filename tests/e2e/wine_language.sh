#!/usr/bin/env bash
# On a Chinese Windows (wine under zh_CN.UTF-8) the installer, the panel it starts, the
# launcher's and the panel's messages and the uninstaller speak Simplified Chinese: gone through by their pages with the pointer, each page
# found by its Chinese buttons and kept as a screenshot. Under English, wine_install.sh goes
# through the same pages by their English buttons.
#   wine_language.sh SETUP_EXE SOURCE_DIR BUTTON_READER_EXE
[ $# -eq 3 ] || { echo "usage: $0 SETUP_EXE SOURCE_DIR BUTTON_READER_EXE" >&2; exit 2; }
SETUP=$(realpath "$1")
BUTTONS=$(realpath "$3")
set -- "$(command -v wine)" "$2"
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/wine_lib.sh"
[ -f "$SETUP" ] || fail "no installer at $SETUP"
[ -f "$BUTTONS" ] || fail "no button reader at $BUTTONS"
locale -a | grep -qix 'zh_CN\.utf-\?8' || fail "no zh_CN.UTF-8 locale; run scripts/install-deps.sh"

# Wine takes the user's language from the locale its prefix is made under.
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
start_xvfb 1600x900
start_openbox
note "a fresh wine prefix under zh_CN"
wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a prefix"
INSTDIR=$(winepath -u "$(wine cmd /c echo "%LOCALAPPDATA%" 2>/dev/null | tr -d '\r')")/Programs/Vessik

button() {
  local found
  found=$(wine "$BUTTONS" "$1" 2>/dev/null | tr -d '\r') || return 1
  read -r STATE BX BY <<<"$found"
  [ -n "$BY" ]
}
# page SHOT TEXT: waits for the button of TEXT and keeps the screen as SHOT.png.
page() {
  wait_for 60 "the button '$2'" button "$2"
  import -window root "$E2E_TMP/$1.png"
  echo "   $1: '$2'"
}
click() { xdotool mousemove --sync "$BX" "$BY" click 1; }

note "the installer's pages"
(cd "$E2E_TMP" && exec wine "$SETUP") >"$E2E_TMP/setup.out" 2>&1 &
pid=$!
PIDS+=("$pid")
page setup-welcome "安装(&I)"
click
page setup-finish "登录 Windows 时启动 Vessik"
button "启动 Vessik" || fail "the finish page has no '启动 Vessik'"
page setup-finish "完成(&F)"
click
timeout 60 tail --pid="$pid" -f /dev/null || fail "the installer still runs after 完成"
wait "$pid" || fail "the installer ended with status $?"
untrack "$pid"

note "the panel it started"
VESSIK_PID=
wait_wine_panel
measure_client
import -window root "$E2E_TMP/panel.png"

note "the launcher's message, started from a folder without the program"
mkdir -p "$E2E_TMP/lone"
cp "$INSTDIR/vessik-launch.exe" "$E2E_TMP/lone/"
(cd "$E2E_TMP/lone" && exec wine vessik-launch.exe) >"$E2E_TMP/lone.out" 2>&1 &
pid=$!
PIDS+=("$pid")
page launcher-message "确定"
click
wait "$pid" 2>/dev/null || true
untrack "$pid"

note "the panel's start-up refusal: the program's own folder holds no list"
(cd "$INSTDIR" && exec wine vessik.exe) >"$E2E_TMP/refusal.out" 2>"$E2E_TMP/refusal.err" &
pid=$!
PIDS+=("$pid")
page panel-refusal "确定"
click
rc=0
wait "$pid" || rc=$?
untrack "$pid"
[ "$rc" -eq 1 ] || fail "the refusal ended with status $rc, not 1"
# The sentence is the panel's, the reason inside it Windows' own, both in Chinese.
refusal=$(tr -d '\r' <"$E2E_TMP/refusal.err" | grep '^Vessik: ') || fail "the refusal said nothing on stderr"
reason=${refusal#*default.xml：}
[[ "$refusal" == "Vessik: 无法读取 "*"default.xml："* && -n "$reason" && "$reason" != *[A-Za-z]* ]] ||
  fail "the refusal on stderr is not the Chinese sentence around Windows' Chinese reason: $refusal"
echo "   panel-refusal: $refusal"

note "the uninstaller's pages, the running panel closed when it asks"
wine "$INSTDIR/uninstall.exe" >"$E2E_TMP/uninstall.out" 2>&1 &
pid=$!
PIDS+=("$pid")
page uninstall-confirm "卸载(&U)"
click
page uninstall-running "确定"
click
page uninstall-done "关闭(&L)"
click
gone() { [ ! -e "$INSTDIR/uninstall.exe" ]; }
wait_for 60 "the uninstall to finish" gone
no_panel() { [ -z "$(xdotool search --onlyvisible --name '^Vessik$' 2>/dev/null)" ]; }
no_panel || fail "the panel still runs after the uninstall"
wait "$pid" 2>/dev/null || true
untrack "$pid"
echo "   screenshots in $E2E_TMP (kept with VESSIK_E2E_KEEP=1)"
