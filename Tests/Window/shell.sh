#!/bin/bash
# The program's window on a virtual X display with a window manager: exactly
# one window, titled in the session's language, centred, above other windows,
# of a fixed size; a second launch ends at once without a window of its own
# and brings the running window back to the front.
#
# Usage: bash shell.sh <build-dir>.  Needs Xvfb, x11-utils, xdotool, x11-apps
# (xlogo), imagemagick (the screenshot) and openbox (the window manager that
# stacks and activates windows; without it those checks are skipped).
set -u

build_dir=$(cd "${1:?usage: shell.sh <build-dir>}" && pwd)
program="$build_dir/bin/KVQUpdateProgram"
screenshot="$build_dir/shell-window.png"
work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-shell-window.XXXXXX")

# Counting, clean-up and retries are shared with the other window tests.
source "$(dirname "${BASH_SOURCE[0]}")/lib/x11.sh"
skip() { echo "SKIP: $*"; }

[ -x "$program" ] || { fail "no program at $program"; finish; }

wait_for_no_instance KVQUpdateProgram || { fail "an earlier KVQUpdateProgram of this test keeps running"; finish; }

# The program runs in a German session: its title must be the German text,
# whatever the caller's locale.  (The tools keep the caller's.)
launch=(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=de_DE.UTF-8 "$program")
expected_title="Update-Programm"

# ---- display and window manager -------------------------------------------
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
display_ready() { [ -s "$work/display" ]; }
retry 100 display_ready || { fail "Xvfb did not start"; cat "$work/xvfb.log"; finish; }
export DISPLAY=":$(cat "$work/display")"

have_wm=false
if command -v openbox >/dev/null; then
    # xlogo shares the program's layer, so that it can cover the program's window.
    cat >"$work/rc.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <applications>
    <application class="XLogo"><layer>above</layer></application>
  </applications>
</openbox_config>
EOF
    mkdir -p "$work/home"
    HOME="$work/home" XDG_CONFIG_HOME="$work/home" XDG_CACHE_HOME="$work/home" \
        openbox --config-file "$work/rc.xml" >"$work/openbox.log" 2>&1 &
    pids+=($!)
    wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
    if retry 100 wm_ready; then have_wm=true; else fail "openbox did not start"; fi
else
    skip "openbox is not installed: stacking and activation are not checked"
fi

# ---- the first launch -------------------------------------------------------
program_windows() { xdotool search --onlyvisible --class '^KVQUpdateProgram$' 2>/dev/null; }
one_window() { [ "$(program_windows | wc -l)" -eq 1 ]; }

"${launch[@]}" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=($program_pid)
if retry 150 one_window; then
    pass "one window of the program appears"
else
    fail "expected one window of the program, found $(program_windows | wc -l)"
    finish
fi
window=$(program_windows)
# Let the window manager settle the frame before measuring.
frame_known() { ! $have_wm || xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }
retry 50 frame_known

title=$(xdotool getwindowname "$window")
if [ "$title" = "$expected_title" ]; then
    pass "titled \"$title\" in the session's language"
else
    fail "titled \"$title\", expected \"$expected_title\""
fi

screen_width=$(xwininfo -root | field Width)
screen_height=$(xwininfo -root | field Height)
info() { xwininfo -id "$1" | field "$2"; }
x=$(info "$window" 'Absolute upper-left X')
y=$(info "$window" 'Absolute upper-left Y')
width=$(info "$window" Width)
height=$(info "$window" Height)
echo "INFO: window ${width}x${height} at $x,$y on a ${screen_width}x${screen_height} screen"

# The content is 420 x 170; JUCE 7 borders it with 1 pixel on each side until
# the native title bar replaces the border, and the content then fills it.
if [ "$width" -eq 422 ] && [ "$height" -eq 172 ]; then
    pass "content area 422x172"
else
    fail "content area ${width}x${height}, expected 422x172"
fi

# The program centres the window before the title bar exists; a window manager
# then hangs its frame from that point.  Both must hold within 2 pixels.
hints=$(xprop -id "$window" WM_NORMAL_HINTS)
read -r asked_x asked_y < <(echo "$hints" | sed -n 's/.*user specified location: *\(-\?[0-9]*\), *\(-\?[0-9]*\).*/\1 \2/p')
read -r frame_left _ frame_top _ < <(xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ',')
frame_left=${frame_left:-0}
frame_top=${frame_top:-0}
near() { local d=$(($1 - $2)); [ "${d#-}" -le 2 ]; }
centre_x=$(((screen_width - width) / 2))
centre_y=$(((screen_height - height) / 2))
if near "${asked_x:-99999}" "$centre_x" && near "${asked_y:-99999}" "$centre_y"; then
    pass "centred on the screen (at $asked_x,$asked_y)"
else
    fail "asked for ${asked_x:-?},${asked_y:-?}, the centre is $centre_x,$centre_y"
fi
if near "$x" $((centre_x + frame_left)) && near "$y" $((centre_y + frame_top)); then
    pass "placed there (frame $frame_left,$frame_top)"
else
    fail "placed at $x,$y, expected $((centre_x + frame_left)),$((centre_y + frame_top))"
fi

# The window manager is told a fixed size: minimum = maximum = the window's.
check_fixed_size() {
    local hints min_size max_size
    hints=$(xprop -id "$window" WM_NORMAL_HINTS)
    min_size=$(echo "$hints" | sed -n 's/.*minimum size: *\([0-9]* by [0-9]*\).*/\1/p')
    max_size=$(echo "$hints" | sed -n 's/.*maximum size: *\([0-9]* by [0-9]*\).*/\1/p')
    if [ -n "$min_size" ] && [ "$min_size" = "$max_size" ] && [ "$min_size" = "$width by $height" ]; then
        pass "$1 (minimum = maximum = $min_size)"
    else
        fail "$1: size hints minimum ${min_size:-none}, maximum ${max_size:-none} for ${width}x${height}"
    fi
}
check_fixed_size "fixed size for the window manager"

# JUCE marks its windows for the window manager only when one runs.
if $have_wm; then
    # Motif functions: 1 all, 2 resize, 4 move, 8 minimise, 16 maximise, 32 close.
    read -r motif_flags motif_functions _ < <(xprop -id "$window" _MOTIF_WM_HINTS | sed -n 's/.*= *//p' | tr -d ',')
    if [ -n "${motif_functions:-}" ] && (( (motif_flags & 1) && (motif_functions & (1 | 2 | 8 | 16 | 32)) == 0 )); then
        pass "no resize, minimise, maximise or close requested (functions $motif_functions)"
    else
        fail "window functions requested: flags ${motif_flags:-none} functions ${motif_functions:-none}"
    fi
    if xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; then
        pass "always on top (_NET_WM_STATE_ABOVE)"
    else
        fail "not always on top: $(xprop -id "$window" _NET_WM_STATE)"
    fi
    if xprop -id "$window" _NET_WM_ALLOWED_ACTIONS | grep -q _NET_WM_ACTION_RESIZE; then
        fail "the window manager lets the user resize the window"
    else
        pass "the window manager offers no resizing"
    fi
else
    skip "always on top and the window functions are marked only for a window manager"
fi

# ---- a second launch ----------------------------------------------------------
top_client() { xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# //p' | tr ', ' '\n\n' | grep . | tail -1; }
active_client() { xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# //p'; }
as_hex() { printf '0x%x' "$1"; }

if $have_wm; then
    xlogo -geometry "300x300+$((screen_width / 2 - 150))+$((screen_height / 2 - 150))" 2>/dev/null &
    pids+=($!)
    logo_shown() { xdotool search --onlyvisible --class '^XLogo$' >/dev/null 2>&1; }
    retry 100 logo_shown || fail "xlogo did not appear"
    logo=$(xdotool search --onlyvisible --class '^XLogo$' | head -1)
    xdotool windowactivate "$logo" 2>/dev/null
    logo_on_top() { [ "$(top_client)" = "$(as_hex "$logo")" ]; }
    retry 50 logo_on_top || fail "xlogo could not be placed over the program's window"
fi

timeout 10 "${launch[@]}" >"$work/second.log" 2>&1
status=$?
if [ "$status" -eq 0 ]; then pass "a second launch ends with status 0"; else fail "a second launch ended with status $status"; fi
if kill -0 "$program_pid" 2>/dev/null && one_window; then
    pass "the first instance runs on, still with one window"
else
    fail "after the second launch: first instance alive=$(kill -0 "$program_pid" 2>/dev/null && echo yes || echo no), windows=$(program_windows | wc -l)"
fi

if $have_wm; then
    program_on_top() { [ "$(top_client)" = "$(as_hex "$window")" ]; }
    if retry 30 program_on_top; then
        pass "the second launch brought the program's window to the top"
    else
        fail "top of the stacking order is $(top_client), the program's window is $(as_hex "$window")"
    fi
    program_active() { [ "$(active_client)" = "$(as_hex "$window")" ]; }
    if retry 30 program_active; then pass "the program's window is the active window"; else fail "active window is $(active_client)"; fi
fi

import -window root "$screenshot" 2>/dev/null && echo "INFO: screenshot $screenshot"

# The size stays fixed after a pause: JUCE frees its drawing buffer 3 s after
# the last paint and sets the window's bounds again when it makes a new one,
# which rewrites the size hints.
sleep 3.5
wx=$(xwininfo -id "$window" | field 'Absolute upper-left X')
wy=$(xwininfo -id "$window" | field 'Absolute upper-left Y')
xdotool mousemove --sync $((wx + 352)) $((wy + 142)) click 1 # OK: the next screen is painted
sleep 1
check_fixed_size "still a fixed size after a pause and a new screen"
finish
