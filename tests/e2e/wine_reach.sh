# Sourced by wine.sh: what a pointer that jumps, a far keyboard move and a scaled small screen leave
# on the panel under wine. wine_reach runs on a panel of its own beside the plain desktop;
# wine_scale on wine's virtual desktop, which the run has by then.

# jump_over X Y: the pointer straight to X,Y of the client area, no motion in between.
jump_over() { xdotool mousemove $((PX + $1)) $((PY + $2)); }
# Off the panel and xfe both.
jump_off() { xdotool mousemove 1500 1000; }

# A drop that ends over a line, then a middle press between lines and the pointer off the panel,
# each reached in one jump, three rounds: every line after as a fresh panel shows it.
wine_hover_jumps() {
  local dir=$1 from=$E2E_TMP/jump-from round n after fresh k differ=()
  mkdir -p "$from"
  for round in 1 2 3; do touch "$from/jumped-$round.txt"; done
  WORK=$dir
  start_xfe "$from"
  for round in 1 2 3; do
    shoot "jump-$round"
    DROP_JUMP=1 DROP_Y=$(middle_of "jump-$round" $((round - 1))) drop "$round"
    jump_over "$EMPTY_X" "$EMPTY_Y"
    xdotool click 2
    jump_off
  done
  stop_xfe
  n=$(grep -c '<OpenFile' "$dir/default.xml")
  settled() {
    shoot jump-after
    [ "$(line_count_of jump-after)" -eq "$n" ]
  }
  wait_for 10 "the $n lines" settled
  after=$(hashes jump-after 0 $((n - 1)))
  stop_vessik
  start_wine "$dir"
  wait_wine_panel
  jump_off
  wait_for 30 "the $n lines of a fresh panel" painted jump-fresh "$n"
  fresh=$(hashes jump-fresh 0 $((n - 1)))
  if [ "$after" != "$fresh" ]; then
    read -ra a <<<"$after"
    read -ra f <<<"$fresh"
    for ((k = 0; k < n; k++)); do [ "${a[k]}" = "${f[k]}" ] || differ+=("$((k + 1))"); done
    fail "under wine after 3 drops over a line, lines ${differ[*]} of $n differ from a fresh panel's (jump-after.ppm, jump-fresh.ppm)"
  fi
  echo "   3 drops over a line and a middle press between lines, pointer jumping: $n lines as a fresh panel shows them"
}

# End on 1,500 lines: the first new picture of the panel is its last: line 1,500 at the foot, focused.
# Then the keypad's Enter and Delete (a screen reader's keys) open and remove nothing.
wine_far_end() {
  local dir=$1 i lines=() last=$DATA/last.vessikmark before_last=$DATA/before-last.vessikmark start_shot shots=0 h
  touch "$last" "$before_last"
  for i in $(seq 1 1498); do lines+=("$(win_path "$DATA/far-$i.txt")"); done
  lines+=("$(win_path "$before_last")" "$(win_path "$last")")
  stop_vessik
  crlf_list "$dir/default.xml" "${lines[@]}"
  cp "$dir/default.xml" "$E2E_TMP/far.before"
  start_wine "$dir"
  wait_wine_panel
  jump_off
  wait_for 30 "the first lines of 1,500" painted far-start 20
  xdotool windowactivate --sync "$PANEL"
  # Home: focus on the first line by the keyboard, its mark painted.
  xdotool key Home
  focus_painted() {
    shoot far-focused
    [ "$(hashes far-focused 0 0)" != "$(hashes far-start 0 0)" ]
  }
  wait_for 10 "the first line's focus mark" focus_painted
  start_shot=$(convert "$E2E_TMP/far-focused.ppm" -crop "${PW}x${PH}+${PX}+${PY}" +repage -depth 8 rgb:- | md5sum)
  xdotool key End
  # Every picture until the column has moved is the one before; the first that differs must be the end.
  moved() {
    shots=$((shots + 1))
    shoot "far-end"
    h=$(convert "$E2E_TMP/far-end.ppm" -crop "${PW}x${PH}+${PX}+${PY}" +repage -depth 8 rgb:- | md5sum)
    [ "$h" != "$start_shot" ]
  }
  wait_for 20 "the column to move after End" moved
  # At the end the last line reaches the foot, a line's height at most above it.
  bands far-end | tail -n1 | awk -v h="$PH" -v first="$(band far-end 0)" '
    { split(first, f, " "); lh = f[6] - f[5] + 1; exit !($6 < h && $6 >= h - 2 * lh - 2) }' ||
    fail "the first picture after End does not end at the foot (far-end.ppm): $(bands far-end | tail -n1)"
  # Each keypad key, then a move and Return onto a line of the handler's type: that start, the
  # only one, comes after anything the keypad key did.
  opened_after() {
    local starts
    starts=$(line_count "$MARKER_LOG")
    xdotool key "$1" "$2" Return
    started() { [ "$(line_count "$MARKER_LOG")" -gt "$starts" ]; }
    wait_for 30 "Return after $1 to start the handler" started
    [ "$(tail -n +$((starts + 1)) "$MARKER_LOG")" = "argc=1 [$(win_path "$3")]" ] ||
      fail "$1, $2 and Return started: $(tail -n +$((starts + 1)) "$MARKER_LOG")"
  }
  opened_after KP_Enter Up "$before_last"
  opened_after KP_Delete Down "$last"
  same_file "$dir/default.xml" "$E2E_TMP/far.before" || fail "keypad Delete changed the list"
  # Back on the last line, the column at its end: the picture End painted first, pixel for pixel.
  shoot far-after
  [ "$(convert "$E2E_TMP/far-after.ppm" -crop "${PW}x${PH}+${PX}+${PY}" +repage -depth 8 rgb:- | md5sum)" = "$h" ] ||
    fail "the first picture after End (far-end.ppm) is not the column at its end (far-after.ppm)"
  echo "   End: line 1,500 at the foot in the first new picture ($shots taken); KP_Enter and KP_Delete did nothing"
}

wine_reach() {
  local dir
  note "under wine a pointer that jumps over drops and a middle press leaves no line showing its path"
  dir=$(unpack reach)
  crlf_list "$dir/default.xml" "${ENTRIES[0]}" "${ENTRIES[1]}" "${ENTRIES[3]}"
  start_wine "$dir"
  wait_wine_panel
  jump_off
  wait_for 30 "three lines" painted reach-start 3
  wine_hover_jumps "$dir"
  note "under wine End on 1,500 lines moves the column once; the keypad's Enter and Delete do nothing"
  wine_far_end "$dir"
  stop_vessik
}

# At 200 % on a 1920x1080 screen the panel takes the work area's height: its foot on the screen,
# lines painted down to it. A screen of its own, wine's plain desktop on it.
wine_scale() {
  local dir i lines=() frame_w=$DX last n
  note "under wine at 200 % on a 1920x1080 screen: the panel takes the screen's height, every line on it"
  wine reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1 || fail "cannot leave the virtual desktop"
  wine_end
  start_xvfb 1920x1080
  start_openbox
  dir=$(unpack scale)
  for i in $(seq -w 0 99); do lines+=("$(win_path "$DATA/s$i.txt")"); done
  crlf_list "$dir/default.xml" "${lines[@]}"
  # [quirk: wine] a variable named QT_... reaches Windows programs only as WINEQT_...
  export WINEQT_SCALE_FACTOR=2
  start_wine "$dir"
  unset WINEQT_SCALE_FACTOR
  wait_wine_panel
  # wine draws the frame into the window, as wide as on the panel at 100 %.
  scaled_painted() {
    read -r WX WY WW WH < <(geometry_of "$PANEL")
    PX=$((WX + DX)) PY=$((WY + DY)) PW=$((WW - 2 * frame_w)) PH=$((WH - DY - frame_w))
    painted scale-200 20
  }
  wait_for 30 "the scaled panel's lines" scaled_painted
  echo "   window ${WW}x$WH at $WX,$WY; client area ${PW}x$PH at $PX,$PY"
  ((PW >= 2 * PANEL_W - 4 && PW <= 2 * PANEL_W + 4)) || fail "200 %: the client area is $PW wide, not about $((2 * PANEL_W))"
  ((PH < 2 * PANEL_H)) || fail "200 %: the client area is $PH high, taller than the screen allows"
  ((WX >= 0 && WY >= 0 && WX + WW <= 1920 && WY + WH <= 1080)) ||
    fail "200 %: the window ${WW}x$WH at $WX,$WY is not wholly on the 1920x1080 screen"
  # The lowest line ends within two lines' height of the foot: the panel is full of lines, all on the screen.
  last=$(bands scale-200 | tail -n1 | awk '{print $6}')
  n=$(line_count_of scale-200)
  ((last >= PH - 2 * (PH / n) - 2)) || fail "200 %: the last line painted ends at row $last of $PH (scale-200.ppm)"
  echo "   $n lines painted, the lowest ending at row $last of $PH"
  stop_vessik
}
