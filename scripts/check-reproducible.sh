#!/bin/bash
# Checks that a release can be rebuilt bit for bit: makes the release of this
# clone's commit (scripts/release.sh) in two fresh clones that differ in
# everything a build could pick up, and compares every file.  A file that
# differs is shown by diffoscope (installed then), which says where.
#
#                     first clone                 second clone
#   folder            <work>/one/kvq-t5-updater   <work>/two/a-longer/path/updater
#   history           full                        --depth 1
#   user              this one                    a throw-away account (as root)
#   time zone         UTC-10                      UTC+14
#   locale            C                           C.UTF-8
#   umask             022                         002
#   cores             both, 2 jobs                one (taskset), 1 job
#   wall clock        now                         400 days ahead (datefudge)
#   ccache            the machine's               the account's own, empty
#
# Each clone makes the release without an update file and then with one:
# the one given, else the one that ./build's demo generator writes (built
# if missing).  Both must give the same files.  Takes two full builds and
# two rebuilds from ccache: about 25 minutes on two cores.
#
# Usage: scripts/check-reproducible.sh [--update-file FILE] [--keep]
#   --keep   leave the clones, their builds and releases in <work>
# Needs the packages of scripts/install-deps.sh (both sets), datefudge, and
# root for the second account (as another user the second clone is this
# user's, which it then says).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
update_file=""
keep=false
while [ $# -gt 0 ]; do
    case $1 in
        --update-file) update_file=$(realpath -m -- "${2:?--update-file needs a file}"); shift ;;
        --keep) keep=true ;;
        *) echo "usage: $0 [--update-file FILE] [--keep]" >&2; exit 2 ;;
    esac
    shift
done
say() { echo "reproducible: $*"; }

commit=$(git rev-parse HEAD)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    say "WARNING: uncommitted changes are not part of the check, which builds commit $commit"
fi
scripts/install-deps.sh
scripts/install-deps.sh --windows
scripts/install-deps.sh datefudge

if [ -z "$update_file" ]; then
    update_file=$repo/build/demo/tools/update-file-for-release-check.upd
    if ! cmake --build build --target make_demo_update_file >/dev/null 2>&1; then
        say "no update file: give one with --update-file, or build ./build with its demo (scripts/build.sh)" >&2
        exit 2
    fi
    build/demo/tools/make_demo_update_file "$update_file"
fi
[ -f "$update_file" ] || { say "no such update file: $update_file" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kvq-reproducible.XXXXXX")
chmod 755 "$work"
account=""
cleanup() {
    # A process the account left running keeps userdel from removing it,
    # and the account stayed behind once.
    if [ -n "$account" ]; then
        pkill -KILL -u "$account" 2>/dev/null || true
        sleep 1
        userdel -r "$account" >/dev/null 2>&1 || say "WARNING: the account $account could not be removed"
    fi
    if $keep; then say "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# ---- the two clones ------------------------------------------------------------------
one=$work/one/kvq-t5-updater
two=$work/two/a-longer/path/updater
mkdir -p "$(dirname "$one")" "$(dirname "$two")"
git clone --quiet --no-local "$repo" "$one"
git -C "$one" checkout --quiet --detach "$commit"
# The commit alone, by its name (which this side's upload-pack allows).
git init --quiet "$two"
git -C "$two" fetch --quiet --depth 1 --upload-pack "git -c uploadpack.allowAnySHA1InWant=true upload-pack" \
    "file://$repo" "$commit"
git -C "$two" checkout --quiet --detach FETCH_HEAD

as_second=()
if [ "$(id -u)" -eq 0 ]; then
    account=kvqrepro$$
    useradd --create-home --home-dir "$work/home" --shell /bin/bash "$account"
    chown -R "$account:" "$work/two"
    as_second=(runuser -u "$account" --)
    say "second clone built by the throw-away account $account"
else
    say "not root: the second clone is built by this user too"
fi
# A copy that the account can read.
install -m 644 "$update_file" "$work/KVQ-T5_UP.upd"
update_file=$work/KVQ-T5_UP.upd

# ---- the releases --------------------------------------------------------------------
release_one() { # outdir release-options...
    (cd "$one" && umask 022 && env -u LC_ALL -u LANGUAGE TZ=Etc/GMT+10 LANG=C \
        scripts/release.sh "$@")
}
release_two() { # outdir release-options...
    local ccache_dir=$work/home/ccache
    [ -z "$account" ] && ccache_dir=$work/ccache-two
    # The account may not write into the work folder itself.
    mkdir -p "$1"
    [ -n "$account" ] && chown "$account:" "$1"
    (cd "$two" && "${as_second[@]}" bash -c 'umask 002 && exec "$@"' umask \
        env -u LC_ALL -u LANGUAGE TZ=Etc/GMT-14 LANG=C.UTF-8 CCACHE_DIR="$ccache_dir" CMAKE_BUILD_PARALLEL_LEVEL=1 \
        taskset -c 0 datefudge "$(date -d '+400 days' '+%F %T')" scripts/release.sh "$@")
}

compare() { # folder-one folder-two
    local status=0 name
    if ! diff <(cd "$1" && ls -A) <(cd "$2" && ls -A) >"$work/names.diff"; then
        say "the releases hold different files:"
        cat "$work/names.diff"
        status=1
    fi
    for name in $(cd "$1" && ls -A); do
        [ -f "$2/$name" ] || continue
        if cmp -s "$1/$name" "$2/$name"; then
            say "same: $name ($(sha256sum <"$1/$name" | cut -c1-16)...)"
        else
            say "DIFFERENT: $name"
            scripts/install-deps.sh diffoscope binutils-multiarch p7zip-full >/dev/null
            diffoscope --no-progress --max-report-size 200000 "$1/$name" "$2/$name" || true
            status=1
        fi
    done
    return $status
}

result=0
for variant in plain firmware; do
    options=()
    [ "$variant" = firmware ] && options=(--update-file "$update_file")
    start=$(date +%s)
    release_one "$work/one-$variant" "${options[@]}" >"$work/one-$variant.log" 2>&1 ||
        { tail -40 "$work/one-$variant.log"; say "the first clone's release ($variant) failed"; exit 1; }
    middle=$(date +%s)
    release_two "$work/two-$variant" "${options[@]}" >"$work/two-$variant.log" 2>&1 ||
        { tail -40 "$work/two-$variant.log"; say "the second clone's release ($variant) failed"; exit 1; }
    say "$variant: first release $(( (middle - start) / 60 )) min, second $(( ($(date +%s) - middle) / 60 )) min"
    compare "$work/one-$variant" "$work/two-$variant" || result=1
done
if [ "$result" -eq 0 ]; then
    say "passed: both releases are identical, with and without an update file"
else
    say "FAILED: the releases differ (see above)"
fi
exit "$result"
