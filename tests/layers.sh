#!/usr/bin/env bash
# Each folder of src/ uses only the folders below it: fails on an include that
# runs sideways or upward, and on a folder with no place in the order. Inside a
# folder no two units need each other: a unit is a header, its source and its
# systems' files (name_posix.cpp, name_windows.cpp, name_common.h), and units
# whose includes run round in a circle fail.
#
#   bash tests/layers.sh [--strict] [SRC]    --strict: without the known circles below
#   LAYERS_KNOWN_CIRCLES="a b;c d" bash tests/layers.sh ...   known circles beside those below
set -euo pipefail
strict=0
if [ "${1:-}" = --strict ]; then
    strict=1
    shift
fi
src="${1:-$(dirname "$0")/../src}"

# Circles known today, each to be gone when its units are split; one pair a line.
# A pair listed here that no longer needs each other fails too, so the list is cleared.
known_circles=()
if [ -n "${LAYERS_KNOWN_CIRCLES:-}" ]; then
    IFS=';' read -ra more <<<"$LAYERS_KNOWN_CIRCLES"
    known_circles+=("${more[@]}")
fi

# folder/name of the unit a file (folder/name.h, folder/name_posix.cpp, ...) belongs to.
unit_of() {
    local name="${1%.*}"
    name="${name%_posix}"
    name="${name%_windows}"
    echo "${name%_common}"
}

rank() {
    case "$1" in
    failure) echo 0 ;;
    text) echo 1 ;;
    platform) echo 2 ;;
    list) echo 3 ;;
    panel) echo 4 ;;
    .) echo 5 ;;  # main.cpp
    *) echo "no place in the order: $1" >&2; return 1 ;;
    esac
}
bad=0
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
while IFS= read -r file; do
    relative="${file#"$src"/}"
    from=$(dirname "$relative")
    from_rank=$(rank "$from")
    unit=$(unit_of "$relative")
    while IFS= read -r used; do
        used_folder="${used%%/*}"
        if [ "$used_folder" = "$from" ]; then
            used_unit=$(unit_of "$used")
            [ "$used_unit" != "$unit" ] && echo "$unit $used_unit" >>"$edges"
            continue
        fi
        used_rank=$(rank "$used_folder")
        if [ "$used_rank" -ge "$from_rank" ]; then
            echo "$from/$(basename "$file") includes $used_folder/, which is not below $from/" >&2
            bad=1
        fi
    done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*/[^"]*\)".*|\1|p' "$file" | sort -u)
done < <(find "$src" -name '*.h' -o -name '*.cpp')

# One side of a known circle's pair is left out, so any other circle still shows.
if [ "$strict" = 0 ]; then
    for pair in ${known_circles[@]+"${known_circles[@]}"}; do
        read -r a b <<<"$pair"
        if grep -qxF "$a $b" "$edges" && grep -qxF "$b $a" "$edges"; then
            grep -vxF "$b $a" "$edges" >"$edges.new" || true
            mv "$edges.new" "$edges"
        else
            echo "$a and $b no longer need each other: take them off known_circles in $0" >&2
            bad=1
        fi
    done
fi
# tsort names the units of each circle it meets.
if ! loops=$(sort -u "$edges" | tsort 2>&1 >/dev/null); then
    echo "units of one folder that need each other (a header, its source and its systems' files are one unit):" >&2
    echo "$loops" | sed -n 's/^tsort: \([^:]*\)$/  \1/p' >&2
    bad=1
fi
exit $bad
