#!/bin/bash
# Makes a release: everything a maker publishes, built from this commit in
# build folders of its own (build-release/, emptied first; no tests, tools
# or demo), into OUTDIR:
#   kvq-t5-updater_<version>_amd64.deb          the Debian package
#   kvq-t5-updater-<version>-win64-setup.exe    the Windows installer
#   kvq-t5-updater-<version>-win64.zip          the portable archive
#   SHA256SUMS                                  their checksums
#   SHA256SUMS.asc                              with --gpg-key: its signature
#
# Usage: scripts/release.sh OUTDIR [--update-file FILE] [--sign-pkcs12 FILE]
#                           [--timestamp-url URL] [--gpg-key KEYID]
#
#   --update-file FILE    the firmware to ship beside the program (checked by
#                         the program's own validation; <version> then
#                         carries the firmware's)
#   --sign-pkcs12 FILE    sign the Windows programs, the uninstaller and the
#                         installer with this certificate (Authenticode,
#                         SHA-256); its password comes from the file named by
#                         KVQ_SIGN_PASSWORD_FILE, or from KVQ_SIGN_PASSWORD
#   --timestamp-url URL   add an RFC 3161 time stamp from this server
#   --gpg-key KEYID       sign SHA256SUMS with this gpg key (detached, ASCII)
#
# The same commit gives the same bytes in every file, wherever the clone
# lies, whoever builds it and when, in whatever time zone, locale, umask and
# number of cores (scripts/check-reproducible.sh checks it): SOURCE_DATE_EPOCH
# is the commit's time unless given, and dates everything shipped.  Signing
# comes afterwards, over that build: removing the signatures of a signed
# release's programs gives back the unsigned programs byte for byte, which
# the script checks before it writes anything.  OUTDIR must be empty or
# new; it receives the files only when all of them are made.
set -euo pipefail
usage() {
    sed -n '/^# Usage:/,/^#   --gpg-key/{s/^# \{0,1\}//;p}' "$0" >&2
    exit 2
}
fail() { echo "release: $*" >&2; exit 1; }
absolute() { realpath -m -- "$1"; }

outdir=""
update_file=""
pkcs12=""
timestamp_url=""
gpg_key=""
while [ $# -gt 0 ]; do
    case $1 in
        --update-file) update_file=$(absolute "${2:?--update-file needs a file}"); shift ;;
        --sign-pkcs12) pkcs12=$(absolute "${2:?--sign-pkcs12 needs a file}"); shift ;;
        --timestamp-url) timestamp_url=${2:?--timestamp-url needs a URL}; shift ;;
        --gpg-key) gpg_key=${2:?--gpg-key needs a key}; shift ;;
        -h | --help) usage ;;
        -*) echo "release: unknown option $1" >&2; usage ;;
        *) [ -z "$outdir" ] || usage; outdir=$(absolute "$1") ;;
    esac
    shift
done
[ -n "$outdir" ] || usage
cd "$(dirname "$0")/.."
build_root=$PWD/build-release

# ---- what is asked for, before anything is built --------------------------------
if [ -e "$outdir" ] && [ -n "$(ls -A "$outdir")" ]; then
    fail "$outdir is not empty: a release goes into an empty or new folder"
fi
case $outdir/ in "$build_root"/*) fail "$outdir lies in the release's build folder $build_root" ;; esac
if [ -n "$update_file" ] && [ ! -f "$update_file" ]; then
    fail "no such update file: $update_file"
fi
extra_packages=()
if [ -n "$timestamp_url" ] && [ -z "$pkcs12" ]; then
    fail "--timestamp-url needs --sign-pkcs12"
fi
if [ -n "$pkcs12" ]; then
    [ -f "$pkcs12" ] || fail "no such certificate file: $pkcs12"
    if [ -n "${KVQ_SIGN_PASSWORD_FILE:-}" ]; then
        [ -r "$KVQ_SIGN_PASSWORD_FILE" ] || fail "KVQ_SIGN_PASSWORD_FILE names no readable file"
        export KVQ_SIGN_PASSWORD_FILE=$(absolute "$KVQ_SIGN_PASSWORD_FILE")
        unset KVQ_SIGN_PASSWORD
    elif [ -z "${KVQ_SIGN_PASSWORD+set}" ]; then
        fail "--sign-pkcs12: set KVQ_SIGN_PASSWORD_FILE to a file that holds the certificate's password (or KVQ_SIGN_PASSWORD to the password)"
    fi
    export KVQ_SIGN_PKCS12=$pkcs12 KVQ_TIMESTAMP_URL=$timestamp_url
    extra_packages+=(osslsigncode openssl)
fi
if [ -n "$gpg_key" ]; then
    extra_packages+=(gnupg)
fi

# ---- the tools -------------------------------------------------------------------------
scripts/install-deps.sh
scripts/install-deps.sh --windows
if [ ${#extra_packages[@]} -gt 0 ]; then
    scripts/install-deps.sh "${extra_packages[@]}"
fi

# The password must open the certificate: a wrong one stops here, before
# the builds, with nothing written.  (An older PKCS#12 file needs OpenSSL's
# legacy algorithms.)
opens_certificate() {
    local source=fd:3
    [ -n "${KVQ_SIGN_PASSWORD_FILE:-}" ] && source=file:$KVQ_SIGN_PASSWORD_FILE
    openssl pkcs12 -in "$pkcs12" -noout -passin "$source" "$@" >/dev/null 2>&1 3<<<"${KVQ_SIGN_PASSWORD:-}"
}
if [ -n "$pkcs12" ] && ! opens_certificate && ! opens_certificate -legacy; then
    fail "the password does not open $pkcs12 (wrong password, or not a PKCS#12 file): nothing was built or signed"
fi
if [ -n "$gpg_key" ] && ! gpg --batch --list-secret-keys -- "$gpg_key" >/dev/null 2>&1; then
    fail "gpg has no secret key $gpg_key"
fi

# ---- the environment of a reproducible build ----------------------------------------
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) ||
        fail "not a git clone: set SOURCE_DATE_EPOCH to the release's date (seconds since 1970)"
fi
[[ "$SOURCE_DATE_EPOCH" =~ ^[0-9]+$ ]] || fail "SOURCE_DATE_EPOCH is not a number of seconds: $SOURCE_DATE_EPOCH"
export SOURCE_DATE_EPOCH
if [ -n "$(git status --porcelain --untracked-files=no 2>/dev/null)" ]; then
    echo "release: WARNING: the clone has uncommitted changes; this release cannot be rebuilt from its commit" >&2
fi
# What a tool might take from the machine or the user, fixed.
umask 022
export TZ=UTC LC_ALL=C.UTF-8 LANG=C.UTF-8
unset LANGUAGE
# ccache may serve earlier builds' objects, but never with another
# compilation date: __DATE__ and __TIME__ follow SOURCE_DATE_EPOCH.
export CCACHE_SLOPPINESS=
echo "release: commit $(git rev-parse --short HEAD 2>/dev/null || echo '?'), SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH" \
     "($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'))"

# ---- the builds ------------------------------------------------------------------------
rm -rf "$build_root"
options=(-DKVQ_BUILD_TESTS=OFF -DKVQ_BUILD_BENCHMARKS=OFF -DKVQ_BUILD_TOOLS=OFF -DKVQ_BUILD_DEMO=OFF
         -DKVQ_REPRODUCIBLE=ON "-DKVQ_UPDATE_FILE=$update_file")
linux=$build_root/linux
windows=$build_root/windows
KVQ_BUILD_DIR=$linux scripts/build.sh "${options[@]}"
(cd "$linux" && cpack -G DEB)
KVQ_WINDOWS_BUILD_DIR=$windows scripts/build-windows.sh "${options[@]}"

stage=$build_root/release
mkdir -p "$stage"
debs=("$linux"/kvq-t5-updater_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb in $linux"
cp "${debs[0]}" "$stage/"
windows_package() { sed -n "s/^$1=//p" "$windows/packaging/windows-packages.txt"; }
windows_packages() { cp "$(windows_package installer)" "$(windows_package portable)" "$1/"; }
windows_packages "$stage"

# ---- signatures ------------------------------------------------------------------------
source scripts/lib/release-files.sh
if [ -n "$pkcs12" ]; then
    unsigned=$build_root/unsigned
    mkdir -p "$unsigned"
    windows_packages "$unsigned"
    sign_with() { # command
        cmake -S . -B "$windows" "-DKVQ_SIGN_COMMAND=$1" >/dev/null
        cmake --build "$windows" --target installer
    }
    sign_with "$PWD/scripts/lib/authenticode-sign.sh"
    windows_packages "$stage"
    # The build folder's packages are unsigned again.
    sign_with ""
    portable=$(basename "$(windows_package portable)")
    signatures_removable "$unsigned/$portable" "$stage/$portable" "$build_root/programs" ||
        fail "the signed release is not the unsigned one signed: nothing was written"
fi
write_checksums "$stage" "$gpg_key"

mkdir -p "$outdir"
mv "$stage"/* "$outdir/"
echo "release: written to $outdir:"
(cd "$outdir" && ls -l -- *)
cat "$outdir/SHA256SUMS"
