#!/usr/bin/env bash
# layers.sh against small trees made here: what it must refuse and what it must let pass.
set -euo pipefail
layers="$(cd "$(dirname "$0")" && pwd)/layers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# tree NAME FILE:INCLUDE... makes $work/NAME with each FILE including INCLUDE ("-": nothing).
tree() {
    local root="$work/$1"
    shift
    mkdir -p "$root"
    for entry in "$@"; do
        local file="${entry%%:*}" used="${entry#*:}"
        mkdir -p "$root/$(dirname "$file")"
        touch "$root/$file"
        [ "$used" = - ] || echo "#include \"$used\"" >>"$root/$file"
    done
}

# expect pass|fail NAME [--strict] [WORDS]: layers.sh's verdict on tree NAME, and WORDS in what it says.
expect() {
    local want="$1" name="$2" strict=() words=""
    shift 2
    if [ "${1:-}" = --strict ]; then
        strict=(--strict)
        shift
    fi
    words="${1:-}"
    local got=pass said
    said=$(bash "$layers" "${strict[@]}" "$work/$name" 2>&1) || got=fail
    if [ "$got" != "$want" ] || ! grep -qF -- "$words" <<<"$said"; then
        echo "FAIL: $name ${strict[*]}: wanted $want${words:+ saying \"$words\"}, got $got: $said" >&2
        failed=1
    else
        echo "ok: $name ${strict[*]} $want"
    fi
}

tree clean text/a.h:- text/a.cpp:text/a.h platform/b.cpp:text/a.h panel/c.cpp:platform/b.h main.cpp:panel/c.h
expect pass clean --strict

tree upward text/a.cpp:panel/x.h panel/x.h:-
expect fail upward --strict "text/a.cpp includes panel/, which is not below text/"

tree sideways failure/a.cpp:text/x.h text/x.h:-
expect fail sideways --strict "failure/a.cpp includes text/"

tree pair panel/a.h:- panel/b.h:- panel/a.cpp:panel/b.h panel/b.cpp:panel/a.h
expect fail pair --strict "panel/a"

tree headers list/a.h:list/b.h list/b.h:list/a.h
expect fail headers --strict "list/b"

tree three panel/a.cpp:panel/b.h panel/b.cpp:panel/c.h panel/c.cpp:panel/a.h
expect fail three --strict "panel/c"

# A unit's own systems' files and shared header are the unit, not a circle.
tree systems platform/r.h:- platform/r_common.h:platform/r.h platform/r.cpp:platform/r_common.h \
    platform/r_posix.cpp:platform/r_common.h platform/r_windows.cpp:platform/r_common.h
expect pass systems --strict

# One way only is no circle.
tree oneway panel/a.cpp:panel/b.h panel/b.cpp:panel/b.h
expect pass oneway --strict

# A circle layers.sh is told it knows of passes only while it is there, and no other beside it.
export LAYERS_KNOWN_CIRCLES="panel/keyboard_access panel/panel"
tree known panel/panel.h:- panel/keyboard_access.h:- panel/panel.cpp:panel/keyboard_access.h \
    panel/keyboard_access.cpp:panel/panel.h
expect pass known
expect fail known --strict "panel/keyboard_access"
tree known_and_another panel/panel.cpp:panel/keyboard_access.h panel/keyboard_access.cpp:panel/panel.h \
    panel/notice.cpp:panel/colours.h panel/colours.cpp:panel/notice.h
expect fail known_and_another "panel/colours"
tree gone panel/panel.cpp:panel/keyboard_access.h panel/keyboard_access.cpp:-
expect fail gone "no longer need each other"
unset LAYERS_KNOWN_CIRCLES

# None is known in the tree itself: the same circle fails without --strict.
expect fail known "panel/keyboard_access"

exit $failed
