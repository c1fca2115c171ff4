#!/usr/bin/env bash
# Installs the Debian packages the game needs to build, run and test.
# Does nothing when everything is already there.
set -euo pipefail

packages=(
    cmake ninja-build g++ make pkg-config
    qt6-base-dev libgl-dev
    qt6-base-private-dev    # the accessibility test switches accessibility on
    fonts-liberation2       # metric stand-in for the window's classic UI font
    xvfb xauth              # real X server for the screenshot tests
    clang libclang-rt-14-dev  # libFuzzer and clang's sanitizer runtimes for the fuzz target
    llvm                    # llvm-symbolizer, for readable stacks in fuzzer reports
    valgrind                # memcheck run of a scripted game
    libbenchmark-dev        # Google Benchmark for bench/
    librsvg2-bin            # rsvg-convert renders the icon sizes
    desktop-file-utils appstream  # validate the launcher entry and the metainfo
    dpkg-dev                # dpkg-shlibdeps finds the Debian package's dependencies
    file                    # CPack's Debian generator picks the binaries for dpkg-shlibdeps with it
    qt6-gtk-platformtheme   # Qt's GTK 3 theme plugin, for the dark-theme screenshot test
    libgtk-3-0              # GTK 3 with its built-in Adwaita theme and dark variant
    # The screen-reader test: Orca and its speech server, a private session
    # bus with the accessibility bus, gdbus to switch accessibility on, and
    # xdotool for real key presses and clicks. The test script is Python 3.
    orca speech-dispatcher at-spi2-core dbus-daemon dbus-session-bus-common libglib2.0-bin xdotool python3
    openbox                 # a real window manager whose Alt+F4 and Alt+Tab the keyboard test presses
    sway wtype grim qt6-wayland  # headless compositor, its keys and pictures, Qt's wayland plugin: the native Wayland test
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ $status == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
