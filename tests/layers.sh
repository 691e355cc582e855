#!/usr/bin/env bash
# Each folder of src/ uses only the folders below it: fails on an include that
# runs sideways or upward, and on a folder with no place in the order.
set -euo pipefail
src="${1:-$(dirname "$0")/../src}"
rank() {
    case "$1" in
    text | failure) echo 0 ;;  # side by side: neither uses the other
    platform) echo 1 ;;
    list) echo 2 ;;
    panel) echo 3 ;;
    .) echo 4 ;;  # main.cpp
    *) echo "no place in the order: $1" >&2; return 1 ;;
    esac
}
bad=0
while IFS= read -r file; do
    from=$(dirname "${file#"$src"/}")
    from_rank=$(rank "$from")
    while IFS= read -r used; do
        [ "$used" = "$from" ] && continue
        used_rank=$(rank "$used")
        if [ "$used_rank" -ge "$from_rank" ]; then
            echo "$from/$(basename "$file") includes $used/, which is not below $from/" >&2
            bad=1
        fi
    done < <(sed -n 's|^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)/.*|\1|p' "$file" | sort -u)
done < <(find "$src" -name '*.h' -o -name '*.cpp')
exit $bad
