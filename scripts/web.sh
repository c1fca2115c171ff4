#!/usr/bin/env bash
# usage: scripts/web.sh
#
# The last commit built as a web page on a throwaway minimal Debian 13 (see
# scripts/chroot-lib.sh), with Debian's emscripten and a static Qt for the
# wasm-emscripten platform built from Debian's own qt6-base source package;
# then its tests in real browsers: Debian's Chromium, Firefox ESR and
# WebKitGTK. Needs root.
#
# The Qt is built once and kept on this machine, outside the clone, in
#   ${KRIECHDERBY_CACHE:-/var/cache/kriechderby}/web-qt/<qt6-base version>-<hash>/
# where the hash is taken over cmake/web/qt-options.cmake and emscripten's
# version: a change of either builds a new one beside it. As for Windows, it
# is made in the throwaway tree and only moved into place once whole.
#
# It leaves in the clone's build/web/ a folder any static web server can
# serve as it is:
#   index.html, page.js, page.css            the game's own page (packaging/web/)
#   kriechderby.wasm, kriechderby.js         the module and its loader
#   LiberationSans-Regular.ttf, kriechderby.png, licences/
#                                            each file a browser fetches also as .br and .gz
#   kriechderby-<version>-web.zip            the same files, uncompressed, for game portals
#   qt-source/                               the Debian source package Qt was built from, and
#                                            its options, which the LGPL asks to offer beside it
#   web-tests.log, web-pictures/             CTest's output and the pictures the tests took
# KRIECHDERBY_JOBS (default: all processors) caps the parallel jobs;
# KRIECHDERBY_WEB_TESTS=no stops once the files are made.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/chroot-lib.sh

jobs=$(build_jobs)
cache=${KRIECHDERBY_CACHE:-/var/cache/kriechderby}/web-qt
suite=trixie
qt_inside=/opt/web-qt
# Qt finds emscripten through an SDK folder laid out as emscripten's own
# installer lays it out; Debian installs emscripten itself under
# /usr/share/emscripten, with its prebuilt libraries. A folder that links to
# it and names it in its .emscripten file is all Qt looks for.
emsdk=/opt/emsdk

chroot_begin web

# Only what the two builds and the tests need: the group web-tree of
# scripts/install-deps.sh, each package with its reason.
packages=$(scripts/install-deps.sh --packages web-tree)
step "a minimal Debian $suite with the packages above" chroot_make "$suite" "$(echo $packages | tr ' ' ',')"
chroot_enter

run_inside "mkdir -p $emsdk/upstream && ln -s /usr/share/emscripten $emsdk/upstream/emscripten &&
    echo \"EMSCRIPTEN_ROOT = emsdk_path + '/upstream/emscripten'\" > $emsdk/.emscripten"

# Qt's copyright goes into the page's licences, and its source package out
# beside the zip, as the LGPL asks of whoever ships Qt linked statically.
kept_qt wasm cmake/web/qt-options.cmake emscripten "$cache" "$qt_inside" "export EMSDK=$emsdk" \
    "-DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/\$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake"

# The game is built for size: Qt is nearly all of the module, and the
# game's own code gains nothing a player sees from -O2.
epoch='export SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)'
step "configure" run_inside "$epoch && export EMSDK=$emsdk && $qt_inside/bin/qt-cmake -S . -B build/web -G Ninja \
    -DCMAKE_BUILD_TYPE=MinSizeRel -DKRIECHDERBY_WEB_QT_SOURCE=$qt_source"
step "build" run_inside "$epoch && export EMSDK=$emsdk && cmake --build build/web --parallel $jobs"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$root/src/build/web/CMakeCache.txt")
zip=kriechderby-$version-web.zip
rm -rf build/web
mkdir -p build/web/qt-source
cp -a "$root/src/build/web/site/." build/web/
cp "$root/src/build/web/$zip" build/web/
# Qt's source beside it: the Debian source package and the options.
cp "$root$qt_source"/* "$root/src/cmake/web/qt-options.cmake" build/web/qt-source/
git -C "$root/src" rev-parse HEAD >build/web/commit

# What a browser that takes brotli transfers for the page, and its largest
# parts.
page_summary() {
    (cd build/web &&
        echo "brotli transfer: $(cat index.html.br page.css.br page.js.br kriechderby.js.br kriechderby.wasm.br \
            LiberationSans-Regular.ttf.br kriechderby.png | wc -c) bytes (target: at most 4000000)" &&
        du -b kriechderby.wasm kriechderby.wasm.br kriechderby.wasm.gz kriechderby.js kriechderby.js.br \
            LiberationSans-Regular.ttf.br "$zip" && sha256sum "$zip")
}
if [[ ${KRIECHDERBY_WEB_TESTS:-yes} == no ]]; then
    step_times
    page_summary
    exit 0
fi

# The browser tests serve the page on the tree's own loopback, with no
# other network: the page can load nothing from elsewhere.
# CTest decides: its exit status is the step's.
run_tests() {
    local status=0
    run_inside_isolated "ctest --test-dir build/web -L web --no-tests=error --output-on-failure --verbose" \
        >build/web/web-tests.log 2>&1 || status=$?
    rm -rf build/web/web-pictures
    local browser
    for browser in "$root/src/build/web/tests/web"/*/; do
        [[ -d $browser/pictures ]] || continue
        mkdir -p "build/web/web-pictures/$(basename "$browser")"
        cp -a "$browser/pictures/." "build/web/web-pictures/$(basename "$browser")/"
    done
    grep -E '^[0-9]+: (PASS|FAIL|figure|  )' build/web/web-tests.log | tail -n 80 || true
    sed -n '/tests passed/,$p' build/web/web-tests.log
    return "$status"
}
passed=yes
step "tests in the browsers" run_tests || passed=no
# Each test ends its own browser; anything of the tree still running now was
# left behind by one.
nothing_left_inside
step_times
page_summary
if [[ $passed != yes ]]; then
    echo "The browser tests failed; see build/web/web-tests.log" >&2
    exit 1
fi
