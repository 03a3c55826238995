# shellcheck shell=bash
# Shared by the package tests (scripts/test-package.sh,
# scripts/test-windows-installer.sh), which build packages with update files
# of their own in an existing build directory: only KVQ_UPDATE_FILE changes
# there, and it is put back at the end together with any update file that
# lay beside the program.  Source it with build_dir, tests_dir and work set;
# restore_target, if set, names a target rebuilt once the file is put back.

shipped=$build_dir/bin/KVQ-T5_UP.upd
kept=$tests_dir/kept-KVQ-T5_UP.upd
configure() { cmake -S . -B "$build_dir" "$@" >"$work/configure.log" 2>&1; }
original_update_file=""
build_dir_changed=false

# Takes the build directory over: notes its update file, and keeps the file
# beside the program aside.
take_over_build_dir() {
    mkdir -p "$tests_dir"
    original_update_file=$(sed -n 's/^KVQ_UPDATE_FILE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
    # A run that was killed (a time-out) could not put its own update file back.
    if [[ "$original_update_file" == "$tests_dir/"* ]]; then
        echo "INFO: an interrupted run left KVQ_UPDATE_FILE=$original_update_file; it goes back to none"
        original_update_file=""
        if [ ! -e "$kept" ]; then rm -f "$shipped"; fi
    fi
    if [ -e "$shipped" ] && [ ! -e "$kept" ]; then mv "$shipped" "$kept"; fi
    build_dir_changed=true
}

restore_build_dir() {
    $build_dir_changed || return 0
    configure -DKVQ_UPDATE_FILE="$original_update_file" || cat "$work/configure.log"
    if [ -n "${restore_target:-}" ]; then
        env -u DISPLAY cmake --build "$build_dir" --target "$restore_target" >/dev/null 2>&1
    fi
    rm -f "$shipped"
    if [ -e "$kept" ]; then mv "$kept" "$shipped"; fi
    build_dir_changed=false
}
