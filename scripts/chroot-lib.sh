# Sourced by the scripts that run the last commit on a throwaway Debian
# (fresh-debian.sh, cross-test.sh, windows.sh), by those that build it twice
# and compare (package-check.sh, windows-check.sh) and by .ci/run; needs bash
# with `set -euo pipefail`, and root for a tree. It makes the tree, enters it
# with chroot with /proc, /sys, /dev, /dev/pts and a fresh tmpfs on /dev/shm
# (Wayland clients keep their buffers there), and whatever happens, also on
# failure or Ctrl+C, ends every process left inside by its id, undoes every
# mount in reverse and removes the whole tree, so that each run proves a
# fresh system.
#
#   chroot_begin NAME         a new empty tree under ${TMPDIR:-/var/tmp}, in $root
#   chroot_make SUITE PACKAGES [MMDEBSTRAP-OPTION...]
#                             fills it with a minimal Debian SUITE and the packages (a
#                             comma-separated list), with the .debs kept between runs
#   step TITLE COMMAND...     a step, timed; $timings holds the figures
#   chroot_enter              the mounts and a clone of the commit at /src
#   qt_source_package VERSION FOLDER  Debian's qt6-base source in FOLDER inside, kept between runs
#   kept_qt LABEL OPTIONS COMPILER CACHE INSIDE SETUP CMAKE-ARGUMENTS
#                             a Qt built from that source, kept between runs, mounted at INSIDE
#   run_inside SCRIPT         bash -c SCRIPT in /src inside, in a clean environment
#   run_inside_isolated SCRIPT  the same without network, with processes of its own
#   step_times                prints the figures
#   nothing_left_inside       fails the run if anything still runs in the tree
#
#   build_jobs                the parallel jobs of a build (KRIECHDERBY_JOBS, or all processors)
#   isolated [--proc=DIR] COMMAND...  COMMAND without network, with processes of its own
#   fresh_build FOLDER UMASK COMMAND...  COMMAND in a fresh clone of the commit at FOLDER
#   first_build WORK COMMAND..., second_build WORK COMMAND...
#                             the two builds of a comparison, in two folders below WORK
#   same_files FIRST SECOND   the two builds' files the same, or diffoscope's report

# The parallel jobs of a build: KRIECHDERBY_JOBS, all processors by
# default; anything but a count stops the script.
build_jobs() {
    local jobs=${KRIECHDERBY_JOBS:-$(nproc)}
    if [[ ! $jobs =~ ^[1-9][0-9]*$ ]]; then
        echo "KRIECHDERBY_JOBS must be a count of jobs, not '$jobs'" >&2
        exit 2
    fi
    echo "$jobs"
}

needs_root() {
    if [[ $(id -u) -ne 0 ]]; then
        echo "$0 needs root: $1" >&2
        exit 1
    fi
}

root=
mounts=()
running=    # the step in progress, a process of this script's own
timings=()
chroot_label=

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

# After a run of tests that each end what they started: anything of the tree
# still running was left behind by one, and fails the run.
nothing_left_inside() {
    local left pid
    left=$(inside)
    [[ -z $left ]] && return 0
    echo "Left running after the tests:" >&2
    for pid in $left; do
        echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
    done
    exit 1
}

chroot_cleanup() {
    local status=$? pids i
    trap - EXIT INT TERM
    # What reads this script's output may be gone already (a pipe whose
    # reader the same Ctrl+C or kill ended): a message to it must not end the
    # cleanup half-way.
    trap '' PIPE
    set +e
    # The step is not waited for yet: what it runs inside may ignore TERM
    # (dpkg does, while it unpacks), and only the KILL below ends that.
    [[ -n $running ]] && kill -TERM "$running" 2>/dev/null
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
    if [[ -n $running ]]; then
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            kill -0 "$running" 2>/dev/null || break
            sleep 0.5
        done
        kill -KILL "$running" 2>/dev/null
        wait "$running" 2>/dev/null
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

chroot_begin() {
    needs_root "mmdebstrap, chroot and mount do"
    chroot_label=$1
    root=$(mktemp -d "${TMPDIR:-/var/tmp}/$1.XXXXXX")
    trap chroot_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# The .debs a tree is made of, kept between runs for every tree of the same
# Debian release, whichever script makes it:
#   ${KRIECHDERBY_CACHE:-/var/cache/kriechderby}/debs/<suite>/
# Hard links take them into the tree before apt looks, and the new ones out
# again before the tree goes: apt then downloads only what it has not seen.
# The package lists are fetched afresh every time, a few megabytes, so that
# each run installs the versions the archive has now, security updates
# included; a .deb of an older version of a package is dropped from the cache
# once a newer one is in (scripts/deb-cache-hook.sh).
chroot_make() {
    local suite=$1 include=$2 kept
    shift 2
    export KRIECHDERBY_DEB_CACHE=${KRIECHDERBY_CACHE:-/var/cache/kriechderby}/debs/$suite
    mkdir -p "$KRIECHDERBY_DEB_CACHE"
    kept=$(find "$KRIECHDERBY_DEB_CACHE" -maxdepth 1 -name '*.deb' | wc -l)
    echo "Debian $suite: $kept packages kept in $KRIECHDERBY_DEB_CACHE from earlier runs; apt fetches" \
        "the package lists and downloads only what is not among them"
    # The hooks run outside the tree, with the tree as $1.
    KRIECHDERBY_DEB_CACHE_HOOK=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/deb-cache-hook.sh
    export KRIECHDERBY_DEB_CACHE_HOOK
    mmdebstrap --variant=minbase --include="$include" --skip=essential/unlink \
        --setup-hook='"$KRIECHDERBY_DEB_CACHE_HOOK" in "$1"' \
        --customize-hook='"$KRIECHDERBY_DEB_CACHE_HOOK" out "$1"' \
        "$@" "$suite" "$root"
}

# qt_source_package VERSION FOLDER: Debian's qt6-base source package of
# that version in FOLDER inside the tree, from the tree's own archive.
# Downloaded once for each version and kept in
#   ${KRIECHDERBY_CACHE:-/var/cache/kriechderby}/qt-source/<version>/
# for every build that needs it; a kept copy is checked against the
# checksums its .dsc lists before it is used.
qt_source_checked() {
    (cd "$1" && awk '/^Checksums-Sha256:/ { listed = 1; next } /^[^ ]/ { listed = 0 }
                     listed && NF == 3 { print $1 "  " $3 }' qt6-base_*.dsc | sha256sum --check --quiet)
}
qt_source_package() {
    local version=$1 folder=$2 kept
    kept=${KRIECHDERBY_CACHE:-/var/cache/kriechderby}/qt-source/${version//:/_}
    mkdir -p "$root$folder"
    if [[ -d $kept ]] && qt_source_checked "$kept" 2>/dev/null; then
        echo "Qt's source package $version from $kept, downloaded by an earlier run"
        cp "$kept"/* "$root$folder/"
        return
    fi
    echo "Downloading Qt's source package $version (about 47 MB), kept in $kept for the next runs"
    run_inside "sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/deb-src.list &&
        apt-get update -q && cd $folder && apt-get source -q --download-only qt6-base=$version"
    qt_source_checked "$root$folder"
    # In place whole, or not at all; a build beside this one may have put
    # it there first.
    mkdir -p "$kept.partial.$$"
    cp "$root$folder"/* "$kept.partial.$$/"
    if [[ -d $kept ]] && ! qt_source_checked "$kept" 2>/dev/null; then
        rm -rf "$kept"
    fi
    mv -T "$kept.partial.$$" "$kept" 2>/dev/null || rm -rf "$kept.partial.$$"
}

# kept_qt LABEL OPTIONS COMPILER CACHE INSIDE SETUP CMAKE-ARGUMENTS
#   A Qt built from the tree's own qt6-base source package (the build
#   machine's Qt tools in the tree are the same version, as they must be)
#   with the options file OPTIONS of the clone, by the compiler of the
#   Debian package COMPILER, and mounted read-only at INSIDE. It is built
#   once and kept on this machine, outside the clone, in
#     CACHE/<qt6-base version>-<hash of OPTIONS and the compiler's version>/
#   made in the tree and moved into place only once whole, so that an
#   interrupted build leaves none. SETUP is shell run before each of Qt's
#   build commands (exports), CMAKE-ARGUMENTS what its configuration adds.
#   Uses $jobs; sets qt_version, and qt_source: the source package's folder
#   inside, which goes out beside what is made of Qt, as the LGPL asks.
kept_qt() {
    local label=$1 options=$2 compiler=$3 cache=$4 qt_inside=$5 setup=$6 arguments=$7
    local compiler_version key partial
    qt_version=$(run_inside "dpkg-query -W -f='\${source:Version}' qt6-base-dev")
    compiler_version=$(run_inside "dpkg-query -W -f='\${Version}' $compiler")
    key=${qt_version//:/_}-$( (cat "$root/src/$options" && echo "$compiler_version") | sha256sum | cut -c1-16)
    echo "=== $chroot_label: Qt $qt_version for $label ($compiler $compiler_version), kept as $cache/$key ==="
    mkdir -p "$cache"
    # What an interrupted run left half-copied: its run is gone.
    for partial in "$cache"/.partial.*; do
        [[ -e $partial ]] || continue
        kill -0 "${partial##*.}" 2>/dev/null || rm -rf --one-file-system "$partial"
    done
    qt_source=/build/qt-source-package
    step "Qt's source package" qt_source_package "$qt_version" "$qt_source"
    if [[ -d $cache/$key ]]; then
        echo "=== $chroot_label: Qt from the cache ==="
    else
        step "Qt for $label" build_kept_qt
    fi
    mkdir -p "$root$qt_inside"
    mount_inside "$qt_inside" --bind "$cache/$key"
    mount -o remount,bind,ro "$root$qt_inside"
}
# kept_qt's build, with its variables.
build_kept_qt() {
    run_inside "mkdir -p /build/qt-source && cd /build/qt-source && dpkg-source -x $qt_source/qt6-base_*.dsc"
    # Time stamps that Qt's resource compiler records come from the source
    # package's last changelog entry, as when Debian builds it.
    local epoch='export SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l /build/qt-source/qt6-base-*/debian/changelog -STimestamp)'
    run_inside "$epoch && ${setup:-true} && cmake -S /build/qt-source/qt6-base-*/ -B /build/qt-build -G Ninja \
        -C $options $arguments -DCMAKE_INSTALL_PREFIX=$qt_inside"
    run_inside "$epoch && ${setup:-true} && cmake --build /build/qt-build --parallel $jobs"
    run_inside "cmake --install /build/qt-build"
    # Where it came from, beside it, for whoever finds the folder.
    {
        echo "Qt for $label, built by Kriechderby's $0"
        echo "source: Debian's qt6-base $qt_version"
        echo "compiler: Debian's $compiler $compiler_version"
        echo "options ($options):"
        cat "$root/src/$options"
    } >"$root$qt_inside/BUILT-BY-KRIECHDERBY.txt"
    # Moved into place whole: a copy cut short stays a .partial folder, which
    # the next run removes.
    cp -a "$root$qt_inside" "$cache/.partial.$$"
    mv -T "$cache/.partial.$$" "$cache/$key" 2>/dev/null || rm -rf "$cache/.partial.$$"
    rm -rf "$root$qt_inside"
}

mount_inside() {
    local target=$root$1
    shift
    mount "$@" "$target"
    mounts+=("$target")
}

# Each step runs in the background and is waited for: bash runs a trap only
# once the command in the foreground has ended, and an interrupted run must
# not wait for a whole test suite first.
# Answers with the command's exit status, so that a caller may go on after
# a step that failed (`step ... || ...`); otherwise `set -e` ends the script.
step() {
    local name=$1 start=$SECONDS status=0
    shift
    echo "=== $chroot_label: $name ==="
    "$@" &
    running=$!
    wait "$running" || status=$?
    running=
    timings+=("$name: $((SECONDS - start)) s")
    return "$status"
}

chroot_enter() {
    mount_inside /proc -t proc proc
    mount_inside /sys --rbind /sys
    mount --make-rslave "$root/sys"
    mount_inside /dev --bind /dev
    mount_inside /dev/pts --bind /dev/pts
    mount_inside /dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm
    git clone --quiet --no-hardlinks "$PWD" "$root/src"
}

# A clean environment: nothing of this shell's display, locale or paths.
inside_shell=(/usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    HOME=/root LANG=C.UTF-8 /bin/bash -euo pipefail -c)

run_inside() {
    chroot "$root" "${inside_shell[@]}" "cd /src && $1" </dev/null
}

# The same, cut off from what runs outside (isolated, below). There is no
# network: what the script needs must be installed before.
run_inside_isolated() {
    isolated --proc="$root/proc" chroot "$root" "${inside_shell[@]}" "cd /src && $1" </dev/null
}

step_times() {
    echo "=== $chroot_label: step times ==="
    printf '  %s\n' "${timings[@]}"
}

# isolated [--proc=DIR] COMMAND...: COMMAND cut off from what runs outside:
# a network of its own with only its loopback (X servers claim their display
# numbers as abstract sockets, which belong to the network, not to a folder)
# and processes of their own, shown in DIR (/proc, or a tree's), as Orca
# refuses to start while it sees another Orca of the same user. So desktop
# tests may run while others run on this machine. The shell stays, as the
# first process of the new process tree, to reap what is left to it (a
# command of its own after COMMAND keeps bash from giving way).
isolated() {
    local proc=/proc
    if [[ $1 == --proc=* ]]; then
        proc=${1#--proc=}
        shift
    fi
    needs_root "unshare does, for a network and processes of its own"
    unshare --net --pid --fork --mount-proc="$proc" \
        /bin/bash -c 'ip link set dev lo up && "$@"; exit $?' isolated "$@"
}

# fresh_build FOLDER UMASK COMMAND...: a fresh clone of the last commit in
# FOLDER, made under UMASK, and COMMAND run in it under the same umask with
# its output in FOLDER.log, whose end is shown when it fails. COMMAND runs in
# a condition, where `set -e` does not hold: a function given as COMMAND
# chains its commands with &&.
fresh_build() {
    local folder=$1 mask=$2
    shift 2
    echo "Building in $folder (umask $mask)"
    (
        umask "$mask"
        git clone --quiet --no-hardlinks "$PWD" "$folder" && cd "$folder" || exit 1
        "$@" >"$folder.log" 2>&1 || { tail -n 40 "$folder.log" >&2; exit 1; }
    )
}

# The two builds that a comparison checks for reproducibility: one after the
# other, so at two times, in two folders of different names and depths, under
# two umasks. The first is WORK/first, the second WORK/second/deeper/folder.
first_build() {
    fresh_build "$1/first" 022 "${@:2}"
}
second_build() {
    mkdir -p "$1/second/deeper"
    fresh_build "$1/second/deeper/folder" 077 "${@:2}"
}

# same_files FIRST SECOND: fails unless both builds made the file, to the
# byte the same; where they differ, diffoscope shows where they part.
same_files() {
    local first=$1 second=$2 name=${1##*/}
    if [[ ! -f $first || ! -f $second ]]; then
        echo "$name is missing from a build: $first, $second" >&2
        return 1
    fi
    if cmp -s "$first" "$second"; then
        echo "$name is the same in both builds: $(sha256sum "$first" | cut -d' ' -f1), $(stat -c %s "$first") bytes"
        return 0
    fi
    echo "$name differs between the two builds:"
    diffoscope --text - "$first" "$second" || true
    return 1
}
