# Shared by the Windows window tests: the Windows programs of a build under
# Wine, in a prefix of the tests' own (which wine-run.sh, like every prefix
# it makes, gives the fonts that the language table names for Windows, as
# Debian's fonts stand in for them), with the display language of a locale
# compiled into the build folder (Wine takes it from the locale through
# glibc, which finds it there by LOCPATH; the machine's locales are not
# touched).  The prefix and the locales are made once and reused by every
# test of the build; the prefix is the tests' own so that ending what runs
# in it ends nothing else.
#
# Source it after setting build_dir; call prepare_locales before the
# first program.

windows_tests_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)
wine_run=$windows_tests_source/cmake/windows/wine-run.sh
test_prefix=$build_dir/wine-test-prefix
test_locales=$build_dir/wine-test-locales

# Display languages of the tests besides English (C.UTF-8 needs none).
test_locale_names=(de_DE ja_JP zh_TW)

# Compiles the locales that are missing (one caller at a time).
prepare_locales() {
    mkdir -p "$test_locales"
    (
        flock 9
        local locale
        for locale in "${test_locale_names[@]}"; do
            [ -d "$test_locales/$locale.UTF-8" ] && continue
            rm -rf "$test_locales/$locale.UTF-8.new"
            # (localedef's status also counts warnings about the locale's sources.)
            localedef -i "$locale" -f UTF-8 "$test_locales/$locale.UTF-8.new" >/dev/null 2>&1
            [ -f "$test_locales/$locale.UTF-8.new/LC_CTYPE" ] || return 1
            mv "$test_locales/$locale.UTF-8.new" "$test_locales/$locale.UTF-8"
        done
    ) 9>"$test_locales.lock"
}

# Runs a Windows program of the build in the test prefix, in a session of
# the given locale (such as ja_JP.UTF-8, or C.UTF-8 for English).
wine_in_locale() { # locale program.exe [arguments...]
    local locale=$1
    shift
    LOCPATH=$test_locales LANG=$locale LANGUAGE= LC_ALL= LC_MESSAGES= "$wine_run" "$test_prefix" "$@"
}

# Ends whatever still runs in the test prefix (on the display).
end_test_prefix() {
    WINEPREFIX=$test_prefix /usr/lib/wine/wineserver -k 2>/dev/null
}

# A window's title as the window manager shows it (UTF-8).
window_title() { # window
    LC_ALL=C.UTF-8 xprop -id "$1" -notype _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME = "\(.*\)"$/\1/p'
}

# The program's windows, as Wine names their class after the executable.
program_windows() { xdotool search --onlyvisible --class '^kvqupdateprogram\.exe$' 2>/dev/null; }
# The program's window once it is the one that stays: the window is made a
# second time when it takes the system's title bar, and that one gets the
# localised title.
program_window() {
    local candidate title
    for candidate in $(program_windows); do
        title=$(window_title "$candidate")
        if [ -n "$title" ] && [ "$title" != KVQUpdateProgram ]; then
            echo "$candidate"
            return
        fi
    done
}

# Starts a copy of the program (in its own folder, with or without an update
# file beside it) in a session of the given locale and waits for its window,
# framed and active, in $window; its process is $program_pid.
launch_program() { # folder locale
    # (An ended program's window may take a moment to leave the display.)
    no_window() { [ -z "$(program_windows)" ]; }
    retry 100 no_window || { fail "a window of an earlier program stays"; finish; }
    wine_in_locale "$2" "$1/KVQUpdateProgram.exe" >>"$1/log" 2>&1 &
    program_pid=$!
    pids+=($program_pid)
    has_window() { window=$(program_window); [ -n "$window" ]; }
    retry 600 has_window || { fail "no window of the program under $2"; finish; }
    framed() { xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; }
    retry 100 framed
    xdotool windowactivate --sync "$window" 2>/dev/null
}

# A folder with a copy of the program and the given update file (none when
# empty).
program_folder() { # name [update-file]
    mkdir -p "$work/$1"
    cp "$build_dir/bin/KVQUpdateProgram.exe" "$work/$1/"
    [ -z "${2:-}" ] || cp "$2" "$work/$1/KVQ-T5_UP.upd"
    echo "$work/$1"
}

# Whether the program ended, and with status 0.
ended() { ! kill -0 "$program_pid" 2>/dev/null; }
ended_cleanly() {
    retry 100 ended || return 1
    wait "$program_pid"
}

# Before start_display: openbox without its own Alt+F4, so that the key
# reaches the program as on Windows (the system's default window procedure
# turns it into the close command); the window manager's other bindings stay.
keep_alt_f4_for_the_program() {
    mkdir -p "$work/home/openbox"
    sed '/<keybind key="A-F4">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$work/home/openbox/rc.xml"
}

# Clicks the close button of openbox's title bar with the real mouse: the
# window manager's close request, which reaches the program as the close
# command (as the taskbar's Close does on Windows).
click_close_button() {
    local right top
    read -r _ right top _ < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,//g')
    xdotool mousemove --sync $(($(window_x "$window") + 422 + right - 10)) $(($(window_y "$window") - top / 2)) click 1
}
