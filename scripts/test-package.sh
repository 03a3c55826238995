#!/bin/bash
# Builds the Debian package, checks its contents and metadata, installs it on
# this machine, starts the installed program on a virtual X display, closes
# it, and removes the package again together with any package its
# installation pulled in, so that the machine is left as it was found.
#
# Usage: scripts/test-package.sh [build-dir]     (default: build-pkg)
# Needs root (or sudo) for apt-get, and Xvfb, xdotool, x11-utils and
# imagemagick (the screenshot) as installed by scripts/install-deps.sh.
set -u
cd "$(dirname "$0")/.." || exit 1
build_dir=${1:-${KVQ_PACKAGE_BUILD_DIR:-build-pkg}}

package=kvq-t5-updater
program_dir=/usr/lib/$package
program=$program_dir/KVQUpdateProgram
launcher=/usr/bin/$package
rule=/usr/lib/udev/rules.d/70-kvq-t5.rules
desktop_entry=/usr/share/applications/$package.desktop
icon=/usr/share/icons/hicolor/scalable/apps/$package.svg

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
apt_get() { $SUDO env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=300 "$@"; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-package.XXXXXX")
pids=()
installed_by_us=false
pulled_in=""

# Other engineers install packages on this machine at the same time: only
# what apt-get planned for this package is taken away again, never a
# difference of the whole package list.
# Only new installations ("Inst name (version)"); an upgrade ("Inst name
# [old] (new)") replaced a package that was there before and stays.
planned_packages() { apt_get -s install --no-install-recommends "$1" 2>/dev/null | sed -n 's/^Inst \([^ ]*\) (.*/\1/p' | grep -vx "$package"; }
still_installed() { local name; for name in "$@"; do dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "$name" 2>/dev/null | awk '$1 ~ /^ii/ { print $2 }'; done; }

uninstall() {
    # shellcheck disable=SC2046,SC2086
    apt_get purge "$package" $(still_installed $pulled_in) >"$work/purge.log" 2>&1
}

cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
    if $installed_by_us && dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed; then
        echo "INFO: removing $package after an interrupted run"
        uninstall
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

passed=0
failed=0
pass() { echo "PASS: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }
finish() {
    echo "package: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}
check() { # description, command...
    local description=$1
    shift
    if "$@"; then pass "$description"; else fail "$description"; fi
}

# Retries a command every tenth of a second, at most the given number of times.
retry() {
    local tries=$1 i
    shift
    for ((i = 0; i < tries; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    fail "$package is already installed here; remove it first (this test installs and removes it)"
    finish
fi

# ---- build -------------------------------------------------------------------
# The same build type as ./build, so that ccache shares its objects.
if ! KVQ_BUILD_DIR="$build_dir" scripts/build.sh -DKVQ_BUILD_TESTS=OFF -DKVQ_BUILD_BENCHMARKS=OFF \
        -DKVQ_BUILD_TOOLS=OFF >"$work/build.log" 2>&1; then
    tail -30 "$work/build.log"
    fail "build"
    finish
fi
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

# ---- metadata ----------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
project_version=$(sed -n 's/^project(KVQUpdateProgram VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
check "Package: $package" [ "$(field Package)" = "$package" ]
check "Version $(field Version) is the project's $project_version" \
    bash -c '[[ "$1" == "$2" || "$1" == "$2"-* ]]' _ "$(field Version)" "$project_version"
check "Architecture $(field Architecture)" [ "$(field Architecture)" = "$(dpkg --print-architecture)" ]
check "Section: utils" [ "$(field Section)" = utils ]
check "Maintainer with an address: $(field Maintainer)" bash -c '[[ "$1" == ?*" <"?*@?*">" ]]' _ "$(field Maintainer)"
check "Description with a synopsis and a long text" bash -c '[ -n "$(dpkg-deb -f "$1" Description | head -1)" ] && [ "$(dpkg-deb -f "$1" Description | wc -l)" -gt 2 ]' _ "$deb"

depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
depends_on() { echo "$depends" | grep -qx "$1"; }
for needed in fonts-dejavu-core fonts-liberation2 fonts-noto-cjk libx11-6 libxext6; do
    check "Depends on $needed" depends_on "$needed"
done

# Every library the program links must come from a package it depends on:
# dpkg-shlibdeps found them once; this catches a build that stops running it.
dpkg-deb -x "$deb" "$work/root"
declare -A resolved
while read -r name _ path _; do resolved[$name]=$path; done < <(ldd "$work/root$program" | grep '=> /')
while read -r library; do
    path=${resolved[$library]:-}
    owner=""
    if [ -n "$path" ]; then
        owner=$( (dpkg -S "$path" || dpkg -S "$(readlink -f "$path")") 2>/dev/null | head -1 | cut -d: -f1)
    fi
    if [ -n "$owner" ] && depends_on "$owner"; then
        pass "linked $library comes from dependency $owner"
    else
        fail "linked $library (${path:-not found}) from ${owner:-no package} is not in Depends"
    fi
done < <(readelf -d "$work/root$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')

# ---- contents ----------------------------------------------------------------
# Exactly these files: nothing of the tests, tools, benchmarks or the build.
cat >"$work/expected" <<EOF
/usr/bin/$package -> ../lib/$package/KVQUpdateProgram
$program
$rule
$desktop_entry
/usr/share/doc/$package/copyright
$icon
EOF
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); line = $6; for (i = 7; i <= NF; i++) line = line " " $i; print line }' \
    | sort >"$work/contents"
if diff <(sort "$work/expected") "$work/contents" >"$work/contents.diff"; then
    pass "contents: exactly the program, its link, the udev rule, the desktop entry, the icon and the copyright"
else
    fail "contents differ from the expected list:"
    cat "$work/contents.diff"
fi
check "the program is executable" test -x "$work/root$program"
check "the program is stripped" bash -c '! readelf -S "$1" | grep -q "\.debug_info"' _ "$work/root$program"
check "the program carries no RPATH into the build tree" \
    bash -c '! readelf -d "$1" | grep -qE "RPATH|RUNPATH"' _ "$work/root$program"
check "the udev rule is the one in Packaging/udev" cmp -s "$work/root$rule" Packaging/udev/70-kvq-t5.rules

entry_value() { sed -n "s/^$1=//p" "$work/root$desktop_entry"; }
for key_value in Type=Application Terminal=false "Categories=Utility;" "Exec=$package" "Icon=$package"; do
    check "desktop entry: $key_value" [ "$(entry_value "${key_value%%=*}")" = "${key_value#*=}" ]
done
for key in Name Comment; do
    check "desktop entry has a $key" [ -n "$(entry_value "$key")" ]
done
if command -v desktop-file-validate >/dev/null; then
    check "desktop-file-validate accepts the entry" desktop-file-validate "$work/root$desktop_entry"
fi
check "maintainer scripts: postinst and postrm" bash -c 'dpkg-deb -I "$1" postinst >/dev/null && dpkg-deb -I "$1" postrm >/dev/null' _ "$deb"

# ---- install -----------------------------------------------------------------
pulled_in=$(planned_packages "$deb" | tr '\n' ' ')
echo "INFO: the installation pulls in: ${pulled_in:-nothing else}"
installed_by_us=true
if apt_get install --no-install-recommends "$deb" >"$work/install.log" 2>&1; then
    pass "apt-get install resolves the dependencies and installs the package"
else
    cat "$work/install.log"
    fail "apt-get install"
    finish
fi
check "installed: $program" test -x "$program"
check "$launcher resolves to the program" [ "$(readlink -f "$launcher")" = "$program" ]
check "the launcher is found on PATH" [ "$(command -v "$package")" = "$launcher" ]
check "the installed program finds every library" bash -c '! ldd "$1" | grep -q "not found"' _ "$program"
check "udev rule installed in $rule" test -f "$rule"

# ---- the installed program on a virtual display ---------------------------------
# Another instance of this user would take the launch below and bring its
# own window to the front (a window test of the build tree, say): wait for it.
channel="@KVQUpdateProgram.instance.$(id -u)"
no_instance_running() { ! grep -q " $channel\$" /proc/net/unix; }
retry 300 no_instance_running || fail "another KVQUpdateProgram of this user keeps running"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=("$!")
display_ready() { [ -s "$work/display" ]; }
if ! retry 100 display_ready; then
    fail "Xvfb did not start"
    cat "$work/xvfb.log"
else
    DISPLAY=":$(cat "$work/display")"
    export DISPLAY
    mkdir -p "$work/home"
    # Started by the name the desktop entry uses, in English.
    env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 HOME="$work/home" "$package" >"$work/program.log" 2>&1 &
    program_pid=$!
    pids+=("$program_pid")

    title_window() { xdotool search --onlyvisible --name '^Updater Program$' 2>/dev/null | head -1; }
    window_shown() { [ -n "$(title_window)" ]; }
    if retry 150 window_shown; then
        window=$(title_window)
        pass "a window titled \"Updater Program\" appears"
        check "it belongs to the installed program" [ "$(readlink "/proc/$program_pid/exe")" = "$program" ]
        sleep 0.5 # let the first screen paint before the screenshot
        screenshot="$(cd "$build_dir" && pwd)/package-window.png"
        if import -window root "$screenshot" 2>/dev/null; then echo "INFO: screenshot $screenshot"; fi

        # The language screen's Cancel button (left of OK, 40 pixels above
        # the bottom of the 420 x 170 content) ends the program.
        xdotool mousemove --window "$window" 215 142 click 1 2>/dev/null
        program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
        if retry 100 program_ended; then
            wait "$program_pid"
            status=$?
            check "Cancel closes the program with status 0 (status $status)" [ "$status" -eq 0 ]
        else
            fail "the program still runs after Cancel was clicked"
        fi
    else
        fail "no window titled \"Updater Program\" appeared; windows: $(xdotool search --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
        cat "$work/program.log"
    fi
fi

# ---- uninstall -----------------------------------------------------------------
# A purge also takes the update file the user put beside the program.
echo "placeholder" | $SUDO tee "$program_dir/KVQ-T5_UP.upd" >/dev/null
if uninstall; then
    installed_by_us=false
    pass "apt-get purge removes the package and what it pulled in"
else
    cat "$work/purge.log"
    fail "apt-get purge"
fi
for path in "$program_dir" "$launcher" "$rule" "$desktop_entry" "$icon"; do
    check "gone after the purge: $path" test ! -e "$path" -a ! -L "$path"
done
# shellcheck disable=SC2086
check "every package the installation pulled in is removed again" [ -z "$(still_installed $pulled_in)" ]

finish
