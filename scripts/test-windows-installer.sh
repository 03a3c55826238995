#!/bin/bash
# The Windows installer as a hardware maker ships it, with its firmware
# inside, tested under Wine.  In a cross build directory that is already
# built (scripts/build-windows.sh; nothing of the program is compiled again):
# - the program carries its version resource, manifest and icon;
# - a build with a missing or an invalid update file stops with the reason;
# - with an update file made for the test (firmware 1.23), the installer and
#   the portable archive carry the firmware's version in their names, the
#   archive holds the program, the update file, the readme and the licence;
# - the installer's pages speak the Windows display language (a few of the
#   twelve, one that falls back to English);
# - in a fresh Wine prefix of the test's own, the installer installs
#   silently (/S): the files, the Start-menu shortcut, the Apps & Features
#   entry; the installed program, started on a virtual display, finds its
#   update file (the language screen, then OK: the not-connected screen, not
#   the update-file error); the uninstaller removes it silently, leaving
#   nothing behind.
#
# Usage: scripts/test-windows-installer.sh [build-dir]   (default: build-windows)
# Only KVQ_UPDATE_FILE is changed in the build directory, and put back at the
# end together with any update file that lay beside the program.  The
# installer and the archive stay in the build directory, the screenshots in
# <build-dir>/installer-test.  Needs the packages of scripts/install-deps.sh
# (with --windows).
set -u
cd "$(dirname "$0")/.." || exit 1
build_dir=$(realpath -m "${1:-build-windows}")

product="KVQ-T5 Updater"
package=kvq-t5-updater
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\kvq-t5-updater'
program_dir_win="C:\\Program Files\\$product"
program_win="$program_dir_win\\KVQUpdateProgram.exe"

work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-installer.XXXXXX")
source Tests/Window/lib/x11.sh
source Tests/Window/lib/screens.sh
test_name=installer
source scripts/lib/package-test.sh

# ---- Wine, in a prefix of the test's own --------------------------------------
prefix=$work/prefix
program_dir=$prefix/drive_c/Program\ Files/$product
shortcut=$prefix/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/$product.lnk
wine_environment=(WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d")
wine() { env "${wine_environment[@]}" /usr/lib/wine/wine64 "$@"; }
wineserver() { WINEPREFIX=$prefix /usr/lib/wine/wineserver "$@"; }
# Waits until every process of the prefix has ended; after two minutes they
# are ended, and that fails.
wait_for_prefix() { # what
    if ! timeout 120 env WINEPREFIX="$prefix" /usr/lib/wine/wineserver -w; then
        fail "$1: processes of the prefix still run after 120 s"
        wineserver -k
    fi
}
# Every process of the prefix ends with the test, the prefix with $work.
installer_cleanup() {
    if [ -d "$prefix" ]; then wineserver -k 2>/dev/null; fi
    restore_build_dir
    cleanup
}
trap installer_cleanup EXIT

# Display languages: Wine takes them from the locale, which glibc finds
# compiled in the test's own folder (LOCPATH); the machine's are not touched.
locales=$work/locales
compile_locale() { # name.UTF-8
    if [ "$1" != C.UTF-8 ] && [ ! -d "$locales/$1" ]; then
        mkdir -p "$locales"
        localedef -i "${1%.UTF-8}" -f UTF-8 "$locales/$1" >/dev/null 2>&1
    fi
}
# Starts a Windows program under a locale, in the background: $started_pid
# is its own process (Wine's loader becomes the program).
start_in_locale() { # locale log program arguments...
    local locale=$1 log=$2
    shift 2
    compile_locale "$locale"
    env "${wine_environment[@]}" LOCPATH="$locales" LANG="$locale" LANGUAGE= LC_ALL= LC_MESSAGES= \
        /usr/lib/wine/wine64 "$@" >>"$log" 2>&1 &
    started_pid=$!
    pids+=("$started_pid")
}

registry_value() { # name: the value of the uninstall entry, or nothing
    wine reg query "$uninstall_key" /v "$1" /reg:64 2>/dev/null | tr -d '\r' \
        | sed -n "s/^ *$1 *REG_[A-Z]* *//p"
}

# ---- the build directory, and how to leave it as it was -------------------------
tests_dir=$build_dir/installer-test
source scripts/lib/build-update-file.sh

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    fail "$build_dir is not a build directory: build it first (scripts/build-windows.sh)"
    finish
fi
export CCACHE_SLOPPINESS=time_macros CCACHE_NOHASHDIR=1 CCACHE_BASEDIR=$PWD
take_over_build_dir
rm -f "$tests_dir"/*.png

# The display first: the prefix then gets Wine's X11 driver.  The locales
# of the language test are compiled meanwhile.
(for locale in fr_FR zh_HK ja_JP pl_PL; do compile_locale "$locale.UTF-8"; done) &
locales_pid=$!
start_display
wine wineboot --init >"$work/wineboot.log" 2>&1
wait_for_prefix "making the prefix"
# What lies in the folders an installer writes to, before it: the removal
# must leave them as they were.
shared_folders() {
    (cd "$prefix/drive_c" && find "Program Files" "Program Files (x86)" ProgramData -print 2>/dev/null | sort)
}
shared_folders >"$work/folders.before"

# ---- update files for the test ---------------------------------------------------
# The demo's generator writes a valid file (version 1.23); one data byte of
# the first segment (at 72 and after) spoils its CRC-16.
if ! env -u DISPLAY cmake --build "$build_dir" --target make_demo_update_file >"$work/tools.log" 2>&1; then
    cat "$work/tools.log"
    fail "the demo's update-file generator (make_demo_update_file needs KVQ_BUILD_DEMO=ON)"
    finish
fi
firmware=$tests_dir/KVQ-T5_UP.upd
invalid_firmware=$tests_dir/invalid.upd
rm -f "$firmware"
wine "$build_dir/demo/tools/make_demo_update_file.exe" "$firmware" >"$work/generate.log" 2>&1
if [ ! -s "$firmware" ]; then
    cat "$work/generate.log"
    fail "make_demo_update_file.exe wrote no update file"
    finish
fi
cp "$firmware" "$invalid_firmware"
printf '\x55\xaa\x55\xaa' | dd of="$invalid_firmware" bs=1 seek=100 conv=notrunc status=none
phase_done "preparation"

# ---- the program's resources -------------------------------------------------------
exe=$build_dir/bin/KVQUpdateProgram.exe
resource() { wrestool --extract --raw --type="$1" --name="$2" "$exe" 2>/dev/null; }
resource 16 1 >"$work/version.res"
# A value of the version resource's strings: UTF-16 key, zero padding, the
# UTF-16 value up to its terminating zero.
version_value() { # key
    python3 - "$work/version.res" "$1" <<'EOF'
import re, sys
text = open(sys.argv[1], "rb").read().decode("utf-16-le", errors="replace")
found = re.search(re.escape(sys.argv[2]) + "\0+([^\0]*)\0", text)
print(found.group(1) if found else "")
EOF
}
vendor=$(sed -n 's/^set(CPACK_PACKAGE_VENDOR "\(.*\)")$/\1/p' cmake/Packaging.cmake)
project_version=$(sed -n 's/^project(KVQUpdateProgram VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
check "version resource: ProductName \"$(version_value ProductName)\"" [ "$(version_value ProductName)" = "$product" ]
check "version resource: CompanyName \"$(version_value CompanyName)\" is the Debian package's vendor" \
    [ "$(version_value CompanyName)" = "$vendor" ]
for key in FileVersion ProductVersion; do
    check "version resource: $key $(version_value "$key")" [ "$(version_value "$key")" = "$project_version" ]
done
check "version resource: FileDescription \"$(version_value FileDescription)\"" [ -n "$(version_value FileDescription)" ]
check "version resource: OriginalFilename" [ "$(version_value OriginalFilename)" = KVQUpdateProgram.exe ]

resource 24 1 >"$work/manifest.xml"
check "the manifest is well-formed XML" python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' "$work/manifest.xml"
manifest_has() { grep -q "$1" "$work/manifest.xml"; }
check "manifest: asInvoker" manifest_has 'requestedExecutionLevel level="asInvoker"'
check "manifest: per-monitor DPI aware v2, else per monitor" manifest_has '>PerMonitorV2, PerMonitor</dpiAwareness>'
check "manifest: per monitor for Windows before 10 1607" manifest_has '>true/pm</dpiAware>'
check "manifest: UTF-8 active code page" manifest_has '>UTF-8</activeCodePage>'
check "manifest: Windows 10 and 11" manifest_has 'supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"'
check "manifest: common controls 6" manifest_has 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"'

wrestool --extract --type=14 --name=1 "$exe" >"$work/icon.ico" 2>/dev/null
icon_sizes=$(icotool --list "$work/icon.ico" 2>/dev/null | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | tr '\n' ' ')
check "the program's icon holds 16 to 256 pixels: ${icon_sizes:-none}" [ "$icon_sizes" = "16 20 24 32 40 48 64 256 " ]
check "a second icon, for JUCE's small window icon" bash -c 'wrestool --list --type=14 "$1" | grep -q -- "--name=2 "' _ "$exe"

# The command-line program: a console program with a version resource of its own.
exe=$build_dir/bin/kvq-t5-update.exe
resource 16 1 >"$work/version.res"
check "kvq-t5-update.exe: version resource OriginalFilename" [ "$(version_value OriginalFilename)" = kvq-t5-update.exe ]
check "kvq-t5-update.exe: version $(version_value FileVersion)" [ "$(version_value FileVersion)" = "$project_version" ]
check "kvq-t5-update.exe is a console program" \
    bash -c 'x86_64-w64-mingw32-objdump -p "$1" | grep -q "^Subsystem.*(Windows CUI)"' _ "$exe"
check "KVQUpdateProgram.exe is a GUI program" \
    bash -c 'x86_64-w64-mingw32-objdump -p "$1" | grep -q "^Subsystem.*(Windows GUI)"' _ "$build_dir/bin/KVQUpdateProgram.exe"
phase_done "resources"

# ---- a build with an invalid update file stops -------------------------------------
if configure -DKVQ_UPDATE_FILE="$tests_dir/missing.upd"; then
    fail "configuring with a missing update file succeeds"
else
    check "configuring with a missing update file stops: $(grep -m1 -A1 'no such file' "$work/configure.log" | tr -s ' \n' ' ')" \
        grep -q "KVQ_UPDATE_FILE: no such file:" "$work/configure.log"
fi
configure -DKVQ_UPDATE_FILE="$invalid_firmware" || { cat "$work/configure.log"; fail "configure"; finish; }
rm -f "$build_dir/$package"-*-win64-setup.exe "$build_dir/$package"-*-win64.zip
if env -u DISPLAY cmake --build "$build_dir" --target installer >"$work/invalid.log" 2>&1; then
    fail "a build with an invalid update file succeeds"
else
    reason=$(grep -a -m1 "would refuse this update file" "$work/invalid.log")
    check "a build with an invalid update file stops with the reason: ${reason:-none}" \
        bash -c '[[ "$1" == *"CRC-16"* ]]' _ "$reason"
    check "the invalid update file is not placed beside the program" test ! -e "$shipped"
    check "no installer is made" bash -c '! compgen -G "$1/*-win64-setup.exe"' _ "$build_dir"
fi
phase_done "invalid-file-build"

# ---- installer and archive ---------------------------------------------------------
configure -DKVQ_UPDATE_FILE="$firmware" || { cat "$work/configure.log"; fail "configure"; finish; }
if ! env -u DISPLAY cmake --build "$build_dir" --target installer >"$work/build.log" 2>&1; then
    tail -30 "$work/build.log"
    fail "build of the installer with the update file"
    finish
fi
check "the build places the update file beside the program" cmp -s "$firmware" "$shipped"
firmware_version=$(cat "$build_dir/packaging/firmware-version")
version=$project_version+fw$firmware_version
installer=$build_dir/$package-$version-win64-setup.exe
archive=$build_dir/$package-$version-win64.zip
check "firmware version $firmware_version, as the update-file check found it" [ "$firmware_version" = 1.23 ]
check "the installer is named with the firmware's version: $(basename "$installer")" test -f "$installer"
check "the archive is named with the firmware's version: $(basename "$archive")" test -f "$archive"
[ -f "$installer" ] || finish
installer_kb=$(du -k "$installer" | cut -f1)
pass "installer: $installer_kb KB, archive: $(du -k "$archive" | cut -f1) KB"
check "the installer is a 64-bit Windows program" \
    bash -c 'x86_64-w64-mingw32-objdump -f "$1" | grep -q "file format pei-x86-64"' _ "$installer"

python3 - "$archive" >"$work/archive.list" <<'EOF'
import sys, zipfile
for name in sorted(zipfile.ZipFile(sys.argv[1]).namelist()):
    print(name)
EOF
printf '%s\n' "$product/" "$product/KVQ-T5_UP.upd" "$product/KVQUpdateProgram.exe" "$product/LICENSE.txt" \
    "$product/README.txt" "$product/kvq-t5-update.exe" >"$work/archive.expected"
if diff "$work/archive.expected" "$work/archive.list" >"$work/archive.diff"; then
    pass "archive: \"$product/\" with the program, the command-line program, the update file, the readme and the licence"
else
    fail "archive contents differ:"
    cat "$work/archive.diff"
fi
python3 -m zipfile -e "$archive" "$work/portable"
check "archive: the update file is the one built with" cmp -s "$firmware" "$work/portable/$product/KVQ-T5_UP.upd"
for program in KVQUpdateProgram.exe kvq-t5-update.exe; do
    check "archive: $program is stripped" \
        bash -c '! x86_64-w64-mingw32-objdump -h "$1" | grep -q "\.debug_info"' _ "$work/portable/$product/$program"
done
phase_done "installer-build"

# ---- the installer's language ----------------------------------------------------
# Its title, as NSIS's language files write it, for the display language:
# Hong Kong gets the traditional script, as in the program; Polish, which
# the program lacks, English.
wait "$locales_pid"
# Each installer is ended once its window shows; the locale is the
# process's own, so the prefix's other processes keep running.
while read -r locale title; do
    start_in_locale "$locale" "$work/languages.log" "$installer"
    installer_pid=$started_pid
    titled() { [ -n "$(window_titled "$title")" ]; }
    if retry 300 titled; then
        pass "display language $locale: the installer's title is \"$title\""
        if [ "$locale" = ja_JP.UTF-8 ]; then screenshot "$(window_titled "$title")" "$tests_dir/installer_ja.png"; fi
    else
        fail "display language $locale: no installer window titled \"$title\" (windows: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|'))"
    fi
    kill "$installer_pid" 2>/dev/null
    wait "$installer_pid" 2>/dev/null
done <<EOF
fr_FR.UTF-8 Installation de $product
zh_HK.UTF-8 $product 安裝
ja_JP.UTF-8 $product セットアップ
pl_PL.UTF-8 $product Setup
EOF
wait_for_prefix "the installers of the language test"
phase_done "languages"

# ---- silent installation -------------------------------------------------------------
wine "$installer" /S >"$work/install.log" 2>&1
status=$?
wait_for_prefix "the silent installation"
check "the installer ends with status 0 ($status)" [ "$status" -eq 0 ]
for file in KVQUpdateProgram.exe kvq-t5-update.exe KVQ-T5_UP.upd README.txt LICENSE.txt Uninstall.exe; do
    check "installed: $program_dir_win\\$file" test -f "$program_dir/$file"
done
check "installed: the program of the archive" \
    cmp -s "$work/portable/$product/KVQUpdateProgram.exe" "$program_dir/KVQUpdateProgram.exe"
check "installed: the update file built with" cmp -s "$firmware" "$program_dir/KVQ-T5_UP.upd"
# The installed command-line program reads the update file beside it; no
# controller here.
wine "$program_dir_win\\kvq-t5-update.exe" status --json >"$work/status.json" 2>"$work/status.err"
status=$?
check "installed kvq-t5-update.exe status --json: the installed update file, then not-connected, status 4 ($status)" \
    python3 -c '
import json, sys
events = [json.loads(line) for line in open(sys.argv[1])]
assert events[0]["event"] == "file" and events[0]["valid"] is True and events[0]["version"] == "1.23", events
assert events[-1] == {"event": "result", "exit": 4, "reason": "not-connected"}, events
assert int(sys.argv[2]) == 4
' "$work/status.json" "$status"
check "Start-menu shortcut for all users, to the program" \
    bash -c 'grep -aqF "$2" "$1"' _ "$shortcut" "$program_win"

declare -A expected=(
    [DisplayName]="$product"
    [DisplayVersion]="$version"
    [Publisher]="$vendor"
    [DisplayIcon]="$program_win,0"
    [InstallLocation]="$program_dir_win"
    [UninstallString]="\"$program_dir_win\\Uninstall.exe\""
    [QuietUninstallString]="\"$program_dir_win\\Uninstall.exe\" /S"
    [NoModify]=0x1
    [NoRepair]=0x1
)
for name in DisplayName DisplayVersion Publisher DisplayIcon InstallLocation UninstallString QuietUninstallString \
        NoModify NoRepair; do
    value=$(registry_value "$name")
    check "Apps & Features: $name = $value" [ "$value" = "${expected[$name]}" ]
done
size_kb=$(($(registry_value EstimatedSize)))
files_kb=$(du -k --apparent-size -s "$program_dir" | cut -f1)
check "Apps & Features: EstimatedSize $size_kb KB, the installed files take $files_kb KB" \
    [ "$size_kb" -ge $((files_kb - 8)) -a "$size_kb" -le $((files_kb + 8)) ]
phase_done "install"

# ---- the installed program on the virtual display ---------------------------------
start_in_locale C.UTF-8 "$work/program.log" "$program_win"
program_pid=$started_pid
shown() { window=$(window_titled "Updater Program"); [ -n "$window" ]; }
if retry 300 shown; then
    sleep 0.5 # the window manager places and frames it
    check_first_screens "$tests_dir/"
else
    fail "no window of the installed program appeared"
    cat "$work/program.log"
fi
wait_for_prefix "the installed program"
phase_done "program"

# ---- while the program runs ----------------------------------------------------------
# Windows lets no one write a running program's file, and a transfer lets no
# one write its update file: the installer and the uninstaller, silent, then
# end with ERROR_SHARING_VIOLATION (32) and change nothing.  The uninstaller
# runs in place (_?=, unquoted, hence through a batch file): started plainly
# it hands over to a copy of itself and ends at once with 0.
installation_state() { # every installed file with its size and change time; the uninstall entry
    (cd "$program_dir" && find . -printf '%p %s %C@\n' | sort)
    registry_value InstallLocation
}
printf '"%s\\Uninstall.exe" /S _?=%s\r\nexit /b %%errorlevel%%\r\n' "$program_dir_win" "$program_dir_win" \
    >"$prefix/drive_c/uninstall-in-place.bat"
uninstall_in_place() { wine cmd /c 'C:\uninstall-in-place.bat' >>"$work/uninstall.log" 2>&1; }
# Both refuse, whatever holds a file of the folder (started by the caller).
check_refusals() { # what holds it
    local status
    installation_state >"$work/installation.before"
    wine "$installer" /S >>"$work/install.log" 2>&1
    status=$?
    check "installing while $1: the installer ends with status 32 ($status)" [ "$status" -eq 32 ]
    uninstall_in_place
    status=$?
    check "removing while $1: the uninstaller ends with status 32 ($status)" [ "$status" -eq 32 ]
    installation_state >"$work/installation.after"
    check "the installation is as it was after both" cmp -s "$work/installation.before" "$work/installation.after"
}

start_in_locale C.UTF-8 "$work/program.log" "$program_win"
program_pid=$started_pid
if retry 300 shown; then
    check_refusals "the program runs"
else
    fail "no window of the installed program appeared"
fi
kill "$program_pid" 2>/dev/null
wait "$program_pid" 2>/dev/null
wait_for_prefix "the program that ran while the installer was started"

# The program holds its update file only while it sends it to a controller,
# which this prefix lacks: a stand-in holds it as the transfer does.
holder_ready=$prefix/drive_c/held
rm -f "$holder_ready"
start_in_locale C.UTF-8 "$work/holder.log" "$build_dir/tests/hold_file.exe" "$program_dir_win\\KVQ-T5_UP.upd" 'C:\held'
holder_pid=$started_pid
if retry 300 test -e "$holder_ready"; then
    check_refusals "a transfer holds the update file"
else
    fail "hold_file.exe did not take the update file: $(cat "$work/holder.log")"
fi
kill "$holder_pid" 2>/dev/null
wait "$holder_pid" 2>/dev/null
wait_for_prefix "the stand-in transfer"
phase_done "refusals"

# ---- an upgrade goes where the installation is ---------------------------------------
# Another folder given (/D, or the directory page) would leave the installed
# copy behind while the uninstall entry points to the new one.
wine "$installer" /S '/D=C:\Elsewhere' >>"$work/install.log" 2>&1
status=$?
wait_for_prefix "the upgrade with another folder"
check "an upgrade with another folder: the installer ends with status 0 ($status)" [ "$status" -eq 0 ]
check "an upgrade with another folder: nothing in C:\\Elsewhere" test ! -e "$prefix/drive_c/Elsewhere"
check "an upgrade with another folder: the program stays in $program_dir_win" test -f "$program_dir/KVQUpdateProgram.exe"
check "an upgrade with another folder: the uninstall entry still points there" \
    [ "$(registry_value InstallLocation)" = "$program_dir_win" ]
phase_done "upgrade"

# ---- silent removal ---------------------------------------------------------------
# The uninstaller runs from a copy in the temporary folder, so that it can
# delete itself: its end is that of every process of the prefix.
wine "$program_dir_win\\Uninstall.exe" /S >"$work/uninstall.log" 2>&1
status=$?
wait_for_prefix "the silent removal"
check "the uninstaller ends with status 0 ($status)" [ "$status" -eq 0 ]
check "gone: $program_dir_win" test ! -e "$program_dir"
check "gone: the Start-menu shortcut" test ! -e "$shortcut"
# A query that fails because Wine does not run would pass for a removed key.
if wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /reg:64 >/dev/null 2>&1; then
    check "gone: the Apps & Features entry" bash -c '! "$@" >/dev/null 2>&1' _ wine reg query "$uninstall_key" /reg:64
else
    fail "the prefix's registry cannot be read after the removal"
fi
shared_folders >"$work/folders.after"
if diff "$work/folders.before" "$work/folders.after" >"$work/folders.diff"; then
    pass "Program Files and ProgramData are as they were before the installation"
else
    fail "the removal left or took away:"
    cat "$work/folders.diff"
fi
phase_done "uninstall"

# ---- without an update file ----------------------------------------------------
# Built from the build directory as it was found, when that had no update
# file: the program's version alone, and no update file inside.  Installed
# over the firmware's installation, it takes that installation's update file
# away.
cp "$installer" "$work/firmware-setup.exe"
restore_build_dir
if [ -z "$original_update_file" ]; then
    if env -u DISPLAY cmake --build "$build_dir" --target installer >"$work/plain.log" 2>&1; then
        plain_archive=$build_dir/$package-$project_version-win64.zip
        check "without an update file: $(basename "$build_dir/$package-$project_version-win64-setup.exe")" \
            test -f "$build_dir/$package-$project_version-win64-setup.exe"
        check "without an update file: none in the archive" \
            bash -c 'python3 -m zipfile -l "$1" | grep -q "KVQUpdateProgram.exe" && ! python3 -m zipfile -l "$1" | grep -q "\.upd"' \
            _ "$plain_archive"
        check "without an update file: the firmware's installer is gone" \
            bash -c '! compgen -G "$1/*+fw*-win64*"' _ "$build_dir"

        wine "$work/firmware-setup.exe" /S >"$work/install.log" 2>&1
        wait_for_prefix "the firmware's installation"
        wine "$build_dir/$package-$project_version-win64-setup.exe" /S >>"$work/install.log" 2>&1
        status=$?
        wait_for_prefix "the installation over it"
        check "over the firmware's installation: the installer ends with status 0 ($status)" [ "$status" -eq 0 ]
        check "over the firmware's installation: its update file is gone" test ! -e "$program_dir/KVQ-T5_UP.upd"
        check "over the firmware's installation: Apps & Features shows the program's version" \
            [ "$(registry_value DisplayVersion)" = "$project_version" ]
        wine "$program_dir_win\\Uninstall.exe" /S >>"$work/uninstall.log" 2>&1
        wait_for_prefix "the removal after the upgrade"
        check "after the upgrade, the removal leaves nothing" test ! -e "$program_dir"
    else
        tail -30 "$work/plain.log"
        fail "build of the installer without an update file"
    fi
    phase_done "without-update-file"
fi

finish
