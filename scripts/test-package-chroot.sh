#!/bin/bash
# Proves that the package's Depends are complete: installs it with apt-get
# into a minimal Debian 12 (debootstrap --variant=minbase) in a folder of the
# build directory, where nothing else is installed, checks that the program
# finds every library there, and starts it from inside on a virtual display
# of this machine: JUCE opens the X libraries only at run time and needs the
# fonts to draw, which no library check sees.  The language screen, then OK:
# the not-connected screen, with the package's own update file, in Japanese;
# and kvq-t5-update there, without a display.  The folder is removed again.
#
# Usage: scripts/test-package-chroot.sh [package.deb]
#        (default: the one kvq-t5-updater_*.deb in build/, as
#        scripts/test-package.sh leaves it)
# Needs root and the window tests' packages (Xvfb, openbox, xdotool,
# imagemagick); installs debootstrap when missing.  Uses the Debian mirrors that this machine's apt uses.
set -u
cd "$(dirname "$0")/.." || exit 1

package=kvq-t5-updater
if [ $# -ge 1 ]; then debs=("$1"); else debs=(build/"${package}"_*.deb); fi
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "chroot: no single package to test (${debs[*]}); build it with scripts/test-package.sh"
    echo "chroot: 0 passed, 1 failed"
    exit 1
fi
deb=${debs[0]}
build_dir=$(dirname "$deb")
root=$build_dir/package-chroot

work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-chroot.XXXXXX")
source Tests/Window/lib/x11.sh
source Tests/Window/lib/screens.sh
test_name=chroot
source scripts/lib/package-test.sh
shots=$build_dir/package-test
mkdir -p "$shots"

remove_root() {
    [ -d "$root" ] || return 0
    # Nothing may stay mounted below the folder that is removed.
    local mount_point
    for mount_point in $(awk -v root="$(realpath "$root")" 'index($2, root "/") == 1 { print $2 }' /proc/mounts | sort -r); do
        umount -l "$mount_point"
    done
    rm -rf --one-file-system "$root"
}
chroot_cleanup() {
    cleanup # the window lib's: the display, the program, $work
    remove_root
}
trap chroot_cleanup EXIT

if [ "$(id -u)" -ne 0 ]; then
    fail "needs root (debootstrap, chroot, mount)"
    finish
fi

if ! scripts/install-deps.sh debootstrap >"$work/deps.log" 2>&1; then
    cat "$work/deps.log"
    fail "installing debootstrap"
    finish
fi

# The first URI of this machine's apt sources for a suite, one-line or deb822.
mirror_for() { # suite
    local suite=$1
    {
        cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
            | sed 's/\[[^]]*\]//' | awk -v s="$suite" '$1 == "deb" && $3 == s { print $2 }'
        awk -v s="$suite" 'BEGIN { RS = ""; FS = "\n" }
            { uris = ""; suites = ""
              for (i = 1; i <= NF; i++) {
                  if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs: */, "", uris) }
                  if ($i ~ /^Suites:/) { suites = " " $i " "; sub(/^ Suites:/, "", suites) }
              }
              if (index(suites " ", " " s " ") && uris != "") { split(uris, u, " "); print u[1] } }' \
            /etc/apt/sources.list.d/*.sources 2>/dev/null
    } | head -1
}
main_mirror=$(mirror_for bookworm)
security_mirror=$(mirror_for bookworm-security)

# ---- a minimal Debian 12 -------------------------------------------------------
remove_root
mkdir -p "$root"
# shellcheck disable=SC2086
if ! debootstrap --variant=minbase bookworm "$root" $main_mirror >"$work/debootstrap.log" 2>&1; then
    tail -20 "$work/debootstrap.log"
    fail "debootstrap of Debian 12"
    finish
fi
pass "debootstrap --variant=minbase bookworm ${main_mirror:-(its default mirror)}"
if [ -n "$main_mirror" ]; then
    {
        echo "deb $main_mirror bookworm main"
        echo "deb $main_mirror bookworm-updates main"
        if [ -n "$security_mirror" ]; then echo "deb $security_mirror bookworm-security main"; fi
    } >"$root/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount -t proc proc "$root/proc"
phase_done "debootstrap"

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

# ---- the package, with nothing but what it depends on ------------------------------
cp "$deb" "$root/tmp/"
if in_root apt-get -qq update >"$work/install.log" 2>&1 \
        && in_root apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" >>"$work/install.log" 2>&1; then
    pass "apt-get installs $(basename "$deb") and its dependencies ($(in_root dpkg-query -W -f='.\n' | wc -l) packages in all)"
else
    tail -30 "$work/install.log"
    fail "apt-get install in the minimal Debian 12"
    finish
fi
check "the program finds every library" bash -c '! chroot "$1" ldd /usr/lib/kvq-t5-updater/KVQUpdateProgram | grep -q "not found"' _ "$root"
check "the update file lies beside it" test -f "$root/usr/lib/$package/KVQ-T5_UP.upd"
# The command-line updater with nothing but the package's dependencies: it
# runs without any display and, with no controller, ends with status 4.
in_root env -i PATH=/usr/bin:/bin HOME=/tmp LANG=ja_JP.UTF-8 kvq-t5-update status --json >"$work/cli.out" 2>&1
cli_status=$?
check "kvq-t5-update status --json in the minimal Debian 12: status 4 ($cli_status), not-connected" \
    bash -c '[ "$1" -eq 4 ] && grep -q "\"reason\": \"not-connected\"" "$2"' _ "$cli_status" "$work/cli.out"
phase_done "install"

# ---- the program inside, on a display of this machine ----------------------------------
# X clients on Linux reach the server through its abstract socket, which a
# chroot shares; so does the program's single-instance channel.  In
# Japanese: only fonts-noto-cjk draws it (see the screenshots).
start_display
if launch_program chroot "$root" env -i PATH=/usr/bin:/bin HOME=/tmp LANG=ja_JP.UTF-8 DISPLAY="$DISPLAY" "$package"; then
    check_first_screens "$shots/chroot_"
fi
phase_done "window"

remove_root
check "the minimal Debian 12 is removed again" test ! -e "$root"
phase_done "clean-up"
finish
