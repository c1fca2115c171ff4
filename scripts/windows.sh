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
source scripts/chroot-lib.sh

jobs=$(build_jobs)
cache=${KRIECHDERBY_CACHE:-/var/cache/kriechderby}/windows-qt
suite=trixie
qt_inside=/opt/windows-qt

chroot_begin windows

# Only what the two builds and the tests need: the windows-tree group of
# scripts/install-deps.sh, each package with its reason.
packages=$(scripts/install-deps.sh --packages windows-tree)

# mmdebstrap says what it is doing as it goes: this takes 40 to 50 s even
# with every package kept.
step "a minimal Debian $suite with the packages above" chroot_make "$suite" "$(echo $packages | tr ' ' ',')"
chroot_enter

# Qt's copyright goes into the game's folder, and its source package out
# beside the zip and the installer, as the LGPL asks of whoever ships Qt's
# DLLs.
kept_qt MinGW cmake/windows/qt-options.cmake g++-mingw-w64-x86-64-posix "$cache" "$qt_inside" "" \
    "-DCMAKE_TOOLCHAIN_FILE=/src/cmake/windows/MinGW.cmake"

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

# The tests under Wine, in three groups, each a gate: CTest decides, and its
# exit status is the group's. A test that fails under Wine for a reason of
# Wine's own carries that reason beside it in tests/windows/WineTests.cmake
# (WILL_FAIL, or left out with its reason), so that a passing run has no
# failure in it at all. Every group runs, also after one has failed; the
# run fails at the end if any did.
failed_groups=()
#   run_group LOG TITLE CTEST-ARGUMENTS [isolated]
run_group() {
    local log=$1 title=$2 arguments=$3 run=run_inside status=0
    [[ ${4:-} == isolated ]] && run=run_inside_isolated
    $run "ctest --test-dir build/windows $arguments --no-tests=error --output-on-failure" \
        >"build/windows/$log" 2>&1 || status=$?
    # A failing test says what it waited for on its FAIL line and what it
    # saw on the lines after, a test script that broke its traceback; only
    # this output may reach the reader.
    if ((status)); then
        echo "--- what failed in the $title group ---"
        grep -E -A 30 'FAIL: |FAIL!  :|^([0-9]+: )?Traceback' "build/windows/$log" | head -n 200 || true
    fi
    # Then how it ended; the log holds the rest.
    tail -n 25 "build/windows/$log"
    return "$status"
}
# The offscreen tests: the Qt Test programs on Qt's offscreen platform.
step "offscreen tests under Wine" \
    run_group offscreen-tests.log offscreen "-L offscreen --parallel $jobs" ||
    failed_groups+=("the offscreen tests (build/windows/offscreen-tests.log)")
# The same programs on Qt's windows platform, at 100, 150 and 200 %: what a
# Windows player sees, drawn by Wine's X11 driver.
step "tests on the windows platform under Wine" \
    run_group windows-platform-tests.log "windows platform" "-L windows_platform --parallel $jobs" ||
    failed_groups+=("the tests on the windows platform (build/windows/windows-platform-tests.log)")
# The desktop tests start X servers; without a network of their own, their
# displays could be taken by those of another run on this machine. Verbose,
# so that the log holds each scenario's result, passed or not.
step "desktop tests under Wine" \
    run_group desktop-tests.log desktop "-L desktop -LE windows_platform --verbose" isolated ||
    failed_groups+=("the desktop tests (build/windows/desktop-tests.log)")
rm -rf build/windows/wine-desktop-pictures
cp -a "$root/src/build/windows/tests/wine-desktop/pictures" build/windows/wine-desktop-pictures 2>/dev/null || true
# Each test ends its own Wine; anything of the tree still running now was
# left behind by one.
nothing_left_inside
step_times
release_summary
if ((${#failed_groups[@]})); then
    printf 'Under Wine, these did not pass: %s\n' "${failed_groups[@]}" >&2
    exit 1
fi
