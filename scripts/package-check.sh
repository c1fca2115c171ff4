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
source scripts/chroot-lib.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One build with every command line in its log, packaged. CPack gives the
# folders it makes and the archive's own members the mode the umask leaves,
# as dpkg-deb would without debhelper fixing modes first; packaging under 022
# is that fix.
package_build() {
    # blhc starts reading where dpkg-buildpackage names the architecture.
    echo "dpkg-buildpackage: info: host architecture $(dpkg --print-architecture)" &&
        cmake --preset game &&
        cmake --build --preset game --verbose &&
        (umask 022 && cpack --preset game)
}

first_build "$work" package_build
second_build "$work" package_build

status=0
first=("$work"/first/build/game/kriechderby_*.deb)
same_files "${first[0]}" "$work/second/deeper/folder/build/game/${first[0]##*/}" || status=1

echo "blhc on the first build's log:"
if blhc --all "$work/first.log"; then
    echo "blhc: no compile or link line lacks a hardening flag it knows"
else
    status=1
fi

# blhc does not look for every flag on every Debian release (Debian 12's
# knows neither stack clash nor control-flow protection), so the compile and
# link lines are also read for each flag directly.
compiler='(^|[ /])(c|g|clang)\+\+ '
compiles=$(grep -E "$compiler" "$work/first.log" | grep -E ' -c ' || true)
links=$(grep -E "$compiler" "$work/first.log" | grep -E ' -o ' | grep -v -E ' -c ' || true)
echo "$(wc -l <<<"$compiles") compile lines, $(wc -l <<<"$links") link lines"
for flag in -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fstack-clash-protection -fcf-protection \
            -Wformat -Werror=format-security; do
    lacking=$(grep -c -v -F -e " $flag " <<<"$compiles" || true)
    if ((lacking > 0)); then
        echo "$lacking compile lines lack $flag"
        status=1
    fi
done
for flag in -Wl,-z,relro -Wl,-z,now -pie; do
    lacking=$(grep -c -v -F -e " $flag " <<<"$links" || true)
    if ((lacking > 0)); then
        echo "$lacking link lines lack $flag"
        status=1
    fi
done
exit "$status"
