# shellcheck shell=bash
# Shared by scripts/release.sh and its test (scripts/test-release.sh): the
# checksums of a release and their signature, and the check that a signed
# release's programs are its unsigned ones with a signature added.

# SHA256SUMS over every file of the folder, by bare name, so that
# `sha256sum -c SHA256SUMS` works where they are downloaded; with a gpg key,
# SHA256SUMS.asc beside it, a detached ASCII signature.
write_checksums() { # folder [gpg-key]
    (cd "$1" && export LC_ALL=C && sha256sum -- * >SHA256SUMS)
    if [ -n "${2:-}" ]; then
        gpg --batch --yes --local-user "$2" --armor --detach-sign --output "$1/SHA256SUMS.asc" "$1/SHA256SUMS"
    fi
}

# True when removing the signature of every program of the signed portable
# archive gives back the same program of the unsigned one, byte for byte;
# otherwise says which program does not.
signatures_removable() { # unsigned.zip signed.zip scratch-folder
    local unsigned=$3/unsigned signed=$3/signed program name
    rm -rf "$unsigned" "$signed"
    mkdir -p "$unsigned" "$signed"
    unzip -q -j "$1" '*.exe' -d "$unsigned" && unzip -q -j "$2" '*.exe' -d "$signed" || return 1
    for program in "$unsigned"/*.exe; do
        name=$(basename "$program")
        if ! osslsigncode remove-signature -in "$signed/$name" -out "$signed/$name.removed" >/dev/null ||
                ! cmp -s "$program" "$signed/$name.removed"; then
            echo "removing the signature of $name does not give back the unsigned program" >&2
            return 1
        fi
    done
}
