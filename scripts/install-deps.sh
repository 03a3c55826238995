#!/bin/bash
# Installs the Debian 12 packages this project needs, only those that are missing.
# Idempotent and non-interactive; run as root or through sudo.  With --windows
# it installs what the Windows build adds; given package names, it installs
# those instead (the VM test's own set, for one).
set -euo pipefail

DEFAULT_PACKAGES=(
    # toolchain and build
    g++ cmake ninja-build pkg-config ccache
    # the Debian package: dpkg-shlibdeps finds the libraries it depends on;
    # strip-nondeterminism gives its archive's members fixed modes
    dpkg-dev strip-nondeterminism
    # framework and platform libraries
    juce-modules-source libhidapi-dev libudev-dev libfontconfig-dev libicu-dev
    # tests, benchmarks and fuzzing
    libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
    # windows under a virtual display, screenshots, real mouse clicks and exposures (xrefresh)
    xvfb xauth x11-apps x11-utils imagemagick xdotool openbox
    # desktops scaled by 2 for the window test: XSETTINGS (Gdk/WindowScalingFactor,
    # Xft/DPI) and X resources (Xft.dpi, through xrdb; xrefresh)
    xsettingsd x11-xserver-utils
    # fonts that cover every language of the program; and a Type 1 font, whose
    # names FreeType passes on as raw bytes, for the test of ill-formed font names
    fonts-dejavu-core fonts-liberation2 fonts-noto-cjk fonts-urw-base35
    # logind's sleep inhibitor (sd-bus), and a private bus with a mock logind for its tests
    libsystemd-dev dbus python3-dbusmock
)

WINDOWS_PACKAGES=(
    # the cross compiler (posix threads, for std::thread), windres, and zlib
    g++-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
    # lld links the programs (GNU ld takes minutes for each)
    lld
    # libpng and libjpeg are built from Debian's source packages (dpkg-source)
    dpkg-dev
    # the tests and the window tests run under Wine; the installer is NSIS's,
    # the portable archive Info-ZIP's
    wine wine64 nsis zip
    # the program's icon, rendered from its SVG drawing and packed into an .ico
    librsvg2-bin icoutils
    # the installer test reads the program's resources (icoutils, above) and
    # gives Wine display languages from locales compiled into its own folder
    locales
)

if [ "${1:-}" = "--windows" ]; then
    PACKAGES=("${WINDOWS_PACKAGES[@]}")
elif [ $# -gt 0 ]; then
    PACKAGES=("$@")
else
    PACKAGES=("${DEFAULT_PACKAGES[@]}")
fi

missing=()
for package in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all ${#PACKAGES[@]} packages present"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
# Another install may hold the package manager's lock for a while.
timeout 600 $SUDO apt-get update -qq
timeout 900 $SUDO apt-get install -o DPkg::Lock::Timeout=300 -y -qq --no-install-recommends "${missing[@]}"
