#!/bin/bash
# The Windows program: installs what is missing, cross-builds the program,
# its tests, the installer and the portable archive into ./build-windows
# (scripts/build-windows.sh), and runs every test under Wine through CTest:
# the platform-neutral suites, the Windows layer's own, the window tests of
# the real .exe on a virtual display, the gallery and the installer's.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${KVQ_WINDOWS_BUILD_DIR:-build-windows}
scripts/build-windows.sh
status=0
ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 || status=$?
# The tests' Wine sessions would outlive them by their servers' grace time.
for prefix in "$BUILD_DIR"/wine-prefix*/; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
done
exit "$status"
