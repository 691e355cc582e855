#!/usr/bin/env bash
# The lines readable on every theme, from screenshots: on Qt's default
# palette, under a dark qt6ct scheme, after switching schemes while the panel
# runs, and under a high-contrast scheme. Xvfb runs no compositor, so the
# window's 65 % opacity is a hint nobody acts on: the screen shows the panel's
# own pixels, as a desktop without compositing does, and those are measured.
source "$(dirname "$0")/lib.sh"

[ -f /usr/share/qt6ct/colors/darker.conf ] || fail "qt6ct is missing; run scripts/install-deps.sh"

# measure NAME: "background core pixels ratio over-black over-white" for the
# panel in screenshot NAME. The background is the colour most of the panel
# has; the glyphs' core is the colour, held by at least 8 pixels, that stands
# out most from it (anti-aliased edges lie between the two); ratio is their
# contrast as the web's accessibility guidelines define it. The last two are
# the same ratio were the window composited at 65 % over black or white.
measure() {
  convert "$E2E_TMP/$1.ppm" -crop "${PW}x${PH}+${PX}+${PY}" +repage -depth 8 rgb:- |
    od -An -tu1 -v -w3 |
    awk '
      function lin(c) { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
      function lum(r, g, b) { return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b) }
      function ratio(a, b) { return a > b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05) }
      function over(c, behind) { return 0.65 * c + 0.35 * behind }
      { n[$1 "," $2 "," $3]++ }
      END {
        for (c in n) if (n[c] > n[bg] || bg == "") bg = c
        split(bg, b, ",")
        lb = lum(b[1], b[2], b[3])
        best = 0
        for (c in n) {
          if (n[c] < 8 || c == bg) continue
          split(c, k, ",")
          r = ratio(lum(k[1], k[2], k[3]), lb)
          if (r > best) { best = r; core = c }
        }
        if (core == "") { print bg, "none", 0, 0, 0, 0; exit }
        split(core, k, ",")
        black = ratio(lum(over(k[1], 0), over(k[2], 0), over(k[3], 0)), lum(over(b[1], 0), over(b[2], 0), over(b[3], 0)))
        white = ratio(lum(over(k[1], 255), over(k[2], 255), over(k[3], 255)),
                      lum(over(b[1], 255), over(b[2], 255), over(b[3], 255)))
        printf "%s %s %d %.2f %.2f %.2f\n", bg, core, n[core], best, black, white
      }'
}

# shows NAME: a new screenshot NAME, measured into BG CORE COUNT RATIO; true once a line is drawn.
shows() {
  shoot "$1"
  read -r BG CORE COUNT RATIO OVER_BLACK OVER_WHITE < <(measure "$1")
  [ "$CORE" != none ]
}
# readable NAME [CORE]: as shows, and the core stands out at least 4.5:1 (and is CORE).
readable() {
  shows "$1" || return 1
  awk -v r="$RATIO" 'BEGIN {exit !(r >= 4.5)}' || return 1
  [ -z "${2:-}" ] || [ "$CORE" = "$2" ]
}
report() {
  echo "   $1: background ($BG), glyph cores ($CORE) x$COUNT: $RATIO:1 (composited at 65 % over black $OVER_BLACK:1, over white $OVER_WHITE:1)"
}

QT6CT=$HOME/.config/qt6ct
mkdir -p "$QT6CT"
# use_scheme FILE: qt6ct's settings with FILE's colours, put in place in one rename as a settings dialog does.
use_scheme() {
  printf '[Appearance]\ncolor_scheme_path=%s\ncustom_palette=true\nstyle=Fusion\n' "$1" >"$QT6CT/qt6ct.conf.new"
  mv "$QT6CT/qt6ct.conf.new" "$QT6CT/qt6ct.conf"
}
DARKER=/usr/share/qt6ct/colors/darker.conf
SIMPLE=/usr/share/qt6ct/colors/simple.conf
# Black on white in active and inactive windows alike: a high-contrast scheme.
HIGH=$E2E_TMP/high-contrast.conf
awk -F= '/^active_colors=/ {a = $2} END {print "[ColorScheme]"; print "active_colors=" a;
  print "inactive_colors=" a; print "disabled_colors=" a}' /usr/share/qt6ct/colors/airy.conf >"$HIGH"

WORK=$(new_workdir work)
write_list "$WORK/default.xml" /srv/vessik-e2e/Readable.txt /srv/vessik-e2e/another.odt
start_xvfb 1920x1080

note "Qt's default palette: pure blue on the panel's background"
unset QT_QPA_PLATFORMTHEME
start_vessik "$WORK"
wait_panel
wait_for 20 "a line drawn" shows default
report default
readable default 0,0,255 || fail "default palette: cores $CORE on $BG, $RATIO:1"
stop_vessik

note "qt6ct's darker scheme: pure blue on a light background of the panel's own"
export QT_QPA_PLATFORMTHEME=qt6ct
use_scheme "$DARKER"
start_vessik "$WORK"
wait_panel
wait_for 20 "a line drawn" shows darker
report darker
readable darker 0,0,255 || fail "darker: cores $CORE on $BG, $RATIO:1"

note "switched to qt6ct's simple scheme while running: blue on the scheme's own light window colour"
use_scheme "$SIMPLE"
on_simple() { shows simple && [ "$BG" = 239,235,231 ]; }
wait_for 20 "the panel on simple's window colour" on_simple
report simple
readable simple 0,0,255 || fail "simple: cores $CORE on $BG, $RATIO:1"

note "back to darker while running: readable again once qt6ct applies it"
use_scheme "$DARKER"
left_simple() { shows darker-again && [ "$BG" != 239,235,231 ]; }
wait_for 20 "the scheme to change from simple" left_simple
# qt6ct sets its palette on each widget; the panel's own follows within a second.
wait_for 5 "blue lines readable on the panel after the switch (now $CORE on $BG)" readable darker-again 0,0,255
report darker-again
stop_vessik

note "a high-contrast scheme: the system's own text and background colours"
use_scheme "$HIGH"
start_vessik "$WORK"
wait_panel
wait_for 20 "a line drawn" shows high
report high
[ "$BG $CORE" = "255,255,255 0,0,0" ] || fail "high contrast: cores $CORE on $BG, not black on white"
stop_vessik
[ ! -s "$VESSIK_ERR" ] || fail "unexpected stderr: $(cat "$VESSIK_ERR")"
note "contrast: all checks passed"
