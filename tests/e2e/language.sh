#!/usr/bin/env bash
# The words on screen and to a screen reader follow the user's language: Simplified
# Chinese under zh_CN (and LANGUAGE=zh_CN:en), English under C.UTF-8. Read over AT-SPI
# as a screen reader reads them: the start-up refusal's message box (its text and
# Qt's own button), the empty panel's hint, the line menu's items (opening, removing and
# the moves), the line's actions and the notice of a line moved from the keyboard; the
# start-up refusal's and a failed open's sentences on stderr, and the failed open's notice.
source "$(dirname "$0")/lib.sh"

# Debian's pyatspi is for Debian's python, not whichever python3 comes first on PATH.
PYTHON=/usr/bin/python3
"$PYTHON" -c 'import pyatspi' 2>/dev/null || fail "$PYTHON cannot import pyatspi (python3-pyatspi); run scripts/install-deps.sh"
locale -a | grep -qix 'zh_CN\.utf-\?8' || fail "no zh_CN.UTF-8 locale; run scripts/install-deps.sh"

start_xvfb
start_openbox
start_accessibility_bus
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# texts: every accessible of every window of the program, one a line: role, name,
#        description, then each action's description.
# press NAME: presses the push button named NAME.
cat >"$E2E_TMP/atspi.py" <<'PY'
import os, sys, time
import pyatspi

def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None

def walk(acc, out):
    fields = [acc.getRoleName(), acc.name, acc.description]
    # [quirk: Qt] Qt 6.4's bridge answers no action's localized name; its description it does.
    try:
        action = acc.queryAction()
        fields += [action.getDescription(i) for i in range(action.nActions)]
    except Exception:
        pass
    out.append((acc, "\t".join(fields)))
    for i in range(acc.childCount):
        walk(acc.getChildAtIndex(i), out)

if sys.argv[1] == "menu":
    # A menu is no window of the program's on the bus: a screen reader meets it as its
    # items take focus. Prints the entries (role, name) of the first menu whose item does,
    # "ready" once listening.
    from gi.repository import GLib
    heard = []
    def on_focus(event):
        item = event.source
        if event.detail1 == 1 and item.getRole() == pyatspi.ROLE_MENU_ITEM:
            menu = item.parent
            for i in range(menu.childCount):
                entry = menu.getChildAtIndex(i)
                heard.append(entry.getRoleName() + "\t" + entry.name)
            pyatspi.Registry.stop()
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    GLib.timeout_add(1000, lambda: print("ready", flush=True) and False)
    GLib.timeout_add(15000, lambda: pyatspi.Registry.stop() and False)
    pyatspi.Registry.start()
    for entry in heard:
        print(entry)
    sys.exit(0)

app = application(int(os.environ["VESSIK_PID"]))
if app is None:
    sys.exit(1)
found = []
for i in range(app.childCount):
    walk(app.getChildAtIndex(i), found)
if sys.argv[1] == "texts":
    for _, line in found:
        print(line)
elif sys.argv[1] == "press":
    for acc, _ in found:
        if acc.getRole() == pyatspi.ROLE_PUSH_BUTTON and acc.name == sys.argv[2]:
            acc.queryAction().doAction(0)
            sys.exit(0)
    sys.exit(1)
PY
atspi() { VESSIK_PID=$VESSIK_PID timeout 20 "$PYTHON" "$E2E_TMP/atspi.py" "$@"; }
# shows_text ROLE NAME: the program shows an accessible of ROLE named NAME.
shows_text() { atspi texts 2>/dev/null | awk -F'\t' -v r="$1" -v n="$2" '$1 == r && $2 == n {f = 1} END {exit !f}'; }

# language: LANG, LANGUAGE (- for none), then the words expected in it.
run_in() {
  local lang=$1 language=$2 name=$3
  export LANG=$lang LC_ALL=$lang
  if [ "$language" = - ]; then unset LANGUAGE; else export LANGUAGE=$language; fi
  note "$name: LANG=$lang LANGUAGE=${LANGUAGE:-}"

  # A missing list: the message box says why, in the words stderr says it, with Qt's own button.
  local dir
  dir=$(new_workdir "missing-$name")
  start_vessik "$dir"
  wait_for 30 "$name: the message box's $OK button" shows_text "push button" "$OK"
  shoot "$name-box"
  local said
  said=$(atspi texts | awk -F'\t' '$1 == "label" && $2 != "" {print $2}')
  [[ "$said" == *"$(cd "$dir" && pwd -P)/default.xml"* ]] || fail "$name: the box does not name the list: $said"
  [[ "$said" == *"$REASON"* ]] || fail "$name: the box does not give the system's reason ($REASON): $said"
  atspi press "$OK" || fail "$name: the $OK button could not be pressed"
  local rc=0
  wait "$VESSIK_PID" || rc=$?
  untrack "$VESSIK_PID"
  [ "$rc" -eq 1 ] || fail "$name: exit status $rc, not 1"
  [ "$(cat "$VESSIK_ERR")" = "Vessik: $said" ] || fail "$name: stderr and the box differ: $(cat "$VESSIK_ERR") / $said"
  local refusal="Vessik: ${REFUSAL//@/$(cd "$dir" && pwd -P)/default.xml}"
  [ "$(cat "$VESSIK_ERR")" = "$refusal" ] || fail "$name: stderr reads $(cat "$VESSIK_ERR"), not $refusal"

  # The empty panel's hint.
  dir=$(new_workdir "empty-$name")
  write_list "$dir/default.xml"
  start_vessik "$dir"
  wait_panel
  wait_for 20 "$name: the empty panel's hint" shows_text label "$HINT"
  shoot "$name-hint"
  stop_vessik

  # A line's actions as a screen reader offers them, and its menu, opened on the second of
  # five lines, where every move can act.
  dir=$(new_workdir "lines-$name")
  write_list "$dir/default.xml" "${LINES[@]}"
  start_vessik "$dir"
  wait_panel
  wait_for 20 "$name: the lines" shows_lines "$name-lines" 5
  atspi texts | grep -qF "$(printf '%s\t%s' "$OPEN_SAYS" "$REMOVE_SAYS")" ||
    fail "$name: the line's actions do not say '$OPEN_SAYS', '$REMOVE_SAYS': $(atspi texts | grep 'list item')"
  local heard=$E2E_TMP/$name-menu.heard
  atspi menu >"$heard" &
  local listener=$!
  PIDS+=("$listener")
  wait_for 20 "$name: the menu listener" grep -q ready "$heard"
  press 3 "$(band "$name-lines" 1 | awk '{print int(($2 + $3) / 2)}')" "$(middle_of "$name-lines" 1)"
  # Down goes to the menu once it is up (before, from line to line, which opens no menu).
  heard_menu() { ! kill -0 "$listener" 2>/dev/null || { xdotool key Down; false; }; }
  wait_for 20 "$name: the menu's items to take focus" heard_menu
  wait "$listener" || true
  untrack "$listener"
  shoot "$name-menu"
  local expected
  expected=$(printf 'menu item\t%s\n' "$OPEN" "$REMOVE"
    printf 'separator\t\n'
    printf 'menu item\t%s\n' "$MOVE_UP" "$MOVE_DOWN" "$MOVE_TOP" "$MOVE_BOTTOM")
  [ "$(grep -v '^ready$' "$heard")" = "$expected" ] ||
    fail "$name: the menu reads
$(grep -v '^ready$' "$heard")
not
$expected"
  xdotool key Escape

  # A line moved from the keyboard says where it went: the third of five, up one.
  xdotool windowactivate --sync "$PANEL"
  xdotool key Home Down Down ctrl+shift+Up
  wait_for 10 "$name: the notice '$MOVED'" shows_text notification "$MOVED"
  shoot "$name-moved"

  # A line whose file is gone: the notice and stderr say so in the same words.
  local gone="${OPEN_FAILED//@/${LINES[0]}}"
  press 1 130 "$(middle_of "$name-lines" 0)"
  wait_for 10 "$name: the notice '$gone'" shows_text notification "$gone"
  shoot "$name-gone"
  said_on_stderr() { grep -qxF "Vessik: $gone" "$VESSIK_ERR"; }
  wait_for 10 "$name: stderr's 'Vessik: $gone'" said_on_stderr
  stop_vessik
  echo "   $name: $said | $HINT | $(grep -v '^ready$' "$heard" | cut -f2 | paste -sd,) | $MOVED | $gone"
}

LINES=()
for name in alpha bravo charlie delta echo; do LINES+=("$E2E_TMP/$name.txt"); done

OK=确定 REASON=没有那个文件或目录 OPEN=打开 REMOVE=移除
MOVE_UP=上移 MOVE_DOWN=下移 MOVE_TOP=移到顶部 MOVE_BOTTOM=移到底部 MOVED="已移到第 2 项，共 5 项"
OPEN_SAYS=按系统默认的方式打开 REMOVE_SAYS=从面板上和列表中移除
HINT="把文件拖放到这里即可添加；也可以在文件管理器中复制文件，再按 Ctrl+V 粘贴到这里。"
# @ stands for the file.
REFUSAL="无法读取 @：$REASON" OPEN_FAILED="无法打开 @：没有这个文件或文件夹"
run_in zh_CN.UTF-8 - chinese
# LANGUAGE comes first, for Qt as for the C library's reasons.
run_in C.UTF-8 zh_CN:en language-list

OK=OK REASON="No such file or directory" OPEN=Open REMOVE=Remove
MOVE_UP="Move up" MOVE_DOWN="Move down" MOVE_TOP="Move to top" MOVE_BOTTOM="Move to bottom" MOVED="moved to 2 of 5"
OPEN_SAYS="Opens it as the file manager would" REMOVE_SAYS="Takes it off the panel and out of the list"
HINT="Drop files here to add them, or copy them in a file manager and paste them here with Ctrl+V."
REFUSAL="cannot read @: $REASON" OPEN_FAILED="cannot open @: no such file or folder"
run_in C.UTF-8 - english
