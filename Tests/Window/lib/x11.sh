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

# Waits while another instance of the program runs for this user (another
# window test, say): it would answer the launches in place of ours.
wait_for_no_instance() { # name
    local channel="@$1.instance.$(id -u)"
    no_instance() { ! grep -q " $channel\$" /proc/net/unix; }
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

# Clicks with the real mouse at a point of a window's content.
click_at() { # window x y
    local wx wy
    wx=$(window_x "$1")
    wy=$(window_y "$1")
    xdotool mousemove --sync $((wx + $2)) $((wy + $3)) click 1
}

# A screenshot of a window's content into $shot.  (import waits for a click
# on a window of the user's choice when the window is gone: not for long.)
screenshot() { # window file
    shot=$2
    timeout 10 import -window "$1" "$shot" 2>/dev/null
}

# Pixels of a rectangle of $shot that are not the screens' grey.
ink() { # x y width height
    convert "$shot" -crop "$3x$4+$1+$2" +repage txt:- 2>/dev/null | tail -n +2 | grep -vic '#EAEAEA'
}
has_ink() { [ "$(ink "$@")" -gt 0 ]; }
is_blank() { [ "$(ink "$@")" -eq 0 ]; }
