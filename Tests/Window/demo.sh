#!/bin/bash
# The demo build in real windows, driven with the real mouse: OK, Plug in
# the "Demo controller" window, Start, and the update runs to the complete
# screen; then, with the fault "0xFB in the middle of a segment" chosen, the
# same road ends on the error screen.  Screenshots are kept in
# <build-dir>/window-demo/.
#
# Usage: bash demo.sh <build-dir>.  Needs Xvfb, xdotool, x11-utils,
# imagemagick and openbox.
set -u

build_dir=$(cd "${1:?usage: demo.sh <build-dir>}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-window-demo.XXXXXX")
here=$(dirname "$0")
source "$here/lib/x11.sh"
source "$here/lib/screens.sh"
demo="$build_dir/demo/KVQUpdateProgramDemo"
shots="$build_dir/window-demo"
mkdir -p "$shots"

[ -x "$demo" ] || { fail "no demo program at $demo"; finish; }
wait_for_no_instance KVQUpdateProgramDemo || { fail "another demo of this user keeps running"; finish; }
start_display

# Places in the "Demo controller" window's content.
PLUG_X=77 PLUG_Y=51
fault_y() { echo $((108 + 24 * $1)); } # the fault choices, 0 = none

run_demo() { # name fault final-predicate seconds
    local name=$1 fault=$2 final=$3 seconds=$4
    LANG=en_US.UTF-8 LANGUAGE= LC_ALL= LC_MESSAGES= "$demo" >"$work/$name.log" 2>&1 &
    demo_pid=$!
    pids+=($demo_pid)
    both() { main=$(window_titled "Updater Program"); control=$(window_titled "Demo controller"); [ -n "$main" ] && [ -n "$control" ]; }
    retry 150 both || { fail "$name: the two windows did not appear"; return; }
    sleep 0.5

    click_at "$main" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
    check "$name: OK, no controller yet: not connected" \
        wait_for_screen "$main" not_connected_screen 50 "$shots/${name}_not_connected.png"

    [ "$fault" -gt 0 ] && click_at "$control" 40 "$(fault_y "$fault")"
    click_at "$control" $PLUG_X $PLUG_Y
    check "$name: Plug in the control window: ready" \
        wait_for_screen "$main" ready_screen 50 "$shots/${name}_ready.png"

    click_at "$main" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
    check "$name: Start: the progress bar" wait_for_screen "$main" updating_screen 50 "$shots/${name}_updating.png"
    check "$name: ends on the $final" wait_for_screen "$main" "$final" $((seconds * 10)) "$shots/${name}_end.png"

    click_at "$main" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
    ended() { ! kill -0 "$demo_pid" 2>/dev/null; }
    check "$name: OK ends the demo" retry 100 ended
}

run_demo update 0 complete_screen 90
run_demo fault 3 error_screen 60

echo "INFO: screenshots in $shots"
finish
