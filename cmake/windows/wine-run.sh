#!/bin/bash
# Runs a Windows program of the build under Wine: CTest's and the build's
# way of starting the cross-built test programs and tools.
#
#   wine-run.sh <wine prefix> <program.exe> [arguments...]
#
# The prefix is made on first use (about 15 s), one launch at a time; a
# WINEPREFIX in the environment takes precedence.  Wine's own debugger is
# kept out of the way: a program that crashes ends with its exit code
# instead of hanging in winedbg.
#
# Without a display (DISPLAY unset) Wine's X11 driver cannot start, and Wine
# then creates no top-level window at all, not even a hidden one, where
# Windows always can.  JUCE's message window is such a window: without it,
# nothing posted from another thread ever reaches the message thread.  A run
# without a display therefore gets Wine's null display driver, whose windows
# exist but are never shown, in a prefix of its own (<prefix>-nodisplay):
# Wine picks the driver once for all programs of a prefix that run at the
# same time, so one prefix cannot serve both kinds of run at once.
#
# Every prefix has the fonts that the language table names for Windows, as
# Debian's fonts stand in for them (Wine's font replacements), as a Windows
# with those languages' fonts has them.
set -euo pipefail
prefix=$(realpath -m "${WINEPREFIX:-$1}")
shift

graphics=
if [ -z "${DISPLAY:-}" ]; then
    prefix=$prefix-nodisplay
    graphics=null
fi

export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
# No debugger on a crash; no offers to install Mono or Gecko into the prefix.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
wine=/usr/lib/wine/wine64

# A prefix counts as made once all of it is there (wineboot writes
# system.reg before the driver is chosen).
made=$prefix/.made-by-wine-run
if [ ! -f "$made" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$made" ]; then
            "$wine" wineboot --init 9>&- >/dev/null 2>&1
            if [ -n "$graphics" ]; then
                "$wine" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d "$graphics" /f 9>&- >/dev/null 2>&1
            fi
            for font in "Arial=Liberation Sans" "Microsoft YaHei=Noto Sans CJK SC" \
                        "Malgun Gothic=Noto Sans CJK KR" "MS UI Gothic=Noto Sans CJK JP"; do
                "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${font%%=*}" /d "${font#*=}" /f \
                    9>&- >/dev/null 2>&1
            done
            /usr/lib/wine/wineserver -w 9>&-
            touch "$made"
        fi
    ) 9>"$prefix.lock"
fi

# Wine's server and its own programs (services, the desktop) live as long as
# a session and keep the standard error of the program whose start began it:
# that program's output stays open until the session ends, and CTest, which
# reads a test's output to its end, waited for the last test of the run.  So
# a session is begun here, apart from the program's output, by a program of
# no output, which also keeps a session that was about to end (a new one may
# not begin with the program), and it lasts 30 s after its last program
# (Wine's default is 3 s).  No Wine process keeps the lock's descriptor, or
# it would hold the lock.
(
    flock 9
    /usr/lib/wine/wineserver -p30 9>&- </dev/null >/dev/null 2>&1 || true
    "$wine" cmd /c exit 9>&- </dev/null >/dev/null 2>&1 || true
) 9>"$prefix.lock"

exec "$wine" "$@"
