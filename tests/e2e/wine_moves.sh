# Sourced by wine.sh: lines moved under wine as on Linux, on the panel of three lines
# (ids 1, 3, 4) its middle press left: Ctrl+Shift+Down, a right-button drag back, and
# the wheel over a long list reaching its last line. The list ends as it began.

# moves_list ID...: the CR LF list of those entries of ENTRIES (id N is ENTRIES[N-1]).
moves_list() {
  local id
  {
    printf '%s\r\n' '<?xml version="1.0" encoding="utf-8"?>' '<settings>'
    for id in "$@"; do printf '\t<OpenFile id="%s" FilePath="%s"/>\r\n' "$id" "${ENTRIES[id - 1]}"; done
    printf '%s\r\n' '</settings>'
  } >"$E2E_TMP/moves.expected"
}
moves_saved() { same_file "$APP/default.xml" "$E2E_TMP/moves.expected"; }

wine_moves() {
  local before=$E2E_TMP/moves.before y0 y1 step
  cp "$APP/default.xml" "$before"
  note "under wine Ctrl+Shift+Down moves the focused first line down a place"
  xdotool windowactivate --sync "$PANEL"
  xdotool key ctrl+shift+Down
  moves_list 3 1 4
  wait_for 10 "the move to be saved" moves_saved
  whover "$EMPTY_X" "$EMPTY_Y"
  wait_for 10 "three lines" painted moves-keyed 3

  note "under wine a right-button drag of the second line onto the first puts it back"
  y0=$(middle_of moves-keyed 0)
  y1=$(middle_of moves-keyed 1)
  whover 130 "$y1"
  xdotool mousedown 3
  for step in 1 2 3 4; do whover 130 $((y1 + (y0 - y1) * step / 4)); done
  xdotool mouseup 3
  moves_list 1 3 4
  wait_for 10 "the drag to be saved" moves_saved
  same_file "$APP/default.xml" "$before" || fail "the list after the moves is not as before"

  note "under wine the wheel over 60 lines reaches the last, which opens as any other"
  # The keyboard move's notice, gone first: it would hide the lowest lines.
  wait_for 20 "the notice to go" no_notice moves-quiet
  local i long=() starts
  for i in $(seq 1 59); do long+=("$(win_path "$DATA/n$i.txt")"); done
  long+=("${ENTRIES[3]}")
  crlf_list "$E2E_TMP/long.xml" "${long[@]}"
  mv -f "$E2E_TMP/long.xml" "$APP/default.xml"
  wait_for 20 "the long list" painted moves-long 20
  whover 130 "$(middle_of moves-long 5)"
  xdotool click --repeat 60 --delay 20 5
  at_the_end() {
    shoot moves-end
    bands moves-end | tail -n1 | awk -v h="$PH" '{exit !($6 < h - 1)}' &&
      [ "$(hashes moves-end 0 0)" != "$(hashes moves-long 0 0)" ]
  }
  wait_for 10 "the column at its end" at_the_end
  starts=$(line_count "$MARKER_LOG")
  wpress 1 130 "$(bands moves-end | tail -n1 | awk '{print int(($5 + $6) / 2)}')"
  started_again() { [ "$(line_count "$MARKER_LOG")" -gt "$starts" ]; }
  wait_for 30 "the handler to be started for the last line" started_again
  [ "$(tail -n1 "$MARKER_LOG")" = "argc=1 [$(win_path "$MARKED")]" ] ||
    fail "the lowest line after the wheel started the handler with $(tail -n1 "$MARKER_LOG")"
  cp "$before" "$E2E_TMP/moves.back"
  mv -f "$E2E_TMP/moves.back" "$APP/default.xml"
  whover "$EMPTY_X" "$EMPTY_Y"
  back_to_three() {
    shoot moves-back
    [ "$(line_count_of moves-back)" -eq 3 ]
  }
  wait_for 20 "the three lines again" back_to_three
}
