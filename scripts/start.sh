#!/usr/bin/env bash
# Sets up, builds and starts the panel in its data folder, as the installed
# program does (scripts/launch.sh), with this tree's build and icon.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec sh scripts/launch.sh "$PWD/build/vessik" "$PWD/resources/1.ico"
