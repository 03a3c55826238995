#!/bin/bash
# What the program costs while it waits: its CPU time and wake-ups over 10 s
# (or the given number of seconds) on the not-connected screen under Xvfb,
# next to those of a bare JUCE window of the same size (bare_juce_window,
# built from Debian's JUCE modules as they are) in the same run.  A wake-up is
# a voluntary context switch: each time a thread sleeps, it wakes up once.
# Both are counted per thread; the CPU time is the threads' time on a CPU.
# The last line is `idle CPU ratio: X` (program / bare window; goal: at
# most 0.1).
#
# Usage: build/bench/idle_bench [seconds], or bash Bench/idle_bench.sh
# <build-dir> [seconds].  Needs the program and the demo build's update file
# (bare_juce_window is built on the first run); Xvfb, openbox, xdotool, x11-utils and imagemagick.
set -u

build_dir=$(cd "${1:?usage: idle_bench.sh <build-dir> [seconds]}" && pwd)
seconds=${2:-10}
work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-idle-bench.XXXXXX")
lib="$(dirname "$0")/../Tests/Window/lib"
source "$lib/x11.sh"
source "$lib/screens.sh"

bare="$build_dir/bench/bare_juce_window"
# The reference window is not part of the normal build (it compiles JUCE
# again): the first run builds it, later ones only bring it up to date.
cmake --build "$build_dir" --target bare_juce_window >/dev/null || { echo "could not build $bare" >&2; exit 1; }
valid_file="$build_dir/demo/KVQ-T5_UP.upd" # written by the demo build
for needed in "$build_dir/bin/KVQUpdateProgram" "$bare" "$valid_file"; do
    [ -e "$needed" ] || { fail "missing $needed"; finish; }
done
wait_for_no_instance KVQUpdateProgram || { fail "another KVQUpdateProgram of this user keeps running"; finish; }
start_display

# The program from a folder of its own with a valid update file beside it and
# no controller: OK on the language screen leads to the not-connected screen.
mkdir -p "$work/program"
cp "$build_dir/bin/KVQUpdateProgram" "$valid_file" "$work/program/"
LANG=en_US.UTF-8 LANGUAGE= LC_ALL= LC_MESSAGES= "$work/program/KVQUpdateProgram" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=($program_pid)
"$bare" >"$work/bare.log" 2>&1 &
bare_pid=$!
pids+=($bare_pid)

both_shown() {
    program_window=$(xdotool search --onlyvisible --class '^KVQUpdateProgram$' 2>/dev/null | head -1)
    bare_window=$(window_titled "Bare JUCE window")
    [ -n "$program_window" ] && [ -n "$bare_window" ]
}
retry 150 both_shown || { fail "the two windows did not appear"; finish; }
sleep 0.5 # the window manager places and frames them
click_at "$program_window" $RIGHT_BUTTON_X $RIGHT_BUTTON_Y
wait_for_screen "$program_window" not_connected_screen 50 "$work/not_connected.png" ||
    { fail "the program did not reach the not-connected screen"; finish; }
# Away from both windows, so that no hover look changes while measuring.
xdotool mousemove 0 0
sleep 1

# One line per thread: id, nanoseconds on a CPU, voluntary context switches, name.
threads() { # pid
    local task
    for task in /proc/"$1"/task/*; do
        echo "${task##*/} $(cut -d' ' -f1 "$task/schedstat") \
$(sed -n 's/^voluntary_ctxt_switches:\s*//p' "$task/status") $(tr ' ' '_' <"$task/comm")"
    done 2>/dev/null
}

threads "$program_pid" >"$work/program.before"
threads "$bare_pid" >"$work/bare.before"
start=$(date +%s%N)
sleep "$seconds"
threads "$program_pid" >"$work/program.after"
threads "$bare_pid" >"$work/bare.after"
elapsed=$(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { print ns / 1e9 }')
for pid in "$program_pid" "$bare_pid"; do
    kill -0 "$pid" 2>/dev/null || { fail "a measured process ended during the run"; finish; }
done

# Per-thread and total differences of one process; the total CPU time in ms
# goes to the file named by the last argument.
report() { # label before after total-file
    awk -v label="$1" -v seconds="$elapsed" -v total="$4" '
        FNR == NR { cpu[$1] = $2; wake[$1] = $3; next }
        {
            c = ($2 - cpu[$1]) / 1e6; w = $3 - wake[$1]
            line[++n] = sprintf("    %-18s %10.2f %10d %12.1f", $4, c, w, w / seconds)
            tc += c; tw += w
        }
        END {
            printf "%-22s %10.2f %10d %12.1f\n", label, tc, tw, tw / seconds
            for (i = 1; i <= n; i++) print line[i]
            printf "%.3f\n", tc > total
        }' "$2" "$3"
}

printf "idle for %.2f s under Xvfb, the program on its not-connected screen\n" "$elapsed"
printf "%-22s %10s %10s %12s\n" "" "CPU ms" "wake-ups" "wake-ups/s"
report "KVQUpdateProgram" "$work/program.before" "$work/program.after" "$work/program.cpu"
report "bare JUCE window" "$work/bare.before" "$work/bare.after" "$work/bare.cpu"
awk -v program="$(cat "$work/program.cpu")" -v bare="$(cat "$work/bare.cpu")" \
    'BEGIN { if (bare > 0) printf "idle CPU ratio: %.3f\n", program / bare; else print "idle CPU ratio: n/a (the bare window used no CPU)" }'
