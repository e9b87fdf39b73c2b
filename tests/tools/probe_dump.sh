#!/bin/sh
# probe_dump.sh PROBE ROOM PALETTE: the level probe loads the test level and
# dumps it; ImageMagick reads the texture page as ten floors in two 32-row
# bands over nine walls in two 256-row bands, the 17 x 9 sprite bitmap (ten
# pictures, sequences and aliases, then the sprite font) and
# the background scaled to 150 % of a 320 x 200 view.
set -eu
probe=$1
room=$2
palette=$3
if ! command -v identify >/dev/null; then
    [ "${CI:-}" = true ] && { echo "FAIL: ImageMagick is missing"; exit 1; }
    echo "SKIP: ImageMagick is missing"
    exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$room"
"$probe" 'level\testroom.def' 'level\testroom.map' --palette "$palette" --dump "$out" > "$out/listing.txt"
grep -q '^counts: bitmaps 20, sprite bitmaps 76, animated bitmaps 3, moving cells 1, animated objects 1, objects 5$' "$out/listing.txt"
grep -q '^tile 3: up FLOOR3, down NULL, sides WALL2! NULL! WALL3! WALL4!$' "$out/listing.txt"
[ "$(identify -format '%w %h' "$out/page.pcx")" = "256 $((2 * 32 + 2 * 256))" ]
[ "$(identify -format '%w %h' "$out/sprite_000.pcx")" = "17 9" ]
[ "$(identify -format '%w %h' "$out/background.pcx")" = "480 300" ]
echo "probe dump read back"
