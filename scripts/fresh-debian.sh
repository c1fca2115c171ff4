#!/usr/bin/env bash
# usage: scripts/fresh-debian.sh SUITE   (for example trixie, bookworm or sid)
#
# The last commit on a throwaway minimal Debian SUITE, as a newcomer's machine
# would have it: mmdebstrap builds it with git, ca-certificates and make only,
# and chroot enters it with /proc, /sys, /dev, /dev/pts and a fresh tmpfs on
# /dev/shm (Wayland clients keep their buffers there). Inside, with no
# display and no standard input, two paths run one after the other:
#   1. a distribution's: the run group and Qt's private headers only, then a
#      plain `cmake -S . -B build`, the build, and `ctest -L offscreen`;
#   2. the tester's: `make test`, which installs everything else itself.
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
if [[ $(id -u) -ne 0 ]]; then
    echo "$0 needs root: mmdebstrap, chroot and mount do" >&2
    exit 1
fi

root=$(mktemp -d "${TMPDIR:-/var/tmp}/fresh-$suite.XXXXXX")
mounts=()
running=    # the step in progress, a process of this script's own

# Every process whose root is the throwaway tree: they all stem from this
# script, whatever they became.
inside() {
    local proc pid
    for proc in /proc/[0-9]*; do
        pid=${proc#/proc/}
        [[ $(readlink "$proc/root" 2>/dev/null) == "$root" ]] && echo "$pid"
    done
    return 0
}

cleanup() {
    local status=$? pids i
    trap - EXIT INT TERM
    set +e
    if [[ -n $running ]]; then
        kill -TERM "$running" 2>/dev/null
        wait "$running" 2>/dev/null
    fi
    pids=$(inside)
    if [[ -n $pids ]]; then
        echo "Ending what is still running inside: $(echo $pids)"
        kill -TERM $pids 2>/dev/null || true
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            pids=$(inside)
            [[ -z $pids ]] && break
            sleep 0.5
        done
        [[ -n $pids ]] && kill -KILL $pids 2>/dev/null || true
    fi
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount -R "${mounts[i]}" || umount -R -l "${mounts[i]}" || true
    done
    # Never remove a tree with anything still mounted in it: that would reach
    # into the host's /dev or /sys.
    if findmnt -rn -o TARGET | grep -q "^$root/"; then
        echo "Still mounted below $root; it is left in place:" >&2
        findmnt -rn -o TARGET | grep "^$root/" >&2
        exit 1
    fi
    rm -rf --one-file-system "$root"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mount_inside() {
    local target=$root$1
    shift
    mount "$@" "$target"
    mounts+=("$target")
}

# Each step runs in the background and is waited for: bash runs a trap only
# once the command in the foreground has ended, and an interrupted run must
# not wait for a whole test suite first.
timings=()
step() {
    local name=$1 start=$SECONDS
    shift
    echo "=== $suite: $name ==="
    "$@" &
    running=$!
    wait "$running"
    running=
    timings+=("$name: $((SECONDS - start)) s")
}

# Unstable's Release file is valid for a week only, and a mirror that lags
# behind, or a snapshot, serves it expired. mmdebstrap writes its apt options
# into the tree too, so the apt-get update of `make test` inside accepts it as
# well. A stable release's Release file does not expire.
mmdebstrap_options=(--quiet --variant=minbase --include=git,ca-certificates,make)
case $suite in
    sid | unstable) mmdebstrap_options+=(--aptopt='Acquire::Check-Valid-Until "false"') ;;
esac

step "mmdebstrap" mmdebstrap "${mmdebstrap_options[@]}" "$suite" "$root"
mount_inside /proc -t proc proc
mount_inside /sys --rbind /sys
mount --make-rslave "$root/sys"
mount_inside /dev --bind /dev
mount_inside /dev/pts --bind /dev/pts
mount_inside /dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm
git clone --quiet --no-hardlinks "$PWD" "$root/src"

# A clean environment: nothing of this shell's display, locale or paths.
run_inside() {
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 /bin/bash -euo pipefail -c "cd /src && $1" </dev/null
}

step "run group and Qt's private headers" run_inside \
    'scripts/install-deps.sh run && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends qt6-base-private-dev'
step "plain cmake, build, offscreen tests" run_inside \
    'cmake -S . -B build/plain && cmake --build build/plain --parallel "$(nproc)" && ctest --test-dir build/plain -L offscreen --output-on-failure'
step "make test" run_inside 'make test'

echo "=== $suite: step times ==="
printf '  %s\n' "${timings[@]}"
