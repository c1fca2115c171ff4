#!/usr/bin/env bash
# A long session in the real windows on a real X server (Xvfb): SOAK_RACES
# races (200 unless set), each followed by opening and closing help. Fails
# when the program's resident memory keeps growing after the warm-up; the
# bound and its reasons are in tests/soak/soak.cpp.
#
# SOAK_ACCESSIBILITY=1 plays with accessibility switched on, on a private
# session bus with the accessibility bus started, as under a screen reader.
# Measured both ways the growth was the same, so it stays off by default.
set -euo pipefail
cd "$(dirname "$0")/.."

races=${SOAK_RACES:-200}
if ! [[ $races =~ ^[0-9]+$ ]] || ((races <= 20)); then
    echo "SOAK_RACES must be a whole number above 20 (the warm-up), not '$races'" >&2
    exit 2
fi

cmake --preset default
cmake --build --preset default --target kriechderby_soak

# -a picks a free display; the screen is large enough for both windows. A race
# takes about a tenth of a second, so the time limit only ends a stuck run.
soak=(timeout $((races + 120)) xvfb-run -a -s "-screen 0 1280x1024x24"
      build/default/tests/soak/kriechderby_soak --races "$races" --warm-up 20)
if [[ ${SOAK_ACCESSIBILITY:-0} == 1 ]]; then
    # Qt only joins an accessibility bus that is already running; asking the
    # session bus for its address starts it.
    exec dbus-run-session -- sh -c \
        'gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
             --method org.a11y.Bus.GetAddress >/dev/null && exec "$@"' \
        soak env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "${soak[@]}" </dev/null
fi
QT_QPA_PLATFORM=xcb "${soak[@]}" </dev/null
