#!/usr/bin/env bash
# The main window as a player first sees it: centred, a drawn menu bar over
# the game's field, the Game menu opened from the keyboard, Alt+F4 to quit.
# Usage (under xvfb-run): window_and_menu.sh ZORBLIN DATA_DIR MENU_FRAME
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

e2e_setup "$1" "$2"
menu_frame=$3

# The window as the headless backend draws it, bar and Game drop-down
# included: what the player gets over the game's picture must be exactly
# that.
"$menu_frame" "$E2E_WORK/closed.ppm" || e2e_fail "no headless frame"
"$menu_frame" "$E2E_WORK/game_menu.ppm" F10 Return || e2e_fail "no headless frame with the menu open"

window=320x220+352+274
bar=320x20+352+274
client=320x200+352+294

e2e_start game
e2e_find_window
read -r x y w h < <(e2e_geometry "$E2E_WID")
[ "$x $y $w $h" = "352 274 320 220" ] || e2e_fail "window at $x,$y ${w}x$h, expected 352,274 320x220"

e2e_until 10 first 'region_like_bar' first "$bar" || e2e_fail "no menu bar with text in the top 20 rows"
# The level comes up in many colours of the game's palette.
client_drawn() { [ "$(region_colours "$1" "$2")" -gt 8 ]; }
e2e_until 10 first client_drawn first "$client" || e2e_fail "no field drawn in the 320x200 client"
region_same first "$bar" "$E2E_WORK/closed.ppm" 320x20+0+0 || e2e_fail "the bar differs from the headless frame"

e2e_focus
e2e_keys F10 Return
menu_open() {
    region_same "$1" "$bar" "$E2E_WORK/game_menu.ppm" 320x20+0+0 &&
        region_same "$1" 140x44+356+312 "$E2E_WORK/game_menu.ppm" 140x44+4+38
}
e2e_until 5 menu menu_open menu ||
    e2e_fail "after F10 and Return the bar and drop-down are not the headless frame with the Game menu open"
# The drop-down covers part of the client below the Game title: its first
# item highlighted, then "Back to Game", a separator and "Exit  Alt+F4" on
# the menu's face.
region_like_bar menu 140x44+356+312 || e2e_fail "no drop-down below the Game title"

e2e_keys Escape Escape
menu_closed() {
    region_same "$1" "$bar" "$E2E_WORK/closed.ppm" 320x20+0+0 && ! region_like_bar "$1" 140x44+356+312
}
e2e_until 5 closed menu_closed closed || e2e_fail "Escape twice left a menu drawn"

e2e_keys alt+F4
e2e_wait_exit "$E2E_PID" "Alt+F4"
e2e_check_ini "Alt+F4"
echo "window at 352,274 320x220, bar and Game menu as drawn headless, Alt+F4 exits 0 with [System] written"
