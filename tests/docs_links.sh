#!/usr/bin/env bash
# Every relative link in README.md, docs/ and bench/ names a file that is there,
# and a heading in it where the link names one (#anchor, as GitHub makes them).
#
#   bash tests/docs_links.sh [ROOT] [FILE.md...]    default: this tree's README.md, docs/*.md, bench/*.md
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
shift || true
cd "$root"
files=("$@")
[ ${#files[@]} -gt 0 ] || files=(README.md docs/*.md bench/*.md)

# The targets of [text](target) and ![alt](target) outside code, one a line.
links() {
    awk '/^[[:space:]]*(```|~~~)/ { code = !code; next }
         !code {
             line = $0
             gsub(/`[^`]*`/, "", line)
             while (match(line, /\]\([^)[:space:]]+/)) {
                 print substr(line, RSTART + 2, RLENGTH - 2)
                 line = substr(line, RSTART + RLENGTH)
             }
         }' "$1"
}

# The anchors of a Markdown file's headings: lower case, spaces as hyphens, other punctuation gone.
anchors() {
    awk '/^[[:space:]]*(```|~~~)/ { code = !code; next }
         !code && /^#+[[:space:]]/ {
             sub(/^#+[[:space:]]+/, ""); sub(/[[:space:]]+#*$/, "")
             s = tolower($0); gsub(/[^a-z0-9 _-]/, "", s); gsub(/ /, "-", s); print s
         }' "$1"
}

bad=0
for file in "${files[@]}"; do
    [ -f "$file" ] || continue
    dir=$(dirname "$file")
    while IFS= read -r target; do
        case "$target" in
        [a-zA-Z]*:*) continue ;;  # http:, https:, mailto:
        esac
        path="${target%%#*}"
        anchor=""
        [ "$path" != "$target" ] && anchor="${target#*#}"
        if [ -z "$path" ]; then
            named="$file"
        else
            named="$dir/$path"
        fi
        if [ ! -e "$named" ]; then
            echo "$file: $target: no such file ($named)" >&2
            bad=1
        elif [ -n "$anchor" ] && ! anchors "$named" | grep -qxF -- "$anchor"; then
            echo "$file: $target: no heading in $named makes #$anchor" >&2
            bad=1
        fi
    done < <(links "$file")
done
exit $bad
