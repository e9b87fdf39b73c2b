#!/usr/bin/env bash
# The two other ways out: Game > Exit from the keyboard, and SIGTERM. Both
# end with exit code 0 and the settings written.
# Usage (under xvfb-run): menu_exit_and_signal.sh ZORBLIN DATA_DIR
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

e2e_setup "$1" "$2"

e2e_start menu_exit
e2e_find_window
e2e_until 10 shown 'region_like_bar' shown 320x20+352+274 || e2e_fail "no menu bar"
e2e_focus
e2e_keys F10 g x
e2e_wait_exit "$E2E_PID" "F10, g, x"
e2e_check_ini "F10, g, x"

rm -f "$E2E_WORK/data/ZORBLIN.INI"
e2e_start sigterm
e2e_find_window
e2e_until 10 shown2 'region_like_bar' shown2 320x20+352+274 || e2e_fail "no menu bar"
kill -TERM "$E2E_PID"
e2e_wait_exit "$E2E_PID" "SIGTERM"
e2e_check_ini "SIGTERM"
echo "Game > Exit and SIGTERM each exit 0 with [System] written"
