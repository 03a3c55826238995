#!/bin/bash
# DLLs left beside the Windows programs, or in the folder they are started
# from, are never loaded: a portable copy unpacked among downloads, where a
# drive-by download can leave a hid.dll, runs only the system's DLLs.  For
# every DLL that the program, a test program, the installer and the
# uninstaller name in their import tables, and every one that they or JUCE
# load by name while running, a DLL of that name that leaves a marker when
# loaded (planted_dll.c) lies beside each of them and in the current folder;
# then, under Wine on a virtual display:
# - the program shows its language screen, OK leads to the not-connected
#   screen (the HID devices were listed), Close ends it with status 0;
# - the HID test program's device-list tests pass, and without hid.dll (kept
#   from it by Wine) it ends as the loader would, naming the DLL;
# - the installer installs silently, in a prefix of the test's own, and the
#   uninstaller, with the DLLs also beside it, removes the program;
# and no marker exists.  Screenshots in <build-dir>/window-screens-windows/.
#
# Usage: bash planted-dlls.sh <build-dir> (with the program, the tests, the
# installer and the demo build's update file built).  Needs Wine, Xvfb,
# xdotool, x11-utils, imagemagick, openbox and locales.
set -u

build_dir=$(cd "${1:?usage: planted-dlls.sh <build-dir>}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-windows-planted.XXXXXX")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../Window/lib/x11.sh"
source "$here/../../Window/lib/screens.sh"
source "$here/lib/wine.sh"
shots=$build_dir/window-screens-windows
mkdir -p "$shots"
installer_prefix=$build_dir/wine-prefix-planted-dlls
end_installer_prefix() { WINEPREFIX=$installer_prefix /usr/lib/wine/wineserver -k 2>/dev/null; }
trap 'end_test_prefix; end_installer_prefix; cleanup' EXIT

planted=$build_dir/tests/planted.dll
test_program=$build_dir/tests/tests_hidwindows.exe
installer=$(sed -n "s/^installer=//p" "$build_dir/packaging/windows-packages.txt" 2>/dev/null)
valid_file=$build_dir/demo/KVQ-T5_UP.upd
for file in "$build_dir/bin/KVQUpdateProgram.exe" "$planted" "$test_program" "$installer" "$valid_file"; do
    [ -f "$file" ] || { fail "missing: ${file:-the installer (packaging/windows-packages.txt)}"; finish; }
done

# ---- the names ---------------------------------------------------------------------
imports_of() { # program...
    x86_64-w64-mingw32-objdump -p "$@" | sed -n 's/^\s*DLL Name: //p'
}
# Loaded by name while running: by JUCE (LoadLibrary, DynamicLibrary), by the
# program (cfgmgr32) and by the installer's stub (its preloads and the
# plug-ins it unpacks), besides the DLLs the program loads itself.
run_time_names="api-ms-win-core-winrt-l1-1-0 apphelp cfgmgr32 clbcatq comctl32 cryptbase d2d1 dbghelp dwmapi dwrite
    dxgi hid iphlpapi mapi32 netapi32 ntmarta oleacc propsys riched20 riched32 setupapi shcore shfolder shlwapi
    system uiautomationcore userenv userinfo uxtheme version wininet winmm wsock32"
# Windows takes its known DLLs (and the DLLs they need) from the system's
# folder alone; Wine has no known DLLs and would load them from beside any
# program, as its own DLLs need them before a program's first instruction.
known_dlls=$here/../../../cmake/windows/known-dlls.txt
names_of_all() { # programs...
    { imports_of "$@"; printf '%s\n' $run_time_names; } | tr 'A-Z' 'a-z' | sed 's/\.dll$//' | sort -u \
        | grep -vxF -f "$known_dlls"
}
names=$(names_of_all "$build_dir/bin/KVQUpdateProgram.exe" "$test_program" "$installer")
echo "INFO: planted: $(echo $names)"

# Fills a folder with every planted DLL.
plant() { # folder
    mkdir -p "$1"
    local name
    for name in $names; do cp "$planted" "$1/$name.dll"; done
}
# The markers in the given folders, with the program that loaded each.
markers_in() { # folders...
    local marker
    find "$@" -maxdepth 1 -name '*.loaded' 2>/dev/null | while read -r marker; do
        echo "$(basename "$marker" .loaded) by $(iconv -f UTF-16LE -t UTF-8 "$marker" 2>/dev/null);"
    done
}
no_markers() { # what folders...
    local what=$1 found
    shift
    found=$(markers_in "$@")
    if [ -z "$found" ]; then pass "$what: no planted DLL was loaded"; else fail "$what loaded: $(echo $found)"; fi
}

start_display
prepare_locales || { fail "the display languages could not be compiled"; finish; }
# Wine's own programs of the session start here, outside the planted folders.
wine_in_locale C.UTF-8 cmd /c exit >/dev/null 2>&1

current=$work/current
plant "$current"
cd "$current" || finish

# ---- the program ---------------------------------------------------------------------
program=$(program_folder program "$valid_file")
plant "$program"
# (launch_program would end the test before the markers are looked at.)
wine_in_locale C.UTF-8 "$program/KVQUpdateProgram.exe" >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
has_window_or_ended() { window=$(program_window); [ -n "$window" ] || ended; }
retry 600 has_window_or_ended
if [ -n "$window" ]; then
    pass "the program with DLLs beside it opens its window"
    xdotool windowactivate --sync "$window" 2>/dev/null
    check "... the language screen" wait_for_screen "$window" language_screen 100 "$shots/planted_dlls_language.png"
    xdotool key --clearmodifiers Return
    check "OK: the not-connected screen" wait_for_screen "$window" not_connected_screen 100 "$shots/planted_dlls_not_connected.png"
    xdotool key --clearmodifiers Return
    check "Close ends the program with status 0" ended_cleanly
else
    fail "the program with DLLs beside it opens no window"
    cat "$work/program.log"
fi
no_markers "the program" "$program" "$current"

# ---- a test program ----------------------------------------------------------------
tests=$work/tests
plant "$tests"
cp "$test_program" "$tests/"
wine_in_locale C.UTF-8 "$tests/$(basename "$test_program")" --gtest_filter='WindowsHidAccess.*' >"$work/tests.log" 2>&1
status=$?
ran_and_passed() { [ "$status" -eq 0 ] && grep -Eq '^\[  PASSED  \] [1-9][0-9]* test' "$work/tests.log"; }
check "the HID test program's device-list tests pass (status $status)" ran_and_passed
ran_and_passed || cat "$work/tests.log"
no_markers "the test program" "$tests" "$current"

# A system DLL that cannot be loaded (Wine's override keeps it from the
# process) ends a program as the loader would end it.
WINEDLLOVERRIDES=hid=d wine_in_locale C.UTF-8 "$tests/$(basename "$test_program")" >"$work/refused.log" 2>&1
status=$?
check "without hid.dll the test program ends with the loader's status (0xC0000135: $status is 0x35)" \
    [ "$status" -eq $((0x35)) ]
check "... and names the DLL on its standard error" \
    grep -qF "This program cannot start: hid.dll is missing from the system folder." "$work/refused.log"

# ---- the installer and the uninstaller ------------------------------------------------
# In a prefix of the test's own, kept between runs; nothing of an earlier run stays.
installed=$installer_prefix/drive_c/Program\ Files/KVQ-T5\ Updater
in_installer_prefix() { "$wine_run" "$installer_prefix" "$@"; }
in_installer_prefix cmd /c exit >/dev/null 2>&1
rm -rf "$installed"
setup=$work/setup
plant "$setup"
cp "$installer" "$setup/"
in_installer_prefix "$setup/$(basename "$installer")" /S >"$work/install.log" 2>&1
status=$?
check "the installer ends with status 0 ($status)" [ "$status" -eq 0 ]
check "the program is installed" test -f "$installed/KVQUpdateProgram.exe"
no_markers "the installer" "$setup" "$current"

# The uninstaller hands over to a copy of itself in the temporary folder and
# ends at once: its work is done when the program's files have gone.
names=$({ echo "$names"; names_of_all "$installed/Uninstall.exe"; } | sort -u)
plant "$installed"
in_installer_prefix 'C:\Program Files\KVQ-T5 Updater\Uninstall.exe' /S >"$work/uninstall.log" 2>&1
status=$?
check "the uninstaller ends with status 0 ($status)" [ "$status" -eq 0 ]
uninstalled() { [ ! -e "$installed/KVQUpdateProgram.exe" ] && [ ! -e "$installed/Uninstall.exe" ]; }
check "the uninstaller removes the program" retry 600 uninstalled
no_markers "the uninstaller" "$installed" "$current"
rm -rf "$installed"

finish
