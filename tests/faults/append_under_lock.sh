#!/usr/bin/env bash
# Test driver: a script that changes the list as docs/list-file.md shows, under the list's
# lock: appends COUNT entries "/script/K", one locked in-place edit each.
#   append_under_lock.sh LIST COUNT
set -euo pipefail
list=$1 count=$2
lock="$(dirname "$list")/.$(basename "$list").vessik.lock"
for ((k = 0; k < count; k++)); do
  flock -w 30 "$lock" sed -i "s#</settings>#\t<OpenFile id=\"s$k\" FilePath=\"/script/$k\"/>\n</settings>#" "$list"
done
echo "append_under_lock: $count edits"
