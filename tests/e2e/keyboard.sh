#!/usr/bin/env bash
# The panel without a mouse: keys sent to the active panel (Tab to a line, Return
# opens it, Delete takes it out of the list, Ctrl+V adds the files a file manager
# copied), and what a screen reader reads over AT-SPI: the window, its list of
# lines, each line's role, name, description and place in the list, and its open
# and remove actions invoked through the accessibility bus.
source "$(dirname "$0")/lib.sh"

# Debian's pyatspi is for Debian's python, not whichever python3 comes first on PATH.
PYTHON=/usr/bin/python3
"$PYTHON" -c 'import pyatspi' 2>/dev/null || fail "$PYTHON cannot import pyatspi (python3-pyatspi); run scripts/install-deps.sh"
command -v xclip >/dev/null || fail "xclip is missing; run scripts/install-deps.sh"

DATA=$E2E_TMP/data
mkdir -p "$DATA/a" "$DATA/b"
touch "$DATA/a/report.txt" "$DATA/b/report.txt" "$DATA/notes.txt"
# Two lines show the same name; only their paths tell them apart.
ENTRIES=("$DATA/a/report.txt" "$DATA/b/report.txt" "$DATA/notes.txt")
url_of() { echo "file://$1"; } # the paths here need no escaping

# clip_links URI...: the links on the clipboard as a file manager's Copy puts
# them there (text/uri-list), served by xclip until another owner takes it.
clip_links() {
  printf '%s\r\n' "$@" | xclip -quiet -selection clipboard -target text/uri-list -in >/dev/null 2>&1 &
  PIDS+=($!)
  wait_for 10 "the clipboard to hold the links" clip_holds "$1"
}
clip_holds() { [[ "$(xclip -out -selection clipboard -target text/uri-list 2>/dev/null)" == *"$1"* ]]; }

start_xvfb
start_openbox

# A private session bus and accessibility bus, as a desktop session has them.
start_accessibility_bus
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

WORK=$(new_workdir work)

# Reads the program's tree over AT-SPI, as a screen reader does.
#   tree: the window and everything in it, one a line, depth first: role, name,
#         description, actions, and an item's place "N of M" (its index in its
#         parent and the parent's child count, from which screen readers tell it)
#   focus: the item of the list that has focus
#   do ROW ACTION: invokes the action named ACTION of the list's item ROW
cat >"$E2E_TMP/atspi.py" <<'EOF'
import os, sys, time
import pyatspi

def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)

def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None

def window():
    pid = int(os.environ["VESSIK_PID"])
    deadline = time.monotonic() + 30
    while True:
        app = application(pid)
        if app is not None and app.childCount > 0:
            return app.getChildAtIndex(0)
        if time.monotonic() > deadline:
            fail("the program never appeared on the accessibility bus")
        time.sleep(0.2)

def actions(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]

def row(acc):
    fields = [acc.getRoleName(), acc.name, acc.description, ",".join(actions(acc))]
    if acc.getRole() == pyatspi.ROLE_LIST_ITEM:
        fields.append("%d of %d" % (acc.getIndexInParent() + 1, acc.parent.childCount))
    return "\t".join(fields)

def walk(acc):
    print(row(acc))
    for i in range(acc.childCount):
        walk(acc.getChildAtIndex(i))

def the_list(w):
    for i in range(w.childCount):
        child = w.getChildAtIndex(i)
        if child.getRole() == pyatspi.ROLE_LIST:
            return child
    fail("the window holds no list")

if sys.argv[1] == "listen":
    # Prints the name of each notification that shows, as a screen reader hears of it,
    # until one does or the time given runs out; "ready" once listening.
    from gi.repository import GLib
    heard = []
    def on_showing(event):
        if event.detail1 == 1 and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
            heard.append(event.source.name)
            pyatspi.Registry.stop()
    window()
    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    GLib.timeout_add(1000, lambda: print("ready", flush=True) and False)
    GLib.timeout_add(int(float(sys.argv[2]) * 1000), lambda: pyatspi.Registry.stop() and False)
    pyatspi.Registry.start()
    for name in heard:
        print("notification\t" + name)
    sys.exit(0)

w = window()
if sys.argv[1] == "tree":
    walk(w)
elif sys.argv[1] == "focus":
    items = the_list(w)
    focused = [items.getChildAtIndex(i) for i in range(items.childCount)]
    focused = [x for x in focused if x.getState().contains(pyatspi.STATE_FOCUSED)]
    if len(focused) != 1:
        fail("%d items have focus" % len(focused))
    print(row(focused[0]))
elif sys.argv[1] == "do":
    acc = the_list(w).getChildAtIndex(int(sys.argv[2]))
    names = actions(acc)
    if sys.argv[3] not in names:
        fail("line %s has no action %s, only %s" % (sys.argv[2], sys.argv[3], names))
    if not acc.queryAction().doAction(names.index(sys.argv[3])):
        fail("the action %s of line %s reported failure" % (sys.argv[3], sys.argv[2]))
EOF
atspi() { VESSIK_PID=$VESSIK_PID timeout 60 "$PYTHON" "$E2E_TMP/atspi.py" "$@"; }

start_list() {
  write_list "$WORK/default.xml" "${ENTRIES[@]}"
  cp "$WORK/default.xml" "$E2E_TMP/list.before"
  : >"$OPENED_LOG"
  start_vessik "$WORK"
  wait_panel
  wait_for 20 "all three lines to be painted" shows_lines base 3
  read -ra BASE <<<"$(hashes base 0 2)"
}

# list_after ID...: the list holding the entries of those ids, in the program's layout.
list_after() {
  {
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo '<settings>'
    for id in "$@"; do printf '\t<OpenFile id="%s" FilePath="%s"/>\n' "$id" "${ENTRIES[id - 1]}"; done
    echo '</settings>'
  } >"$E2E_TMP/list.expected"
}

start_list

note "hovering line 2 shows its whole path: the width keyboard focus must show"
hover 130 "$(middle_of base 1)"
hovered() {
  shoot hover
  [ "$(band hover 1 | cut -d' ' -f2,3)" != "$(band base 1 | cut -d' ' -f2,3)" ]
}
wait_for 10 "line 2 to show its path under the pointer" hovered
PATH_SPAN=$(band hover 1 | cut -d' ' -f2,3)
hover "$EMPTY_X" "$EMPTY_Y"
at_rest() {
  shoot "$1"
  [ "$(hashes "$1" 0 3)" = "${BASE[*]} none" ]
}
wait_for 10 "the lines at rest again" at_rest rest

note "the panel activated takes focus on the first line and shows nothing of it"
xdotool windowactivate --sync "$PANEL"
sleep 0.5 # a mark, if one were drawn on activation, would be there by now
at_rest activated || fail "activating the panel changed how its lines look"
path_on() { # path_on NAME K: line K wider than at rest, the others as they were
  shoot "$1"
  local k
  for k in 0 1 2; do
    [ "$k" -eq "$2" ] || [ "$(hashes "$1" "$k" "$k")" = "${BASE[k]}" ] || return 1
  done
  [ "$(band "$1" "$2" | cut -d' ' -f2,3)" != "$(band base "$2" | cut -d' ' -f2,3)" ]
}

note "the first Tab moves to line 2: it shows its whole path, as wide as under the pointer"
xdotool key Tab
wait_for 10 "line 2 to show its path" path_on tab2 1
FOCUS_SPAN=$(band tab2 1 | cut -d' ' -f2,3)
if [ "${PATH_SPAN%% *}" -eq 0 ]; then
  # The path (the test's folder has a random name) is wider than the panel: under the
  # pointer it runs past both edges, focused it is cut at the front and fits inside.
  [ "${FOCUS_SPAN%% *}" -gt 0 ] && [ "${FOCUS_SPAN##* }" -lt "${PATH_SPAN##* }" ] ||
    fail "the focused line spans $FOCUS_SPAN, not inside the panel (under the pointer $PATH_SPAN)"
else
  [ "$FOCUS_SPAN" = "$PATH_SPAN" ] || fail "the focused line spans $FOCUS_SPAN, under the pointer $PATH_SPAN"
fi
# The same text as under the pointer, so what differs is the focus mark.
[ "$(hashes tab2 1 1)" != "$(hashes hover 1 1)" ] || fail "the focused line shows no focus mark"
[ ! -s "$OPENED_LOG" ] || fail "moving focus opened something: $(cat "$OPENED_LOG")"

note "Return opens the focused line through the desktop shell"
xdotool key Return
wait_for 20 "xdg-open to be called" file_has_line "$OPENED_LOG"
sleep 1 # a second, stray call would come within this
[ "$(cat "$OPENED_LOG")" = "argc=1 [$(url_of "${ENTRIES[1]}")]" ] ||
  fail "xdg-open calls were: $(cat "$OPENED_LOG"), expected one for ${ENTRIES[1]}"
same_file "$WORK/default.xml" "$E2E_TMP/list.before" || fail "Return changed default.xml"

note "Delete takes the focused line out of the list; focus goes to the line moving up"
xdotool key Delete
wait_for 10 "default.xml to be rewritten" file_changed_from "$WORK/default.xml" "$E2E_TMP/list.before"
list_after 1 3
same_file "$WORK/default.xml" "$E2E_TMP/list.expected" ||
  fail "default.xml after Delete:$(echo; diff "$E2E_TMP/list.expected" "$WORK/default.xml")"
moved_up_focused() {
  shoot deleted
  [ "$(line_count_of deleted)" -eq 2 ] && [ "$(hashes deleted 0 0)" = "${BASE[0]}" ] &&
    [ "$(band deleted 1 | cut -d' ' -f2,3)" != "$(band base 2 | cut -d' ' -f2,3)" ]
}
wait_for 10 "two lines left, the second showing its path" moved_up_focused
xdotool key Return
second_call() { [ "$(line_count "$OPENED_LOG")" -ge 2 ]; }
wait_for 20 "the line now focused to open" second_call
[ "$(sed -n 2p "$OPENED_LOG")" = "argc=1 [$(url_of "${ENTRIES[2]}")]" ] ||
  fail "Return then opened $(sed -n 2p "$OPENED_LOG"), not ${ENTRIES[2]}"

note "Ctrl+V with two files a file manager copied adds both, after the others, in one list"
touch "$DATA/pasted one.txt" "$DATA/pasted-2.txt"
cp "$WORK/default.xml" "$E2E_TMP/list.before-paste"
clip_links "file://$DATA/pasted%20one.txt" "file://$DATA/pasted-2.txt"
xdotool key ctrl+v
wait_for 10 "default.xml to be rewritten" file_changed_from "$WORK/default.xml" "$E2E_TMP/list.before-paste"
{
  echo '<?xml version="1.0" encoding="utf-8"?>'
  echo '<settings>'
  printf '\t<OpenFile id="%s" FilePath="%s"/>\n' 1 "${ENTRIES[0]}" 3 "${ENTRIES[2]}" \
    3 "$DATA/pasted one.txt" 4 "$DATA/pasted-2.txt"
  echo '</settings>'
} >"$E2E_TMP/list.expected"
same_file "$WORK/default.xml" "$E2E_TMP/list.expected" ||
  fail "default.xml after Ctrl+V:$(echo; diff "$E2E_TMP/list.expected" "$WORK/default.xml")"
wait_for 10 "four lines on the panel" shows_lines pasted 4
[ "$(hashes pasted 0 0)" = "${BASE[0]}" ] || fail "the first line changed on the paste"
# The notice says what was added, for a screen reader to speak (it is no failure: stderr says nothing).
notice_shown pasted || fail "no notice says what the paste added"
! grep -q "added" "$VESSIK_ERR" || fail "the paste's notice went to stderr: $(cat "$VESSIK_ERR")"
wait_for 10 "the paste's notice to go" no_notice pasted-gone

note "Shift+Insert with a link to another computer adds nothing and says why"
cp "$WORK/default.xml" "$E2E_TMP/list.before-paste"
clip_links "file://elsewhere/shared/x.txt" "file://$DATA/notes.txt"
xdotool key shift+Insert
wait_for 10 "the notice" notice_shown refused
grep -qF 'cannot add file://elsewhere/shared/x.txt: it names the computer "elsewhere"' "$VESSIK_ERR" ||
  fail "the refusal's reason is not on stderr: $(cat "$VESSIK_ERR")"
same_file "$WORK/default.xml" "$E2E_TMP/list.before-paste" || fail "a refused paste changed default.xml"
[ "$(line_count_of refused)" -eq 4 ] || fail "the panel shows $(line_count_of refused) lines after a refused paste"
vessik_alive || fail "the program ended"
stop_vessik

note "Down past the bottom edge brings the next lines into sight; Return opens the one focused"
LONG_WORK=$(new_workdir long)
mkdir -p "$DATA/long"
LONG=()
for i in $(seq -w 0 59); do
  touch "$DATA/long/n$i.txt"
  LONG+=("$DATA/long/n$i.txt")
done
write_list "$LONG_WORK/default.xml" "${LONG[@]}"
cp "$LONG_WORK/default.xml" "$E2E_TMP/long.before"
: >"$OPENED_LOG"
pointer_to 0 0 # off the panel: no line hovered
start_vessik "$LONG_WORK"
wait_panel
wait_for 20 "the lines to be painted" shows_more_lines long 10
IN_SIGHT=$(line_count_of long)
[ "$IN_SIGHT" -lt 50 ] || fail "the panel shows $IN_SIGHT lines: too tall for this check"
xdotool windowactivate --sync "$PANEL"
xdotool key --delay 30 --repeat 50 Down
xdotool key Return
wait_for 20 "xdg-open to be called" file_has_line "$OPENED_LOG"
[ "$(cat "$OPENED_LOG")" = "argc=1 [$(url_of "${LONG[50]}")]" ] ||
  fail "after 50 Downs Return opened $(cat "$OPENED_LOG"), not ${LONG[50]}"
# Wholly in sight at the bottom (a line after it may be cut by the edge), its
# whole path the widest line there.
focused_at_bottom() {
  shoot long-down
  bands long-down | awk -v h="$PH" '
    { w = $3 - $2; if (w > max) { max = w; at = $1; bottom = $6 } }
    END { exit !(at >= NR - 2 && bottom < h - 1) }'
}
wait_for 10 "the focused line to be in sight at the bottom" focused_at_bottom
ITEM=$(atspi focus) || fail "reading the focused item failed"
[ "$ITEM" = "$(printf 'list item\tn50.txt\t%s\t%s\t51 of 60' "${LONG[50]}" "Press,Remove,SetFocus")" ] ||
  fail "over AT-SPI the focused item is: $ITEM"
same_file "$LONG_WORK/default.xml" "$E2E_TMP/long.before" || fail "moving through the lines changed default.xml"
echo "   $IN_SIGHT lines in sight; line 51 opened, 51 of 60 over AT-SPI"
stop_vessik

note "a screen reader reads the window and its lines over AT-SPI"
start_list
atspi tree >"$E2E_TMP/tree" || fail "reading the tree failed"
cat "$E2E_TMP/tree" | sed 's/^/   /'
ACTIONS="Press,Remove,SetFocus"
{
  printf '%s\t%s\t%s\t%s\n' frame Vessik "" "" list "" "" ""
  printf '%s\t%s\t%s\t%s\t%s\n' \
    "list item" report.txt "${ENTRIES[0]}" "$ACTIONS" "1 of 3" \
    "list item" report.txt "${ENTRIES[1]}" "$ACTIONS" "2 of 3" \
    "list item" notes.txt "${ENTRIES[2]}" "$ACTIONS" "3 of 3"
} >"$E2E_TMP/tree.expected"
same_file "$E2E_TMP/tree" "$E2E_TMP/tree.expected" ||
  fail "the tree over AT-SPI:$(echo; diff "$E2E_TMP/tree.expected" "$E2E_TMP/tree")"

note "the open action of line 2 opens it"
atspi do 1 Press || fail "invoking Press failed"
wait_for 20 "xdg-open to be called" file_has_line "$OPENED_LOG"
sleep 1
[ "$(cat "$OPENED_LOG")" = "argc=1 [$(url_of "${ENTRIES[1]}")]" ] ||
  fail "xdg-open calls were: $(cat "$OPENED_LOG"), expected one for ${ENTRIES[1]}"
same_file "$WORK/default.xml" "$E2E_TMP/list.before" || fail "the open action changed default.xml"

note "the remove action of line 1 takes it off the panel and out of the list"
atspi do 0 Remove || fail "invoking Remove failed"
wait_for 10 "default.xml to be rewritten" file_changed_from "$WORK/default.xml" "$E2E_TMP/list.before"
list_after 2 3
same_file "$WORK/default.xml" "$E2E_TMP/list.expected" ||
  fail "default.xml after the remove action:$(echo; diff "$E2E_TMP/list.expected" "$WORK/default.xml")"
removed_from_tree() {
  atspi tree >"$E2E_TMP/tree" || return 1
  [ "$(grep -c 'list item' "$E2E_TMP/tree")" -eq 2 ] && ! grep -qF "${ENTRIES[0]}" "$E2E_TMP/tree" &&
    grep -qF "$(printf 'notes.txt\t%s\t%s\t2 of 2' "${ENTRIES[2]}" "$ACTIONS")" "$E2E_TMP/tree"
}
wait_for 10 "the removed line to leave the tree" removed_from_tree
note "a notice on the panel is a notification a screen reader hears as it shows"
atspi listen 20 >"$E2E_TMP/heard" 2>"$E2E_TMP/listen.err" &
LISTENER=$!
PIDS+=("$LISTENER")
listening() { grep -q '^ready' "$E2E_TMP/heard"; }
wait_for 20 "the listener to be ready" listening
rm "$WORK/default.xml"
wait "$LISTENER" || fail "listening failed: $(cat "$E2E_TMP/listen.err")"
untrack "$LISTENER"
NOTICE="cannot read default.xml: No such file or directory; the panel keeps the lines it last read"
grep -qxF "$(printf 'notification\t%s' "$NOTICE")" "$E2E_TMP/heard" ||
  fail "no notification \"$NOTICE\" was announced; heard: $(cat "$E2E_TMP/heard")"
atspi tree >"$E2E_TMP/tree" || fail "reading the tree failed"
grep -qxF "$(printf 'notification\t%s\t\t' "$NOTICE")" "$E2E_TMP/tree" ||
  fail "the notice is not in the tree as a notification:$(echo; cat "$E2E_TMP/tree")"
echo "   heard: $NOTICE"

[ "$(grep -cv '^Vessik: ' "$VESSIK_ERR")" -eq 0 ] || fail "unexpected stderr: $(cat "$VESSIK_ERR")"
vessik_alive || fail "the program ended"
note "keyboard: all checks passed"
