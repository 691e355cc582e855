#!/usr/bin/env bash
# cmake --install into a temporary prefix (with a space in it): the program, its
# menu entry and icons where desktop menus look, and the entry's command starting
# the panel in the user's data folder, made on first use and kept after.
source "$(dirname "$0")/lib.sh"

BUILD=$(dirname "$VESSIK_BIN")
[ -f "$BUILD/CMakeCache.txt" ] || fail "no build tree at $BUILD"
PREFIX="$E2E_TMP/prefix with space"
cmake --install "$BUILD" --prefix "$PREFIX" >"$E2E_TMP/install.log" 2>&1 || fail "install failed: $(cat "$E2E_TMP/install.log")"

note "installed files"
ENTRY=$PREFIX/share/applications/vessik.desktop
for f in bin/vessik libexec/vessik/vessik; do
  [ -x "$PREFIX/$f" ] || fail "$f is not installed as a program"
done
for f in share/vessik/1.ico share/icons/hicolor/48x48/apps/vessik.png share/icons/hicolor/16x16/apps/vessik.png \
  share/icons/hicolor/scalable/apps/vessik.svg share/man/man1/vessik.1 share/metainfo/org.example.vessik.metainfo.xml; do
  [ -s "$PREFIX/$f" ] || fail "$f is not installed"
done
[ "$(identify -format '%wx%h' "$PREFIX/share/icons/hicolor/48x48/apps/vessik.png")" = 48x48 ] ||
  fail "the 48x48 icon is not 48x48"
desktop-file-validate "$ENTRY" || fail "the menu entry is not valid"
grep -qx 'Icon=vessik' "$ENTRY" || fail "the menu entry does not name the icon vessik"
grep -qx 'Name=Vessik' "$ENTRY" || fail "the menu entry is not named Vessik"

# The command as a menu runs it: the Exec value, one quoted argument here.
EXEC=$(sed -n 's/^Exec=//p' "$ENTRY")
COMMAND=$(eval "printf '%s' $EXEC")
[ "$COMMAND" = "$PREFIX/bin/vessik" ] || fail "the menu entry runs '$COMMAND', not $PREFIX/bin/vessik"
echo "   Exec=$EXEC"

# run_entry: starts the entry's command from an unrelated directory.
run_entry() {
  RUNS=$((RUNS + 1))
  VESSIK_ERR=$E2E_TMP/vessik-$RUNS.err
  (cd / && exec env PATH="$E2E_TMP/bin:$PATH" "$COMMAND") >"$E2E_TMP/vessik-$RUNS.out" 2>"$VESSIK_ERR" &
  VESSIK_PID=$!
  PIDS+=("$VESSIK_PID")
}

EMPTY_LIST=$E2E_TMP/empty.xml
printf '<?xml version="1.0" encoding="utf-8"?>\n<settings/>\n' >"$EMPTY_LIST"

start_xvfb
note "first start: the data folder is made with an empty list and the icon"
DATA=$HOME/.local/share/vessik
[ ! -e "$DATA" ] || fail "$DATA exists before the first start"
run_entry
wait_panel
same_file "$DATA/default.xml" "$EMPTY_LIST" || fail "the new list is not an empty one: $(cat "$DATA/default.xml")"
same_file "$DATA/1.ico" "$ICON" || fail "the data folder's icon is not the project's"
[ "$(readlink "/proc/$VESSIK_PID/cwd")" = "$DATA" ] || fail "the panel runs in $(readlink "/proc/$VESSIK_PID/cwd"), not $DATA"
[ "$(readlink "/proc/$VESSIK_PID/exe")" = "$PREFIX/libexec/vessik/vessik" ] ||
  fail "the panel is $(readlink "/proc/$VESSIK_PID/exe"), not the installed program"
stop_vessik

note "next start: the saved list is kept and shown"
write_list "$DATA/default.xml" /srv/vessik-e2e/kept.txt
cp "$DATA/default.xml" "$E2E_TMP/kept.xml"
run_entry
wait_panel
one_line() {
  shoot kept
  [ "$(line_count_of kept)" -eq 1 ]
}
wait_for 20 "the saved line" one_line
same_file "$DATA/default.xml" "$E2E_TMP/kept.xml" || fail "starting again changed the list"
stop_vessik

note "XDG_DATA_HOME, when set, holds the data folder"
export XDG_DATA_HOME=$E2E_TMP/xdg-data
run_entry
wait_panel
same_file "$XDG_DATA_HOME/vessik/default.xml" "$EMPTY_LIST" || fail "no empty list in $XDG_DATA_HOME/vessik"
stop_vessik
[ ! -s "$VESSIK_ERR" ] || fail "unexpected stderr: $(cat "$VESSIK_ERR")"
note "install: all checks passed"
