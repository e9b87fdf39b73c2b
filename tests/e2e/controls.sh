#!/usr/bin/env bash
# Keys through a real X server and SDL's X11 keyboard code into player 1's
# control bytes: the game, started as its entry starts it, prints the bytes
# whenever a frame finds them changed (e2e_controls), and each key's line is
# awaited in turn. Lines between, while two keys go down, are allowed; the
# time-outs only guard against a hang. Alt+F4 then closes it with code 0.
# Usage (under xvfb-run): controls.sh E2E_CONTROLS DATA_DIR
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

e2e_setup "$1" "$2"
e2e_start controls
out=$E2E_WORK/controls.out.log

none='controls 00 00 00 00 00 00 00 00'
# The lines awaited so far end at line $seen of the output.
seen=0

# await LINE: LINE among the lines printed after the last one awaited.
await() {
    local n i
    for ((i = 0; i < 200; i++)); do
        n=$(awk -v from="$seen" -v want="$1" 'NR > from && $0 == want { print NR; exit }' "$out")
        if [ -n "$n" ]; then
            seen=$n
            return 0
        fi
        kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the game ended while '$1' was awaited"
        sleep 0.05
    done
    e2e_fail "no '$1' within 10 s"
}

# await_next LINE: the first line printed after the last one awaited is LINE.
await_next() {
    local line i
    for ((i = 0; i < 200; i++)); do
        line=$(awk -v at="$((seen + 1))" 'NR == at { print; exit }' "$out")
        if [ -n "$line" ]; then
            [ "$line" = "$1" ] || e2e_fail "'$line' came where '$1' was expected"
            seen=$((seen + 1))
            return 0
        fi
        kill -0 "$E2E_PID" 2>/dev/null || e2e_fail "the game ended while '$1' was awaited"
        sleep 0.05
    done
    e2e_fail "no line within 10 s where '$1' was expected"
}

E2E_WID=$(timeout 20 xdotool search --sync --onlyvisible --name Zorblin | head -n 1) || true
[ -n "$E2E_WID" ] || e2e_fail "no visible window named Zorblin"
e2e_focus

xdotool keydown Right
await 'controls 00 00 00 80 00 00 00 00'
xdotool keyup Right
await "$none"

xdotool keydown Up Left
await 'controls 80 00 80 00 00 00 00 00'
xdotool keyup Up Left
await "$none"

# I, O, Space and B are actions 1 to 4.
action=0
for key in i o space b; do
    bytes=(00 00 00 00)
    bytes[action]=80
    xdotool keydown "$key"
    await "controls 00 00 00 00 ${bytes[*]}"
    xdotool keyup "$key"
    await "$none"
    action=$((action + 1))
done

# Return is no control of player 1: the next line is B's. It is held for
# several frames, so a press would be seen.
xdotool key --delay 100 Return
xdotool keydown b
await_next 'controls 00 00 00 00 00 00 00 80'
xdotool keyup b
await "$none"

xdotool key alt+F4
e2e_wait_exit "$E2E_PID" "alt+F4"
# Nor did anything after B's release change a control.
[ "$(wc -l <"$out")" -eq "$seen" ] || e2e_fail "lines after the last one awaited: $(tail -n +"$((seen + 1))" "$out")"
echo "arrows, I, O, Space and B reach player 1's controls; Return does not; alt+F4 exits 0"
