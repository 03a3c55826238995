#!/bin/bash
# One instance per user session, with the real program under Wine on a
# virtual display with openbox: two launches at the same instant open one
# window, and the one that opens none ends with status 0; a later launch
# ends with status 0 too, and the running window becomes the foreground
# window again, after the user had gone on to another program; Alt+F4 ends
# the program, and the next launch opens a window again.
#
# Usage: bash instance.sh <build-dir>, with the program and tests_shellwindows
# built.  Needs Xvfb, openbox, xdotool and Wine.  Its programs run in a Wine prefix of the test's own, kept in the
# build directory between runs (<build-dir>/wine-prefix-instance-test): no
# other test's program shares their session.
set -u

build_dir=$(cd "${1:?usage: instance.sh <build-dir>}" && pwd)
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../.." && pwd)
program="$build_dir/bin/KVQUpdateProgram.exe"

work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-windows-instance.XXXXXX")
source "$source_dir/Tests/Window/lib/x11.sh"
[ -f "$program" ] || { fail "no program at $program"; finish; }

export WINEPREFIX="$build_dir/wine-prefix-instance-test"
stop_wine() { /usr/lib/wine/wineserver -k 2>/dev/null; }
trap 'stop_wine; cleanup' EXIT

# Starts the program in the background; sets launched_pid.  Wine's process
# is the program's: it ends with the program's exit status.
launch() { # log
    "$source_dir/cmake/windows/wine-run.sh" "$WINEPREFIX" "$program" >"$work/$1" 2>&1 &
    launched_pid=$!
    pids+=("$launched_pid")
}
program_windows() { xdotool search --onlyvisible --class '^kvqupdateprogram\.exe$' 2>/dev/null; }
has_windows() { [ "$(program_windows | wc -l)" -eq "$1" ]; }
ended() { ! kill -0 "$1" 2>/dev/null; }
exit_status() { wait "$1"; echo $?; }
is_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# Nothing of an earlier run may answer a launch, or show on another display.
stop_wine
start_display
# The prefix is made (or its server started) before the launches that race.
"$source_dir/cmake/windows/wine-run.sh" "$WINEPREFIX" cmd /c exit >/dev/null 2>&1

# ---- two launches at the same instant ---------------------------------------------
launch same1.log
same1=$launched_pid
launch same2.log
same2=$launched_pid
check "two launches at the same instant open a window" retry 300 has_windows 1
if retry 100 ended "$same1"; then
    survivor=$same2 loser=$same1
elif retry 1 ended "$same2"; then
    survivor=$same1 loser=$same2
else
    survivor= loser=
fi
if [ -n "$loser" ] && [ "$(exit_status "$loser")" -eq 0 ] && kill -0 "$survivor" 2>/dev/null; then
    pass "one of them runs on, the other ended with status 0"
else
    fail "after two launches at once: $(cat "$work/same1.log" "$work/same2.log")"
fi
sleep 0.5
check "and no second window opens" has_windows 1
window=$(program_windows | head -1)

# ---- a later launch brings the running window to the front ----------------------
# The user goes on to another Windows program.  Wine's idea of the foreground
# window is what the program's calls change (openbox may keep the X focus
# where it is, as it does against focus stealing); a test program asks it.
"$source_dir/cmake/windows/wine-run.sh" "$WINEPREFIX" notepad >/dev/null 2>&1 &
pids+=($!)
other_shown() { other=$(xdotool search --onlyvisible --name 'Notepad$' 2>/dev/null | head -1); [ -n "$other" ]; }
retry 300 other_shown || fail "the other program's window did not appear"
xdotool windowactivate --sync "$other" 2>/dev/null
foreground() {
    KVQ_CHILD_RUN=1 "$source_dir/cmake/windows/wine-run.sh" "$WINEPREFIX" "$build_dir/tests/tests_shellwindows.exe" \
        --gtest_filter=ChildProgram.NamesTheForegroundWindow 2>/dev/null | tr -d '\r' | sed -n 's/^foreground: //p'
}
is_foreground() { [ "$(foreground)" = "$1" ]; }
check "the user has gone on to another program" retry 20 is_foreground "Untitled - Notepad"

launch later.log
later=$launched_pid
if retry 300 ended "$later" && [ "$(exit_status "$later")" -eq 0 ]; then
    pass "a later launch hands over and ends with status 0"
else
    fail "the later launch: $(cat "$work/later.log")"
fi
if retry 20 is_foreground "Updater Program"; then
    pass "the running window is the foreground window again"
else
    fail "the foreground window is \"$(foreground)\", not the program's"
fi
check "still one window" has_windows 1

# ---- the instance ends with the program ------------------------------------------
xdotool key --window "$window" alt+F4
if retry 100 ended "$survivor" && [ "$(exit_status "$survivor")" -eq 0 ]; then
    pass "Alt+F4 ends the program with status 0"
else
    fail "the program did not end on Alt+F4"
fi
launch next.log
check "the next launch opens a window again" retry 300 has_windows 1
finish
