#!/bin/bash
# Signs one Windows program in place with Authenticode: osslsigncode, SHA-256,
# and an RFC 3161 time stamp when a time-stamping server is named.  The
# Windows packaging runs it on the programs and the installer, and NSIS on
# the uninstaller (cmake/WindowsPackages.cmake, KVQ_SIGN_COMMAND), for
# scripts/release.sh, which hands the key over in the environment:
#   KVQ_SIGN_PKCS12          the certificate with its key (PKCS#12)
#   KVQ_SIGN_PASSWORD_FILE   a file that holds its password, else
#   KVQ_SIGN_PASSWORD        the password itself
#   KVQ_TIMESTAMP_URL        (optional) the time-stamping server
#
# The password goes to osslsigncode through a pipe, never on a command line
# or into a file; the program is replaced only by a completely signed one.
#
# Usage: scripts/lib/authenticode-sign.sh <program.exe>
set -euo pipefail
file=${1:?usage: $0 <program.exe>}
name=$(basename "$0")
if [ -z "${KVQ_SIGN_PKCS12:-}" ] || [ -z "${KVQ_SIGN_PASSWORD_FILE:-}${KVQ_SIGN_PASSWORD+set}" ]; then
    echo "$name: KVQ_SIGN_PKCS12 and KVQ_SIGN_PASSWORD_FILE (or KVQ_SIGN_PASSWORD) must be set" >&2
    exit 2
fi

# Beside the program, so that the finished file replaces it in one step.
signed=$(mktemp "$file.signed.XXXXXX")
log=$(mktemp)
trap 'rm -f "$signed" "$log"' EXIT
rm -f "$signed" # osslsigncode writes a file of its own

options=(sign -pkcs12 "$KVQ_SIGN_PKCS12" -h sha256 -readpass /dev/fd/3 -in "$file" -out "$signed")
if [ -n "${KVQ_TIMESTAMP_URL:-}" ]; then
    options+=(-ts "$KVQ_TIMESTAMP_URL")
fi
if [ -n "${KVQ_SIGN_PASSWORD_FILE:-}" ]; then
    exec 3<"$KVQ_SIGN_PASSWORD_FILE"
else
    exec 3<<<"$KVQ_SIGN_PASSWORD"
fi
status=0
osslsigncode "${options[@]}" >"$log" 2>&1 || status=$?
exec 3<&-
if [ "$status" -ne 0 ] || [ ! -s "$signed" ]; then
    echo "$name: $file could not be signed with $KVQ_SIGN_PKCS12; osslsigncode says:" >&2
    sed 's/^/    /' "$log" >&2
    exit 1
fi
mv "$signed" "$file"
