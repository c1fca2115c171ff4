#!/usr/bin/env bash
# usage: scripts/fresh-debian.sh SUITE   (for example trixie, bookworm or sid)
#
# The last commit on a throwaway minimal Debian SUITE, as a newcomer's machine
# would have it: mmdebstrap builds it with git, ca-certificates and make only
# (the fresh-tree group of scripts/install-deps.sh),
# and chroot enters it with /proc, /sys, /dev, /dev/pts and a fresh tmpfs on
# /dev/shm (Wayland clients keep their buffers there). Inside, with no
# display and no standard input (scripts/chroot-lib.sh makes, enters and
# removes the tree), two paths run one after the other:
#   1. a distribution's: the run group and Qt's private headers only, then a
#      plain `cmake -S . -B build`, the build, and `ctest -L offscreen`;
#   2. the tester's: `make test`, with the test group installed first and
#      then run cut off from the network and from this machine's processes
#      (scripts/chroot-lib.sh says why), so that other suites may run beside.
# Whatever happens, also on failure or Ctrl+C, every process left inside is
# ended by its id, every mount undone, and the whole tree removed, so that
# each run proves a fresh system. Needs root.
set -euo pipefail
cd "$(dirname "$0")/.."

suite=${1:-}
if [[ ! $suite =~ ^[a-z]+$ ]]; then
    echo "usage: $0 SUITE (a Debian release name, such as trixie)" >&2
    exit 2
fi
source scripts/chroot-lib.sh
chroot_begin "fresh-$suite"

# Unstable's Release file is valid for a week only, and a mirror that lags
# behind, or a snapshot, serves it expired. mmdebstrap writes its apt options
# into the tree too, so the apt-get update of `make test` inside accepts it as
# well. A stable release's Release file does not expire.
mmdebstrap_options=(--quiet --variant=minbase
    --include="$(scripts/install-deps.sh --packages fresh-tree | paste -sd,)")
case $suite in
    sid | unstable) mmdebstrap_options+=(--aptopt='Acquire::Check-Valid-Until "false"') ;;
esac

step "mmdebstrap" mmdebstrap "${mmdebstrap_options[@]}" "$suite" "$root"
chroot_enter

step "run group and Qt's private headers" run_inside \
    'scripts/install-deps.sh run && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends qt6-base-private-dev'
step "plain cmake, build, offscreen tests" run_inside \
    'cmake -S . -B build/plain && cmake --build build/plain --parallel "$(nproc)" && ctest --test-dir build/plain -L offscreen --output-on-failure'
# The test group while the network is there; then the suite, on its own.
step "test group" run_inside 'scripts/install-deps.sh test'
step "make test" run_inside_isolated 'make test'

step_times
