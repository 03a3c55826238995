#!/bin/bash
# Builds the test programs that exercise the worker thread, the device link
# and the update file under ThreadSanitizer and under AddressSanitizer with
# UndefinedBehaviorSanitizer, each in its own build directory, runs them and
# fails on any report.  AddressSanitizer also runs the tests that feed text
# from outside (arguments, environment, paths, font names, the instance
# channel's requests) with ill-formed UTF-8.  Extra arguments go to CMake's
# configure step.
#
#   KVQ_TSAN_BUILD_DIR (default build-tsan), KVQ_ASAN_BUILD_DIR (default
#   build-asan): where the two builds go.
#   KVQ_SANITIZERS (default "thread address"): which of the two to run.
set -uo pipefail
cd "$(dirname "$0")/.."

TARGETS=(tests_transfer tests_status tests_hid tests_updatefile)
declare -A EXTRA_TARGETS=([thread]="" [address]="tests_outsidetext tests_outsideentries tests_shell")
SUPPRESSIONS="$PWD/scripts/sanitizers"
SANITIZER_OPT_FLAGS="-O1 -g1 -DNDEBUG"

launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Runs one sanitizer's build and tests; returns non-zero on any failure.
run_sanitizer() {
    local sanitizer=$1 dir=$2
    shift 2
    local targets=("${TARGETS[@]}" ${EXTRA_TARGETS[$sanitizer]})
    # -O1 with line tables only, as the sanitizers' own guides advise: reports
    # keep their file and line, and JUCE compiles in half the time of -O2 -g.
    cmake -S . -B "$dir" -G Ninja "${launcher[@]}" -DKVQ_SANITIZE="$sanitizer" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="$SANITIZER_OPT_FLAGS" \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$SANITIZER_OPT_FLAGS" \
        -DKVQ_BUILD_BENCHMARKS=OFF -DKVQ_BUILD_TOOLS=OFF -DKVQ_BUILD_FUZZERS=OFF "$@" >/dev/null || return 1
    cmake --build "$dir" --target "${targets[@]}" || return 1

    local failed=0 target
    for target in "${targets[@]}"; do
        echo "--- $sanitizer: $target"
        "$dir/tests/$target" --gtest_brief=1 || failed=1
    done
    return $failed
}

# Every report fails the run; the suppression files hold only reports from
# code that is not ours, each with the reason.
export TSAN_OPTIONS="halt_on_error=1 abort_on_error=0 exitcode=66 second_deadlock_stack=1 suppressions=$SUPPRESSIONS/tsan.supp"
# fontconfig has no frame pointers: the slow unwinder gives the whole stack
# of its allocations, which the leak suppressions need.
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=1 fast_unwind_on_malloc=0 detect_stack_use_after_return=1 strict_init_order=1 check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$SUPPRESSIONS/lsan.supp print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 suppressions=$SUPPRESSIONS/ubsan.supp"

declare -A dirs=([thread]="${KVQ_TSAN_BUILD_DIR:-build-tsan}" [address]="${KVQ_ASAN_BUILD_DIR:-build-asan}")
declare -A names=([thread]="ThreadSanitizer" [address]="AddressSanitizer+UndefinedBehaviorSanitizer")
status=0
summary=()
for sanitizer in ${KVQ_SANITIZERS:-thread address}; do
    start=$(date +%s)
    if run_sanitizer "$sanitizer" "${dirs[$sanitizer]}" "$@"; then
        result=PASS
    else
        result=FAIL
        status=1
    fi
    summary+=("$result: ${names[$sanitizer]} ($(( $(date +%s) - start )) s, ${TARGETS[*]} ${EXTRA_TARGETS[$sanitizer]})")
done

for line in "${summary[@]}"; do
    echo "$line"
done
exit $status
