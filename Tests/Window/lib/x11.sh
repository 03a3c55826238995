# Shared by the window tests: a virtual X display with openbox, PASS/FAIL
# counting, clean-up of everything started, and screenshot probes.
# Source it after setting `work` (a scratch folder).

pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

passed=0
failed=0
pass() { echo "PASS: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}
check() { # description command...
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

# Retries a command every tenth of a second, at most the given number of times.
retry() {
    local tries=$1 i
    shift
    for ((i = 0; i < tries; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# The programs of a window test decide their single instance in a runtime
# folder of the test's own, as each login session has one: no other program
# of this user (another test, the user's own updater) answers their launches.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"

# Waits while a program that this test started earlier still holds its
# instance (it is still ending): it would answer the next launch.
wait_for_no_instance() { # name
    local lock="$XDG_RUNTIME_DIR/$1/lock"
    no_instance() { [ ! -e "$lock" ] || flock -n "$lock" true; }
    retry 300 no_instance
}

start_display() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    display_ready() { [ -s "$work/display" ]; }
    retry 100 display_ready || { fail "Xvfb did not start"; finish; }
    export DISPLAY=":$(cat "$work/display")"
    if command -v openbox >/dev/null; then
        mkdir -p "$work/home"
        HOME="$work/home" XDG_CONFIG_HOME="$work/home" XDG_CACHE_HOME="$work/home" \
            openbox >"$work/openbox.log" 2>&1 &
        pids+=($!)
        wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
        retry 100 wm_ready || fail "openbox did not start"
    fi
}

# The visible window with this exact title (first one), or nothing.
window_titled() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }

field() { sed -n "s/^ *$1: *//p"; }
window_x() { xwininfo -id "$1" | field 'Absolute upper-left X'; }
window_y() { xwininfo -id "$1" | field 'Absolute upper-left Y'; }

# Points of the content are given at the program's design size; on a desktop
# that draws it larger, set content_scale to the factor (a whole number).
content_scale=1

# Clicks with the real mouse at a point of a window's content.
click_at() { # window x y
    local wx wy
    wx=$(window_x "$1")
    wy=$(window_y "$1")
    xdotool mousemove --sync $((wx + $2 * content_scale)) $((wy + $3 * content_scale)) click 1
}

window_exists() { xwininfo -id "$1" >/dev/null 2>&1; }

# A screenshot of a window's content into $shot; fails at once when the
# window is gone.  (import waits for a click on a window of the user's
# choice when the window goes meanwhile: not for long.)
screenshot() { # window file
    shot=$2
    window_exists "$1" || return 1
    timeout 10 import -window "$1" "$shot" 2>/dev/null
}

# Pixels of a rectangle of $shot that are not the screens' grey.
ink() { # x y width height
    local s=$content_scale
    convert "$shot" -crop "$(($3 * s))x$(($4 * s))+$(($1 * s))+$(($2 * s))" +repage txt:- 2>/dev/null \
        | tail -n +2 | grep -vic '#EAEAEA'
}
has_ink() { [ "$(ink "$@")" -gt 0 ]; }
is_blank() { [ "$(ink "$@")" -eq 0 ]; }
