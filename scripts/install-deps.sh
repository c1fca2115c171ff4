#!/usr/bin/env bash
# Installs the Debian packages one of the make targets needs, by group:
#
#   scripts/install-deps.sh run            build and play the game (make, make run)
#   scripts/install-deps.sh bench          the benchmark (make bench)
#   scripts/install-deps.sh test           the whole test suite (make test, make test-asan, make soak)
#   scripts/install-deps.sh fuzz           the libFuzzer run (make fuzz)
#   scripts/install-deps.sh memcheck       the scripted game under valgrind (make memcheck)
#   scripts/install-deps.sh package        the Debian package and its check (make package)
#   scripts/install-deps.sh package-check  two packages compared, the build log checked (make package-check)
#   scripts/install-deps.sh fresh-debian   a throwaway Debian to run make test in (make debian13)
#   scripts/install-deps.sh cross-test     a throwaway Debian to cross-build in (make cross-test): the
#                                          same as fresh-debian, as the cross toolchain, the foreign Qt
#                                          and qemu-user go into that Debian, not onto this machine
#   scripts/install-deps.sh windows        a throwaway Debian to build for Windows in (make windows): the
#                                          same again, as MinGW, Qt's source and Wine go into that Debian
#   scripts/install-deps.sh windows-check  two Windows builds compared (make windows-check): the same
#                                          throwaway Debians, and diffoscope here
#   scripts/install-deps.sh web            a throwaway Debian to build the web page in (make web): the
#                                          same as fresh-debian, as emscripten, Qt's source and the
#                                          browsers go into that Debian
#   scripts/install-deps.sh web-serve      serve the built page on this machine (make web-serve)
#   scripts/install-deps.sh --list         every package with its reason, as a Markdown table
#   scripts/install-deps.sh --packages G   the packages of the group G alone, one a line
#
# A group includes the groups it builds on. Does nothing when everything is
# already there.
#
# Three groups are never installed here: they are the packages that
# mmdebstrap puts into a throwaway Debian (--packages gives them to it):
#   fresh-tree     the newcomer's minimal Debian of make debian13 and make unstable
#   cross-tree     the one of make cross-test, ARCH standing for the target's architecture
#   windows-tree   the one of make windows and make windows-check
set -euo pipefail

usage() {
    echo "usage: $0 run|bench|test|fuzz|memcheck|package|package-check|fresh-debian|cross-test|windows|windows-check|web|web-serve|--list" >&2
    echo "       $0 --packages GROUP" >&2
    exit 2
}

# One line each: the packages, then after '#' what they are for. A line that
# holds only a comment goes on with the reason above it.
group_run='
cmake ninja-build g++   # the build
qt6-base-dev            # Qt 6 Widgets, with the X11 platform plugin the window opens on
fonts-liberation2       # metric stand-in for the window'"'"'s classic UI font
librsvg2-bin            # rsvg-convert renders the icon sizes at build time
'

group_bench='
libbenchmark-dev        # Google Benchmark for bench/
valgrind                # callgrind, which counts the instructions of the start-up and of help opening
'

group_test='
qt6-base-private-dev    # Qt'"'"'s private headers: the accessibility tests switch accessibility on
xvfb xauth              # a real X server for the screenshot, screen-reader and window-key tests
desktop-file-utils appstream  # validate the launcher entry and the metainfo
dpkg-dev file           # dpkg-shlibdeps finds the package'"'"'s dependencies; CPack picks the binaries
                        # for it with file
lintian                 # Debian'"'"'s own checker, run on the package
devscripts              # hardening-check, run on the package'"'"'s program
qt6-gtk-platformtheme   # Qt'"'"'s GTK 3 theme plugin, for the dark-theme screenshot test; it brings
                        # GTK 3, whose built-in Adwaita theme has the dark variant
orca speech-dispatcher  # the screen reader and its speech server, for the screen-reader test
at-spi2-core dbus-daemon dbus-session-bus-common libglib2.0-bin  # the accessibility bus on a
                        # private session bus, and gdbus to switch accessibility on
xdotool python3         # real key presses and clicks; the external tests are Python scripts
gdb                     # the stacks of a game that does not end when a desktop test ends it
libx11-6                # Xlib, which the keyboard test calls through ctypes to wait for the game
openbox                 # a real window manager whose Alt+F4 and Alt+Tab the keyboard test presses
sway wtype grim         # a headless Wayland compositor with its key presses and screenshots,
                        # for the Wayland test and the README picture
qt6-wayland             # Qt'"'"'s Wayland platform plugin
gnome-shell             # a headless GNOME Shell on Wayland, for the GNOME test
xwayland x11-xkb-utils  # the X server GNOME Shell runs for Orca, which reads its keyboard map from
                        # an X display with xkbcomp, in the GNOME screen-reader test
pipewire-bin            # the PipeWire daemon: GNOME'"'"'s remote-desktop pointer goes to positions on
                        # a screen-cast stream, which needs one
python3-gi gir1.2-glib-2.0 gir1.2-atspi-2.0 gir1.2-gdkpixbuf-2.0  # Debian'"'"'s Python with the GObject
                        # bindings: the GNOME test'"'"'s D-Bus calls, AT-SPI and the shell'"'"'s pictures
kwin-wayland kwin-style-breeze  # KDE Plasma'"'"'s window manager on Wayland, for the KWin test, with
                        # the frame it draws by default; the one it falls back to needs all of Plasma
plasma-wayland-protocols libwayland-dev  # KWin'"'"'s fake-input protocol and libwayland-client with
                        # wayland-scanner, for the KWin test'"'"'s own key-pressing client
'

group_fuzz='
clang libclang-rt-dev   # libFuzzer and clang'"'"'s sanitizer runtimes, for the release'"'"'s own clang
llvm                    # llvm-symbolizer, for readable stacks in fuzzer reports
'

group_memcheck='
valgrind                # memcheck run of a scripted game
'

group_package='
dpkg-dev file           # dpkg-shlibdeps and file, as for the tests
lintian                 # Debian'"'"'s own checker
'

group_package_check='
git                     # each build starts from a fresh clone of the commit
blhc                    # Debian'"'"'s build-log checker: hardening flags on every compile line
diffoscope-minimal      # shows what differs when the two packages are not equal
'

group_fresh_debian='
mmdebstrap              # builds the throwaway Debian
git                     # hands it a clone of the commit
iproute2                # ip: the loopback of the network the tests inside run in
'

group_windows_check='
git                     # each build starts from a fresh clone of the commit
diffoscope-minimal      # shows what differs when the two zips or installers are not equal
'

group_fresh_tree='
git make                # what a newcomer installs first to clone the game and run make
ca-certificates         # for git to trust the servers it clones from
'

group_cross_tree='
crossbuild-essential-ARCH  # the cross compiler, with the target'"'"'s C library
cmake ninja-build       # the build, run by the build machine
qt6-base-dev:ARCH       # Qt 6 Widgets and Test for the target
qt6-base-private-dev:ARCH  # Qt'"'"'s private headers: the accessibility tests switch accessibility on
qt6-base-dev-tools      # moc, rcc and uic of the build machine, which the target'"'"'s Qt names
librsvg2-bin            # rsvg-convert renders the icon sizes at build time
fonts-liberation2       # the run group'"'"'s fonts, which the error box'"'"'s tests measure text with
qemu-user               # an emulator for the target'"'"'s programs, where the build machine cannot
                        # run them itself: an amd64 kernel without 32-bit support cannot run i386
                        # ones either, and which kernel this is shows only once the tree is there
'

group_windows_tree='
g++-mingw-w64-x86-64-posix  # the cross compiler for Windows x86_64, with threads for std::thread
mingw-w64-x86-64-dev    # the Windows headers and import libraries
binutils-mingw-w64-x86-64  # the linker, strip, objdump and windres for PE files
cmake ninja-build       # both builds, run by the build machine
qt6-base-dev qt6-base-dev-tools  # the build machine'"'"'s Qt of the same version: its moc, rcc, uic
                        # and syncqt serve both Qt'"'"'s build and the game'"'"'s
dpkg-dev xz-utils       # apt-get source unpacks the qt6-base source package with dpkg-source
git                     # the commit'"'"'s time, for the reproducible build
librsvg2-bin            # rsvg-convert renders the icon sizes at build time
icoutils                # icotool puts them into the program'"'"'s Windows icon
python3                 # gathers the licences, packs the zip, and runs the tests of both release
                        # files and the desktop tests
nsis                    # makensis makes the installer
wine wine64             # runs the Windows tests
xvfb openbox x11-utils  # an X server, a window manager (which closes windows on Alt+F4) and xprop
                        # for the tests on Qt'"'"'s windows platform, drawn by Wine'"'"'s X11 driver,
                        # and for the desktop test
fonts-liberation2       # the fonts the offscreen tests measure text with, as on Linux
fonts-wine              # Wine'"'"'s own fonts, its bitmap "MS Sans Serif" among them, which the
                        # game must pass over; only recommended by wine
xauth xdotool           # the desktop tests'"'"' key presses and window lookups (and libX11, through
                        # which the game'"'"'s test takes its pictures)
'

group_web_tree='
emscripten              # the compiler for WebAssembly, with its prebuilt libraries
cmake ninja-build       # both builds
qt6-base-dev qt6-base-dev-tools  # the build machine'"'"'s Qt of the same version: its moc, rcc, uic
                        # and syncqt serve both Qt'"'"'s build and the game'"'"'s
dpkg-dev xz-utils       # apt-get source unpacks the qt6-base source package with dpkg-source
git                     # the commit'"'"'s time, for the reproducible build
librsvg2-bin            # rsvg-convert renders the icon at build time
python3 brotli          # lay out the page, compress each file, pack the zip
fonts-liberation        # Liberation Sans, which the page hands the game
chromium chromium-driver  # the browser the tests play the page in, and its WebDriver
python3-selenium        # the tests'"'"' WebDriver client
firefox-esr             # the race in Firefox, driven through its own WebDriver BiDi
webkit2gtk-driver       # the race in WebKit, through its WebDriver
xvfb xauth              # an X server for WebKit'"'"'s browser, which has no headless mode
'

group_web_serve='
python3                 # scripts/webserver.py serves build/web/ with its precompressed files
'

# The groups a target needs, its own last. The default build configures the
# tests and the benchmark together, and the fuzz and memcheck runs configure
# the default build's test tree.
groups_of() {
    case $1 in
        run) echo run ;;
        bench) echo run bench ;;
        test) echo run bench test ;;
        fuzz) echo run bench test fuzz ;;
        memcheck) echo run bench test memcheck ;;
        package) echo run package ;;
        package-check) echo run package package_check ;;
        fresh-debian | cross-test | windows | web) echo fresh_debian ;;
        web-serve) echo web_serve ;;
        windows-check) echo fresh_debian windows_check ;;
        *) return 1 ;;
    esac
}

# The packages of a group, one a line.
packages_of() {
    local table=group_$1
    sed -e 's/#.*//' <<<"${!table}" | tr -s ' \t' '\n' | sed '/^$/d'
}

# | packages | what they are for | group |, the reasons' continuation lines joined.
list() {
    local group table line names reason
    echo "| Debian packages | what they are for | group |"
    echo "|---|---|---|"
    for group in run bench test fuzz memcheck package package_check fresh_debian windows_check web_serve \
                 fresh_tree cross_tree windows_tree web_tree; do
        table=group_$group
        names='' reason=''
        while IFS= read -r line; do
            [[ -z ${line//[[:space:]]/} ]] && continue
            if [[ $line =~ ^[[:space:]]*# ]]; then
                reason+=" $(sed -e 's/^[[:space:]]*#[[:space:]]*//' <<<"$line")"
                continue
            fi
            [[ -n $names ]] && echo "| $names | $reason | ${group//_/-} |"
            names=$(sed -e 's/[[:space:]]*#.*//' -e 's/[[:space:]]\+/ /g' -e 's/^ //' <<<"$line")
            names=$(sed -e 's/[^ ]\+/`&`/g' -e 's/ /, /g' <<<"$names")
            reason=$(sed -n -e 's/^[^#]*#[[:space:]]*//p' <<<"$line")
        done <<<"${!table}"
        [[ -n $names ]] && echo "| $names | $reason | ${group//_/-} |"
    done
}

if [[ $# -eq 2 && $1 == --packages ]]; then
    table=group_${2//-/_}
    [[ $2 =~ ^[a-z-]+$ && -n ${!table+set} ]] || usage
    packages_of "${2//-/_}"
    exit 0
fi
[[ $# -eq 1 ]] || usage
if [[ $1 == --list ]]; then
    list
    exit 0
fi
groups=$(groups_of "$1") || usage

packages=()
for group in $groups; do
    mapfile -t -O "${#packages[@]}" packages < <(packages_of "$group")
done

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0
# Listed in two groups, asked for once.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | awk '!seen[$0]++')

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
        echo "These Debian packages are missing: ${missing[*]}" >&2
        echo "Installing them needs root: run this as root, or install sudo first." >&2
        exit 1
    fi
    sudo=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
