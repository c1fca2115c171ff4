#!/usr/bin/env bash
# Builds the Debian package twice from fresh clones of the last commit: in two
# folders of different names and depths, one after the other, under two
# umasks. The two packages must be the same to the byte; when they are not,
# diffoscope shows where they part. blhc then reads the first build's log as
# Debian reads a package's: every compile and link line must carry the
# hardening flags.
#
# SOURCE_DATE_EPOCH, when set, dates the package; otherwise the last commit does.
set -euo pipefail
cd "$(dirname "$0")/.."

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# build <folder> <umask>: clone, configure, build with every command line in
# the log, package; prints the package's path.
build() {
    local tree=$1 mask=$2
    (
        umask "$mask"
        git clone --quiet --no-hardlinks "$PWD" "$tree"
        cd "$tree"
        {
            cmake --preset game
            cmake --build --preset game --verbose
            cpack --preset game
        } >"$tree.log" 2>&1 || { tail -n 40 "$tree.log" >&2; exit 1; }
    )
    echo "$tree"/build/game/kriechderby_*.deb
}

echo "Building the package in $work/first (umask 022)"
first=$(build "$work/first" 022)
echo "Building it again in $work/second/deeper/folder (umask 077)"
mkdir -p "$work/second/deeper"
second=$(build "$work/second/deeper/folder" 077)

status=0
if cmp -s "$first" "$second"; then
    echo "The two packages are the same: $(sha256sum "$first" | cut -d' ' -f1)"
else
    echo "The two packages differ:"
    diffoscope --text - "$first" "$second" || true
    status=1
fi

# blhc wants to know the architecture, which a dpkg-buildpackage log would
# name in its first lines.
echo "blhc on the first build's log:"
if blhc --arch="$(dpkg --print-architecture)" --all "$work/first.log"; then
    echo "blhc: every compile and link line carries the hardening flags"
else
    status=1
fi
exit "$status"
