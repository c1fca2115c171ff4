#!/usr/bin/env bash
# Installs the Debian packages one of the make targets needs, by group:
#
#   scripts/install-deps.sh run        build and play the game (make run)
#   scripts/install-deps.sh bench      the benchmark (make bench)
#   scripts/install-deps.sh test       the whole test suite (make test, make test-asan)
#   scripts/install-deps.sh fuzz       the libFuzzer run (make fuzz)
#   scripts/install-deps.sh memcheck   the scripted game under valgrind (make memcheck)
#   scripts/install-deps.sh package    the Debian package and its check (make package)
#   scripts/install-deps.sh package-check  two packages compared, the build log checked (make package-check)
#   scripts/install-deps.sh fresh-debian   a throwaway Debian to run make test in (make debian13)
#
# A group includes the groups it builds on. Does nothing when everything is
# already there.
set -euo pipefail

usage() {
    echo "usage: $0 run|bench|test|fuzz|memcheck|package|package-check|fresh-debian" >&2
    exit 2
}

group_run=(
    cmake ninja-build g++   # the build
    qt6-base-dev            # Qt 6 Widgets, with the X11 platform plugin the window opens on
    fonts-liberation2       # metric stand-in for the window's classic UI font
    librsvg2-bin            # rsvg-convert renders the icon sizes at build time
)

group_bench=(
    libbenchmark-dev        # Google Benchmark for bench/
)

group_test=(
    qt6-base-private-dev    # the accessibility test switches accessibility on
    xvfb xauth              # real X server for the screenshot tests
    desktop-file-utils appstream  # validate the launcher entry and the metainfo
    dpkg-dev                # dpkg-shlibdeps finds the Debian package's dependencies
    file                    # CPack's Debian generator picks the binaries for dpkg-shlibdeps with it
    lintian                 # Debian's own checker, run on the package
    qt6-gtk-platformtheme   # Qt's GTK 3 theme plugin, for the dark-theme screenshot test; it brings
                            # GTK 3, whose built-in Adwaita theme has the dark variant
    devscripts              # hardening-check, run on the package's program
    # The screen-reader test: Orca and its speech server, a private session
    # bus with the accessibility bus, gdbus to switch accessibility on, and
    # xdotool for real key presses and clicks. The test script is Python 3.
    orca speech-dispatcher at-spi2-core dbus-daemon dbus-session-bus-common libglib2.0-bin xdotool python3
    openbox                 # a real window manager whose Alt+F4 and Alt+Tab the keyboard test presses
    sway                    # a real Wayland compositor, headless, for the Wayland test and the README picture
    wtype grim              # its key presses and screenshots
    qt6-wayland             # Qt's Wayland platform plugin
)

group_fuzz=(
    clang libclang-rt-dev   # libFuzzer and clang's sanitizer runtimes for the fuzz target, for
                            # the release's default clang
    llvm                    # llvm-symbolizer, for readable stacks in fuzzer reports
)

group_memcheck=(
    valgrind                # memcheck run of a scripted game
)

group_package=(
    dpkg-dev                # dpkg-shlibdeps finds the Debian package's dependencies
    file                    # CPack's Debian generator picks the binaries for dpkg-shlibdeps with it
    lintian                 # Debian's own checker
)

group_package_check=(
    git                     # each build starts from a fresh clone of the commit
    blhc                    # Debian's build log checker: hardening flags on every compile line
    diffoscope-minimal      # shows what differs when the two packages are not equal
)

group_fresh_debian=(
    mmdebstrap              # builds the throwaway Debian
    git                     # hands it a clone of the commit
)

# The default build configures the tests and the benchmark together, and the
# fuzz and memcheck runs configure the default build's test tree.
packages=()
[[ $# -eq 1 ]] || usage
case $1 in
    run) packages=("${group_run[@]}") ;;
    bench) packages=("${group_run[@]}" "${group_bench[@]}") ;;
    test) packages=("${group_run[@]}" "${group_bench[@]}" "${group_test[@]}") ;;
    fuzz) packages=("${group_run[@]}" "${group_bench[@]}" "${group_test[@]}" "${group_fuzz[@]}") ;;
    memcheck) packages=("${group_run[@]}" "${group_bench[@]}" "${group_test[@]}" "${group_memcheck[@]}") ;;
    package) packages=("${group_run[@]}" "${group_package[@]}") ;;
    package-check) packages=("${group_run[@]}" "${group_package[@]}" "${group_package_check[@]}") ;;
    fresh-debian) packages=("${group_fresh_debian[@]}") ;;
    *) usage ;;
esac

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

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
