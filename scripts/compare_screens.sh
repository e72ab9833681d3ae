#!/usr/bin/env bash
# Renders every screen of each corpus book with two builds of tq_render_book and compares the
# pictures byte for byte, to show that a change meant as a pure move leaves every screen as it
# was (or to find which screens a behaviour fix changed).
#
#   scripts/compare_screens.sh BASE_RENDER_TOOL NEW_RENDER_TOOL OUTDIR [BOOK.epub...]
#
# Defaults: every book in ../shared/corpus/epub, 480x800, fonts 19 and 26 (TQ_FONTS overrides,
# e.g. TQ_FONTS="19"), four renders at a time (TQ_JOBS). Pictures go to OUTDIR/{base,new}/BOOK-FONT;
# OUTDIR should lie outside the repository. Prints one line per book and font:
#   book font screens(base/new) identical differing first-differing-screen
# and exits 1 when any screen differs or a render fails.
set -uo pipefail

if [ $# -lt 3 ]; then
    sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
fi
base_tool=$(realpath "$1")
new_tool=$(realpath "$2")
out=$3
shift 3
if [ $# -gt 0 ]; then
    books=("$@")
else
    books=("$(dirname "$0")"/../../shared/corpus/epub/*.epub)
fi
fonts=${TQ_FONTS:-19 26}
jobs=${TQ_JOBS:-4}
size=480x800

render() { # tool side book font
    local name
    name=$(basename "$3" .epub)-$4
    rm -rf "$out/$2/$name"
    if ! "$1" "$3" "$out/$2/$name" --size "$size" --font "$4" --screens all \
        > "$out/$2/$name.log" 2>&1; then
        echo "render failed: $2 $name (see $out/$2/$name.log)" >&2
        return 1
    fi
}
export -f render
export out size
mkdir -p "$out/base" "$out/new"

failed=0
for book in "${books[@]}"; do
    for font in $fonts; do
        printf '%s\0%s\0%s\0%s\0' "$base_tool" base "$book" "$font"
        printf '%s\0%s\0%s\0%s\0' "$new_tool" new "$book" "$font"
    done
done | xargs -0 -n 4 -P "$jobs" bash -c 'render "$@"' _ || failed=1

differing_total=0
for book in "${books[@]}"; do
    for font in $fonts; do
        name=$(basename "$book" .epub)-$font
        base_count=$(find "$out/base/$name" -name '*.png' | wc -l)
        new_count=$(find "$out/new/$name" -name '*.png' | wc -l)
        identical=0
        differing=0
        first=-
        for picture in $( (cd "$out/base/$name" && ls; cd "$out/new/$name" && ls) | sort -u); do
            if cmp -s "$out/base/$name/$picture" "$out/new/$name/$picture"; then
                identical=$((identical + 1))
            else
                differing=$((differing + 1))
                [ "$first" = - ] && first=$picture
            fi
        done
        differing_total=$((differing_total + differing))
        printf '%-28s %3s %5s/%-5s identical %5d differing %5d first %s\n' \
            "$(basename "$book" .epub)" "$font" "$base_count" "$new_count" "$identical" \
            "$differing" "$first"
    done
done
[ "$failed" = 0 ] && [ "$differing_total" = 0 ]
