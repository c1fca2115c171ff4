#!/usr/bin/env bash
# usage: scripts/cross-test.sh ARCH   (i386, arm64 or s390x)
#
# The last commit built for another of Debian's release architectures as
# Debian's build daemons build it, on a throwaway minimal Debian (see
# scripts/chroot-lib.sh): Debian's cross toolchain and the foreign Qt
# development packages, Qt's build tools and rsvg-convert from the build
# machine, cmake/DebianCross.cmake as the toolchain file. Then the offscreen
# tests, run through qemu-user where this machine cannot run the target's
# programs itself (an amd64 kernel with 32-bit support runs i386 programs).
# Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each architecture on the release whose archive has all of it here: this
# archive lacks some of Debian 13's s390x updates (libc6:s390x cannot be
# installed there), and unstable's s390x is complete.
arch=${1:-}
case $arch in
    i386 | arm64) suite=trixie ;;
    s390x) suite=sid ;;
    *)
        echo "usage: $0 ARCH (i386, arm64 or s390x)" >&2
        exit 2
        ;;
esac
native=$(dpkg --print-architecture)

source scripts/chroot-lib.sh
chroot_begin "cross-$arch"

# Only what the build and the offscreen tests need, so that the gate stays
# short: the cross-tree group of scripts/install-deps.sh, each package with
# its reason, for this architecture.
packages=$(scripts/install-deps.sh --packages cross-tree | sed "s/ARCH/$arch/")

# An expired snapshot of unstable is what the archive here serves.
apt_options=()
if [[ $suite == sid ]]; then
    apt_options=(--aptopt='Acquire::Check-Valid-Until "false"')
fi

step "mmdebstrap" mmdebstrap --quiet --variant=minbase --architectures="$native,$arch" "${apt_options[@]}" \
    --include="$(echo $packages | tr ' ' ',')" "$suite" "$root"
chroot_enter

step "configure" run_inside \
    "cmake -S . -B build/$arch -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/DebianCross.cmake -DKRIECHDERBY_DEBIAN_ARCH=$arch"
step "build" run_inside "cmake --build build/$arch --parallel \"\$(nproc)\""
step "offscreen tests" run_inside \
    "ctest --test-dir build/$arch -L offscreen --output-on-failure --parallel \"\$(nproc)\""

step_times
