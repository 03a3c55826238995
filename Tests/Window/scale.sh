#!/bin/bash
# The program on a desktop scaled by 2, as the user meets it: the window, its
# fixed-size hints, its texts and its picture twice as large in each
# direction, the texts drawn at the finer resolution (not an enlarged
# scale-1 drawing), the picture pixel for pixel, and the mouse reaching the
# buttons where they are drawn.  Two ways a desktop asks for scale 2:
#   - GNOME's: the XSETTINGS window scaling factor 2 together with a font
#     resolution of 192 (served by xsettingsd), which must not add up to 4;
#   - KDE's, i3's or ~/.Xresources': only Xft.dpi 192 in the X resources.
# A run at scale 1 on the same display is the reference.  Screenshots are
# kept in <build-dir>/window-scale/.
#
# Usage: bash scale.sh <build-dir> (with the program and the demo build's
# update file built).  Needs Xvfb, openbox, xsettingsd, xrdb
# (x11-xserver-utils), xdotool, x11-utils and imagemagick.
set -u

build_dir=$(cd "${1:?usage: scale.sh <build-dir>}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-window-scale.XXXXXX")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib/x11.sh"
source "$here/lib/screens.sh"
shots="$build_dir/window-scale"
mkdir -p "$shots"
picture="$here/../../App/Binary/Resources/warning.png"

[ -x "$build_dir/bin/KVQUpdateProgram" ] || { fail "no program in $build_dir/bin"; finish; }
valid_file="$build_dir/demo/KVQ-T5_UP.upd" # written by the demo build
[ -f "$valid_file" ] || { fail "no valid update file at $valid_file (build KVQUpdateProgramDemo)"; finish; }
for tool in xsettingsd xrdb; do
    command -v "$tool" >/dev/null || { fail "$tool is not installed (scripts/install-deps.sh)"; finish; }
done
wait_for_no_instance KVQUpdateProgram || { fail "another KVQUpdateProgram of this user keeps running"; finish; }
start_display

mkdir -p "$work/app"
cp "$valid_file" "$work/app/"
# In English, with the mouse away from where the window appears.
launch_english() {
    xdotool mousemove --sync 0 0
    launch "$work/app" en_US.UTF-8
}
# Cancel on the language screen ends the program.
quit_from_language_screen() {
    click_at "$window" $LEFT_BUTTON_X $RIGHT_BUTTON_Y
    retry 100 ended || { fail "Cancel did not end the program"; kill "$program_pid"; }
}

size_of() { xwininfo -id "$1" | awk '/ Width:/ { w = $2 } / Height:/ { h = $2 } END { print w "x" h }'; }
fixed_size_of() { # "WxH" when the size hints fix the size, else nothing
    xprop -id "$1" WM_NORMAL_HINTS | awk '/minimum size:/ { min = $5 "x" $7 } /maximum size:/ { max = $5 "x" $7 }
        END { if (min != "" && min == max) print min }'
}
asked_position() { xprop -id "$1" WM_NORMAL_HINTS | sed -n 's/.*user specified location: *\(-\?[0-9]*\), *\(-\?[0-9]*\).*/\1 \2/p'; }

# Of the text's ink in a rectangle of $shot (content points at the design
# size), the share in per cent that is solid: near black.  Drawn at twice the
# resolution, glyph stems are solid across more of their width; an enlarged
# drawing keeps the share of the original, a smoothed one lowers it.
solid_share() { # x y width height
    local s=$content_scale
    convert "$shot" -crop "$(($3 * s))x$(($4 * s))+$(($1 * s))+$(($2 * s))" +repage -colorspace gray -depth 8 txt:- \
        | tail -n +2 | sed -n 's/.*gray(\([0-9.]*\)).*/\1/p' \
        | awk '{ if ($1 < 200) { ink++; if ($1 < 60) solid++ } } END { print ink ? int(100 * solid / ink) : 0 }'
}
# The block of the language screen's two lines of text.
TEXT_BLOCK="20 18 380 50"
LEFT_BUTTON_X=242

# ---- the reference: no scale asked for ------------------------------------
launch_english
check "scale 1: window 422x172" [ "$(size_of "$window")" = 422x172 ]
check "scale 1: the language screen" wait_for_screen "$window" language_screen 50 "$shots/scale1_language.png"
reference_share=$(solid_share $TEXT_BLOCK)
quit_from_language_screen

# Checks a window at scale 2 on the language screen; $1 names the desktop.
check_scaled_window() {
    check "$1: window 844x344, twice the design size" [ "$(size_of "$window")" = 844x344 ]
    check "$1: size hints fix 844x344 (physical pixels)" [ "$(fixed_size_of "$window")" = 844x344 ]
    read -r asked_x asked_y < <(asked_position "$window")
    near() { local d=$(($1 - $2)); [ "${d#-}" -le 2 ]; }
    centred() { near "${asked_x:-99999}" $(((1280 - 844) / 2)) && near "${asked_y:-99999}" $(((1024 - 344) / 2)); }
    check "$1: centred (asked for ${asked_x:-?},${asked_y:-?})" centred
    content_scale=2
    check "$1: the language screen, laid out at twice the size" \
        wait_for_screen "$window" language_screen 50 "$shots/$2_language.png"
    local share
    share=$(solid_share $TEXT_BLOCK)
    check "$1: text drawn at the finer resolution (solid ink $share %, at scale 1 $reference_share %)" \
        [ "$share" -ge $((reference_share + 10)) ]
}

# ---- GNOME: window scaling factor 2 and font resolution 192 ----------------
printf 'Gdk/WindowScalingFactor 2\nXft/DPI %d\n' $((192 * 1024)) >"$work/xsettingsd.conf"
xsettingsd -c "$work/xsettingsd.conf" >"$work/xsettingsd.log" 2>&1 &
xsettingsd_pid=$!
pids+=($xsettingsd_pid)
serving() { grep -q "Took ownership" "$work/xsettingsd.log"; }
retry 100 serving || { fail "xsettingsd did not start"; cat "$work/xsettingsd.log"; finish; }

launch_english
check_scaled_window "GNOME 200 %" gnome
click_at "$window" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
check "GNOME 200 %: OK at its place on the screen: the not-connected screen" \
    wait_for_screen "$window" not_connected_screen 50 "$shots/gnome_not_connected.png"
# The picture drawn 1:1 from its 128 x 128 pixels, not enlarged.
convert -size 128x128 xc:'#EAEAEA' "$picture" -composite "$work/picture.png"
convert "$shot" -crop 128x128+40+30 +repage "$work/drawn.png"
differing=$(compare -metric AE -fuzz 2% "$work/picture.png" "$work/drawn.png" null: 2>&1)
check "GNOME 200 %: the picture pixel for pixel ($differing differ)" [ "$differing" = 0 ]
click_at "$window" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
check "GNOME 200 %: Close at its place ends the program" retry 100 ended
content_scale=1

kill "$xsettingsd_pid"
wait "$xsettingsd_pid" 2>/dev/null

# ---- KDE, i3, ~/.Xresources: only Xft.dpi 192 -------------------------------
echo "Xft.dpi: 192" | xrdb -merge
launch_english
check_scaled_window "Xft.dpi 192" xft
quit_from_language_screen
content_scale=1

echo "INFO: screenshots in $shots"
finish
