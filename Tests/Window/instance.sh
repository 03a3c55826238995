#!/bin/bash
# One instance per user, with two users on one display.  Each user's first
# launch opens a window; a later launch of the same user hands over and ends,
# also when two start at the same instant.  Another user's running program,
# or another user squatting the name that a launch without a runtime folder
# uses, or the lock file that JUCE would use, neither stops a user's launch
# nor hears it.  Nothing is written under /var/tmp.
#
# Usage: bash instance.sh <build-dir>.  Needs root (setpriv runs the two
# users), Xvfb, xdotool, python3 (the squatter), and unshare for a /var/tmp
# of the test's own.
set -u

build_dir=$(cd "${1:?usage: instance.sh <build-dir>}" && pwd)
program="$build_dir/bin/KVQUpdateProgram"

# A /var/tmp of this test's own (an empty tmpfs in a mount namespace of its
# own), so that whatever lands there can be told apart from other programs'.
if [ -z "${KVQ_PRIVATE_VAR_TMP:-}" ] && [ "$(id -u)" -eq 0 ] && unshare --mount true 2>/dev/null; then
    exec env KVQ_PRIVATE_VAR_TMP=1 unshare --mount --propagation private \
        bash -c 'mount -t tmpfs kvq-var-tmp /var/tmp && exec bash "$0" "$@"' "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-instance-window.XXXXXX")
source "$(dirname "${BASH_SOURCE[0]}")/lib/x11.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root to run the program as two users"
    finish
fi
[ -x "$program" ] || { fail "no program at $program"; finish; }

# Two users without a login here, each with a home and a runtime folder of
# their own, as their sessions would have.
user_a=65534
user_b=65533
chmod 0711 "$work"
for user in $user_a $user_b; do
    mkdir -m 0700 "$work/home-$user" "$work/run-$user"
    chown "$user:$user" "$work/home-$user" "$work/run-$user"
done

start_display

# Starts the program as a user in the background; sets launched_pid.  With
# "no-runtime-folder" the launch finds no runtime folder of its own.
launch_as() { # user log [no-runtime-folder]
    local runtime=(XDG_RUNTIME_DIR="$work/run-$1")
    [ "${3:-}" = no-runtime-folder ] && runtime=()
    env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$work/home-$1" LANG=C.UTF-8 "${runtime[@]}" \
        setpriv --reuid="$1" --regid="$1" --clear-groups "$program" >"$work/$2" 2>&1 &
    launched_pid=$!
    pids+=("$launched_pid")
}

# The user's visible program windows.
windows_of() { # user
    local window pid
    for window in $(xdotool search --onlyvisible --class '^KVQUpdateProgram$' 2>/dev/null); do
        pid=$(xdotool getwindowpid "$window" 2>/dev/null) || continue
        [ "$(stat -c %u "/proc/$pid" 2>/dev/null)" = "$1" ] && echo "$window"
    done
}
has_windows() { [ "$(windows_of "$1" | wc -l)" -eq "$2" ]; }
ended() { ! kill -0 "$1" 2>/dev/null; }
exit_status() { wait "$1"; echo $?; }

# Ends a user's running program and waits until its instance is free.
stop_instance_of() { # user pid
    kill "$2" 2>/dev/null
    retry 100 ended "$2" && retry 50 has_windows "$1" 0
}

# ---- each user's own instance ---------------------------------------------------
launch_as $user_a a1.log
a_pid=$launched_pid
check "user A's launch opens a window" retry 150 has_windows $user_a 1

launch_as $user_b b1.log
b_pid=$launched_pid
check "user B's launch opens a window beside A's running program" retry 150 has_windows $user_b 1

launch_as $user_b b2.log
second=$launched_pid
if retry 100 ended "$second" && [ "$(exit_status "$second")" -eq 0 ]; then
    pass "B's second launch hands over to B's program and ends with status 0"
else
    fail "B's second launch: $(cat "$work/b2.log")"
fi
if has_windows $user_a 1 && has_windows $user_b 1; then
    pass "A and B still have one window each"
else
    fail "windows of A: $(windows_of $user_a | wc -l), of B: $(windows_of $user_b | wc -l)"
fi
check "both first launches still run" kill -0 "$a_pid" "$b_pid"

for user in $user_a $user_b; do
    folder="$work/run-$user/KVQUpdateProgram"
    check "user $user's instance is decided in their runtime folder (mode 0700, their own)" \
        test "$(stat -c '%a %u' "$folder" 2>/dev/null)" = "700 $user" -a -S "$folder/socket" -a -f "$folder/lock"
done

# ---- two launches at the same instant ---------------------------------------------
stop_instance_of $user_b "$b_pid" || fail "B's program did not end"
launch_as $user_b same1.log
same1=$launched_pid
launch_as $user_b same2.log
same2=$launched_pid
check "two launches of B at the same instant open one window" retry 150 has_windows $user_b 1
sleep 0.5
check "and no second one" has_windows $user_b 1
if retry 100 ended "$same1"; then
    survivor=$same2
    loser=$same1
else
    survivor=$same1
    loser=$same2
fi
if ended "$loser" && [ "$(exit_status "$loser")" -eq 0 ] && kill -0 "$survivor" 2>/dev/null; then
    pass "one of them runs on, the other ended with status 0"
else
    fail "after two launches at once: $(cat "$work/same1.log" "$work/same2.log")"
fi
stop_instance_of $user_b "$survivor" || fail "B's program did not end"

# ---- another user squatting ---------------------------------------------------------
# A takes B's abstract name first and records whatever reaches it; A also
# holds the lock file that JUCE's own single-instance check would use, open to
# all, as a user who wanted to stop everyone's program would.
squatter_log="$work/squatter.log"
juce_lock=/var/tmp/juceAppLock_KVQUpdateProgram
: >"$squatter_log"
chown $user_a "$squatter_log"
env -i PATH=/usr/bin:/bin setpriv --reuid=$user_a --regid=$user_a --clear-groups python3 -c '
import fcntl, os, select, socket, sys
lock = os.open(sys.argv[3], os.O_RDWR | os.O_CREAT, 0o666)
os.fchmod(lock, 0o666)
fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
s.bind("\0KVQUpdateProgram.instance." + sys.argv[1])
s.listen(8)
print("listening", flush=True)
heard = 0
while select.select([s], [], [], 30)[0]:
    connection, _ = s.accept()
    if select.select([connection], [], [], 1)[0]:
        heard += len(connection.recv(65536))
    try:
        connection.send(b"\x06")
    except OSError:
        pass
    with open(sys.argv[2], "a") as log:
        log.write("heard %d bytes\n" % heard)
' $user_b "$squatter_log" "$juce_lock" >"$work/squatter.out" 2>&1 &
squatter_pid=$!
pids+=("$squatter_pid")
squatting() { grep -q listening "$work/squatter.out"; }
retry 100 squatting || fail "the squatter did not start: $(cat "$work/squatter.out")"

launch_as $user_b squatted.log no-runtime-folder
squatted=$launched_pid
check "without a runtime folder, B's launch still opens a window while A squats" retry 150 has_windows $user_b 1
if grep -q "heard [1-9]" "$squatter_log"; then
    fail "B's launch told A's squatter something: $(cat "$squatter_log")"
else
    pass "A's squatter heard nothing from B"
fi
check "B was told why it hears no later launches" grep -q "another user holds" "$work/squatted.log"
stop_instance_of $user_b "$squatted" || fail "B's program did not end"
stop_instance_of $user_a "$a_pid" || fail "A's program did not end"
kill "$squatter_pid" 2>/dev/null
wait "$squatter_pid" 2>/dev/null
rm -f "$juce_lock"

# ---- nothing under /var/tmp ---------------------------------------------------------
if [ -n "${KVQ_PRIVATE_VAR_TMP:-}" ]; then
    left=$(find /var/tmp -mindepth 1 2>/dev/null)
    if [ -z "$left" ]; then pass "the programs wrote nothing under /var/tmp"; else fail "written under /var/tmp: $left"; fi
else
    echo "SKIP: no mount namespace of its own: /var/tmp is not checked"
fi
finish
