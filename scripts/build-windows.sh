#!/bin/bash
# Cross-builds the Windows program, its tests and its installer into
# ./build-windows (or $KVQ_WINDOWS_BUILD_DIR), installing what is missing
# first: the Linux build's packages (JUCE, GoogleTest's sources, the test
# tools) and the Windows build's (mingw-w64, lld, Wine, NSIS); then libpng and
# libjpeg, which JUCE needs and Debian has no Windows build of, from Debian's
# source packages (scripts/build-windows-deps.sh, once per build directory).
# Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${KVQ_WINDOWS_BUILD_DIR:-build-windows}
deps=$(realpath -m "$BUILD_DIR/deps")

scripts/install-deps.sh
scripts/install-deps.sh --windows
scripts/build-windows-deps.sh "$deps"

launcher=()
if command -v ccache >/dev/null; then
    # Paths below the source folder count as relative: build folders of
    # other names share JUCE's objects.
    # JUCE's compilation date may be an earlier build's, unless the caller
    # says otherwise (scripts/release.sh: never).
    export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS-time_macros} CCACHE_NOHASHDIR=1 CCACHE_BASEDIR=$PWD
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/windows/toolchain-x86_64.cmake \
      -DKVQ_WINDOWS_DEPS="$deps" -DKVQ_BUILD_BENCHMARKS=OFF "${launcher[@]}" "$@"
cmake --build "$BUILD_DIR"
