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
set -euo pipefail
prefix=${WINEPREFIX:-$1}
shift

export WINEPREFIX=$prefix WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
# No debugger on a crash; no offers to install Mono or Gecko into the prefix.
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
wine=/usr/lib/wine/wine64

if [ ! -f "$prefix/system.reg" ]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [ ! -f "$prefix/system.reg" ]; then
            "$wine" wineboot --init >/dev/null 2>&1
            /usr/lib/wine/wineserver -w
        fi
    ) 9>"$prefix.lock"
fi

exec "$wine" "$@"
