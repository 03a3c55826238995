#!/bin/bash
# The screens still change after the window has been left alone: JUCE's
# window timer stops while nothing is to be painted (and the back-buffer image
# goes 3 s after its last use), so every step below follows a pause of
# KVQ_IDLE_SECONDS (4 unless set) without input, in the demo build:
# - a click on the language box opens its menu, which stays open, and
#   choosing French renames the window and redraws the screen;
# - after being covered, the not-connected screen is drawn again exactly;
# - plugging the controller in (a status change from the device side) shows
#   the ready screen;
# - pressing a button shows the pressed look, and leaving it the normal one;
# - during the update the progress bar moves, and the update completes.
# Screenshots are kept in <build-dir>/window-idle/.
#
# Usage: bash idle.sh <build-dir>.  Needs Xvfb, xdotool, x11-utils,
# x11-xserver-utils (xrefresh), imagemagick and openbox.
set -u

build_dir=$(cd "${1:?usage: idle.sh <build-dir>}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-window-idle.XXXXXX")
here=$(dirname "$0")
source "$here/lib/x11.sh"
source "$here/lib/screens.sh"
demo="$build_dir/demo/KVQUpdateProgramDemo"
shots="$build_dir/window-idle"
idle_seconds=${KVQ_IDLE_SECONDS:-4}
mkdir -p "$shots"

[ -x "$demo" ] || { fail "no demo program at $demo"; finish; }
wait_for_no_instance KVQUpdateProgramDemo || { fail "another demo of this user keeps running"; finish; }
start_display

PLUG_X=77 PLUG_Y=51 # the Plug button in the "Demo controller" window
LANGUAGE_MENU_X=200 LANGUAGE_MENU_Y=85
START_X=$RIGHT_BUTTON_X START_Y=$RIGHT_BUTTON_Y

idle() { sleep "$idle_seconds"; }
# Number of pixels in which two screenshots differ by more than a shade: a
# window painted as a whole and one painted piece by piece may differ by one
# in a pixel of a rounded edge.
differing() { compare -metric AE -fuzz 2% "$1" "$2" null: 2>&1 | cut -d' ' -f1; }
same_as() { [ "$(differing "$shot" "$1")" = 0 ]; }
differs_from() { [ "$(differing "$shot" "$1")" != 0 ]; }
# Takes screenshots of the main window until the command holds for the last one.
wait_for_shot() { # file tries(0.1 s) command...
    local file=$1 tries=$2 i
    shift 2
    for ((i = 0; i < tries; i++)); do
        screenshot "$main" "$file" || window_exists "$main" || return 1
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

LANG=en_US.UTF-8 LANGUAGE= LC_ALL= LC_MESSAGES= "$demo" >"$work/demo.log" 2>&1 &
demo_pid=$!
pids+=($demo_pid)
both() { main=$(window_titled "Updater Program"); control=$(window_titled "Demo controller"); [ -n "$main" ] && [ -n "$control" ]; }
retry 150 both || { fail "the two windows did not appear"; finish; }
check "the language screen" wait_for_screen "$main" language_screen 50 "$shots/1_language.png"
english=$shot

# ---- the language menu ------------------------------------------------------
# A plain click, as people click.  JUCE closes popup menus when the window is
# reconfigured, which it did itself with the first paint after letting go of
# its back buffer (3 s without a paint): the menu opened and closed at once.
idle
click_at "$main" $LANGUAGE_MENU_X $LANGUAGE_MENU_Y
menu_open() { xdotool search --onlyvisible --name '^menu$' >/dev/null 2>&1; }
stays_open() { retry 50 menu_open && sleep 0.5 && menu_open; }
check "after ${idle_seconds} s idle, a click on the language box opens the language menu" stays_open
# The keys below would reach the language screen itself (Return: OK).
[ "$failed" -eq 0 ] || finish
import -window root "$shots/2_language_menu.png" 2>/dev/null
xdotool key Down Return # English is chosen; the next one is French
french_title() { [ "$(xdotool getwindowname "$main")" = "Programme de mise à jour" ]; }
check "choosing French from the menu renames the window" retry 50 french_title
french_screen() { language_screen && differs_from "$english"; }
check "and redraws the language screen in French" wait_for_shot "$shots/3_language_french.png" 50 french_screen

# ---- exposure -----------------------------------------------------------------
click_at "$main" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
check "OK, no controller: the not-connected screen" \
    wait_for_screen "$main" not_connected_screen 50 "$shots/4_not_connected.png"
xdotool mousemove 0 0 # no hover look on the screenshots compared
idle
screenshot "$main" "$shots/5_not_connected_idle.png"
xrefresh -solid red # covers the whole screen for a moment
check "after ${idle_seconds} s idle and being covered, the not-connected screen is drawn again exactly" \
    wait_for_shot "$shots/6_exposed.png" 50 same_as "$shots/5_not_connected_idle.png"

# ---- a status change from the device side ------------------------------------
# The demo says on its output when its control window plugs the controller
# in: a click that the control window (the test's own rig) did not take is
# told apart from a screen that the program did not change, and clicked again.
plugged() { grep -q "^Demo controller: plugged in" "$work/demo.log"; }
plug() { click_at "$control" $PLUG_X $PLUG_Y; xdotool mousemove 0 0; retry 30 plugged; }
failed_before=$failed
idle
plug || { echo "INFO: the control window did not take the click on Plug; clicking it again"; plug; }
check "the control window plugs the controller in" plugged
check "after ${idle_seconds} s idle, plugging the controller in shows the ready screen" \
    wait_for_screen "$main" ready_screen 50 "$shots/7_ready.png"
# Each step below begins on the ready screen (Start there is Close elsewhere).
[ "$failed" -eq "$failed_before" ] || { cat "$work/demo.log"; finish; }

# ---- the pressed look ----------------------------------------------------------
idle
screenshot "$main" "$shots/8_ready_idle.png"
ready=$shot
xdotool mousemove $(($(window_x "$main") + START_X)) $(($(window_y "$main") + START_Y))
sleep 0.5
screenshot "$main" "$shots/9_start_hovered.png"
hovered=$shot
xdotool mousedown 1
check "pressing Start shows the pressed look" \
    wait_for_shot "$shots/10_start_pressed.png" 50 differs_from "$hovered"
xdotool mousemove 0 0 mouseup 1 # released outside: no click
check "leaving it shows the ready screen as before" \
    wait_for_shot "$shots/11_start_released.png" 50 same_as "$ready"

# ---- the update ----------------------------------------------------------------
idle
click_at "$main" $START_X $START_Y
check "after ${idle_seconds} s idle, Start shows the progress bar" \
    wait_for_screen "$main" updating_screen 50 "$shots/12_updating.png"
sleep 1
check "the progress bar moves" wait_for_shot "$shots/13_updating_later.png" 50 differs_from "$shots/12_updating.png"
check "the update completes" wait_for_screen "$main" complete_screen 600 "$shots/14_complete.png"

click_at "$main" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
ended() { ! kill -0 "$demo_pid" 2>/dev/null; }
check "OK ends the demo" retry 100 ended

echo "INFO: screenshots in $shots"
finish
