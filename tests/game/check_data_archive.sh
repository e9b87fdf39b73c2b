#!/bin/sh
# check_data_archive.sh READER DATA_DIR: the generated RESOURCE.DAT begins
# with DATA\TEXTS.TXT, GFX\GAME.PAL and DATA\TRANSP.TAB, in that order, and
# the bytes of each are those of the generated file (the rest of the data
# set is checked by check_data_set.py).
set -eu
reader=$1
data=$2
members=$(python3 "$reader" list "$data/RESOURCE.DAT" | cut -f1 | head -n 3 | tr '\n' ' ')
if [ "$members" != 'DATA\TEXTS.TXT GFX\GAME.PAL DATA\TRANSP.TAB ' ]; then
    echo "unexpected members: $members" >&2
    exit 1
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for member in 'DATA\TEXTS.TXT' 'GFX\GAME.PAL' 'DATA\TRANSP.TAB'; do
    python3 "$reader" extract "$data/RESOURCE.DAT" "$member" -o "$out"
    cmp "$out" "$data/$(printf '%s' "$member" | tr '\\' /)"
done
