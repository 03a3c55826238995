#!/bin/bash
# The Windows program's window under Wine on a virtual X display with
# openbox: the language preselected from the Windows display language
# (German, Japanese, Traditional Chinese for zh_TW, English for a language
# it has not), in the title and on the language screen, drawn in the
# language's Windows font; one window, centred, above other windows, with
# the system's own title bar, of a fixed size that cannot be maximised.
# Screenshots in <build-dir>/window-screens-windows/.
#
# Usage: bash window.sh <build-dir> (with bin/KVQUpdateProgram.exe and the
# demo build's update file).  Needs Wine, Xvfb, xdotool, x11-utils,
# imagemagick, openbox and locales.
set -u

build_dir=$(cd "${1:?usage: window.sh <build-dir>}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-windows-window.XXXXXX")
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
start_display
prepare_locales || { fail "the display languages could not be compiled"; finish; }
folder=$(program_folder program "$valid_file")

LEFT_BUTTON_X=242 # Cancel on the language screen
LEFT_BUTTON_Y=142

# The fonts that the language table names for Windows, as wine-run.sh gives
# them to the prefix.
windows_fonts() {
    local fonts
    fonts=$(wine_in_locale C.UTF-8 reg query 'HKCU\Software\Wine\Fonts\Replacements' 2>/dev/null)
    for font in Arial "Microsoft YaHei" "Malgun Gothic" "MS UI Gothic"; do
        grep -q "$font" <<<"$fonts" || return 1
    done
}
check "the prefix has the language table's Windows fonts" windows_fonts

# ---- the window, in English ------------------------------------------------
launch_program "$folder" C.UTF-8
one_window() { [ "$(program_windows | wc -l)" -eq 1 ]; }
check "one window" one_window

size_of() { xwininfo -id "$1" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}'; }
is_content_size() { [ "$1" = "422 172" ]; }
size=$(size_of "$window")
check "content of 422 x 172 (is $size)" is_content_size "$size"
read -r width height <<<"$size"

read -r sw sh < <(xwininfo -root | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
wx=$(window_x "$window")
wy=$(window_y "$window")
near() { local d=$(($1 - $2)); [ "${d#-}" -le 2 ]; }
centred() { near "$wx" $(((sw - width) / 2)) && near "$wy" $(((sh - height) / 2)); }
check "centred on the ${sw}x${sh} screen (content at $wx,$wy)" centred

fixed_in_hints() {
    local hints
    hints=$(xprop -id "$window" WM_NORMAL_HINTS)
    grep -q "minimum size: $width by $height" <<<"$hints" && grep -q "maximum size: $width by $height" <<<"$hints"
}
check "fixed size in the size hints" fixed_in_hints
neither_maximised_nor_resized() { ! xprop -id "$window" _NET_WM_ALLOWED_ACTIONS | grep -qE "MAXIMIZE|RESIZE"; }
check "the window manager offers neither maximising nor resizing" neither_maximised_nor_resized
above() { xprop -id "$window" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
check "above other windows" above
read -r _ _ frame_top _ < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,//g')
check "the system's title bar (a frame ${frame_top:-0} pixels high above the content)" [ "${frame_top:-0}" -ge 10 ]

# The user's attempts to make it larger.
xdotool windowsize "$window" 800 600
title_y=$((wy - frame_top / 2))
xdotool mousemove --sync $((wx + 150)) "$title_y" click --repeat 2 --delay 80 1
sleep 1
size=$(size_of "$window")
check "neither a resize request nor a double click on the title bar changes the size (is $size)" \
    is_content_size "$size"

click_at "$window" $LEFT_BUTTON_X $LEFT_BUTTON_Y
check "Cancel ends the program" ended_cleanly

# ---- the display language preselects the language ------------------------------
# The title is the language's text 3; the language screen's title line is
# drawn (in the language's Windows font, which the prefix has).
while IFS='|' read -r locale language expected; do
    launch_program "$folder" "$locale"
    title=$(window_title "$window")
    check "$locale: titled \"$title\" ($language)" [ "$title" = "$expected" ]
    check "$locale: the language screen" wait_for_screen "$window" language_screen 100 "$shots/language_${locale%%.*}.png"
    check "$locale: its title line is drawn" has_ink 20 20 100 13
    click_at "$window" $LEFT_BUTTON_X $LEFT_BUTTON_Y
    check "$locale: Cancel ends the program" ended_cleanly
done <<'LANGUAGES'
de_DE.UTF-8|German|Update-Programm
ja_JP.UTF-8|Japanese|アップデートプログラム
zh_TW.UTF-8|Traditional Chinese|更新程式
LANGUAGES

echo "INFO: screenshots in $shots"
finish
