# What the program's screens look like in a screenshot of its 422 x 172
# content ($shot, content_scale times larger on a scaled desktop): probes of
# the places that tell them apart.
picture_shown() { [ "$(ink 20 15 64 64)" -gt $((1000 * content_scale * content_scale)) ]; }
picture_place_blank() { is_blank 20 40 64 39; }
right_button() { has_ink 302 136 100 16; }
left_button() { has_ink 192 136 100 16; }
no_buttons() { is_blank 192 136 210 16; }
middle_widget() { has_ink 20 76 40 20; }
panel_text() { has_ink 105 45 300 70; }

language_screen() { ! picture_shown && middle_widget && left_button && right_button; }
not_connected_screen() { picture_shown && panel_text && right_button && ! left_button; }
file_error_screen() { picture_shown && ! panel_text && right_button && ! left_button; }
ready_screen() { ! picture_shown && ! middle_widget && left_button && right_button; }
updating_screen() { middle_widget && no_buttons; }
complete_screen() { picture_place_blank && ! middle_widget && right_button && ! left_button; }
error_screen() { not_connected_screen; }

# The place of the right-hand button's centre, in content coordinates.
RIGHT_BUTTON_X=352
RIGHT_BUTTON_Y=142

# Takes screenshots of the window until the screen is shown; the last one
# stays in $shot.  A window that has gone fails at once.
wait_for_screen() { # window predicate tries(0.1 s) file
    local i
    for ((i = 0; i < $3; i++)); do
        screenshot "$1" "$4" || window_exists "$1" || return 1
        "$2" && return 0
        sleep 0.1
    done
    return 1
}

# Runs a copy of the program ($build_dir/bin) from its own folder (with or
# without an update file beside it) under a language; leaves its window in
# $window and its process in $program_pid.
launch() { # folder language
    mkdir -p "$1"
    cp "$build_dir/bin/KVQUpdateProgram" "$1/"
    LANG=$2 LANGUAGE= LC_ALL= LC_MESSAGES= "$1/KVQUpdateProgram" >>"$1/log" 2>&1 &
    program_pid=$!
    pids+=($program_pid)
    shown() { window=$(xdotool search --onlyvisible --class '^KVQUpdateProgram$' 2>/dev/null | head -1); [ -n "$window" ]; }
    retry 150 shown || { fail "no window under $2"; finish; }
    sleep 0.5 # the window manager places and frames it
}

ended() { ! kill -0 "$program_pid" 2>/dev/null; }
