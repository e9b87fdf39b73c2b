# Shared by the window tests, which run the real program on the SDL backend
# under Xvfb (xvfb-run) and read what it did with independent tools:
# xdotool, xwininfo and xprop for the windows, ImageMagick for the pixels.
#
# Each test works in its own copy of the data set and its own runtime
# directory (where the single-instance lock lives), so tests never meet.

set -euo pipefail

E2E_ZORBLIN=
E2E_WORK=
E2E_PIDS=()

# Menu colours as the drawn bar uses them.
E2E_FACE='#C0C0C0'
E2E_TEXT='#000000'
E2E_BLACK='#000000'

e2e_fail() {
    echo "FAIL: $*" >&2
    if [ -n "$E2E_WORK" ]; then
        for f in "$E2E_WORK"/*.log; do
            [ -s "$f" ] && { echo "--- $(basename "$f")" >&2; cat "$f" >&2; }
        done
        if [ -n "${E2E_KEEP:-}" ]; then
            mkdir -p "$E2E_KEEP" && cp "$E2E_WORK"/*.png "$E2E_KEEP"/ 2>/dev/null || true
            echo "screenshots kept in $E2E_KEEP" >&2
        fi
    fi
    exit 1
}

e2e_cleanup() {
    local pid
    for pid in "${E2E_PIDS[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    [ -n "$E2E_WORK" ] && rm -rf "$E2E_WORK"
}

# e2e_setup ZORBLIN DATA_DIR: a fresh copy of the data set and a runtime
# directory of its own.
e2e_setup() {
    E2E_ZORBLIN=$1
    [ -x "$E2E_ZORBLIN" ] || e2e_fail "no program at $E2E_ZORBLIN"
    [ -d "$2" ] || e2e_fail "no data set at $2"
    [ -n "${DISPLAY:-}" ] || e2e_fail "no X display (run under xvfb-run)"
    E2E_WORK=$(mktemp -d)
    trap e2e_cleanup EXIT
    cp -r "$2" "$E2E_WORK/data"
    rm -f "$E2E_WORK"/data/ZORBLIN.INI "$E2E_WORK"/data/zorblin.ini
    mkdir -m 700 "$E2E_WORK/run"
    export XDG_RUNTIME_DIR=$E2E_WORK/run
    export SDL_AUDIODRIVER=dummy
}

# e2e_start NAME: starts the program in the data copy; its pid is in E2E_PID.
e2e_start() {
    (cd "$E2E_WORK/data" && exec "$E2E_ZORBLIN") >"$E2E_WORK/$1.out.log" 2>"$E2E_WORK/$1.err.log" &
    E2E_PID=$!
    E2E_PIDS+=("$E2E_PID")
}

# e2e_wait_exit PID WHAT: waits up to 20 s for the process to end, and fails
# unless it ended with code 0.
e2e_wait_exit() {
    local pid=$1 what=$2 i rc
    for ((i = 0; i < 200; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && e2e_fail "$what: still running after 20 s"
    rc=0
    wait "$pid" || rc=$?
    [ "$rc" -eq 0 ] || e2e_fail "$what: exit code $rc, expected 0"
}

# The one window titled exactly "Zorblin"; its id is in E2E_WID.
e2e_find_window() {
    E2E_WID=$(timeout 20 xdotool search --sync --name '^Zorblin$' | head -n 1) || true
    [ -n "$E2E_WID" ] || e2e_fail "no window named Zorblin"
}

# Without a window manager nobody gives the keyboard away: take it.
e2e_focus() {
    timeout 10 xdotool windowfocus --sync "$E2E_WID" || e2e_fail "could not focus the window"
}

e2e_keys() {
    xdotool key --delay 60 "$@"
}

# e2e_geometry WID: "x y width height" as xwininfo reads it.
e2e_geometry() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $NF }
        /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF }
        /^ *Height:/ { h = $NF }
        END { print x, y, w, h }'
}

e2e_shot() {
    import -window root "$E2E_WORK/$1.png" 2>/dev/null || e2e_fail "no screenshot"
}

# region_histogram SHOT GEOMETRY: "count #RRGGBB" lines of the region.
region_histogram() {
    convert "$E2E_WORK/$1.png" -crop "$2" +repage -depth 8 -format %c histogram:info:- |
        sed -n 's/^ *\([0-9]*\):.*\(#[0-9A-Fa-f]\{6\}\).*/\1 \2/p' | tr 'a-f' 'A-F'
}

# region_count SHOT GEOMETRY COLOUR: the pixels of that colour in the region.
region_count() {
    region_histogram "$1" "$2" | awk -v c="$3" '$2 == c { n += $1 } END { print n + 0 }'
}

# region_colours SHOT GEOMETRY: how many colours the region holds.
region_colours() {
    region_histogram "$1" "$2" | wc -l
}

# region_is SHOT GEOMETRY COLOUR: every pixel of the region has that colour.
region_is() {
    [ "$(region_colours "$1" "$2")" -eq 1 ] && [ "$(region_histogram "$1" "$2" | awk '{ print $2 }')" = "$3" ]
}

# region_like_bar SHOT GEOMETRY: mostly the bar's face, with text on it.
region_like_bar() {
    local total face text
    total=$(region_histogram "$1" "$2" | awk '{ n += $1 } END { print n + 0 }')
    face=$(region_count "$1" "$2" "$E2E_FACE")
    text=$(region_count "$1" "$2" "$E2E_TEXT")
    [ "$total" -gt 0 ] && [ $((face * 2)) -gt "$total" ] && [ "$text" -ge 20 ]
}

# region_same SHOT GEOMETRY OTHER_IMAGE [OTHER_GEOMETRY]: pixel for pixel equal.
region_same() {
    local other_crop=() diff
    [ $# -ge 4 ] && other_crop=(-crop "$4" +repage)
    convert "$E2E_WORK/$1.png" -crop "$2" +repage -depth 8 "$E2E_WORK/a.ppm"
    convert "$3" "${other_crop[@]}" -depth 8 "$E2E_WORK/b.ppm"
    diff=$(compare -metric AE "$E2E_WORK/a.ppm" "$E2E_WORK/b.ppm" null: 2>&1) || true
    [ "$diff" = 0 ]
}

# e2e_until SECONDS SHOT CHECK ARGS...: takes screenshots until the check
# passes on one, for up to SECONDS.
e2e_until() {
    local limit=$1 shot=$2 i
    shift 2
    for ((i = 0; i < limit * 5; i++)); do
        e2e_shot "$shot"
        "$@" && return 0
        sleep 0.2
    done
    return 1
}

# The INI file in the start directory holds [System] with the memory
# module's eight figures, each an integer.
e2e_check_ini() {
    local ini=$E2E_WORK/data/ZORBLIN.INI key
    [ -f "$ini" ] || e2e_fail "$1: no ZORBLIN.INI in the start directory"
    for key in TotalRAM FreeRAM UsedRAM MaxNumberAlloc NumberAlloc TotalSizeHeap MaxUsedHeap UsedHeap; do
        tr -d '\r' <"$ini" | awk -v key="$key" '
            /^\[/ { in_system = ($0 == "[System]") }
            in_system && index($0, key "=") == 1 && substr($0, length(key) + 2) ~ /^-?[0-9]+$/ { found = 1 }
            END { exit found ? 0 : 1 }' || e2e_fail "$1: ZORBLIN.INI has no [System] $key"
    done
}
