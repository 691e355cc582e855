#!/usr/bin/env bash
# The Debian packages Vessik needs to build, run and test. The one list: README and CI use it.
# What the build needs is debian/control's Build-Depends, read from there, so the package
# build and this step cannot ask for different packages.
# Every run brings each of them to the archive's current version, installed or not:
# an old expat, say, lacks fixes the list reader relies on (the build refuses it).
# "bash scripts/install-deps.sh windows" adds what the Windows cross-build and its runs under wine need;
# "... load" what scripts/load-check.sh needs; "... deb" what scripts/deb.sh needs.
set -euo pipefail
cd "$(dirname "$0")/.."
# Build-Depends' names: versions, architectures and later alternatives dropped;
# debhelper-compat is debhelper's virtual package.
mapfile -t build_depends < <(
  sed -n '/^Build-Depends:/,/^[^ ]/{s/^Build-Depends://;/^[^ ]/d;p}' debian/control | tr ',' '\n' |
    sed -e 's/|.*//' -e 's/[[(<].*//' -e 's/[[:space:]]//g' -e 's/^debhelper-compat$/debhelper/' | sed '/^$/d')
[ "${#build_depends[@]}" -gt 0 ] || { echo "install-deps.sh: no Build-Depends in debian/control" >&2; exit 1; }
packages=(
  "${build_depends[@]}"                # build (debian/control)
  g++ make pkg-config libexpat1        # the compiler, make; pkg-config finds the tests' Wayland library
  xvfb openbox xdotool x11-utils xclip # end-to-end tests: X server, window manager, pointer, xprop/xwininfo, clipboard
  imagemagick fonts-dejavu-core xfe    # screenshots, a font for the labels, a file manager to drag from
  fonts-wqy-microhei                   # Chinese names (all of GBK's characters) in 5 MB
  xdg-utils                            # the desktop shell's open action
  dbus at-spi2-core python3-pyatspi    # end-to-end tests: a session bus, the accessibility bus, a screen reader's view
  orca speech-dispatcher speech-dispatcher-espeak-ng espeak-ng # end-to-end tests: a screen reader and the words it speaks
  desktop-file-utils                   # checking the installed menu entry
  libx11-dev libxdamage-dev xauth      # the benchmark's map and first-paint listener
  clang libclang-rt-14-dev             # fuzzing and sanitizers
  qt6-wayland                          # Qt's native Wayland plugin, as Wayland desktops have it
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils # end-to-end tests: screens that change (Xorg, xrandr)
  qt6ct                                # end-to-end tests: a platform theme with dark and high-contrast schemes
  kwin-wayland weston dbus             # Wayland end-to-end tests: headless compositors, KWin's session bus
  libwayland-dev libwayland-bin plasma-wayland-protocols # the tests' fake pointer for KWin
  qt6-translations-l10n locales        # Qt's own words in Chinese; the zh_CN.UTF-8 locale the tests run under
)
windows=(
  g++-mingw-w64-x86-64-posix ninja-build # cross compiler (posix threads, as Qt needs) and Qt's build tool
  qt6-base-dev-tools dpkg-dev          # Qt's host tools for the cross-build; apt-get source
  libwine-dev                          # wintab.h and pktdef.h, which Debian's Qt source leaves out
  wine wine64 zip                      # running the Windows build and its tests; packing the zip
  nsis                                 # the installer
  p7zip-full                           # reads the launcher back out of the installer
)
load=(
  stress-ng                            # CPU hogs beside the suite
)
deb=(
  dpkg-dev build-essential fakeroot    # dpkg-buildpackage and what every package build may assume
  lintian appstream desktop-file-utils # the package's checks: lintian, appstreamcli, desktop-file-validate
  man-db groff-base                    # man -l rendering the man page
  debootstrap debian-archive-keyring   # a clean Debian 12 to install the package in (scripts/deb.sh)
)
for group in "$@"; do
  case "$group" in
    windows) packages+=("${windows[@]}") ;;
    load) packages+=("${load[@]}") ;;
    deb) packages+=("${deb[@]}") ;;
    *) echo "install-deps.sh: unknown group $group" >&2; exit 2 ;;
  esac
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -q
# install upgrades the listed packages that are already there; --only-upgrade would skip the missing ones.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${packages[@]}"
# The Chinese desktop the tests run under: generated once, again only when missing.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  $sudo localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
