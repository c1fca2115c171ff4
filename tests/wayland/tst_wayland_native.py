#!/usr/bin/python3
"""The game as a native Wayland client under a real compositor.

Starts a headless sway of its own and plays the real game on Qt's wayland
platform (no X server anywhere) with real key presses only (wtype, sent to
whichever window sway has focused). It checks what sway reports of the
game's windows (their client sizes, which one has the focus) and what the
screen shows (grim): the race window's first frame, help opened and closed
by keys with the focus back on "Hilfe", a race started by Space whose snails
move, an error box raised and answered by keys, help by F1 and the end by
Ctrl+Q, and that closing the race window through sway ends the program with
exit status 0.

Every process the test starts is ended by its id, also when a step fails.
Each wait has a deadline and fails with a message saying what did not come
and which of the game's windows sway showed.
"""

import argparse
import os
import re
import sys

from session import Failure, log, run_scenarios
from snails import HOME_LEFT, LANES, START_LINE_X, is_shell, lane_middle, snail_fronts
from waylandsession import WaylandSession

RACE_TITLE = "Kriechderby"
HELP_TITLE = "Hilfe"
# The error box is titled like the game.
ERROR_TITLE = "Kriechderby"

# Client sizes in pixels, as the windows are laid out.
RACE_SIZE = (744, 552)
HELP_SIZE = (802, 556)
OUTPUT_SIZE = (1280, 1024)


def expected_colours():
    """The colours every test expects, read from the tests' one list of them,
    expectedcolours.h, as (red, green, blue) by name."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "expectedcolours.h")
    with open(path, encoding="utf-8") as f:
        found = re.findall(r"QColor\s+(\w+)\((\d+),\s*(\d+),\s*(\d+)\)", f.read())
    return {name: (int(red), int(green), int(blue)) for name, red, green, blue in found}


EXPECTED = expected_colours()
GREEN = EXPECTED["Green"]  # the race window's background
BLUE = EXPECTED["Blue"]    # the help window's background
# Places inside each window where no control lies, in client coordinates.
RACE_FREE = [(5, 5), (300, 200), (560, 300), (740, 548)]
HELP_FREE = [(5, 5), (500, 150), (580, 430), (798, 552)]

# Focus chain of the race window at start-up: it begins on "Start"; going
# backwards come "Abbrechen", the stake field "Einsatz", then "Hilfe".
START_TO_STAKE_BACKWARDS = ["-M", "shift", "-k", "Tab", "-k", "Tab", "-m", "shift"]
START_TO_HELP_BACKWARDS = ["-M", "shift", "-k", "Tab", "-k", "Tab", "-k", "Tab", "-m", "shift"]
STAKE_TO_START = ["-k", "Tab", "-k", "Tab"]

TOOLS = ("sway", "swaymsg", "wtype", "grim", "setpriv")

# Generous, as the machine may be busy.
STARTUP_SECONDS = 60
STEP_SECONDS = 30
EXIT_SECONDS = 15


class SwayGameSession(WaylandSession):
    """The game played under the session's sway, and what sway and the
    screen show of its windows."""

    def __init__(self, args):
        tools = {tool: getattr(args, tool) for tool in TOOLS}
        super().__init__(args.work, tools, args.app_id, STEP_SECONDS)
        self.args = args

    def start_game(self):
        env = dict(self.env, QT_QPA_PLATFORM="wayland")
        self.game = self.spawn("the game", [self.args.game], "game.out", append=True, env=env)
        race = self.wait_in(f"the race window {RACE_TITLE!r} with the focus",
                            lambda: self.focused(RACE_TITLE), STARTUP_SECONDS)
        # Sway floats the game's windows by this id; without it they would be
        # tiled to the screen's size.
        if race["app_id"] != self.args.app_id:
            raise Failure(f"the race window's app_id is {race['app_id']!r}, not {self.args.app_id!r}")
        log(f"  race window: sway's window {race['id']}, client area {race['client']}")
        return race

    def focused(self, title):
        return next((window for window in self.windows(self.game)
                     if window["focused"] and window["name"] == title), None)

    def wait_in(self, what, condition, seconds=STEP_SECONDS, game_may_end=False):
        try:
            return self.wait_for(what, condition, seconds, game_may_end)
        except Failure as failure:
            seen = self.describe(self.game) if self.game.poll() is None else "the game has ended"
            raise Failure(f"{failure} ({seen})") from None

    def wait_gone(self, window, what):
        self.wait_in(f"{what} to close",
                     lambda: all(shown["id"] != window["id"] for shown in self.windows(self.game)))

    def wait_focused_again(self, window, what):
        self.wait_in(f"{what} to have the focus again",
                     lambda: any(shown["id"] == window["id"] and shown["focused"]
                                 for shown in self.windows(self.game)))

    def wait_picture(self, window, what, check):
        """Grabs the window's client area until check(picture) passes; the
        compositor shows a frame in its own time. check returns None when
        the picture is right, else what is wrong with it."""
        grabbed = False
        problem = None

        def right():
            nonlocal grabbed, problem
            grabbed = False
            picture = self.grab(window["client"])
            grabbed, problem = True, check(picture)
            return problem is None
        try:
            self.wait_in(what, right)
        except Failure as failure:
            # A grab that failed left no picture to judge, and an earlier
            # picture's fault would hide the grab's own reason.
            if not grabbed:
                raise
            raise Failure(f"{failure}: {problem}") from None

    def close_and_expect_exit(self, race):
        self.kill(race)
        self.wait_in("the game to end after sway closed the race window", lambda: self.game.poll() is not None,
                     EXIT_SECONDS, game_may_end=True)
        if self.game.returncode != 0:
            raise Failure(f"the game ended with exit status {self.game.returncode} after sway closed the race window")
        log("  sway closed the race window; the game ended with exit status 0")


def check_size(window, size, what):
    if window["client"][2:] != size:
        raise Failure(f"{what} is {window['client'][2]}x{window['client'][3]} client pixels,"
                      f" not {size[0]}x{size[1]}")


def background_problem(picture, free, colour):
    for x, y in free:
        if picture.pixel(x, y) != colour:
            return f"at ({x}, {y}) the colour is {picture.pixel(x, y)}, not {colour}"
    return None


# -- what the player does ------------------------------------------------------------

def first_frame_and_help_by_keys(session):
    race = session.start_game()
    check_size(race, RACE_SIZE, "the race window")

    def first_frame(picture):
        problem = background_problem(picture, RACE_FREE, GREEN)
        if problem:
            return problem
        for k in range(LANES):
            middle = (HOME_LEFT + 22, lane_middle(k))
            if not is_shell(picture.pixel(*middle)):
                return f"snail {k + 1} shows no shell at {middle}: {picture.pixel(*middle)}"
        return None
    session.wait_picture(race, "the race window's first frame", first_frame)
    log("  the race window shows green grass and five snails at home")

    session.keys(*START_TO_HELP_BACKWARDS, "-k", "space")
    help_window = session.wait_in("the help window after Shift+Tab to \"Hilfe\" and Space",
                                  lambda: session.focused(HELP_TITLE))
    check_size(help_window, HELP_SIZE, "the help window")
    session.wait_picture(help_window, "the help window's blue background",
                         lambda picture: background_problem(picture, HELP_FREE, BLUE))
    log(f"  help opened by keys: client area {help_window['client']}")

    session.keys("-k", "Escape")
    session.wait_gone(help_window, "the help window, on Escape,")
    session.wait_focused_again(race, "the race window, after Escape closed help,")
    # Space opens help again only if the race window takes keys again and
    # its focus came back to "Hilfe".
    session.keys("-k", "space")
    help_window = session.wait_in("the help window after Space on \"Hilfe\" once help had closed",
                                  lambda: session.focused(HELP_TITLE))
    session.keys("-k", "Escape")
    session.wait_gone(help_window, "the help window, on Escape,")
    session.wait_focused_again(race, "the race window, after Escape closed help,")
    log("  help closed by Escape and opened again by Space: the focus came back to \"Hilfe\"")
    session.close_and_expect_exit(race)


def race_started_by_keys(session):
    race = session.start_game()
    home = [None]

    def at_home(picture):
        home[0] = snail_fronts(picture)
        return None if all(front is not None for front in home[0]) else f"snail fronts {home[0]}"
    session.wait_picture(race, "five snails at home", at_home)

    # "Start" has the focus at first. A race takes more than a hundred
    # ticks of 50 ms, so the snails are seen on their way.
    session.keys("-k", "space")
    moved = [None]

    def under_way(picture):
        fronts = snail_fronts(picture)
        if all(front is not None and front > START_LINE_X for front in fronts):
            moved[0] = fronts
            return None
        return f"snail fronts {fronts}, at home {home[0]}"
    session.wait_picture(race, "every snail past the start line after Space on \"Start\"", under_way)
    log(f"  snails moved by Space: fronts at home {home[0]}, then {moved[0]}")

    def further(picture):
        fronts = snail_fronts(picture)
        if max(front or 0 for front in fronts) > max(moved[0]):
            return None
        return f"snail fronts {fronts}, before {moved[0]}"
    session.wait_picture(race, "the leading snail further right a moment later", further)
    session.close_and_expect_exit(race)


def error_box_answered_by_keys(session):
    race = session.start_game()
    # An empty stake field is no number: "Start" answers it with an error box.
    session.keys(*START_TO_STAKE_BACKWARDS, "-M", "ctrl", "-k", "a", "-m", "ctrl", "-k", "BackSpace",
                 *STAKE_TO_START, "-k", "space")
    box = session.wait_in(f"an error box {ERROR_TITLE!r} with the focus after the stake field was emptied"
                          " and \"Start\" pressed by keys",
                          lambda: next((window for window in session.windows(session.game)
                                        if window["id"] != race["id"] and window["focused"]
                                        and window["name"] == ERROR_TITLE), None))
    log(f"  error box raised by keys: sway's window {box['id']}, client area {box['client']}")
    session.keys("-k", "Return")
    session.wait_gone(box, "the error box, answered by Return,")
    session.wait_focused_again(race, "the race window, after the error box closed,")
    log("  error box answered by Return")
    session.close_and_expect_exit(race)


def help_by_f1_and_quit_by_ctrl_q(session):
    race = session.start_game()
    # The window's own keys, wherever its focus is: F1 to help, Ctrl+Q to end.
    session.keys("-k", "F1")
    help_window = session.wait_in("the help window after F1", lambda: session.focused(HELP_TITLE))
    session.keys("-k", "Escape")
    session.wait_gone(help_window, "the help window, on Escape,")
    session.wait_focused_again(race, "the race window, after Escape closed help,")
    log("  help opened by F1 and closed by Escape")
    session.keys("-M", "ctrl", "-k", "q", "-m", "ctrl")
    session.wait_in("the game to end after Ctrl+Q", lambda: session.game.poll() is not None, EXIT_SECONDS,
                    game_may_end=True)
    if session.game.returncode != 0:
        raise Failure(f"the game ended with exit status {session.game.returncode} after Ctrl+Q")
    log("  Ctrl+Q ended the game with exit status 0")


SCENARIOS = [
    first_frame_and_help_by_keys,
    race_started_by_keys,
    error_box_answered_by_keys,
    help_by_f1_and_quit_by_ctrl_q,
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--game", required=True)
    parser.add_argument("--work", required=True, help="folder for the home folder and the logs")
    parser.add_argument("--app-id", required=True, help="the desktop file name the game gives its windows")
    parser.add_argument("--qt-wayland-plugin", required=True,
                        help="Qt's wayland platform plugin, whose absence would only show as a game that never starts")
    for tool in TOOLS:
        parser.add_argument("--" + tool, required=True)
    args = parser.parse_args()

    session = SwayGameSession(args)

    def set_up():
        if not os.path.isfile(args.qt_wayland_plugin):
            raise Failure(f"Qt's wayland platform plugin {args.qt_wayland_plugin} is missing")
        session.start(OUTPUT_SIZE, STARTUP_SECONDS)
    return run_scenarios(session, set_up, SCENARIOS, after_failure=[
        f"the game's output is in {os.path.join(args.work, 'game.out')}, sway's in "
        f"{os.path.join(args.work, 'sway.log')}"])


if __name__ == "__main__":
    sys.exit(main())
