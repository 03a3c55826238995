#!/bin/bash
# updfile_check takes what the program takes and refuses, with a reason,
# what it refuses; its version file exists only for a file it takes.
#
# Usage: updfile_check_test.sh <updfile_check> <updfile_seeds>
set -u
check_tool=$1
seeds_tool=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-updfile-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
pass() { echo "PASS: $*"; passed=$((passed + 1)); }
fail() { echo "FAIL: $*"; failed=$((failed + 1)); }

"$seeds_tool" "$work/seeds" || { echo "FAIL: updfile_seeds"; exit 1; }
# Spoilt copies of the valid sample (version "105", eight segments with data).
with_bytes() { # source offset bytes output
    cp "$1" "$4"
    printf '%b' "$3" | dd of="$4" bs=1 seek="$2" conv=notrunc status=none
}
flip_byte() { # source offset output
    local old
    old=$(od -An -tu1 -j "$2" -N1 "$1" | tr -d ' ')
    with_bytes "$1" "$2" "$(printf '\\x%02x' $((old ^ 0xFF)))" "$3"
}
sample=$work/seeds/valid_sample.upd
with_bytes "$sample" 20 000 "$work/version_000.upd"
with_bytes "$sample" 20 123 "$work/version_123.upd"
with_bytes "$sample" 36 X "$work/wrong_identifier.upd"
flip_byte "$sample" 80 "$work/data_byte_changed.upd"
head -c 500 "$sample" >"$work/truncated.upd"

# file, exit status, what it prints (the version, or part of the reason)
while read -r file status expected; do
    output=$("$check_tool" --version-file "$work/version" "$file" 2>&1)
    got=$?
    if [ "$got" -ne "$status" ] || [[ "$output" != *"$expected"* ]]; then
        fail "$(basename "$file"): status $got (expected $status), output: $output"
    elif [ "$status" -eq 0 ] && [ "$(cat "$work/version" 2>/dev/null)" != "$expected" ]; then
        fail "$(basename "$file"): the version file holds \"$(cat "$work/version" 2>/dev/null)\""
    elif [ "$status" -ne 0 ] && [ -e "$work/version" ]; then
        fail "$(basename "$file"): a version file is left for a refused file"
    else
        pass "$(basename "$file") -> $status: $output"
    fi
done <<EOF_CASES
$sample 0 1.05
$work/seeds/check_value_trailing.upd 0 1.05
$work/version_123.upd 0 1.23
$work/seeds/empty_segments.upd 1 hold no data
$work/seeds/seven_segments.upd 1 are incomplete
$work/wrong_identifier.upd 1 model identifier
$work/data_byte_changed.upd 1 CRC-16
$work/truncated.upd 1 is not a KVQ-T5 update file
$work/version_000.upd 1 give 0 or less
$work/missing.upd 1 cannot be read
$work/seeds 1 not a regular file
EOF_CASES

"$check_tool" >/dev/null 2>&1
usage=$?
if [ "$usage" -eq 2 ]; then pass "no file: usage, status 2"; else fail "no file: status $usage"; fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
