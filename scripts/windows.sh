#!/usr/bin/env bash
# usage: scripts/windows.sh
#
# The last commit built for Windows x86_64 on a throwaway minimal Debian 13
# (see scripts/chroot-lib.sh), with Debian's MinGW-w64 cross compiler and a
# Qt built for MinGW from Debian's own qt6-base source package; then its
# offscreen tests under Wine. Needs root.
#
# The Qt is built once and kept on this machine, outside the clone, in
#   ${KRIECHDERBY_CACHE:-/var/cache/kriechderby}/windows-qt/<qt6-base version>-<hash>/
# where the hash is taken over cmake/windows/qt-options.cmake and the MinGW
# compiler's version: a change of either builds a new one beside it. It is
# made in the throwaway tree and only moved into place once whole, so that
# an interrupted build leaves none. Removing the folder builds it again.
#
# Then the desktop tests: that folder played by real key presses under Wine
# on an X server of its own (tests/windows/tst_wine_desktop.py), and the zip
# and the installer used as a player uses them (tests/windows/tst_release_files.py),
# cut off from the network as the Linux desktop suites are.
#
# It leaves in the clone's build/windows/:
#   kriechderby/                             kriechderby.exe with every DLL and plugin it loads
#                                            and their licences (cmake/windows/Folder.cmake)
#   kriechderby-<version>-windows-x64.zip    that folder, to unpack anywhere
#   kriechderby-<version>-setup.exe          the installer (cmake/windows/Release.cmake)
#   qt-source/                               the Debian source package Qt was built from, and
#                                            its options, which the LGPL asks to offer beside them
#   offscreen-tests.log, desktop-tests.log   CTest's output under Wine
#   windows-platform-tests.log               that of the tests on Qt's windows platform
#   wine-desktop-pictures/                   the pictures the desktop test judged
# KRIECHDERBY_JOBS (default: all processors) caps the parallel jobs;
# KRIECHDERBY_WINDOWS_TESTS=no stops once the files are made (make windows-check).
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${KRIECHDERBY_JOBS:-$(nproc)}
if [[ ! $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "KRIECHDERBY_JOBS must be a count of jobs, not '$jobs'" >&2
    exit 2
fi
cache=${KRIECHDERBY_CACHE:-/var/cache/kriechderby}/windows-qt
suite=trixie
qt_inside=/opt/windows-qt

source scripts/chroot-lib.sh
chroot_begin windows

# Only what the two builds and the tests need: the windows-tree group of
# scripts/install-deps.sh, each package with its reason.
packages=$(scripts/install-deps.sh --packages windows-tree)

step "mmdebstrap" mmdebstrap --quiet --variant=minbase --include="$(echo $packages | tr ' ' ',')" "$suite" "$root"
chroot_enter

# The Qt built from this Debian's qt6-base, with these options and this
# compiler: the build machine's Qt tools are the same version, as they must be.
qt_version=$(run_inside "dpkg-query -W -f='\${source:Version}' qt6-base-dev")
compiler_version=$(run_inside "dpkg-query -W -f='\${Version}' g++-mingw-w64-x86-64-posix")
# The clone is of the last commit; its options are those that count.
options_hash=$( (cat "$root/src/cmake/windows/qt-options.cmake" && echo "$compiler_version") | sha256sum | cut -c1-16)
qt_key=${qt_version//:/_}-$options_hash
echo "=== windows: Qt $qt_version for MinGW $compiler_version, kept as $cache/$qt_key ==="

mkdir -p "$cache"
# What an interrupted run left half-copied: its run is gone.
for partial in "$cache"/.partial.*; do
    [[ -e $partial ]] || continue
    kill -0 "${partial##*.}" 2>/dev/null || rm -rf --one-file-system "$partial"
done

# The source package of the very version installed, from the same archive:
# Qt is built from it, its copyright goes into the game's folder, and its
# files go out beside the zip and the installer, as the LGPL asks of
# whoever ships Qt's DLLs. Downloaded on every run, also when Qt is kept.
qt_source=/build/qt-source-package
get_qt_source() {
    run_inside "sed -n 's/^deb /deb-src /p' /etc/apt/sources.list > /etc/apt/sources.list.d/deb-src.list &&
        apt-get update -q && mkdir -p $qt_source && cd $qt_source &&
        apt-get source -q --download-only qt6-base=$qt_version"
}
step "Qt's source package" get_qt_source

build_qt() {
    run_inside "mkdir -p /build/qt-source && cd /build/qt-source && dpkg-source -x $qt_source/qt6-base_*.dsc"
    # Time stamps that Qt's resource compiler records come from the source
    # package's last changelog entry, as when Debian builds it.
    local epoch='export SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l /build/qt-source/qt6-base-*/debian/changelog -STimestamp)'
    run_inside "$epoch && cmake -S /build/qt-source/qt6-base-*/ -B /build/qt-build -G Ninja \
        -C cmake/windows/qt-options.cmake -DCMAKE_TOOLCHAIN_FILE=/src/cmake/windows/MinGW.cmake \
        -DCMAKE_INSTALL_PREFIX=$qt_inside"
    run_inside "$epoch && cmake --build /build/qt-build --parallel $jobs"
    run_inside "cmake --install /build/qt-build"
    # Where it came from, beside it, for whoever finds the folder.
    {
        echo "Qt for MinGW, built by Kriechderby's scripts/windows.sh"
        echo "source: Debian's qt6-base $qt_version"
        echo "compiler: Debian's g++-mingw-w64-x86-64-posix $compiler_version"
        echo "options (cmake/windows/qt-options.cmake):"
        cat "$root/src/cmake/windows/qt-options.cmake"
    } >"$root$qt_inside/BUILT-BY-KRIECHDERBY.txt"
    # Moved into place whole: a copy cut short stays a .partial folder, which
    # the next run removes.
    cp -a "$root$qt_inside" "$cache/.partial.$$"
    mv -T "$cache/.partial.$$" "$cache/$qt_key" 2>/dev/null || rm -rf "$cache/.partial.$$"
    rm -rf "$root$qt_inside"
}
if [[ -d $cache/$qt_key ]]; then
    echo "=== windows: Qt from the cache ==="
else
    step "Qt for MinGW" build_qt
fi
# The game is always built against the kept copy, read-only.
mkdir -p "$root$qt_inside"
mount_inside "$qt_inside" --bind "$cache/$qt_key"
mount -o remount,bind,ro "$root$qt_inside"

epoch='export SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)'
step "configure" run_inside "$epoch && cmake -S . -B build/windows -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/windows/MinGW.cmake -DKRIECHDERBY_WINDOWS_QT=$qt_inside \
    -DKRIECHDERBY_WINDOWS_QT_SOURCE=$qt_source -DKRIECHDERBY_DESKTOP_TESTS=ON"
step "build" run_inside "$epoch && cmake --build build/windows --parallel $jobs"
# The folder, and the zip and installer made of it (cmake/windows/Release.cmake).
step "release files" run_inside "$epoch && cmake --build build/windows --target windows_release"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/src/build/windows/CMakeCache.txt")
release_files=("kriechderby-$version-windows-x64.zip" "kriechderby-$version-setup.exe")
rm -rf build/windows/kriechderby build/windows/qt-source build/windows/kriechderby-*-windows-x64.zip \
    build/windows/kriechderby-*-setup.exe
mkdir -p build/windows/qt-source
cp -a "$root/src/build/windows/kriechderby" build/windows/
for file in "${release_files[@]}"; do
    cp "$root/src/build/windows/$file" build/windows/
done
# Qt's source beside them: the Debian source package and the options.
cp "$root$qt_source"/* "$root/src/cmake/windows/qt-options.cmake" build/windows/qt-source/
# Which commit they are of: make windows-check takes them as its first build
# when it checks the same commit.
git -C "$root/src" rev-parse HEAD >build/windows/commit

# The sizes and digests of what a player downloads.
release_summary() {
    (cd build/windows && du -b "${release_files[@]}" &&
        echo "$(du -sb kriechderby | cut -f1)	kriechderby/ (the folder, as installed)" &&
        sha256sum "${release_files[@]}")
}
# make windows-check builds twice and compares; the tests are make windows's.
if [[ ${KRIECHDERBY_WINDOWS_TESTS:-yes} == no ]]; then
    step_times
    release_summary
    exit 0
fi

# The offscreen tests under Wine. Those listed in tests/windows/known-failures
# fail there for a reason the list gives; any other failure fails this run,
# and so does a listed test that passes, so that the list stays true.
run_tests() {
    run_inside "ctest --test-dir build/windows -L offscreen --output-on-failure --parallel $jobs" \
        >build/windows/offscreen-tests.log 2>&1 || true
    tail -n 30 build/windows/offscreen-tests.log
}
step "offscreen tests under Wine" run_tests
# Read before the next CTest run writes its own.
failed=$( { sed -n 's/^[0-9]*://p' "$root/src/build/windows/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true; } | sort)
# The same programs on Qt's windows platform, at 100, 150 and 200 %: what a
# Windows player sees. Reported, not yet a gate: see docs/building.md for
# what fails there under Wine and why.
run_windows_platform_tests() {
    run_inside "ctest --test-dir build/windows -L windows_platform --output-on-failure --parallel $jobs" \
        >build/windows/windows-platform-tests.log 2>&1 || true
    sed -n '/tests passed/,$p' build/windows/windows-platform-tests.log
}
step "tests on the windows platform under Wine" run_windows_platform_tests
# The desktop tests start X servers; without a network of their own, their
# displays could be taken by those of another run on this machine. None may
# fail.
run_desktop_test() {
    # Verbose, so that the log holds each scenario's result, passed or not.
    run_inside_isolated "ctest --test-dir build/windows -L desktop -LE windows_platform --no-tests=error --verbose" \
        >build/windows/desktop-tests.log 2>&1 || true
    rm -rf build/windows/wine-desktop-pictures
    cp -a "$root/src/build/windows/tests/wine-desktop/pictures" build/windows/wine-desktop-pictures 2>/dev/null || true
    tail -n 40 build/windows/desktop-tests.log
}
step "desktop tests under Wine" run_desktop_test
# The step ran in a shell of its own: its log tells how it went.
desktop_passed=yes
grep -q '^100% tests passed, 0 tests failed out of' build/windows/desktop-tests.log || desktop_passed=no
# Each test ends its own Wine; anything of the tree still running now was
# left behind by one.
left=$(inside)
if [[ -n $left ]]; then
    echo "Left running after the tests:" >&2
    for pid in $left; do
        echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" >&2
    done
    exit 1
fi
known=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' tests/windows/known-failures | sort)
if ! grep -q 'tests passed, [0-9]* tests\? failed out of' build/windows/offscreen-tests.log; then
    echo "CTest did not run the offscreen tests; see build/windows/offscreen-tests.log" >&2
    exit 1
fi
unexpected=$(comm -23 <(echo "$failed") <(echo "$known") | sed '/^$/d')
fixed=$(comm -13 <(echo "$failed") <(echo "$known") | sed '/^$/d')
step_times
release_summary
if [[ $desktop_passed != yes ]]; then
    echo "The desktop tests under Wine failed; see build/windows/desktop-tests.log" >&2
fi
if [[ -n $unexpected ]]; then
    echo "Failed under Wine: $(echo $unexpected) (build/windows/offscreen-tests.log)" >&2
fi
if [[ -n $fixed ]]; then
    echo "Passed under Wine, but listed in tests/windows/known-failures: $(echo $fixed)" >&2
fi
[[ -z $unexpected && -z $fixed && $desktop_passed == yes ]]
