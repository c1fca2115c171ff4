#!/usr/bin/env bash
# The Windows release files (scripts/windows.sh) built twice from fresh clones
# of the last commit: one after the other, so at two times, in two folders,
# under two umasks and with two counts of parallel jobs. The zips and the
# installers must be the same to the byte; when they are not, diffoscope
# shows where they part. Each build runs on a throwaway Debian of its own
# and takes Qt from the machine's cache; the tests under Wine are left to
# make windows. Needs root, as scripts/windows.sh does.
#
# Where make windows has just made the files of this same commit, as in CI,
# they are the first build: that one was made the same way, from a fresh
# clone on a throwaway Debian with all processors, and a third build would
# show nothing more.
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf --one-file-system "$work"' EXIT

# build <folder> <umask> <jobs>: clone, build; its log beside the folder.
build() {
    local tree=$1 mask=$2 jobs=$3
    (
        umask "$mask"
        git clone --quiet --no-hardlinks "$PWD" "$tree"
        cd "$tree"
        KRIECHDERBY_JOBS=$jobs KRIECHDERBY_WINDOWS_TESTS=no scripts/windows.sh >"$tree.log" 2>&1 ||
            { tail -n 40 "$tree.log" >&2; exit 1; }
    )
}

made=build/windows
if [[ -f $made/commit && $(cat "$made/commit") == $(git rev-parse HEAD) ]] &&
    compgen -G "$made/kriechderby-*-windows-x64.zip" >/dev/null && compgen -G "$made/kriechderby-*-setup.exe" >/dev/null; then
    echo "Taking make windows's files of $(git rev-parse --short HEAD) in $made as the first build"
    mkdir -p "$work/first/build/windows"
    cp "$made"/kriechderby-*-windows-x64.zip "$made"/kriechderby-*-setup.exe "$work/first/build/windows/"
else
    echo "Building the release files in $work/first (umask 022, all processors)"
    build "$work/first" 022 "$(nproc)"
fi
echo "Building them again in $work/second/deeper/folder (umask 077, 2 jobs)"
mkdir -p "$work/second/deeper"
build "$work/second/deeper/folder" 077 2

status=0
for first in "$work"/first/build/windows/kriechderby-*-windows-x64.zip "$work"/first/build/windows/kriechderby-*-setup.exe; do
    name=${first##*/}
    second=$work/second/deeper/folder/build/windows/$name
    if [[ ! -f $first || ! -f $second ]]; then
        echo "$name is missing from a build" >&2
        status=1
    elif cmp -s "$first" "$second"; then
        echo "$name is the same in both: $(sha256sum "$first" | cut -d' ' -f1), $(stat -c %s "$first") bytes"
    else
        echo "$name differs between the two builds:"
        diffoscope --text - "$first" "$second" || true
        status=1
    fi
done
echo "The builds and the comparison took $SECONDS s"
exit "$status"
