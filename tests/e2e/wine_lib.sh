# Shared by the end-to-end runs under wine, sourced after lib.sh: a fresh wine prefix of the
# run's own, the panel's window found and measured, the pointer moved in its client area.

for tool in wine wineboot wineserver unzip; do
  command -v "$tool" >/dev/null || fail "$tool is missing; run scripts/install-deps.sh windows"
done

# Wine hands the environment on: a Qt platform named here would be looked for in the package.
unset QT_QPA_PLATFORM QT_PLUGIN_PATH WINEPATH
# A fresh prefix, the user's machine: nothing but what the package brings.
export WINEPREFIX=$E2E_TMP/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine_end() {
  local proc env
  wineserver -k 2>/dev/null || true
  # A server that ended on its own leaves wine's services behind, waiting on pipes for ever (seen
  # after full Windows runs): whatever wine started with this prefix and still runs goes too.
  for proc in /proc/[0-9]*; do
    { mapfile -t -d '' env < "$proc/environ"; } 2>/dev/null || continue
    [[ " ${env[*]} " == *" WINEPREFIX=$WINEPREFIX "* && " ${env[*]} " == *" WINELOADER="* ]] &&
      kill -KILL "${proc#/proc/}" 2>/dev/null
  done
  return 0
}
wine_cleanup() {
  local rc=$?
  wine_end
  cleanup "$rc"
}
trap wine_cleanup EXIT

# win_path PATH: the path as wine shows it to Windows programs (drive Z: is /).
win_path() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
# crlf_list FILE PATH...: a list as the program writes it on Windows, ids from 1.
crlf_list() {
  write_list "$@"
  sed -i 's/$/\r/' "$1"
}

# start_wine DIR: vessik.exe of DIR, started there as a double click would.
start_wine() {
  RUNS=$((RUNS + 1))
  VESSIK_ERR=$E2E_TMP/vessik-$RUNS.err
  (cd "$1" && exec wine vessik.exe) >"$E2E_TMP/vessik-$RUNS.out" 2>"$VESSIK_ERR" &
  VESSIK_PID=$!
  PIDS+=("$VESSIK_PID")
}

# The only window named Vessik while the panel runs; wine's own pids are not the window's.
wine_panel_mapped() {
  # A panel started through the shell has no process of ours to watch.
  [ -z "${VESSIK_PID:-}" ] || vessik_alive || fail "vessik.exe exited early; stderr: $(cat "$VESSIK_ERR")"
  PANEL=$(xdotool search --onlyvisible --name '^Vessik$' 2>/dev/null | head -n1) || true
  [ -n "$PANEL" ]
}
# Waits for the panel; sets PANEL, its X window's place and size (WX, WY, WW, WH) and, once
# measure_client has found where the client area lies in it, that area's (PX, PY, PW, PH).
wait_wine_panel() {
  wait_for 60 "the Vessik window" wine_panel_mapped
  read -r WX WY WW WH < <(geometry_of "$PANEL")
  if [ -n "${DX:-}" ]; then
    PX=$((WX + DX)) PY=$((WY + DY))
  fi
}

# A translucent window gets no frame from the window manager: wine draws the
# Windows frame and title bar into the X window itself. The client area of an
# empty panel is one colour but for its hint in the middle: the runs of it across
# the upper half and down the left side.
# Measured again until that run is the panel's size: before the first paint
# the window is all one colour, frame included.
measure_client() {
  wait_for 30 "the panel's ${PANEL_W}x$PANEL_H client area to be painted" client_measured
  PX=$((WX + DX)) PY=$((WY + DY))
  echo "   window ${WW}x${WH} at $WX,$WY; client area ${PW}x${PH} at +$DX+$DY"
}
client_measured() {
  local shot=$E2E_TMP/client.ppm
  import -window root "$shot"
  read -r DX DY PW PH < <(convert "$shot" -crop "${WW}x${WH}+${WX}+${WY}" +repage -depth 8 rgb:- |
    od -An -tu1 -v -w3 | awk -v w="$WW" -v h="$WH" '
      { i = NR - 1; c[i % w, int(i / w)] = $0 }
      END {
        # Above the middle, where an empty panel shows its hint, and down the left
        # of the client area, which the hint does not reach.
        cx = int(w / 2); cy = int(h / 4); bg = c[cx, cy]
        for (x0 = cx; x0 > 0 && c[x0 - 1, cy] == bg; x0--) {}
        for (x1 = cx; x1 < w - 1 && c[x1 + 1, cy] == bg; x1++) {}
        vx = x0 + 2
        for (y0 = cy; y0 > 0 && c[vx, y0 - 1] == bg; y0--) {}
        for (y1 = cy; y1 < h - 1 && c[vx, y1 + 1] == bg; y1++) {}
        print x0, y0, x1 - x0 + 1, y1 - y0 + 1
      }')
  # [quirk: wine] The innermost line of its frame is drawn in the same colour as the panel: one pixel a side.
  if [ "${PW}x${PH}" = "$((PANEL_W + 2))x$((PANEL_H + 2))" ]; then
    DX=$((DX + 1)) DY=$((DY + 1)) PW=$((PW - 2)) PH=$((PH - 2))
  fi
  [ "${PW}x${PH}" = "${PANEL_W}x${PANEL_H}" ]
}

# The pointer to, or a click at, X,Y of the client area.
whover() { pointer_to $((PX + $1)) $((PY + $2)); }
wpress() {
  whover "$2" "$3"
  xdotool click "$1"
}

painted() {
  shoot "$1"
  [ "$(line_count_of "$1")" -ge "$2" ]
}

