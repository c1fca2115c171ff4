#!/usr/bin/python3
"""The controls a keyboard can reach in each window of one process, as a
screen reader finds them on the accessibility bus.

usage: atspi_controls.py PID

Prints one JSON object: each shown window's name, with the name and role of
every control in it that is focusable and showing, in the order of the
tree. Run in the environment of the session whose bus it is to ask: AT-SPI
finds its bus from there once, when it starts, so a test asks through this
program rather than bind its own process to one session.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Deeper than any of the game's windows; a tree that cycles must still end.
DEEPEST = 12


def controls(accessible, depth, found):
    if depth > DEEPEST:
        return
    for index in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(index)
        if child is None:
            continue
        states = child.get_state_set()
        if not states.contains(Atspi.StateType.SHOWING):
            continue
        if states.contains(Atspi.StateType.FOCUSABLE):
            found.append([child.get_name() or "", child.get_role_name()])
        controls(child, depth + 1, found)


def main():
    pid = int(sys.argv[1])
    Atspi.init()
    desktop = Atspi.get_desktop(0)
    windows = {}
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is None or application.get_process_id() != pid:
            continue
        application.set_cache_mask(Atspi.Cache.NONE)
        for number in range(application.get_child_count()):
            window = application.get_child_at_index(number)
            if window is None or not window.get_state_set().contains(Atspi.StateType.SHOWING):
                continue
            found = []
            controls(window, 0, found)
            windows[window.get_name() or ""] = found
    print(json.dumps(windows))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except GLib.Error as error:
        print(f"the accessibility bus failed: {error.message}", file=sys.stderr)
        sys.exit(1)
