#!/usr/bin/env bash
# A second copy of the program only brings the first forward: with another
# window over the game, starting zorblin again exits 0, leaves one window
# named Zorblin, and the game's bar is on top again.
# Usage (under xvfb-run): second_instance.sh ZORBLIN DATA_DIR
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

e2e_setup "$1" "$2"
bar=320x20+352+274

e2e_start first
first=$E2E_PID
e2e_find_window
game=$E2E_WID
e2e_until 10 before 'region_like_bar' before "$bar" || e2e_fail "no menu bar"

# xlogo over the left half of the game, bar included.
xlogo -geometry 200x150+330+260 >"$E2E_WORK/xlogo.out.log" 2>"$E2E_WORK/xlogo.err.log" &
E2E_PIDS+=("$!")
timeout 20 xdotool search --sync --class xlogo >/dev/null || e2e_fail "no xlogo window"
e2e_until 5 covered eval '! region_same covered "$bar" "$E2E_WORK/before.png" "$bar"' ||
    e2e_fail "xlogo does not cover the bar"

e2e_start second
e2e_wait_exit "$E2E_PID" "second instance"

count=$(xdotool search --name '^Zorblin$' | wc -l)
[ "$count" -eq 1 ] || e2e_fail "$count windows named Zorblin after the second start"
[ "$(xdotool search --name '^Zorblin$')" = "$game" ] || e2e_fail "the window named Zorblin is not the first one"
e2e_until 5 after region_same after "$bar" "$E2E_WORK/before.png" "$bar" ||
    e2e_fail "the game's bar is not on top again"
# The stacking order agrees: the game is above xlogo among the root's children.
order=$(xwininfo -root -children | awk '/^ +0x/ { print $1 }')
logo=$(printf '0x%x' "$(xdotool search --class xlogo | head -n 1)")
game_hex=$(printf '0x%x' "$game")
game_line=$(echo "$order" | grep -n -x "$game_hex" | cut -d: -f1)
logo_line=$(echo "$order" | grep -n -x "$logo" | cut -d: -f1)
[ -n "$game_line" ] && [ -n "$logo_line" ] && [ "$game_line" -lt "$logo_line" ] ||
    e2e_fail "stacking order: game at $game_line, xlogo at $logo_line (top first)"

kill -TERM "$first"
e2e_wait_exit "$first" "first instance after SIGTERM"
echo "the second instance exits 0, one window named Zorblin, its bar on top of xlogo again"
