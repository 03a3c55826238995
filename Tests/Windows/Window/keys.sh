#!/bin/bash
# Leaving and moving on in the Windows program under Wine, with the real
# mouse and keyboard under openbox: OK leads to the not-connected screen
# (no controller), whose Close ends the program; Return presses the
# right-hand button and Escape the one that reads Cancel or Close; Alt+F4
# (the program's own, not openbox's) and the window manager's close request
# end the program.  Each way ends the program with status 0.
# Screenshots in <build-dir>/window-screens-windows/.
#
# Usage: bash keys.sh <build-dir> (with bin/KVQUpdateProgram.exe and the
# demo build's update file).  Needs Wine, Xvfb, xdotool, x11-utils,
# imagemagick, openbox and locales.
set -u

build_dir=$(cd "${1:?usage: keys.sh <build-dir>}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-windows-keys.XXXXXX")
here=$(dirname "$0")
source "$here/../../Window/lib/x11.sh"
source "$here/../../Window/lib/screens.sh"
source "$here/lib/wine.sh"
trap 'end_test_prefix; cleanup' EXIT
shots=$build_dir/window-screens-windows
mkdir -p "$shots"

valid_file=$build_dir/demo/KVQ-T5_UP.upd # written by the demo build
[ -f "$build_dir/bin/KVQUpdateProgram.exe" ] || { fail "no program in $build_dir/bin"; finish; }
[ -f "$valid_file" ] || { fail "no update file at $valid_file (build KVQUpdateProgramDemo)"; finish; }
command -v openbox >/dev/null || { fail "openbox is needed for the keyboard focus"; finish; }
keep_alt_f4_for_the_program
start_display
prepare_locales || { fail "the display languages could not be compiled"; finish; }
valid=$(program_folder valid "$valid_file")
head -c 300 /dev/urandom >"$work/broken.upd"
broken=$(program_folder broken "$work/broken.upd")

press() { xdotool key --clearmodifiers "$1"; }
screen_is() { # predicate file
    wait_for_screen "$window" "$1" 100 "$2"
}

# ---- the mouse -----------------------------------------------------------------
launch_program "$valid" C.UTF-8
check "the language screen" screen_is language_screen "$shots/en_language.png"
click_at "$window" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
check "OK with the mouse, no controller: the not-connected screen (picture, Close alone)" \
    screen_is not_connected_screen "$shots/en_not_connected.png"
click_at "$window" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
check "Close ends the program" ended_cleanly

# ---- Return and Escape -------------------------------------------------------------
launch_program "$valid" C.UTF-8
screen_is language_screen "$work/shot.png"
press Escape
check "Escape on the language screen presses Cancel" ended_cleanly

launch_program "$valid" C.UTF-8
screen_is language_screen "$work/shot.png"
press Return
check "Return on the language screen presses OK: not connected" \
    screen_is not_connected_screen "$work/shot.png"
press Escape
check "Escape on the not-connected screen presses Close" ended_cleanly

launch_program "$valid" C.UTF-8
screen_is language_screen "$work/shot.png"
press Return
screen_is not_connected_screen "$work/shot.png"
press Return
check "Return on the not-connected screen presses Close" ended_cleanly

launch_program "$broken" C.UTF-8
screen_is language_screen "$work/shot.png"
press Return
check "Return on the language screen, broken update file: the file error" \
    screen_is file_error_screen "$shots/en_file_error.png"
press Escape
sleep 0.5
check "Escape on the file-error screen (its one button reads OK) does nothing" kill -0 "$program_pid"
screenshot "$window" "$work/shot.png"
check "... the screen stays" file_error_screen
press Return
check "Return on the file-error screen presses OK" ended_cleanly

# ---- Alt+F4 and the window manager's close: the system's close command ---------------------
launch_program "$valid" C.UTF-8
screen_is language_screen "$work/shot.png"
press alt+F4
check "Alt+F4 on the language screen ends the program" ended_cleanly

launch_program "$valid" C.UTF-8
screen_is language_screen "$work/shot.png"
press Return
screen_is not_connected_screen "$work/shot.png"
press alt+F4
check "Alt+F4 on the not-connected screen ends the program" ended_cleanly

launch_program "$valid" C.UTF-8
screen_is language_screen "$work/shot.png"
click_close_button
check "the window manager's close button ends the program" ended_cleanly

echo "INFO: screenshots in $shots"
finish
