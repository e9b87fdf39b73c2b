#!/bin/sh
# check_data_archive.sh READER DATA_DIR: the generated RESOURCE.DAT holds
# DATA\TEXTS.TXT alone, and its bytes are those of the generated file.
set -eu
reader=$1
data=$2
members=$(python3 "$reader" list "$data/RESOURCE.DAT" | cut -f1)
if [ "$members" != 'DATA\TEXTS.TXT' ]; then
    echo "unexpected members: $members" >&2
    exit 1
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
python3 "$reader" extract "$data/RESOURCE.DAT" 'DATA\TEXTS.TXT' -o "$out"
cmp "$out" "$data/DATA/TEXTS.TXT"
