#!/bin/sh
# Starts the panel in its data folder, ${XDG_DATA_HOME:-~/.local/share}/vessik,
# made on first use with an empty list and the icon; the panel keeps its list there.
#   vessik                  installed as bin/vessik: the program and icon of that install
#   launch.sh BINARY ICON   the given ones (scripts/start.sh: the build tree's)
set -eu
if [ $# -ge 2 ]; then
  binary=$1
  icon=$2
else
  # The layout the install rules in CMakeLists.txt give.
  prefix=$(CDPATH='' cd -- "$(dirname -- "$(readlink -f -- "$0")")/.." && pwd)
  binary=$prefix/libexec/vessik/vessik
  icon=$prefix/share/vessik/1.ico
fi
case $binary in /*) ;; *) binary=$PWD/$binary ;; esac

# A relative XDG_DATA_HOME is to be ignored, as an empty one.
case ${XDG_DATA_HOME:-} in
  /*) data=$XDG_DATA_HOME/vessik ;;
  *) data=$HOME/.local/share/vessik ;;
esac
mkdir -p "$data"
[ -e "$data/default.xml" ] || printf '<?xml version="1.0" encoding="utf-8"?>\n<settings/>\n' >"$data/default.xml"
[ -e "$data/1.ico" ] || cp "$icon" "$data/1.ico"
cd "$data"
exec "$binary"
