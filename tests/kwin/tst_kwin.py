#!/usr/bin/python3
"""The game under KDE Plasma's window manager, KWin, on Wayland.

Starts a KWin of its own on a virtual screen (no X server anywhere) with its
focus-stealing prevention as KWin ships it, or at "Extreme", a level players
choose, and plays the real game with real key presses only. It judges by
KWin's own list of windows (which one is active, where they stand) and by
what the game tells a screen reader through AT-SPI (which window it takes as
active, which control has the focus):
- F1 makes help the active window, in many fresh games and many times in one
  running game, and Escape brings the focus back to the control it came from;
- Alt+Tab while help is open leaves help active;
- an invalid stake raises the error box active and over the race window, and
  Return answers it;
- Ctrl+Q and Alt+F4 end the game with exit status 0.

Every process the test starts is ended by its id, also when a step fails.
Each wait has a deadline and fails with a message saying what did not come
and what KWin and AT-SPI showed of the game's windows.
"""

import argparse
import os
import sys
import time

from kwinsession import FOCUS_STEALING_LEVELS, KWinSession
from session import Failure, log, run_scenarios

RACE_TITLE = "Kriechderby"
HELP_TITLE = "Hilfe"
# The error box is titled like the game.
ERROR_TITLE = "Kriechderby"
# The control that has the focus when the race window opens.
START = "Start"
STAKE_FIELD = "Einsatz"

# The race window's focus chain backwards from "Start": "Abbrechen", then the
# stake field.
START_TO_STAKE_BACKWARDS = ["shift+Tab", "shift+Tab"]
STAKE_TO_START = ["Tab", "Tab"]

OUTPUT_SIZE = (1280, 1024)
# How often help is opened: in games of their own, and in one game that goes
# on meanwhile. The fault that once kept help behind the race window came in
# streaks, so one opening proves little.
FRESH_GAMES = 12
OPENINGS_IN_ONE_GAME = 10
# How long a window must stay active to count: a compositor may hand the
# focus on a moment after the key.
SETTLE_SECONDS = 0.5

TOOLS = ("kwin_wayland", "dbus-daemon", "fakeinput")

# Generous, as the machine may be busy.
STARTUP_SECONDS = 60
STEP_SECONDS = 20
EXIT_SECONDS = 15


class KWinGameSession(KWinSession):
    """The game played under the session's KWin, and what KWin and AT-SPI
    show of its windows."""

    def __init__(self, args):
        super().__init__(args.work, {tool: getattr(args, tool.replace("-", "_")) for tool in TOOLS}, STEP_SECONDS,
                         FOCUS_STEALING_LEVELS[args.focus_stealing], trust_input=not args.kwin_permission_checks)
        self.args = args

    def start_game(self):
        env = dict(self.env, QT_QPA_PLATFORM="wayland", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.game = self.spawn("the game", [self.args.game], "game.out", append=True, env=env)
        race = self.wait_in(f"the race window {RACE_TITLE!r}, active", lambda: self.active(RACE_TITLE),
                            STARTUP_SECONDS)
        self.wait_focus(START, "when the race window opens")
        return race

    # -- reading -------------------------------------------------------------

    def active(self, caption):
        """The game's window KWin holds active, if it has that caption and the
        game agrees that it is active; otherwise None."""
        window = next((window for window in self.windows(self.game.pid) if window["active"]), None)
        if window is None or window["caption"] != caption:
            return None
        state = self.accessible_state(self.game.pid)
        if state is None or not any(shown["active"] and shown["name"] == caption for shown in state["windows"]):
            return None
        return window

    def describe(self):
        if self.game.poll() is not None:
            return f"the game has ended with exit status {self.game.returncode}"
        kwin = "; ".join(f"{window['caption']!r} at {window['frame']}" + (" (active)" if window["active"] else "")
                         for window in self.windows(self.game.pid)) or "none"
        other = next((window["caption"] for window in self.windows() if window["active"]
                      and window["pid"] != self.game.pid), None)
        state = self.accessible_state(self.game.pid)
        if state is None:
            atspi = "the game is not on the accessibility bus"
        else:
            atspi = "; ".join(f"{shown['name']!r} ({shown['role']}" + (", active)" if shown["active"] else ")")
                              for shown in state["windows"]) or "none"
            atspi += f"; focus on {state['focused']!r}"
        return (f"KWin's windows of the game: {kwin}" + (f"; active elsewhere: {other!r}" if other else "")
                + f"; AT-SPI: {atspi}")

    def wait_in(self, what, condition, seconds=STEP_SECONDS, game_may_end=False):
        try:
            return self.wait_for(what, condition, seconds, game_may_end)
        except Failure as failure:
            raise Failure(f"{failure} ({self.describe()})") from None

    def wait_active(self, caption, what):
        window = self.wait_in(f"{what}: {caption!r} active", lambda: self.active(caption))
        # Active for a moment only is not enough: the focus must stay.
        time.sleep(SETTLE_SECONDS)
        if not self.active(caption):
            raise Failure(f"{what}: {caption!r} was active, but not {SETTLE_SECONDS} s later ({self.describe()})")
        return window

    def focused(self):
        state = self.accessible_state(self.game.pid)
        return state["focused"] if state else None

    def wait_focus(self, name, what):
        self.wait_in(f"the focus on {name!r} {what}", lambda: self.focused() == name)

    def wait_gone(self, window, what):
        self.wait_in(f"{what} to close",
                     lambda: all(shown["id"] != window["id"] for shown in self.windows(self.game.pid)))

    def wait_exit(self, how):
        self.wait_in(f"the game to end on {how}", lambda: self.game.poll() is not None, EXIT_SECONDS,
                     game_may_end=True)
        if self.game.returncode != 0:
            raise Failure(f"the game ended with exit status {self.game.returncode} on {how}")
        self.game = None


# -- what the player does ------------------------------------------------------------

def help_round_trip(session, race, what):
    """F1 from the race window, then Escape: help must be active in between,
    and the focus must come back to the control it left."""
    before = session.focused()
    session.keys("F1")
    help_window = session.wait_active(HELP_TITLE, f"F1 {what}")
    session.keys("Escape")
    session.wait_gone(help_window, f"help, on Escape {what},")
    session.wait_active(RACE_TITLE, f"Escape {what}")
    session.wait_focus(before, f"again after help closed {what}")
    return help_window


def help_by_f1_in_fresh_games(session):
    for game in range(1, FRESH_GAMES + 1):
        race = session.start_game()
        if game == 1 and race["maximizable"]:
            raise Failure("KWin offers to maximise the race window, whose size is fixed")
        help_round_trip(session, race, f"in fresh game {game}")
        session.keys("ctrl+q")
        session.wait_exit(f"Ctrl+Q in fresh game {game}")
    log(f"  help active after F1 in {FRESH_GAMES} of {FRESH_GAMES} fresh games, the focus back on {START!r}"
        " after Escape")


def help_by_f1_in_a_running_game(session):
    race = session.start_game()
    # A race runs behind help; its first openings fall while the snails move.
    session.keys("space")
    for opening in range(1, OPENINGS_IN_ONE_GAME + 1):
        help_round_trip(session, race, f"opening {opening} in one game")
    log(f"  help active after F1 {OPENINGS_IN_ONE_GAME} of {OPENINGS_IN_ONE_GAME} times in one game")


def alt_tab_while_help_is_open(session):
    race = session.start_game()
    session.keys("F1")
    help_window = session.wait_active(HELP_TITLE, "F1")
    # The race window takes no keys while help is open: landing there would
    # leave the player where no key works.
    session.keys("alt+Tab")
    session.wait_active(HELP_TITLE, "Alt+Tab while help is open")
    session.keys("Escape")
    session.wait_gone(help_window, "help, on Escape after Alt+Tab,")
    session.wait_active(RACE_TITLE, "Escape after Alt+Tab")
    session.wait_focus(START, "again after help closed")
    log("  help stayed active on Alt+Tab; Escape brought the focus back")


def error_box_over_the_race_window(session):
    race = session.start_game()
    # An empty stake field is no number: "Start" answers it with an error box.
    session.keys(*START_TO_STAKE_BACKWARDS)
    session.wait_focus(STAKE_FIELD, "after Shift+Tab twice")
    session.keys("ctrl+a", "BackSpace", *STAKE_TO_START)
    session.wait_focus(START, "after Tab twice from the stake field")
    session.keys("space")

    def box_active():
        window = session.active(ERROR_TITLE)
        return window if window and window["id"] != race["id"] else None
    box = session.wait_in("the error box, active, after \"Start\" with an empty stake", box_active)
    x, y, width, height = box["frame"]
    centre = (x + width // 2, y + height // 2)
    rx, ry, rwidth, rheight = race["frame"]
    if not (rx <= centre[0] < rx + rwidth and ry <= centre[1] < ry + rheight):
        raise Failure(f"the error box at {box['frame']} does not stand over the race window at {race['frame']}")
    log(f"  error box active at {box['frame']}, over the race window at {race['frame']}")
    session.keys("Return")
    session.wait_gone(box, "the error box, answered by Return,")
    session.wait_active(RACE_TITLE, "the error box answered")
    session.wait_focus(START, "after the error box closed")


def ending_the_game(session):
    session.start_game()
    session.keys("ctrl+q")
    session.wait_exit("Ctrl+Q")
    session.start_game()
    session.keys("alt+F4")
    session.wait_exit("Alt+F4 on the race window")
    log("  Ctrl+Q and Alt+F4 each ended the game with exit status 0")


SCENARIOS = [
    help_by_f1_in_fresh_games,
    help_by_f1_in_a_running_game,
    alt_tab_while_help_is_open,
    error_box_over_the_race_window,
    ending_the_game,
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--game", required=True)
    parser.add_argument("--work", required=True, help="folder for the home folder and the logs")
    parser.add_argument("--focus-stealing", choices=sorted(FOCUS_STEALING_LEVELS), required=True,
                        help="KWin's focus-stealing prevention: as it comes, or at its highest")
    parser.add_argument("--kwin-permission-checks", action="store_true",
                        help="let KWin refuse fake input to the test's client, as it does to any unknown program")
    for tool in TOOLS:
        parser.add_argument("--" + tool.replace("_", "-"), dest=tool.replace("-", "_"), required=True)
    args = parser.parse_args()

    session = KWinGameSession(args)
    return run_scenarios(session, lambda: session.start(OUTPUT_SIZE, STARTUP_SECONDS), SCENARIOS, after_failure=[
        f"the game's output is in {os.path.join(args.work, 'game.out')}, KWin's in "
        f"{os.path.join(args.work, 'kwin.log')}"])


if __name__ == "__main__":
    sys.exit(main())
