#!/usr/bin/env bash
# Builds the Debian package in a fresh copy of the tree and checks it as a user's
# Debian 12 takes it: lintian, appstreamcli, desktop-file-validate and man on the
# package; then, in a clean Debian 12 made with debootstrap from the archive this
# machine's apt uses (its updates and security suites too), apt installs it, the
# menu entry and `vessik` start the panel for new users under Xvfb, and apt purge
# leaves no file of the package and keeps the users' folders. Needs root (debootstrap,
# chroot). The package and the logs are kept in $VESSIK_DEB_OUT (default build-deb/).
#   bash scripts/deb.sh
set -euo pipefail
cd "$(dirname "$0")/.."
TREE=$PWD
OUT=${VESSIK_DEB_OUT:-$TREE/build-deb}

fail() {
  echo "deb.sh: FAIL: $*" >&2
  exit 1
}
note() { echo "-- $*"; }

[ "$(id -u)" -eq 0 ] || fail "run it as root: debootstrap and chroot need it"
bash scripts/install-deps.sh deb >&2
for tool in git dpkg-buildpackage lintian appstreamcli desktop-file-validate man debootstrap Xvfb xdotool xwininfo import convert; do
  command -v "$tool" >/dev/null || fail "$tool is missing; run scripts/install-deps.sh deb"
done

WORK=$(mktemp -d /tmp/vessik-deb.XXXXXX)
# Others may read it, as a build tree usually can be: a suite run as root tries the list
# from a second user's side, and lintian runs as nobody.
chmod 0755 "$WORK"
ROOTFS=$WORK/debian12
PIDS=()

# Everything under the new system that is mounted, deepest first.
mounts_under() {
  awk -v root="$ROOTFS" '{ p = $5; gsub(/\\040/, " ", p); if (p == root || index(p, root "/") == 1) print p }' \
    /proc/self/mountinfo | sort -r
}

# The script's own output, for the exit trap: it may run inside a command's redirection to a log.
exec 3>&1 4>&2
cleanup() {
  local rc=${1:-$?} pid m left
  set +e
  exec 1>&3 2>&4
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do kill "${PIDS[i]}" 2>/dev/null; done
  for pid in ${PIDS[@]+"${PIDS[@]}"}; do
    timeout 10 tail --pid="$pid" -s 0.1 -f /dev/null 2>/dev/null || kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  # What still runs inside the new system was started there by this run (apt, a panel).
  for pid in /proc/[0-9]*; do
    [ "$(readlink "$pid/root" 2>/dev/null)" = "$ROOTFS" ] && kill -KILL "${pid#/proc/}" 2>/dev/null
  done
  for m in $(mounts_under); do umount "$m" || umount -l "$m"; done
  left=$(mounts_under)
  if [ -n "$left" ]; then
    # Never delete through a mount that is still there (the machine's /dev, say).
    echo "deb.sh: still mounted, so $WORK is kept: $left" >&2
  elif [ "$rc" -eq 0 ] && [ -z "${VESSIK_DEB_KEEP:-}" ]; then
    rm -rf --one-file-system "$WORK"
  else
    echo "deb.sh: the new system and the logs are kept in $WORK" >&2
  fi
}
trap 'cleanup $?' EXIT
trap 'exit 130' INT TERM

# wait_for SECONDS WHAT COMMAND...: COMMAND until it succeeds, or a failure naming WHAT.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local end=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || fail "no $what after ${seconds} s"
    sleep 0.2
  done
}

START=$SECONDS
note "building the package in a fresh copy of the tree"
version=$(sed -n 's/^project(Vessik VERSION \([^ )]*\).*/\1/p' CMakeLists.txt)
SRC=$WORK/vessik-$version
mkdir -p "$SRC"
# The tree as it is, changes not yet committed included; what git ignores (build trees) is not copied.
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] || [ -L "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf - | tar -xf - -C "$SRC"
(cd "$SRC" && dpkg-buildpackage -us -uc -b) >"$WORK/build.log" 2>&1 || {
  tail -n 60 "$WORK/build.log" >&2
  fail "dpkg-buildpackage failed (log above, whole in $WORK/build.log)"
}
DEB=$WORK/vessik_${version}-1_amd64.deb
CHANGES=$WORK/vessik_${version}-1_amd64.changes
[ -f "$DEB" ] && [ -f "$CHANGES" ] || fail "no $(basename "$DEB") and .changes after the build"
case " ${DEB_BUILD_OPTIONS:-} " in
  *" nocheck "*) tests="the suites skipped (DEB_BUILD_OPTIONS=nocheck)" ;;
  *)
    grep -q -- '--label-exclude e2e' "$WORK/build.log" && grep -q '100% tests passed' "$WORK/build.log" ||
      fail "the package build did not run the suites"
    tests=$(grep -o '[0-9]*% tests passed.*' "$WORK/build.log")
    ;;
esac
note "built $(basename "$DEB") in $((SECONDS - START)) s; $tests"

note "lintian"
# lintian need not run as root; it warns when it does.
lint() {
  if id -u nobody >/dev/null 2>&1; then
    runuser -u nobody -- env HOME="$WORK" lintian "$@"
  else
    lintian "$@"
  fi
}
for target in "$CHANGES" "$DEB"; do
  lint --fail-on error,warning --display-info "$target" >"$WORK/lintian.log" 2>&1 || {
    cat "$WORK/lintian.log" >&2
    fail "lintian on $(basename "$target")"
  }
  if [ -s "$WORK/lintian.log" ]; then
    sed "s/^/   $(basename "$target"): /" "$WORK/lintian.log"
  else
    echo "   $(basename "$target"): no tags"
  fi
done
# The overrides, shown apart: lintian 2.116 counts a shown override against --fail-on.
lint --show-overrides "$DEB" 2>&1 | sed -n 's/^O: /   overridden: /p'

note "the package's files: metadata, menu entry, man page"
UNPACKED=$WORK/unpacked
dpkg-deb -x "$DEB" "$UNPACKED"
for f in usr/bin/vessik usr/libexec/vessik/vessik; do
  [ -x "$UNPACKED/$f" ] || fail "/$f is not in the package as a program"
done
for f in usr/share/man/man1/vessik.1.gz usr/share/applications/vessik.desktop usr/share/vessik/1.ico \
  usr/share/doc/vessik/copyright usr/share/icons/hicolor/48x48/apps/vessik.png \
  usr/share/icons/hicolor/scalable/apps/vessik.svg; do
  [ -s "$UNPACKED/$f" ] || fail "/$f is not in the package"
done
metainfo=$(find "$UNPACKED/usr/share/metainfo" -name '*.metainfo.xml' 2>/dev/null)
[ -n "$metainfo" ] || fail "no AppStream metainfo in /usr/share/metainfo"
# --no-net: this machine may not reach the screenshot's web site; the rest is checked.
appstreamcli validate --no-net --pedantic --explain "$metainfo" || fail "appstreamcli validate"
desktop-file-validate "$UNPACKED/usr/share/applications/vessik.desktop" || fail "desktop-file-validate"
# As lintian renders man pages, any warning of man or groff a failure.
LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$UNPACKED/usr/share/man/man1/vessik.1.gz" >/dev/null 2>"$WORK/man.err"
[ ! -s "$WORK/man.err" ] || fail "man -l warns: $(cat "$WORK/man.err")"
MANWIDTH=80 man -l "$UNPACKED/usr/share/man/man1/vessik.1.gz" 2>&1 >"$WORK/man.txt" | tee -a "$WORK/man.err" >&2
[ ! -s "$WORK/man.err" ] || fail "man -l warns"
for section in 'THE FOLDER IT RUNS IN' KEYS FILES ENVIRONMENT 'EXIT STATUS'; do
  grep -q "^$section" "$WORK/man.txt" || fail "the man page has no $section section"
done
grep -q QT_QPA_PLATFORM "$WORK/man.txt" || fail "the man page does not name QT_QPA_PLATFORM"

note "a clean Debian 12 from this machine's archive"
# The sites this machine's apt takes Debian 12 and its updates and security suites from.
sites=$(apt-get indextargets --format '$(CODENAME) $(SITE)' 'Identifier: Packages' 'Component: main' | sort -u)
site_of() { awk -v suite="$1" '$1 == suite { print $2; exit }' <<<"$sites"; }
MIRROR=$(site_of bookworm)
[ -n "$MIRROR" ] || fail "this machine's apt takes no Debian 12 (bookworm) main from anywhere"
T=$SECONDS
debootstrap --variant=minbase bookworm "$ROOTFS" "$MIRROR" >"$WORK/debootstrap.log" 2>&1 || {
  tail -n 30 "$WORK/debootstrap.log" >&2
  fail "debootstrap failed"
}
{
  echo "deb $MIRROR bookworm main"
  for suite in bookworm-updates bookworm-security; do
    site=$(site_of "$suite")
    if [ -n "$site" ]; then
      echo "deb $site $suite main"
    else
      echo "deb.sh: this machine's apt has no $suite; the new system goes without it" >&2
    fi
  done
} >"$ROOTFS/etc/apt/sources.list"
# debootstrap leaves the network's files to the installer; a user's system has localhost.
printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$ROOTFS/etc/hosts"
# No service of a package may start in it.
printf '#!/bin/sh\nexit 101\n' >"$ROOTFS/usr/sbin/policy-rc.d"
chmod +x "$ROOTFS/usr/sbin/policy-rc.d"
mount -t proc proc "$ROOTFS/proc"
mount --bind /dev "$ROOTFS/dev"
mount --bind /dev/pts "$ROOTFS/dev/pts"
mkdir -p "$ROOTFS/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$ROOTFS/tmp/.X11-unix"
in_root() { chroot "$ROOTFS" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }
in_root apt-get update -q >"$WORK/apt.log" 2>&1 || { cat "$WORK/apt.log" >&2; fail "apt-get update in the new system"; }
in_root apt-get upgrade -y -q >>"$WORK/apt.log" 2>&1 || { tail -n 30 "$WORK/apt.log" >&2; fail "apt-get upgrade"; }
note "made in $((SECONDS - T)) s: $(sed 's/^deb //' "$ROOTFS/etc/apt/sources.list" | paste -sd ';' | sed 's/;/; /g')"

note "apt install ./$(basename "$DEB")"
T=$SECONDS
cp "$DEB" "$ROOTFS/tmp/"
in_root apt-get install -y -q "/tmp/$(basename "$DEB")" >"$WORK/install.log" 2>&1 || {
  tail -n 40 "$WORK/install.log" >&2
  fail "apt could not install the package"
}
note "installed in $((SECONDS - T)) s, with $(sed -n 's/^\([0-9]*\) newly installed.*/\1/p;s/.* \([0-9]*\) newly installed.*/\1/p' "$WORK/install.log" | head -n1) packages"
in_root dpkg-query -L vessik >"$WORK/files.txt"
in_root dpkg-query -W -f '${Status}\n' vessik | grep -qx 'install ok installed' || fail "vessik is not installed"

note "new users start the panel under Xvfb: one from the menu entry, one with vessik"
Xvfb -displayfd 3 -nolisten tcp -screen 0 2560x1440x24 3>"$WORK/display" 2>"$WORK/xvfb.log" &
PIDS+=($!)
wait_for 20 "X server" test -s "$WORK/display"
DISPLAY=:$(head -n1 "$WORK/display")
export DISPLAY
ENTRY=$ROOTFS/usr/share/applications/vessik.desktop
ENTRY_COMMAND=$(sed -n 's/^Exec=//p' "$ENTRY")
ENTRY_COMMAND=$(eval "printf '%s' $ENTRY_COMMAND")
[ "$ENTRY_COMMAND" = /usr/bin/vessik ] || fail "the menu entry runs '$ENTRY_COMMAND', not /usr/bin/vessik"
EMPTY_LIST='<?xml version="1.0" encoding="utf-8"?>
<settings/>'

# start_as USER COMMAND: COMMAND in a login of a new USER with a desktop's variables, from /.
start_as() {
  local user=$1 command=$2 uid
  in_root useradd --create-home --shell /bin/sh "$user"
  uid=$(in_root id -u "$user")
  install -d -m 0700 -o "$uid" -g "$uid" "$ROOTFS/run/user/$uid"
  chroot --userspec="$user:$user" "$ROOTFS" env -i HOME="/home/$user" USER="$user" LOGNAME="$user" \
    SHELL=/bin/sh PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="/run/user/$uid" \
    XDG_SESSION_TYPE=x11 LANG=C.UTF-8 sh -c 'cd / && exec "$@"' sh "$command" \
    >"$WORK/$user.out" 2>"$WORK/$user.err" &
  PANEL=$!
  PIDS+=("$PANEL")
}

# The panel of the process started last: its window shown, its list made.
panel_window() {
  WINDOW=$(xdotool search --all --onlyvisible --pid "$1" --name '^Vessik$' 2>/dev/null | head -n1)
  [ -n "$WINDOW" ]
}
check_panel() {
  local user=$1 data=$ROOTFS/home/$1/.local/share/vessik pid geometry
  wait_for 30 "window of $user's panel" panel_window "$PANEL"
  xwininfo -id "$WINDOW" | grep -q 'Map State: IsViewable' || fail "$user's panel is not shown"
  geometry=$(xwininfo -id "$WINDOW" | sed -n 's/.*-geometry //p')
  # Drawn, not a blank window: the empty panel's hint on its background.
  local shot=$WORK/$user.png colours
  wait_for 20 "screenshot of $user's panel" import -window "$WINDOW" "$shot"
  colours=$(convert "$shot" -format %k info:)
  [ "$colours" -gt 1 ] || fail "$user's panel is blank (one colour, $shot)"
  [ "$(printf '%s\n' "$EMPTY_LIST")" = "$(cat "$data/default.xml" 2>/dev/null)" ] ||
    fail "$user has no empty list in ~/.local/share/vessik"
  cmp -s "$data/1.ico" "$ROOTFS/usr/share/vessik/1.ico" || fail "$user's folder has not the package's icon"
  pid=$(xdotool getwindowpid "$WINDOW")
  [ "$(readlink "/proc/$pid/cwd")" = "$data" ] || fail "$user's panel runs in $(readlink "/proc/$pid/cwd")"
  [ "$(readlink "/proc/$pid/exe")" = "$ROOTFS/usr/libexec/vessik/vessik" ] ||
    fail "$user's panel is $(readlink "/proc/$pid/exe"), not /usr/libexec/vessik/vessik"
  kill "$PANEL"
  local rc=0
  wait "$PANEL" || rc=$?
  unset 'PIDS[-1]'
  [ "$rc" -eq 0 ] || fail "$user's panel exited with $rc on SIGTERM"
  [ ! -s "$WORK/$user.err" ] || fail "$user's panel wrote to stderr: $(cat "$WORK/$user.err")"
  echo "   $user: the panel shown at $geometry ($colours colours), running in ~/.local/share/vessik, its list and icon made"
}
start_as alice "$ENTRY_COMMAND"
check_panel alice
start_as bob vessik
check_panel bob
# What the users keep: their lists as they are now.
printf '%s\n' "$EMPTY_LIST" >"$WORK/empty.xml"
sed -i 's#<settings/>#<settings>\n\t<OpenFile id="1" FilePath="/home/bob/notes.txt"/>\n</settings>#' \
  "$ROOTFS/home/bob/.local/share/vessik/default.xml"
cp "$ROOTFS/home/bob/.local/share/vessik/default.xml" "$WORK/bob.xml"

note "apt purge vessik"
in_root apt-get purge -y -q vessik >"$WORK/purge.log" 2>&1 || { cat "$WORK/purge.log" >&2; fail "apt purge"; }
in_root dpkg-query -W -f '${db:Status-Status}\n' vessik 2>/dev/null | grep -qvx not-installed &&
  fail "vessik is still known to dpkg after the purge"
# Every file of the package gone; a folder of it left only where another package has it too.
left=()
while IFS= read -r f; do
  [ "$f" != /. ] || continue
  [ -e "$ROOTFS$f" ] || [ -L "$ROOTFS$f" ] || continue
  if [ -d "$ROOTFS$f" ] && [ ! -L "$ROOTFS$f" ] && in_root dpkg-query -S "$f" >/dev/null 2>&1; then continue; fi
  left+=("$f")
done <"$WORK/files.txt"
[ ${#left[@]} -eq 0 ] || fail "the purge left the package's ${left[*]}"
cmp -s "$ROOTFS/home/alice/.local/share/vessik/default.xml" "$WORK/empty.xml" || fail "the purge changed alice's list"
cmp -s "$ROOTFS/home/bob/.local/share/vessik/default.xml" "$WORK/bob.xml" || fail "the purge changed bob's list"
[ -f "$ROOTFS/home/bob/.local/share/vessik/1.ico" ] || fail "the purge took bob's icon"
echo "   $(grep -c . "$WORK/files.txt") paths of the package gone; alice's and bob's folders and lists kept"

mkdir -p "$OUT"
cp "$WORK"/*.deb "$CHANGES" "$WORK"/*.buildinfo "$WORK/build.log" "$WORK"/alice.png "$WORK"/bob.png "$OUT/"
note "deb.sh: all checks passed in $((SECONDS - START)) s; the package is $OUT/$(basename "$DEB")"
