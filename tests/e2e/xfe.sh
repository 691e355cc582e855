# Dragging from a real file manager (xfe): sourced after lib.sh by the end-to-end
# scripts that drop files onto the panel. drop expects WORK, the program's folder.
command -v xfe >/dev/null || fail "xfe is missing; run scripts/install-deps.sh"

# xfe's details view at 800x600: the list's rows, in window coordinates; row 0 is "..".
readonly XFE_W=800 XFE_H=600 ROW_X=210 ROW0_Y=176 ROW_H=21
readonly DROP_ATTEMPTS=3

mkdir -p "$HOME/.config/xfe"
# Run as root, xfe opens with a dialog that would sit over its file list.
printf '[OPTIONS]\nroot_warn=0\nwidth=%s\nheight=%s\n' "$XFE_W" "$XFE_H" >"$HOME/.config/xfe/xferc"

# start_xfe DIR: xfe showing DIR at the screen's top left; sets XFE, XFE_X, XFE_Y.
start_xfe() {
  local dir=$1
  xfe "$dir" >"$E2E_TMP/xfe.log" 2>&1 &
  XFE_PID=$!
  PIDS+=("$XFE_PID")
  xfe_up() {
    kill -0 "$XFE_PID" 2>/dev/null || fail "xfe exited: $(cat "$E2E_TMP/xfe.log")"
    if xdotool search --onlyvisible --pid "$XFE_PID" --name '^Warning$' >/dev/null 2>&1; then
      fail "xfe shows a warning dialog; its root_warn setting did not take"
    fi
    XFE=$(xdotool search --onlyvisible --pid "$XFE_PID" --name "^Xfe.* - $dir\$" 2>/dev/null | head -n1) || true
    [ -n "$XFE" ]
  }
  wait_for 30 "xfe to show $dir" xfe_up
  xdotool windowsize "$XFE" "$XFE_W" "$XFE_H" windowmove "$XFE" 0 0
  # A window manager puts its frame at 0,0 and the list a little lower.
  xfe_placed() {
    local w h
    read -r XFE_X XFE_Y w h < <(xwininfo -id "$XFE" | awk '
      /Absolute upper-left X:/ {x = $NF} /Absolute upper-left Y:/ {y = $NF}
      /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF} END {print x, y, w, h}')
    [ "$w,$h" = "$XFE_W,$XFE_H" ] && ((XFE_X >= 0 && XFE_X <= 10 && XFE_Y >= 0 && XFE_Y <= 40))
  }
  wait_for 10 "xfe to move to the top left at ${XFE_W}x$XFE_H" xfe_placed
}

stop_xfe() {
  kill "$XFE_PID"
  wait "$XFE_PID" 2>/dev/null || true
  untrack "$XFE_PID"
}

# select_rows ROW...: a click below the rows clears what an earlier attempt
# left selected, then a plain click on the first, control-clicks on the rest.
select_rows() {
  local row first=1
  pointer_to "$ROW_X" $((ROW0_Y + 12 * ROW_H)) "$XFE"
  xdotool click 1
  sleep 1
  for row in "$@"; do
    pointer_to "$ROW_X" $((ROW0_Y + row * ROW_H)) "$XFE"
    if ((first)); then
      xdotool click 1
      first=0
    else
      xdotool keydown ctrl click 1 keyup ctrl
    fi
    sleep 1 # apart, two clicks are never taken for a double click, which would open the file
  done
}

# drag_row ROW: presses on ROW of xfe's list and lets go over the panel (at row
# DROP_Y of its content, EMPTY_Y unless set), moving in steps so that both sides
# see the drag start and pass over the target.
drag_row() {
  local sx=$((XFE_X + ROW_X)) sy=$((XFE_Y + ROW0_Y + $1 * ROW_H))
  local tx=$((PX + PW / 2)) ty=$((PY + ${DROP_Y:-$EMPTY_Y})) p
  local steps=("$((sx + 4)) $((sy + 2))" "$((sx + 20)) $((sy + 8))"
    "$(((3 * sx + tx) / 4)) $(((3 * sy + ty) / 4))" "$(((sx + tx) / 2)) $(((sy + ty) / 2))"
    "$(((sx + 3 * tx) / 4)) $(((sy + 3 * ty) / 4))" "$((tx - 10)) $((ty - 5))" "$tx $ty")
  # DROP_JUMP set: from the drag's start straight onto the target, as a pointer that jumps moves.
  [ -z "${DROP_JUMP:-}" ] || steps=("$((sx + 4)) $((sy + 2))" "$((sx + 20)) $((sy + 8))" "$tx $ty" "$tx $ty")
  pointer_to "$sx" "$sy"
  sleep 0.2
  xdotool mousedown 1
  for p in "${steps[@]}"; do
    # shellcheck disable=SC2086
    xdotool mousemove $p
    sleep 0.15
  done
  xdotool mouseup 1
}

# drop_until CHECK ROW...: selects the rows in xfe and drags them onto the
# panel, again if nothing arrived, until the command CHECK succeeds.
drop_until() {
  local check=$1 attempt end
  shift
  for ((attempt = 1; attempt <= DROP_ATTEMPTS; attempt++)); do
    select_rows "$@"
    drag_row "$1"
    end=$((SECONDS + 10))
    while ((SECONDS < end)); do
      "$check" && return 0
      sleep 0.1
    done
    echo "   drag attempt $attempt delivered nothing"
    shoot "failed-drag-$attempt"
  done
  fail "$DROP_ATTEMPTS drags from xfe delivered nothing (see failed-drag-*.ppm)"
}

# drop ROW...: drop_until default.xml changes.
list_changed_by_drop() { file_changed_from "$WORK/default.xml" "$E2E_TMP/list.before-drop"; }
drop() {
  cp "$WORK/default.xml" "$E2E_TMP/list.before-drop"
  drop_until list_changed_by_drop "$@"
}

