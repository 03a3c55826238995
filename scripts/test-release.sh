#!/bin/bash
# What a release adds to the builds, checked on builds that are already made
# (nothing is compiled; scripts/release.sh makes the release itself, and
# scripts/check-reproducible.sh compares two whole ones):
# - the same programs give the same packages: the Debian package (cpack) and
#   the Windows installer and portable archive are each made twice, in two
#   folders, at wall clocks 400 days apart, in time zones 24 hours apart and
#   with umasks 022 and 002, with the release's SOURCE_DATE_EPOCH;
# - the packaged Windows programs carry that date as their PE time stamp and
#   their right PE checksum;
# - signing, as the release signs (scripts/lib/authenticode-sign.sh, run by
#   the Windows packaging and by NSIS), with a certificate authority and a
#   code-signing certificate made here and a time-stamping server of the
#   test's own: osslsigncode verify accepts the programs (in the archive and
#   in the installer), the uninstaller and the installer, each with its time
#   stamp; removing a program's signature gives back the unsigned program;
# - the checksums, signed with a throw-away gpg key: sha256sum -c and
#   gpg --verify accept them;
# - a wrong password: scripts/release.sh stops before it builds, and the
#   packaging before it packs anything, each saying so, with no half-signed
#   file left; the password is never printed.
#
# Usage: scripts/test-release.sh [linux-build] [windows-build]
#        (default: build build-windows, as scripts/test.sh and
#        scripts/build-windows.sh make them)
# Installs datefudge, strip-nondeterminism, osslsigncode, gnupg and p7zip-full
# when missing.
set -u
cd "$(dirname "$0")/.." || exit 1
linux_build=$(realpath -m "${1:-build}")
windows_build=$(realpath -m "${2:-build-windows}")

work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-release.XXXXXX")
source Tests/Window/lib/x11.sh
test_name=release
source scripts/lib/package-test.sh
source scripts/lib/release-files.sh

if ! scripts/install-deps.sh datefudge strip-nondeterminism osslsigncode openssl gnupg p7zip-full unzip zip \
        >"$work/deps.log" 2>&1; then
    cat "$work/deps.log"
    fail "installing what the release needs"
    finish
fi
for build in "$linux_build" "$windows_build"; do
    if [ ! -f "$build/CMakeCache.txt" ]; then
        fail "$build is not a build folder: build it first (scripts/test.sh, scripts/build-windows.sh)"
        finish
    fi
done
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)

# Runs a command as another packaging run would: umask, time zone, and a
# wall clock some days ahead (datefudge moves the clock alone; the files'
# dates stay real).
elsewhere() { # umask time-zone days-ahead command...
    (umask "$1" && TZ=$2 datefudge "$(date -d "+$3 days" '+%F %T')" "${@:4}")
}

# ---- the Debian package twice ------------------------------------------------------
package_linux() { # folder umask time-zone days-ahead
    (cd "$linux_build" && elsewhere "$2" "$3" "$4" cpack -G DEB -B "$1") >"$1.log" 2>&1 ||
        { cat "$1.log"; fail "cpack into $1"; }
}
package_linux "$work/deb-one" 022 Etc/GMT+10 0
package_linux "$work/deb-two" 002 Etc/GMT-14 400
same_files() { # description file-one file-two
    if cmp -s "$2" "$3"; then
        pass "$1: the same bytes ($(basename "$2"))"
    else
        fail "$1: $(basename "$2") differs from $(basename "$3")"
        cmp "$2" "$3" | head -1
    fi
}
debs=("$work"/deb-one/*.deb)
same_files "Debian package packed twice" "${debs[0]}" "$work/deb-two/$(basename "${debs[0]}")"
phase_done "debian-package"

# ---- the Windows packages twice ----------------------------------------------------
# The build's own packaging command, with another output folder and
# options: later definitions win.
packaging_command=$(cd "$windows_build" && ninja -t commands packaging/windows-packages.txt | tail -n 1)
package_windows() { # folder umask time-zone days-ahead [-Dname=value...]
    local command=${packaging_command/ -P / -DOUTPUT_DIR=$1 -DLIST=$1/packages.txt ${*:5} -P }
    mkdir -p "$1"
    elsewhere "$2" "$3" "$4" bash -c "$command" >"$1.log" 2>&1
}
windows_package() { sed -n "s/^$2=//p" "$1/packages.txt"; }
# Copies of the packaging's inputs, dated now, as another build would have
# made them; prints the options that name them.
fresh_inputs() { # folder
    local name value
    mkdir -p "$1"
    for name in PROGRAM LICENSE ICON WELCOME_PICTURE UPDATE_FILE PACKAGING_DIR; do
        value=$(grep -o -- "-D$name=[^ ]*" <<<"$packaging_command" | head -1 | cut -d= -f2-)
        [ -n "$value" ] || continue
        cp -r "$value" "$1/"
        echo "-D$name=$1/$(basename "$value")"
    done
}
package_windows "$work/windows-one" 022 Etc/GMT+10 0 || { cat "$work/windows-one.log"; fail "packaging"; finish; }
# shellcheck disable=SC2046
package_windows "$work/windows-two" 002 Etc/GMT-14 400 $(fresh_inputs "$work/inputs-two") ||
    { cat "$work/windows-two.log"; fail "packaging"; finish; }
for kind in installer portable; do
    one=$(windows_package "$work/windows-one" $kind)
    same_files "Windows $kind packed twice" "$one" "$work/windows-two/$(basename "$one")"
done
installer=$(windows_package "$work/windows-one" installer)
portable=$(windows_package "$work/windows-one" portable)

unpack() { # installer-or-archive folder
    mkdir -p "$2" && 7z x -y -o"$2" "$1" >/dev/null
}
unpack "$portable" "$work/unsigned"
programs=("$work"/unsigned/*/*.exe)
pe_field() { x86_64-w64-mingw32-objdump -p "$1" | sed -n "s|^$2[[:space:]]*||p"; }
# Signing writes the real checksum: a program that has it already comes back
# byte for byte when the signature goes.
pe_checksum_right() { # program
    local report current calculated
    report=$(osslsigncode verify -in "$1" 2>&1)
    current=$(pe_field "$1" CheckSum | tr a-f A-F)
    calculated=$(sed -n 's/^Calculated PE checksum *: *//p' <<<"$report" | tr a-f A-F)
    [ "$current" != 00000000 ] && [ "${calculated:-$current}" = "$current" ] && ! grep -q "invalid PE checksum" <<<"$report"
}
expected_date=$(LC_ALL=C TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%a %b %e %H:%M:%S %Y')
for program in "${programs[@]}"; do
    name=$(basename "$program")
    check "$name: PE time stamp SOURCE_DATE_EPOCH ($(TZ=UTC pe_field "$program" Time/Date))" \
        [ "$(TZ=UTC pe_field "$program" Time/Date)" = "$expected_date" ]
    check "$name: PE checksum $(pe_field "$program" CheckSum) is right" pe_checksum_right "$program"
done
phase_done "windows-packages"

# ---- keys of the test's own ----------------------------------------------------------
pki=$work/pki
mkdir -p "$pki"
password="correct horse $RANDOM battery"
printf '%s\n' "$password" >"$pki/password"
make_pki() {
    cd "$pki" || return 1
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj "/CN=KVQ test CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" || return 1
    local name usage
    for name in code tsa; do
        usage=codeSigning
        [ $name = tsa ] && usage=critical,timeStamping
        openssl req -newkey rsa:2048 -nodes -keyout $name.key -out $name.csr -subj "/CN=KVQ test $name" &&
            printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' \
                "$usage" >$name.ext &&
            openssl x509 -req -in $name.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out $name.pem -days 30 \
                -extfile $name.ext || return 1
    done
    openssl pkcs12 -export -inkey code.key -in code.pem -certfile ca.pem -out code.p12 -passout file:password
}
(make_pki) >"$work/pki.log" 2>&1 || { cat "$work/pki.log"; fail "making the test's keys"; finish; }

# A time-stamping server (RFC 3161 over HTTP): openssl ts answers each query.
cat >"$pki/tsa.cnf" <<'EOF'
[ tsa ]
default_tsa = test
[ test ]
serial = ./tsa-serial
crypto_device = builtin
signer_digest = sha256
default_policy = 1.2.3.4.1
other_policies = 1.2.3.4.2
digests = sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
EOF
echo 01 >"$pki/tsa-serial"
cat >"$pki/tsa.py" <<'EOF'
import http.server, subprocess, sys
class TimeStamps(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        open("query.tsq", "wb").write(query)
        done = subprocess.run(["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", "query.tsq",
                               "-inkey", "tsa.key", "-signer", "tsa.pem", "-out", "reply.tsr"]).returncode == 0
        reply = open("reply.tsr", "rb").read() if done else b""
        self.send_response(200 if done else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def log_message(self, *arguments):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), TimeStamps)
print(server.server_address[1], flush=True)
server.serve_forever()
EOF
(cd "$pki" && exec python3 tsa.py >port 2>tsa.log) &
pids+=($!)
port_known() { [ -s "$pki/port" ]; }
retry 100 port_known || { cat "$pki/tsa.log"; fail "the time-stamping server did not start"; finish; }
timestamp_url=http://127.0.0.1:$(cat "$pki/port")/

export GNUPGHOME=$work/gnupg
mkdir -m 700 "$GNUPGHOME"
gpg --batch --passphrase '' --quick-generate-key "KVQ release test <release-test@example.org>" ed25519 sign never \
    >"$work/gpg.log" 2>&1 || { cat "$work/gpg.log"; fail "making the gpg key"; finish; }
gpg_key=$(gpg --batch --with-colons --list-secret-keys 2>/dev/null | sed -n 's/^fpr:*\([0-9A-F]*\):$/\1/p' | head -1)
phase_done "keys"

# ---- signed packages ------------------------------------------------------------------
sign_option=-DSIGN_COMMAND=$PWD/scripts/lib/authenticode-sign.sh
# The packaging as a signed release runs it, with the key in the environment.
signed_packaging() { # folder variable=value...
    (export "${@:2}" && package_windows "$1" 022 UTC 0 "$sign_option")
}
if signed_packaging "$work/signed" KVQ_SIGN_PKCS12="$pki/code.p12" KVQ_SIGN_PASSWORD_FILE="$pki/password" \
        KVQ_TIMESTAMP_URL="$timestamp_url"; then
    pass "signed packages made"
else
    cat "$work/signed.log"
    fail "signed packaging"
    finish
fi
signed_installer=$(windows_package "$work/signed" installer)
signed_portable=$(windows_package "$work/signed" portable)
unpack "$signed_portable" "$work/signed-portable"
unpack "$signed_installer" "$work/signed-installer"
signature_verified() { # file
    osslsigncode verify -CAfile "$pki/ca.pem" -TSA-CAfile "$pki/ca.pem" -in "$1" >"$work/verify.log" 2>&1 &&
        grep -q "Timestamp Server Signature verification: ok" "$work/verify.log"
}
for program in "${programs[@]}"; do
    name=$(basename "$program")
    in_portable=$(find "$work/signed-portable" -name "$name" | head -1)
    in_installer=$(find "$work/signed-installer" -name "$name" | head -1)
    check "osslsigncode verifies $name of the archive against the test's authority, with its time stamp" \
        signature_verified "${in_portable:-none}"
    check "$name is the same in the signed installer and archive" cmp -s "$in_portable" "$in_installer"
    osslsigncode remove-signature -in "$in_portable" -out "$work/$name.removed" >/dev/null 2>&1
    check "$name without its signature is the unsigned program, byte for byte" cmp -s "$program" "$work/$name.removed"
done
uninstaller=$(find "$work/signed-installer" -name Uninstall.exe | head -1)
check "osslsigncode verifies the uninstaller in the installer" signature_verified "${uninstaller:-none}"
check "osslsigncode verifies the installer" signature_verified "$signed_installer"
check "the release's check of signed programs accepts them" \
    signatures_removable "$portable" "$signed_portable" "$work/removable"
phase_done "signed-packages"

# ---- checksums and their signature --------------------------------------------------
release=$work/release
mkdir -p "$release"
cp "${debs[0]}" "$signed_installer" "$signed_portable" "$release/"
write_checksums "$release" "$gpg_key" >"$work/checksums.log" 2>&1 || cat "$work/checksums.log"
check "SHA256SUMS names every file of the release" \
    bash -c 'diff <(cd "$1" && ls | grep -v "^SHA256SUMS") <(sed "s/^[0-9a-f]*  //" "$1/SHA256SUMS" | sort)' _ "$release"
check "sha256sum -c accepts the release" bash -c 'cd "$1" && sha256sum --quiet -c SHA256SUMS' _ "$release"
check "gpg --verify accepts SHA256SUMS.asc" bash -c 'gpg --verify "$1.asc" "$1" 2>"$2"' _ "$release/SHA256SUMS" "$work/gpg-verify.log"
phase_done "checksums"

# ---- a wrong password -------------------------------------------------------------------
wrong="wrong $password"
KVQ_SIGN_PASSWORD=$wrong scripts/release.sh "$work/wrong-release" --sign-pkcs12 "$pki/code.p12" \
    >"$work/wrong-release.log" 2>&1
status=$?
check "scripts/release.sh with a wrong password fails ($status)" [ "$status" -ne 0 ]
check "it says that the password does not open the certificate: $(tail -1 "$work/wrong-release.log")" \
    grep -q "password does not open" "$work/wrong-release.log"
check "it writes no release" test ! -e "$work/wrong-release"

mkdir -p "$work/wrong-sign" && cp "$program" "$work/wrong-sign/"
env KVQ_SIGN_PKCS12="$pki/code.p12" KVQ_SIGN_PASSWORD="$wrong" \
    scripts/lib/authenticode-sign.sh "$work/wrong-sign/$(basename "$program")" >"$work/wrong-sign.log" 2>&1
status=$?
check "signing with a wrong password fails ($status)" [ "$status" -ne 0 ]
check "it says why: $(grep -m1 -i "password" "$work/wrong-sign.log")" grep -qi "wrong password" "$work/wrong-sign.log"
check "the program stays as it was, with nothing beside it" \
    bash -c 'cmp -s "$1" "$2/$(basename "$1")" && [ "$(ls "$2" | wc -l)" -eq 1 ]' _ "$program" "$work/wrong-sign"
signed_packaging "$work/wrong-packages" KVQ_SIGN_PKCS12="$pki/code.p12" KVQ_SIGN_PASSWORD="$wrong"
status=$?
check "packaging with a wrong password fails ($status)" [ "$status" -ne 0 ]
check "no installer and no archive are made" \
    bash -c '! ls "$1"/*.exe "$1"/*.zip >/dev/null 2>&1' _ "$work/wrong-packages"
check "no password in any output" \
    bash -c '! grep -rqF -e "$1" -e "$2" "$3"/*.log' _ "$password" "$wrong" "$work"
phase_done "wrong-password"

finish
