#!/usr/bin/python3
"""The game as a native Wayland client under a real compositor.

Starts a headless sway of its own and plays the real game on Qt's wayland
platform (no X server anywhere) with real key presses only (wtype, sent to
whichever window sway has focused). It checks what sway reports of the
game's windows (their client sizes, which one has the focus) and what the
screen shows (grim): the race window's first frame, help opened and closed
by keys with the focus back on "Hilfe", a race started by Space whose snails
move, help by F1 and closed by Escape, an error box raised over the race
window and answered by keys, and the end by Ctrl+Q and by sway closing the
race window, each with exit status 0.
The scenarios are those every desktop plays (scenarios.py); sway declines the
steps that need the pointer, a frame or the focused control.

Every process the test starts is ended by its id, also when a step fails.
Each wait has a deadline and fails with a message saying what did not come
and which of the game's windows sway showed.
"""

import argparse
import os
import sys

import scenarios
from scenarios import RACE_TITLE
from session import Failure, log, run_scenarios
from waylandsession import WaylandSession

OUTPUT_SIZE = (1280, 1024)

TOOLS = ("sway", "swaymsg", "wtype", "grim", "setpriv")

# Generous, as the machine may be busy.
STARTUP_SECONDS = 60
STEP_SECONDS = 30
EXIT_SECONDS = 15


class SwayGameSession(WaylandSession):
    """The game played under the session's sway, as scenarios.py asks, and
    what sway and the screen show of its windows."""

    exit_seconds = EXIT_SECONDS

    desktop = "sway"

    def __init__(self, args):
        tools = {tool: getattr(args, tool) for tool in TOOLS}
        super().__init__(args.work, tools, args.app_id, STEP_SECONDS)
        self.args = args

    def cannot(self, step):
        return {
            "focus": "sway knows windows, not the controls in them, and no accessibility bus runs here",
            "window roles": "no accessibility bus runs here",
            "pointer": "wtype presses keys only",
            "frame buttons": "sway draws no frame here, and the game's windows have none of their own",
        }.get(step)

    def start_game(self):
        env = dict(self.env, QT_QPA_PLATFORM="wayland")
        self.game = self.spawn("the game", [self.args.game], "game.out", append=True, env=env)
        race = self.wait_active(RACE_TITLE, "the game started", seconds=STARTUP_SECONDS)
        # Sway floats the game's windows by this id; without it they would be
        # tiled to the screen's size.
        if race["app_id"] != self.args.app_id:
            raise Failure(f"the race window's app_id is {race['app_id']!r}, not {self.args.app_id!r}")
        log(f"  race window: sway's window {race['id']}, client area {race['client']}")
        return race

    def end_game(self):
        """Closes the race window as the compositor does: it asks the game to."""
        race = next((window for window in self.windows(self.game) if window["name"] == RACE_TITLE), None)
        if race is None:
            raise Failure(f"no race window to close ({self.describe(self.game)})")
        self.close(race)
        self.wait_game_ended("sway closed the race window")

    def close(self, window):
        self.kill(window)

    def press(self, *keys):
        """Keys named as xdotool names them ("shift+Tab"), pressed in one
        wtype call."""
        commands = []
        for key in keys:
            *modifiers, name = key.split("+")
            for modifier in modifiers:
                commands += ["-M", modifier]
            commands += ["-k", name]
            for modifier in reversed(modifiers):
                commands += ["-m", modifier]
        self.keys(*commands)

    def wait_in(self, what, condition, seconds=STEP_SECONDS, game_may_end=False):
        try:
            return self.wait_for(what, condition, seconds, game_may_end)
        except Failure as failure:
            seen = self.describe(self.game) if self.game.poll() is None else "the game has ended"
            raise Failure(f"{failure} ({seen})") from None

    def wait_active(self, title, after, other_than=None, seconds=STEP_SECONDS):
        return self.wait_in(f"the window {title!r} with the focus after {after}",
                            lambda: next((window for window in self.windows(self.game)
                                          if window["focused"] and window["name"] == title
                                          and (other_than is None or window["id"] != other_than["id"])), None),
                            seconds)

    def wait_gone(self, window, after):
        self.wait_in(f"the window {window['name']!r} to close on {after}",
                     lambda: all(shown["id"] != window["id"] for shown in self.windows(self.game)))

    def frame(self, window, what):
        # Without borders, a window's frame is its client area.
        shown = next((shown for shown in self.windows(self.game) if shown["id"] == window["id"]), None)
        if shown is None:
            raise Failure(f"{what} is not shown ({self.describe(self.game)})")
        return shown["client"]

    def client_picture(self, window, what):
        return self.grab(self.frame(window, what))


def help_by_f1(session):
    scenarios.help_by_f1_in_fresh_games(session, 2)


SCENARIOS = [
    scenarios.window_and_its_frame,
    scenarios.help_by_the_hilfe_button,
    scenarios.race_started_by_space,
    help_by_f1,
    scenarios.error_box_over_the_window,
    scenarios.ended_by_ctrl_q,
]
# Played only when named: it keeps two processors busy for its whole length.
ON_REQUEST = [scenarios.ended_promptly_under_load]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--game", required=True)
    parser.add_argument("--work", required=True, help="folder for the home folder and the logs")
    parser.add_argument("--app-id", required=True, help="the desktop file name the game gives its windows")
    parser.add_argument("--qt-wayland-plugin", required=True,
                        help="Qt's wayland platform plugin, whose absence would only show as a game that never starts")
    for tool in TOOLS:
        parser.add_argument("--" + tool, required=True)
    parser.add_argument("--only", action="append", help="play only the scenario of this name (repeatable)")
    args = parser.parse_args()

    session = SwayGameSession(args)

    def set_up():
        if not os.path.isfile(args.qt_wayland_plugin):
            raise Failure(f"Qt's wayland platform plugin {args.qt_wayland_plugin} is missing")
        session.start(OUTPUT_SIZE, STARTUP_SECONDS)
    chosen = [scenario for scenario in SCENARIOS + ON_REQUEST if scenario.__name__ in args.only] \
        if args.only else SCENARIOS
    return run_scenarios(session, set_up, chosen, after_failure=[
        f"the game's output is in {os.path.join(args.work, 'game.out')}, sway's in "
        f"{os.path.join(args.work, 'sway.log')}"])


if __name__ == "__main__":
    sys.exit(main())
