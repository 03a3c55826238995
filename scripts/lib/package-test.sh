# shellcheck shell=bash
# Shared by the package tests (scripts/test-package.sh and
# scripts/test-package-chroot.sh).  Source it after the window tests'
# Tests/Window/lib/x11.sh and screens.sh, with `test_name` set: the seconds
# each phase took, the closing line, and the installed program's first
# screens.

times=()
phase_start=$(date +%s)
phase_done() { # name
    local now
    now=$(date +%s)
    times+=(" $1 $((now - phase_start))")
    phase_start=$now
}

finish() {
    echo "INFO: seconds spent:${times[*]}"
    echo "$test_name: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

# Starts the installed program with the given command on the display that
# start_display opened; its window goes into $window, its process into
# $program_pid.  False when no window appears.  Another program of this user
# would take the launch and bring its own window to the front (a window
# test of a build tree, say): it is waited for first.
launch_program() { # command...
    wait_for_no_instance KVQUpdateProgram || { fail "another KVQUpdateProgram of this user keeps running"; return 1; }
    "$@" >"$work/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")
    shown() { window=$(xdotool search --onlyvisible --class '^KVQUpdateProgram$' 2>/dev/null | head -1); [ -n "$window" ]; }
    if ! retry 150 shown; then
        fail "no window of the installed program appeared"
        if program_ended; then
            wait "$program_pid"
            echo "INFO: the program ended with status $?"
        fi
        cat "$work/program.log"
        return 1
    fi
    sleep 0.5 # the window manager places and frames it
}
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }

# With the package's valid update file and no controller: the language
# screen, then OK shows the not-connected screen (not the update-file
# error), whose Close ends the program with status 0.  The screenshots go
# to <prefix>language.png and <prefix>not_connected.png.
check_first_screens() { # screenshot-prefix
    local status
    check "the language screen first" wait_for_screen "$window" language_screen 50 "$1language.png"
    click_at "$window" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
    check "OK: the not-connected screen, not the update-file error, with the package's update file" \
        wait_for_screen "$window" not_connected_screen 50 "$1not_connected.png"
    click_at "$window" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
    if retry 100 program_ended; then
        wait "$program_pid"
        status=$?
        check "Close ends the program with status 0 (status $status)" [ "$status" -eq 0 ]
    else
        fail "the program still runs after Close was clicked"
    fi
    echo "INFO: screenshots $1*.png"
}
