#!/bin/bash
# The real program's screens in a real window, driven with the real mouse:
# the language screen in the user's language (window title and picture), OK
# leading to the not-connected screen without a controller, and to the
# update-file error with a broken update file beside the program.
# Screenshots are kept in <build-dir>/window-screens/.
#
# Usage: bash screens.sh <build-dir> (with the program and the demo build's
# update file built).  Needs Xvfb, xdotool, x11-utils,
# imagemagick and openbox.
set -u

build_dir=$(cd "${1:?usage: screens.sh <build-dir>}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-window-screens.XXXXXX")
here=$(dirname "$0")
source "$here/lib/x11.sh"
source "$here/lib/screens.sh"
shots="$build_dir/window-screens"
mkdir -p "$shots"

[ -x "$build_dir/bin/KVQUpdateProgram" ] || { fail "no program in $build_dir/bin"; finish; }
wait_for_no_instance KVQUpdateProgram || { fail "another KVQUpdateProgram of this user keeps running"; finish; }
start_display


# ---- English, a valid update file, no controller --------------------------
valid_file="$build_dir/demo/KVQ-T5_UP.upd" # written by the demo build
[ -f "$valid_file" ] || { fail "no valid update file at $valid_file (build KVQUpdateProgramDemo)"; finish; }
mkdir -p "$work/plain"
cp "$valid_file" "$work/plain/"
launch "$work/plain" en_US.UTF-8
title=$(xdotool getwindowname "$window")
check "English title \"$title\"" [ "$title" = "Updater Program" ]

read -r sw sh < <(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
read -r asked_x asked_y < <(xprop -id "$window" WM_NORMAL_HINTS | sed -n 's/.*user specified location: *\(-\?[0-9]*\), *\(-\?[0-9]*\).*/\1 \2/p')
near() { local d=$(($1 - $2)); [ "${d#-}" -le 2 ]; }
check "centred (asked for ${asked_x:-?},${asked_y:-?} on ${sw}x${sh})" \
    near "${asked_x:-99999}" $(((sw - 422) / 2))

check "the language screen first" wait_for_screen "$window" language_screen 50 "$shots/en_language.png"

click_at "$window" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
check "OK with the mouse, no controller: the not-connected screen (picture, Close alone)" \
    wait_for_screen "$window" not_connected_screen 50 "$shots/en_not_connected.png"

click_at "$window" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
check "Close ends the program" retry 100 ended

# ---- German, a broken update file beside the program ----------------------
mkdir -p "$work/broken"
head -c 300 /dev/urandom >"$work/broken/KVQ-T5_UP.upd"
launch "$work/broken" de_DE.UTF-8
title=$(xdotool getwindowname "$window")
check "German title \"$title\"" [ "$title" = "Update-Programm" ]
check "the German language screen" wait_for_screen "$window" language_screen 50 "$shots/de_language.png"

click_at "$window" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
check "OK with the mouse, broken update file: the update-file error (picture, one line, OK alone)" \
    wait_for_screen "$window" file_error_screen 50 "$shots/de_file_error.png"

click_at "$window" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
check "OK ends the program" retry 100 ended

echo "INFO: screenshots in $shots"
finish
