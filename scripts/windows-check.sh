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

source scripts/chroot-lib.sh
needs_root "scripts/windows.sh does"
work=$(mktemp -d)
trap 'rm -rf --one-file-system "$work"' EXIT

# windows_build JOBS: the release files alone, with JOBS parallel jobs.
windows_build() {
    KRIECHDERBY_JOBS=$1 KRIECHDERBY_WINDOWS_TESTS=no scripts/windows.sh
}

made=build/windows
if [[ -f $made/commit && $(cat "$made/commit") == $(git rev-parse HEAD) ]] &&
    compgen -G "$made/kriechderby-*-windows-x64.zip" >/dev/null && compgen -G "$made/kriechderby-*-setup.exe" >/dev/null; then
    echo "Taking make windows's files of $(git rev-parse --short HEAD) in $made as the first build"
    mkdir -p "$work/first/build/windows"
    cp "$made"/kriechderby-*-windows-x64.zip "$made"/kriechderby-*-setup.exe "$work/first/build/windows/"
else
    first_build "$work" windows_build "$(nproc)"
fi
second_build "$work" windows_build 2

status=0
for first in "$work"/first/build/windows/kriechderby-*-windows-x64.zip "$work"/first/build/windows/kriechderby-*-setup.exe; do
    same_files "$first" "$work/second/deeper/folder/build/windows/${first##*/}" || status=1
done
echo "The builds and the comparison took $SECONDS s"
exit "$status"
