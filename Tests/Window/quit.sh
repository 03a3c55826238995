#!/bin/bash
# Leaving the program the ways a Linux desktop offers, with the real mouse
# and keyboard under openbox: the title bar's close button, Alt+F4 and Ctrl+Q
# each end the real program; in the demo build they, and SIGINT, also end an
# update in progress: the window goes at once and the worker has stopped the
# transfer first (its failure line says so).  Return presses the right-hand
# button and Escape the one that reads Cancel or Close, on every screen the
# program shows without a controller.
#
# Usage: bash quit.sh <build-dir> (with the program and the demo build).
# Needs Xvfb, xdotool, x11-utils, imagemagick and openbox.
set -u

build_dir=$(cd "${1:?usage: quit.sh <build-dir>}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-window-quit.XXXXXX")
here=$(dirname "$0")
source "$here/lib/x11.sh"
source "$here/lib/screens.sh"
shots="$build_dir/window-quit"
mkdir -p "$shots"
demo="$build_dir/demo/KVQUpdateProgramDemo"
valid_file="$build_dir/demo/KVQ-T5_UP.upd" # written by the demo build

[ -x "$build_dir/bin/KVQUpdateProgram" ] || { fail "no program in $build_dir/bin"; finish; }
[ -x "$demo" ] && [ -f "$valid_file" ] || { fail "no demo build in $build_dir/demo"; finish; }
wait_for_no_instance KVQUpdateProgram || { fail "another KVQUpdateProgram of this user keeps running"; finish; }
wait_for_no_instance KVQUpdateProgramDemo || { fail "another demo of this user keeps running"; finish; }
command -v openbox >/dev/null || { fail "openbox is needed for the window manager's close request"; finish; }
start_display

ended() { ! kill -0 "$program_pid" 2>/dev/null; }

# Starts a program (with its arguments) in English and waits for its window,
# active, in $window.
launch() { # program...
    LANG=en_US.UTF-8 LANGUAGE= LC_ALL= LC_MESSAGES= "$@" >"$work/log" 2>&1 &
    program_pid=$!
    pids+=($program_pid)
    shown() { window=$(window_titled "Updater Program"); [ -n "$window" ]; }
    retry 150 shown || { fail "no window of $1"; finish; }
    sleep 0.5 # the window manager places and frames it
    xdotool windowactivate --sync "$window" 2>/dev/null
}

# A copy of the program in a folder of its own, with the given update file.
program_with() { # name update-file
    mkdir -p "$work/$1"
    cp "$build_dir/bin/KVQUpdateProgram" "$work/$1/"
    cp "$2" "$work/$1/KVQ-T5_UP.upd"
    echo "$work/$1/KVQUpdateProgram"
}
valid_program=$(program_with valid "$valid_file")
head -c 300 /dev/urandom >"$work/broken.upd"
broken_program=$(program_with broken "$work/broken.upd")

press() { xdotool key --clearmodifiers "$1"; }

# Clicks the close button of openbox's title bar (at its right end) with the
# real mouse.
click_close_button() {
    local right top x y
    read -r _ right top _ < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,//g')
    x=$(($(window_x "$window") + 422 + right - 10))
    y=$(($(window_y "$window") - top / 2))
    xdotool mousemove --sync "$x" "$y" click 1
}

quit_by() { # way
    case "$1" in
        "the close button") click_close_button ;;
        "Alt+F4") press alt+F4 ;;
        "Ctrl+Q") press ctrl+q ;;
        SIGINT) kill -INT "$program_pid" ;;
    esac
}

# ---- the Quit command on the real program -----------------------------------
for way in "the close button" "Alt+F4" "Ctrl+Q"; do
    launch "$valid_program"
    check "language screen before $way" wait_for_screen "$window" language_screen 50 "$work/before.png"
    quit_by "$way"
    check "$way ends the program" retry 50 ended
done

# ---- Return and Escape --------------------------------------------------------
launch "$valid_program"
press Escape
check "Escape on the language screen presses Cancel" retry 50 ended

launch "$valid_program"
press Return
check "Return on the language screen presses OK: not connected" \
    wait_for_screen "$window" not_connected_screen 50 "$shots/keys_not_connected.png"
press Escape
check "Escape on the not-connected screen presses Close" retry 50 ended

launch "$valid_program"
press Return
wait_for_screen "$window" not_connected_screen 50 "$work/shot.png"
press Return
check "Return on the not-connected screen presses Close" retry 50 ended

launch "$broken_program"
press Return
check "Return on the language screen, broken update file: the file error" \
    wait_for_screen "$window" file_error_screen 50 "$shots/keys_file_error.png"
press Escape
sleep 0.5
check "Escape on the file-error screen (its one button reads OK) does nothing" kill -0 "$program_pid"
screenshot "$window" "$work/shot.png"
check "... the screen stays" file_error_screen
press Return
check "Return on the file-error screen presses OK" retry 50 ended

# ---- mid-update, in the demo build ---------------------------------------------
# Places in the "Demo controller" window's content.
PLUG_X=77 PLUG_Y=51

for way in "the close button" "Alt+F4" "Ctrl+Q" SIGINT; do
    launch "$demo"
    control=$(window_titled "Demo controller")
    click_at "$window" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
    wait_for_screen "$window" not_connected_screen 50 "$work/shot.png"
    click_at "$control" $PLUG_X $PLUG_Y
    wait_for_screen "$window" ready_screen 50 "$work/shot.png"
    click_at "$window" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
    check "demo, $way: the update runs" wait_for_screen "$window" updating_screen 50 "$shots/updating.png"
    sleep 1
    xdotool windowactivate --sync "$window" 2>/dev/null

    start=$(date +%s%N)
    quit_by "$way"
    gone() { [ -z "$(window_titled "Updater Program")" ]; }
    retry 50 gone
    took=$((($(date +%s%N) - start) / 1000000))
    check "demo, $way mid-update: the window goes within 0.5 s (took $took ms)" [ "$took" -le 500 ]
    check "demo, $way mid-update: the program ends" retry 50 ended
    check "demo, $way mid-update: the transfer was stopped first" grep -q "stopped: the program was quit" "$work/log"
done

echo "INFO: screenshots in $shots"
finish
