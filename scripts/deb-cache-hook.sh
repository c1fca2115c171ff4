#!/bin/sh
# usage: deb-cache-hook.sh in|out TREE
#
# mmdebstrap's hooks for the .debs kept between runs in $KRIECHDERBY_DEB_CACHE
# (see chroot_make in scripts/chroot-lib.sh), run outside the tree:
#   in   hard-links the kept .debs into the tree's apt archive before apt looks
#   out  takes the tree's new ones out again, and drops older versions of them
# A link is made or a file renamed into place whole, so runs side by side
# never see half of one.
set -u
archive=$2/var/cache/apt/archives
cache=${KRIECHDERBY_DEB_CACHE:?}
case $1 in
in)
    mkdir -p "$archive"
    cp -al "$cache/." "$archive/" 2>/dev/null || cp -a "$cache/." "$archive/"
    ;;
out)
    for deb in "$archive"/*.deb; do
        [ -e "$deb" ] || continue
        name=${deb##*/}
        for older in "$cache/${name%%_*}"_*.deb; do
            if [ -e "$older" ] && [ "${older##*/}" != "$name" ]; then
                rm -f "$older"
            fi
        done
        [ -e "$cache/$name" ] && continue
        ln "$deb" "$cache/$name" 2>/dev/null ||
            { cp "$deb" "$cache/.$name.$$" && mv -f "$cache/.$name.$$" "$cache/$name"; }
    done
    ;;
*)
    echo "usage: $0 in|out TREE" >&2
    exit 2
    ;;
esac
exit 0
