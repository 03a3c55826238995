#!/bin/bash
# The Debian package as a hardware maker ships it, with its firmware inside.
# In a build directory that is already built (nothing is compiled again):
# - a build with an invalid update file stops with the reason;
# - the package is built with an update file made for the test, and checked:
#   the file lies inside, beside the program, and the device rule too; the
#   version carries the firmware's, so that a newer firmware is an upgrade;
#   its AppStream metadata names the controller and the package's release,
#   and appstreamcli accepts it; the desktop entry and the metadata speak the
#   program's twelve languages; lintian reports no error and no warning;
#   hardening-check passes on both programs;
# - it is installed on this machine, the installed program is started on a
#   virtual X display (the language screen, then OK: the not-connected screen,
#   not the update-file error); the installed kvq-t5-update tells its version
#   and, without a controller, ends with status 4 after the update file's
#   event; and the package is purged together with
#   whatever its installation pulled in, leaving the machine as it was;
# - the package without an update file is built, checked, installed, given
#   an update file by hand, and purged.
#
# Usage: scripts/test-package.sh [build-dir]     (default: build)
# A build directory that does not exist yet is built as scripts/build.sh
# builds it.  Only KVQ_UPDATE_FILE is changed in it, and put back at the end
# together with any update file that lay beside the program.  The package
# stays in the build directory and the screenshots in <build-dir>/package-test.
# Needs root (or sudo) for apt-get, the packages of scripts/install-deps.sh,
# and installs lintian, devscripts, desktop-file-utils and appstream when
# missing.
set -u
cd "$(dirname "$0")/.." || exit 1
build_dir=${1:-${KVQ_PACKAGE_BUILD_DIR:-build}}

package=kvq-t5-updater
program_dir=/usr/lib/$package
program=$program_dir/KVQUpdateProgram
command_line=$program_dir/kvq-t5-update
command_line_launcher=/usr/bin/kvq-t5-update
command_line_manual=/usr/share/man/man1/kvq-t5-update.1.gz
completion=/usr/share/bash-completion/completions/kvq-t5-update
update_file=$program_dir/KVQ-T5_UP.upd
rule_beside=$program_dir/70-kvq-t5.rules
launcher=/usr/bin/$package
rule=/usr/lib/udev/rules.d/70-kvq-t5.rules
desktop_entry=/usr/share/applications/$package.desktop
icon=/usr/share/icons/hicolor/scalable/apps/$package.svg
doc_dir=/usr/share/doc/$package
manual=/usr/share/man/man1/$package.1.gz
metainfo=/usr/share/metainfo/org.example.kvq_t5_updater.metainfo.xml
overrides=/usr/share/lintian/overrides/$package

work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-package.XXXXXX")
source Tests/Window/lib/x11.sh
source Tests/Window/lib/screens.sh
test_name=package
source scripts/lib/package-test.sh

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
apt_get() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=300 "$@"; }

# Other engineers install packages on this machine at the same time: only
# what apt-get planned for this package is taken away again, never a
# difference of the whole package list.
# Only new installations ("Inst name (version)"); an upgrade ("Inst name
# [old] (new)") replaced a package that was there before and stays.
planned_packages() { apt_get -s install --no-install-recommends "$1" 2>/dev/null | sed -n 's/^Inst \([^ ]*\) (.*/\1/p' | grep -vx "$package"; }
still_installed() { local name; for name in "$@"; do dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "$name" 2>/dev/null | awk '$1 ~ /^ii/ { print $2 }'; done; }
is_installed() { dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; }

installed_by_us=false
pulled_in=""
uninstall() {
    # shellcheck disable=SC2046,SC2086
    apt_get purge "$package" $(still_installed $pulled_in) >"$work/purge.log" 2>&1
}

# ---- the build directory, and how to leave it as it was ------------------------
tests_dir=$build_dir/package-test
restore_target=kvq_package_docs
source scripts/lib/build-update-file.sh

package_cleanup() {
    if $installed_by_us && is_installed; then
        echo "INFO: removing $package after an interrupted run"
        uninstall
    fi
    restore_build_dir
    cleanup
}
trap package_cleanup EXIT

# Debian's tools that judge the package, installed here rather than by every
# set-up: a user who only builds and runs the program needs none of them.
if ! scripts/install-deps.sh lintian devscripts desktop-file-utils appstream >"$work/deps.log" 2>&1; then
    cat "$work/deps.log"
    fail "installing lintian, devscripts (hardening-check), desktop-file-utils and appstream"
    finish
fi

if is_installed; then
    fail "$package is already installed here; remove it first (this test installs and removes it)"
    finish
fi

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    echo "INFO: building $build_dir first"
    if ! KVQ_BUILD_DIR="$build_dir" scripts/build.sh >"$work/build.log" 2>&1; then
        tail -30 "$work/build.log"
        fail "build of $build_dir"
        finish
    fi
fi
take_over_build_dir

# ---- update files for the test ---------------------------------------------------
# The demo build's generator writes a valid file (version 1.23, 400 KB); the
# version digits (bytes 20 to 22) lie outside every checksum, and one data
# byte of the first segment (at 72 and after) spoils its CRC-16.
if ! cmake --build "$build_dir" --target make_demo_update_file >"$work/tools.log" 2>&1; then
    cat "$work/tools.log"
    fail "the demo's update-file generator (make_demo_update_file needs KVQ_BUILD_DEMO=ON)"
    finish
fi
firmware=$tests_dir/KVQ-T5_UP.upd
newer_firmware=$tests_dir/newer.upd
invalid_firmware=$tests_dir/invalid.upd
"$build_dir"/demo/tools/make_demo_update_file "$firmware"
cp "$firmware" "$newer_firmware"
printf '124' | dd of="$newer_firmware" bs=1 seek=20 conv=notrunc status=none
cp "$firmware" "$invalid_firmware"
printf '\x55\xaa\x55\xaa' | dd of="$invalid_firmware" bs=1 seek=100 conv=notrunc status=none
phase_done "preparation"

# ---- a build with an invalid update file stops -------------------------------------
if configure -DKVQ_UPDATE_FILE="$tests_dir/missing.upd"; then
    fail "configuring with a missing update file succeeds"
else
    check "configuring with a missing update file stops: $(grep -m1 -A1 'no such file' "$work/configure.log" | tr -s ' \n' ' ')" \
        grep -q "KVQ_UPDATE_FILE: no such file:" "$work/configure.log"
fi
configure -DKVQ_UPDATE_FILE="$invalid_firmware" || { cat "$work/configure.log"; fail "configure"; finish; }
if cmake --build "$build_dir" --target kvq_update_file >"$work/invalid.log" 2>&1; then
    fail "a build with an invalid update file succeeds"
else
    reason=$(grep -m1 "would refuse this update file" "$work/invalid.log")
    check "a build with an invalid update file stops with the reason: ${reason:-none}" \
        bash -c '[[ "$1" == *"CRC-16"* ]]' _ "$reason"
    check "the invalid update file is not placed beside the program" test ! -e "$shipped"
fi

# The version the package would have with a newer firmware.
configure -DKVQ_UPDATE_FILE="$newer_firmware" && cmake --build "$build_dir" --target kvq_package_docs >/dev/null 2>&1
newer_version=$(sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p' "$build_dir/packaging/changelog")
phase_done "invalid-file-build"

# ---- the package -----------------------------------------------------------------
configure -DKVQ_UPDATE_FILE="$firmware" || { cat "$work/configure.log"; fail "configure"; finish; }
if ! cmake --build "$build_dir" >"$work/build.log" 2>&1; then
    tail -30 "$work/build.log"
    fail "build with the update file"
    finish
fi
check "the build places the update file beside the program" cmp -s "$firmware" "$shipped"
firmware_version=$("$build_dir"/tools/updfile_check "$firmware")
check "the build places the device rule beside the program" \
    cmp -s Packaging/udev/70-kvq-t5.rules "$build_dir/bin/70-kvq-t5.rules"
rm -f "$build_dir"/"${package}"_*.deb
if ! (cd "$build_dir" && cpack -G DEB) >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    fail "cpack -G DEB"
    finish
fi
debs=("$build_dir"/"${package}"_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    fail "expected one ${package}_*.deb in $build_dir, found: ${debs[*]}"
    finish
fi
deb=$(cd "$(dirname "${debs[0]}")" && pwd)/$(basename "${debs[0]}")
pass "built $(basename "$deb") ($(du -k "$deb" | cut -f1) KB)"
phase_done "package-build"

# ---- metadata ----------------------------------------------------------------
control_field() { dpkg-deb -f "$deb" "$1"; }
project_version=$(sed -n 's/^project(KVQUpdateProgram VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
version=$(control_field Version)
check "Package: $package" [ "$(control_field Package)" = "$package" ]
check "Version $version is the program's $project_version with the firmware's $firmware_version" \
    [ "$version" = "$project_version+fw$firmware_version-1" ]
check "firmware 1.24 ($newer_version) is an upgrade of $version" dpkg --compare-versions "$newer_version" gt "$version"
check "$version is an upgrade of the package without firmware" dpkg --compare-versions "$version" gt "$project_version-1"
check "Architecture $(control_field Architecture)" [ "$(control_field Architecture)" = "$(dpkg --print-architecture)" ]
check "Section: utils" [ "$(control_field Section)" = utils ]
check "Maintainer with an address: $(control_field Maintainer)" bash -c '[[ "$1" == ?*" <"?*@?*">" ]]' _ "$(control_field Maintainer)"
description=$(control_field Description)
check "Description with a synopsis and a long text" [ "$(echo "$description" | wc -l)" -gt 2 ]
check "the synopsis names the firmware: $(echo "$description" | head -1)" \
    bash -c '[[ "$(head -1 <<<"$1")" == *"firmware $2" ]]' _ "$description" "$firmware_version"
check "the long description names the firmware's version" \
    bash -c '[[ "$(tail -n +2 <<<"$1")" == *"version $2 "* ]]' _ "$description" "$firmware_version"

depends=$(control_field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
depends_on() { echo "$depends" | grep -qx "$1"; }
for needed in fonts-dejavu-core fonts-liberation2 fonts-noto-cjk libx11-6 libxext6; do
    check "Depends on $needed" depends_on "$needed"
done

# Every library the programs link must come from a package they depend on:
# dpkg-shlibdeps found them once; this catches a build that stops running it.
dpkg-deb -x "$deb" "$work/root"
for executable in "$program" "$command_line"; do
    declare -A resolved=()
    while read -r name _ path _; do resolved[$name]=$path; done < <(ldd "$work/root$executable" | grep '=> /')
    while read -r library; do
        path=${resolved[$library]:-}
        owner=""
        if [ -n "$path" ]; then
            owner=$( (dpkg -S "$path" || dpkg -S "$(readlink -f "$path")") 2>/dev/null | head -1 | cut -d: -f1)
        fi
        if [ -n "$owner" ] && depends_on "$owner"; then
            pass "$(basename "$executable"): linked $library comes from dependency $owner"
        else
            fail "$(basename "$executable"): linked $library (${path:-not found}) from ${owner:-no package} is not in Depends"
        fi
    done < <(readelf -d "$work/root$executable" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done

# ---- contents ----------------------------------------------------------------
# Exactly these files: nothing of the tests, tools, benchmarks or the build.
cat >"$work/expected" <<EOF
$launcher -> ../lib/$package/KVQUpdateProgram
$program
$command_line_launcher -> ../lib/$package/kvq-t5-update
$command_line
$command_line_manual
$completion
$update_file
$rule_beside
$rule
$desktop_entry
$doc_dir/changelog.Debian.gz
$doc_dir/copyright
$icon
$overrides
$manual
$metainfo
EOF
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); line = $6; for (i = 7; i <= NF; i++) line = line " " $i; print line }' \
    | sort >"$work/contents"
if diff <(sort "$work/expected") "$work/contents" >"$work/contents.diff"; then
    pass "contents: the programs, the update file and rule beside them, their links, the udev rule, the desktop entry, the icon, the manual pages, the bash completion, the AppStream metadata and the documents"
else
    fail "contents differ from the expected list:"
    cat "$work/contents.diff"
fi
check "the update file beside the program is the one built with" cmp -s "$firmware" "$work/root$update_file"
check "the update file is no conffile" bash -c '! dpkg-deb -I "$1" conffiles 2>/dev/null | grep -q .' _ "$deb"
for executable in "$program" "$command_line"; do
    name=$(basename "$executable")
    check "$name is executable" test -x "$work/root$executable"
    check "$name is stripped" bash -c '! readelf -S "$1" | grep -q "\.debug_info"' _ "$work/root$executable"
    check "$name carries no RPATH into the build tree" \
        bash -c '! readelf -d "$1" | grep -qE "RPATH|RUNPATH"' _ "$work/root$executable"
done
for installed_rule in "$rule" "$rule_beside"; do
    check "$installed_rule is the one in Packaging/udev" cmp -s "$work/root$installed_rule" Packaging/udev/70-kvq-t5.rules
done
check "the changelog's latest entry is the package's version" \
    bash -c 'zcat "$1" | head -1 | grep -qF "($2)"' _ "$work/root$doc_dir/changelog.Debian.gz" "$version"

entry_value() { sed -n "s/^$1=//p" "$work/root$desktop_entry"; }
for key_value in Type=Application Terminal=false "Categories=Utility;" "Exec=$package" "Icon=$package"; do
    check "desktop entry: $key_value" [ "$(entry_value "${key_value%%=*}")" = "${key_value#*=}" ]
done
for key in Name Comment; do
    check "desktop entry has a $key" [ -n "$(entry_value "$key")" ]
done
# The menu and the software centre speak the program's twelve languages, as
# its screens do (Portuguese is Brazil's; Chinese is by region).
translations=(fr de es it nl ru pt_BR zh_CN zh_TW ko ja)
for key in Name GenericName Comment Keywords; do
    missing=()
    for language in "${translations[@]}"; do
        [ -n "$(entry_value "$key\\[$language\\]")" ] || missing+=("$language")
    done
    check "desktop entry: $key in every language${missing[*]:+ (none in ${missing[*]})}" [ ${#missing[@]} -eq 0 ]
done
check "desktop-file-validate accepts the entry" desktop-file-validate "$work/root$desktop_entry"

# The AppStream metadata: what a software centre shows and how it finds the
# package when the controller is plugged in.
check_appstream() { # package root, version of its release
    local file=$1$metainfo modalias pattern
    appstreamcli validate --no-net --pedantic "$file" >"$work/appstream.log" 2>&1
    local status=$?
    sed 's/^/    appstreamcli: /' "$work/appstream.log"
    check "appstreamcli validate accepts the metadata" [ "$status" -eq 0 ]
    check "appstreamcli validate-tree finds the desktop entry it launches" \
        appstreamcli validate-tree --no-net "$1"
    # Each paragraph on a line of its own, in English and in every translation.
    local language missing=() paragraphs
    paragraphs=$(grep -c '<p>' "$file")
    for language in "${translations[@]}"; do
        grep -q "<name xml:lang=\"$language\">" "$file" || missing+=("name/$language")
        grep -q "<summary xml:lang=\"$language\">" "$file" || missing+=("summary/$language")
        [ "$(grep -c "<p xml:lang=\"$language\">" "$file")" -eq "$paragraphs" ] || missing+=("paragraphs/$language")
    done
    check "the metadata's name, summary and all $paragraphs paragraphs in every language${missing[*]:+ (not: ${missing[*]})}" \
        [ ${#missing[@]} -eq 0 ]
    # As the kernel writes the controller's modalias (version 1.05, a HID interface).
    modalias=usb:vBF19p0004d0105dc00dsc00dp00ic03isc00ip00in00
    pattern=$(sed -n 's:.*<modalias>\(.*\)</modalias>.*:\1:p' "$file")
    # shellcheck disable=SC2053
    check "the metadata provides the controller's modalias: ${pattern:-none}" \
        bash -c '[ -n "$2" ] && [[ "$1" == $2 ]] && [[ "${1/p0004/p0005}" != $2 ]]' _ "$modalias" "$pattern"
    check "the metadata's release is $2" grep -q "<release version=\"$2\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\">" "$file"
    check "the metadata's licences: FSFAP for itself, GPL-3.0-only for the program" \
        bash -c 'grep -q "<metadata_license>FSFAP<" "$1" && grep -q "<project_license>GPL-3.0-only<" "$1"' _ "$file"
}

check_appstream "$work/root" "$project_version+fw$firmware_version"
check "maintainer scripts: postinst and postrm" bash -c 'dpkg-deb -I "$1" postinst >/dev/null && dpkg-deb -I "$1" postrm >/dev/null' _ "$deb"

# ---- Debian's tools ----------------------------------------------------------------
# lintian applies the package's own overrides, each with its reason; an
# override that no longer matches anything is reported and fails too.
check_lintian() { # deb
    lintian --display-level '>=info' --show-overrides "$1" >"$work/lintian.log" 2>&1
    sed 's/^/    lintian: /' "$work/lintian.log"
    check "lintian on $(basename "$1"): no errors and no warnings" bash -c '! grep -qE "^[EW]: " "$1"' _ "$work/lintian.log"
    check "lintian on $(basename "$1"): every override is used" \
        bash -c '! grep -qE "unused-override|mismatched-override" "$1"' _ "$work/lintian.log"
}
check_lintian "$deb"
# Debian 12's own C start files (Scrt1.o, crti.o, crtn.o of libc6-dev) carry
# no IBT/SHSTK property, so no program linked here can have control-flow
# protection marked (/usr/bin/apt has none either): that one check is left out.
for executable in "$program" "$command_line"; do
    hardening-check --nocfprotection "$work/root$executable" >"$work/hardening.log" 2>&1
    hardening_status=$?
    sed 's/^/    hardening-check: /' "$work/hardening.log"
    check "hardening-check passes on $(basename "$executable") (PIE, stack protector, fortify, RELRO, BIND_NOW)" \
        [ "$hardening_status" -eq 0 ]
    for property in "Position Independent Executable: yes" "Stack protected: yes" "Fortify Source functions: yes" \
            "Read-only relocations: yes" "Immediate binding: yes"; do
        check "hardening-check: $(basename "$executable"): $property" grep -q "$property" "$work/hardening.log"
    done
done
phase_done "package-checks"

# ---- install -----------------------------------------------------------------
install_package() { # deb
    pulled_in=$(planned_packages "$1" | tr '\n' ' ')
    echo "INFO: the installation pulls in: ${pulled_in:-nothing else}"
    installed_by_us=true
    if apt_get install --no-install-recommends "$1" >"$work/install.log" 2>&1; then
        pass "apt-get install resolves the dependencies and installs $(basename "$1")"
    else
        cat "$work/install.log"
        fail "apt-get install $(basename "$1")"
        finish
    fi
}
install_package "$deb"
check "installed: $program" test -x "$program"
check "installed beside it: $update_file" cmp -s "$firmware" "$update_file"
check "installed beside it: $rule_beside" test -f "$rule_beside"
check "$launcher resolves to the program" [ "$(readlink -f "$launcher")" = "$program" ]
check "the launcher is found on PATH" [ "$(command -v "$package")" = "$launcher" ]
check "the installed program finds every library" bash -c '! ldd "$1" | grep -q "not found"' _ "$program"
check "udev rule installed in $rule" test -f "$rule"
check "man finds the manual page" bash -c 'man -w "$1" 2>/dev/null | grep -qx "$2"' _ "$package" "$manual"

# The command-line updater, as a script runs it: no display, no controller
# here, so status 4 after the packaged update file's event.
check "$command_line_launcher resolves to the command-line program" \
    [ "$(readlink -f "$command_line_launcher")" = "$command_line" ]
check "man finds kvq-t5-update(1)" bash -c 'man -w kvq-t5-update 2>/dev/null | grep -qx "$1"' _ "$command_line_manual"
cli_version=$(env -u DISPLAY -u WAYLAND_DISPLAY kvq-t5-update --version 2>&1)
check "kvq-t5-update --version: $cli_version" [ "$cli_version" = "kvq-t5-update $project_version" ]
env -u DISPLAY -u WAYLAND_DISPLAY LANG=C.UTF-8 kvq-t5-update status --json >"$work/status.json" 2>"$work/status.err"
cli_status=$?
sed 's/^/    kvq-t5-update: /' "$work/status.json" "$work/status.err"
check "kvq-t5-update status --json without a controller: status 4 ($cli_status)" [ "$cli_status" -eq 4 ]
check "kvq-t5-update status --json: the packaged update file is valid, then not-connected" python3 -c '
import json, sys
events = [json.loads(line) for line in open(sys.argv[1])]
assert [e["event"] for e in events] == ["file", "result"], events
assert events[0]["path"] == sys.argv[2] and events[0]["valid"] is True, events[0]
assert events[1] == {"event": "result", "exit": 4, "reason": "not-connected"}, events[1]
' "$work/status.json" "$update_file"
if [ -r /usr/share/bash-completion/bash_completion ]; then
    check "bash completes kvq-t5-update --j to --json" bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        COMP_WORDS=(kvq-t5-update --j) COMP_CWORD=1 COMP_LINE="kvq-t5-update --j" COMP_POINT=17
        _kvq_t5_update kvq-t5-update --j kvq-t5-update
        [ "${COMPREPLY[*]}" = "--json" ]' _ "$completion"
fi
phase_done "install"

# ---- the installed program on a virtual display ---------------------------------
start_display
# Started by the name the desktop entry uses, in English.
if launch_program env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 HOME="$work/home" "$package"; then
    check "the window belongs to the installed program" [ "$(readlink "/proc/$program_pid/exe")" = "$program" ]
    check "the window is titled \"Updater Program\"" [ "$(xdotool getwindowname "$window")" = "Updater Program" ]
    check_first_screens "$tests_dir/"
fi
phase_done "window"

# ---- uninstall -----------------------------------------------------------------
purge_package() {
    if uninstall; then
        installed_by_us=false
        pass "apt-get purge removes the package and what it pulled in"
    else
        cat "$work/purge.log"
        fail "apt-get purge"
    fi
    local path
    for path in "$program_dir" "$launcher" "$command_line_launcher" "$rule" "$desktop_entry" "$icon" "$doc_dir" \
            "$manual" "$command_line_manual" "$completion" "$metainfo"; do
        check "gone after the purge: $path" test ! -e "$path" -a ! -L "$path"
    done
    # shellcheck disable=SC2086
    check "every package the installation pulled in is removed again" [ -z "$(still_installed $pulled_in)" ]
}
# Also when the user replaced the packaged update file with one of their own.
echo "placeholder" | $SUDO tee "$update_file" >/dev/null
purge_package
phase_done "purge"

# ---- the package without an update file ----------------------------------------
# Built from the build directory as it was found, when that had no update
# file: the program alone, of the program's version; the update file the
# user puts beside it goes with the purge.
restore_build_dir
if [ -z "$original_update_file" ]; then
    plain_dir=$tests_dir/without-update-file
    rm -rf "$plain_dir"
    if (cd "$build_dir" && cpack -G DEB -B "$(pwd)/package-test/without-update-file") >"$work/cpack.log" 2>&1; then
        plain_deb=$(realpath "$plain_dir"/"${package}"_*.deb)
        check "without an update file: version $(dpkg-deb -f "$plain_deb" Version)" \
            [ "$(dpkg-deb -f "$plain_deb" Version)" = "$project_version-1" ]
        check "without an update file: none inside" bash -c '! dpkg-deb -c "$1" | grep -q "KVQ-T5_UP.upd"' _ "$plain_deb"
        rm -rf "$work/plain-root"
        dpkg-deb -x "$plain_deb" "$work/plain-root"
        check_appstream "$work/plain-root" "$project_version"
        check_lintian "$plain_deb"
        install_package "$plain_deb"
        echo "placeholder" | $SUDO tee "$update_file" >/dev/null
        purge_package
    else
        cat "$work/cpack.log"
        fail "cpack -G DEB without an update file"
    fi
    phase_done "without-update-file"
fi

finish
