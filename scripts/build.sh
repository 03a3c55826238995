#!/bin/bash
# Configures and builds the project into ./build (or $KVQ_BUILD_DIR).
# Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${KVQ_BUILD_DIR:-build}
launcher=()
if command -v ccache >/dev/null; then
    # Paths below the source folder count as relative: build folders and
    # clones of other names share JUCE's objects.
    # JUCE's compilation date may be an earlier build's, unless the caller
    # says otherwise (scripts/release.sh: never).
    export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS-time_macros} CCACHE_NOHASHDIR=1 CCACHE_BASEDIR=$PWD
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD_DIR" -G Ninja "${launcher[@]}" "$@"
cmake --build "$BUILD_DIR"
