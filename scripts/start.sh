#!/usr/bin/env bash
# Sets up, builds and starts the panel in its working directory, made on first use
# with an empty list and the project's icon.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
home="${XDG_DATA_HOME:-$HOME/.local/share}/vessik"
mkdir -p "$home"
[ -e "$home/default.xml" ] || printf '<?xml version="1.0" encoding="utf-8"?>\n<settings/>\n' > "$home/default.xml"
[ -e "$home/1.ico" ] || cp resources/1.ico "$home/1.ico"
binary="$PWD/build/vessik"
cd "$home"
exec "$binary"
