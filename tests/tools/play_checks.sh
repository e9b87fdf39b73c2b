#!/bin/sh
# play_checks.sh PLAY DATA_DIR: the game's logic with the bot, headless, on
# the archived data set (a copy, so nothing is written beside the build's).
#   - 5000 ticks of a new game with seed 12345 give one hash in two runs,
#     seed 12346 another;
#   - a new game clears levels 1 and 2 with lives left;
#   - every designed level is cleared from its start within 60000 ticks.
set -eu
play=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$data/RESOURCE.DAT" "$work/"
cd "$work"
fail() { echo "FAIL: $*"; exit 1; }

hash_of() { "$play" --ticks 5000 --seed "$1" | sed -n 's/.*hash \([0-9a-f]*\)$/\1/p'; }
first=$(hash_of 12345)
second=$(hash_of 12345)
other=$(hash_of 12346)
[ -n "$first" ] || fail "no hash printed"
[ "$first" = "$second" ] || fail "two runs with seed 12345 differ: $first $second"
[ "$first" != "$other" ] || fail "seeds 12345 and 12346 give the same hash $first"

summary=$("$play" --ticks 100000 --clear 2 | tail -n 1)
case "$summary" in
    *"level 3, lap 0, lives "[1-9]*) ;;
    *) fail "levels 1 and 2 of a new game: $summary" ;;
esac

levels=$(grep -c '^}' "$data/DATA/LEVELS.TXT")
level=1
while [ "$level" -le "$levels" ]; do
    out=$("$play" --level "$level" --ticks 60000 --clear 1)
    last=$(printf '%s\n' "$out" | tail -n 1)
    case "$last" in
        *"level $level, lap 0,"*|*", lives 0,"*) fail "level $level not cleared: $(printf '%s\n' "$out" | head -n 1)" ;;
    esac
    printf '%s\n' "$out" | head -n 1
    level=$((level + 1))
done
echo "bot checks passed"
