#!/usr/bin/python3
"""The game played with the keyboard alone under a real window manager.

Starts its own X server (Xvfb) and the window manager Openbox with the key
bindings it ships with, then plays the real game with real key presses only
(xdotool, sent to whichever window has the focus): Tab and Shift+Tab to a
button, Space and Return to press it, F1 for help and Ctrl+Q to end the
game, Escape in the help window, and the window
manager's own keys, Alt+F4 to close the active window and Alt+Tab to switch
windows. After each step it checks which of the game's windows are shown
and which one the window manager calls active, and at the end that the game
ended with exit status 0.

Every process the test starts is ended by its id, also when a step fails.
Each wait has a deadline and fails with a message saying what did not come
and which windows were there.
"""

import argparse
import sys
import time
import xml.etree.ElementTree as ElementTree

from session import Failure, log, run_scenarios, stacks
from xsession import XSession

RACE_TITLE = "^Kriechderby"
HELP_TITLE = "^Hilfe$"

# The race window's focus chain at start-up begins on "Start"; going
# backwards from there come "Abbrechen", the stake field, then "Hilfe".
START_TO_HELP_BACKWARDS = ["shift+Tab"] * 3
START_TO_QUIT = ["Tab"]
# Forwards from "Start": "Beenden", the winner bet, the two money fields,
# "Vorbereitung" and the five place bets, then "Unterbrechen", which joins
# the chain while a race runs. Pausing the race disables it and hands the
# focus on to "Fortsetzen", enabled by the same press; "Hilfe" comes next.
START_TO_PAUSE_WHILE_RACING = ["Tab"] * 11
PAUSE_TO_HELP = ["Tab"]

# What the window manager must bind for this test, as Openbox names keys.
NEEDED_BINDINGS = {"A-F4": "Close", "A-Tab": "NextWindow"}
OPENBOX_NAMESPACE = "{http://openbox.org/3.4/rc}"

# Generous, as the machine may be busy.
STARTUP_SECONDS = 60
STEP_SECONDS = 30
EXIT_SECONDS = 15
KEY_DELAY_MS = 40


class OpenboxSession(XSession):
    """An X session with Openbox managing the windows of the game played."""

    def __init__(self, args):
        super().__init__(args.work, args.xdotool, STEP_SECONDS, vital=("Xvfb", "Openbox"))
        self.args = args

    def prepare(self):
        super().prepare()
        # Openbox would otherwise try to join the player's desktop session.
        self.env.pop("SESSION_MANAGER", None)

    def start_openbox(self):
        super().start_openbox(self.args.openbox, self.args.openbox_config, STARTUP_SECONDS)

    # -- the game ---------------------------------------------------------------

    def start_game(self):
        env = dict(self.env, QT_QPA_PLATFORM="xcb")
        game = self.spawn("the game", [self.args.game], "game.out", append=True, env=env)
        self.game = game
        race = self.wait_for("the race window", lambda: self.visible_windows(game, RACE_TITLE),
                             STARTUP_SECONDS)[0]
        # The window manager hands a new window the focus by itself.
        self.wait_until_active(game, race, "the race window", STARTUP_SECONDS)
        return game, race

    def keys(self, *keys):
        self.xdotool("key", "--delay", KEY_DELAY_MS, *keys)

    def describe(self, game):
        """Which window is active and which of the game's windows are shown."""
        def named(window):
            return f"{window} {self.window_name(window)!r}" if window else "none"
        shown = [named(window) for window in self.visible_windows(game)] if game.poll() is None else []
        return f"active window: {named(self.active_window())}; the game's windows: {', '.join(shown) or 'none'}"

    def wait_in(self, game, what, condition, seconds=STEP_SECONDS):
        try:
            return self.wait_for(what, condition, seconds)
        except Failure as failure:
            raise Failure(f"{failure} ({self.describe(game)})") from None

    def wait_until_active(self, game, window, what, seconds=STEP_SECONDS):
        self.wait_in(game, f"{what} to be the active window", lambda: self.active_window() == window, seconds)

    def wait_for_help(self, game, after):
        help_window = self.wait_in(game, f"the help window after {after}",
                                   lambda: self.visible_windows(game, HELP_TITLE))[0]
        self.wait_until_active(game, help_window, "the help window")
        # The game asks for help to be activated too; a key sent before that
        # request went out would see the focus taken back from where it went.
        self.wait_for_game_to_catch_up(help_window, after)
        return help_window

    def wait_help_gone(self, game, race, after):
        self.wait_in(game, f"the help window to close on {after}", lambda: not self.visible_windows(game, HELP_TITLE))
        self.wait_until_active(game, race, f"the race window, after {after} closed help,")

    def wait_game_ended(self, game, after):
        started = time.monotonic()
        try:
            self.wait_for(f"the game to end after {after}", lambda: game.poll() is not None, EXIT_SECONDS,
                          game_may_end=True)
        except Failure as failure:
            raise Failure(f"{failure} ({self.describe(game)})\n{stacks(game)}") from None
        if game.returncode != 0:
            raise Failure(f"the game ended with exit status {game.returncode} after {after}")
        log(f"  the game ended with exit status 0 {time.monotonic() - started:.1f} s after {after}")


# -- what the player does ---------------------------------------------------------

def help_closed_by_the_window_manager_and_opened_again(session):
    game, race = session.start_game()
    session.keys(*START_TO_HELP_BACKWARDS, "space")
    session.wait_for_help(game, "Shift+Tab to \"Hilfe\" and Space")
    session.keys("alt+F4")
    session.wait_help_gone(game, race, "Alt+F4")
    # Space opens help again only if the race window takes keys again and
    # its focus came back to "Hilfe".
    session.keys("space")
    session.wait_for_help(game, "Space on \"Hilfe\" after help closed by Alt+F4")
    session.keys("Escape")
    session.wait_help_gone(game, race, "Escape")
    session.keys("space")
    session.wait_for_help(game, "Space on \"Hilfe\" after help closed by Escape")
    session.keys("Escape")
    session.wait_help_gone(game, race, "Escape")
    session.keys("alt+F4")
    session.wait_game_ended(game, "Alt+F4 on the race window")


def both_windows_closed_by_the_window_manager(session):
    game, race = session.start_game()
    session.keys(*START_TO_HELP_BACKWARDS, "space")
    session.wait_for_help(game, "Shift+Tab to \"Hilfe\" and Space")
    session.keys("alt+F4")
    session.wait_help_gone(game, race, "Alt+F4")
    session.keys("alt+F4")
    session.wait_game_ended(game, "Alt+F4 on help, then on the race window")


def switching_away_from_help_comes_back_to_it(session):
    game, race = session.start_game()
    session.keys(*START_TO_HELP_BACKWARDS, "space")
    help_window = session.wait_for_help(game, "Shift+Tab to \"Hilfe\" and Space")
    # Alt+Tab lands on the race window, where no key works while help is
    # open; it hands the focus straight back, as a window blocked by a dialog
    # does. Help was active before the switch too, so only a count of the
    # switches tells that the race window had its turn.
    watch = session.watch_activation()
    try:
        session.keys("alt+Tab")
        session.wait_in(game, "the switch to the race window and back to help after Alt+Tab",
                        lambda: watch.changes() >= 2 and session.active_window() == help_window)
    finally:
        watch.close()
    session.wait_for_game_to_catch_up(help_window, "Alt+Tab back to help")
    # Escape reaches help only if help has the keyboard.
    session.keys("Escape")
    session.wait_help_gone(game, race, "Escape after Alt+Tab")
    session.keys("alt+F4")
    session.wait_game_ended(game, "Alt+F4 on the race window")


def race_started_and_help_opened_behind_it(session):
    game, race = session.start_game()
    # Space on "Start", where the focus is at first, starts a race, and
    # "Unterbrechen" pauses it at once: a race takes more than a hundred
    # ticks of 50 ms (no step is longer than 4 of its 409 pixels), far longer
    # than the keys to "Unterbrechen". Paused, the race cannot end while the
    # keys to "Hilfe" are on their way, so they land the same every time.
    session.keys("space", *START_TO_PAUSE_WHILE_RACING, "space", *PAUSE_TO_HELP, "space")
    session.wait_for_help(game, "Space on \"Start\", Tab to \"Unterbrechen\" and Space, Tab to \"Hilfe\" and "
                          "Space")
    session.keys("alt+F4")
    session.wait_help_gone(game, race, "Alt+F4")
    session.keys("alt+F4")
    session.wait_game_ended(game, "Alt+F4 on the race window after a race started")


def quit_button_pressed_by_keyboard(session):
    game, _ = session.start_game()
    session.keys(*START_TO_QUIT, "space")
    session.wait_game_ended(game, "Tab to \"Beenden\" and Space")


def window_keys_and_return(session):
    game, race = session.start_game()
    # F1 and Ctrl+Q belong to the window, wherever its focus is; Return
    # presses the focused button as Space does.
    session.key_alone("F1", KEY_DELAY_MS)
    session.wait_for_help(game, "F1")
    session.keys("Escape")
    session.wait_help_gone(game, race, "Escape")
    session.keys(*START_TO_HELP_BACKWARDS, "Return")
    session.wait_for_help(game, "Shift+Tab to \"Hilfe\" and Return")
    session.keys("Escape")
    session.wait_help_gone(game, race, "Escape")
    session.keys("ctrl+q")
    session.wait_game_ended(game, "Ctrl+Q")


SCENARIOS = [
    window_keys_and_return,
    help_closed_by_the_window_manager_and_opened_again,
    both_windows_closed_by_the_window_manager,
    switching_away_from_help_comes_back_to_it,
    race_started_and_help_opened_behind_it,
    quit_button_pressed_by_keyboard,
]


def check_bindings(path):
    """Fails unless the configuration binds each key this test relies on."""
    try:
        root = ElementTree.parse(path).getroot()
    except (OSError, ElementTree.ParseError) as error:
        raise Failure(f"cannot read Openbox's configuration {path}: {error}") from None
    bound = {}
    for keybind in root.iter(f"{OPENBOX_NAMESPACE}keybind"):
        actions = [action.get("name") for action in keybind.findall(f"{OPENBOX_NAMESPACE}action")]
        bound[keybind.get("key")] = actions
    for key, action in NEEDED_BINDINGS.items():
        if action not in bound.get(key, []):
            raise Failure(f"{path} does not bind {key} to {action} (it binds {bound.get(key, 'nothing')})")
    log(f"{path} binds " + ", ".join(f"{key} to {action}" for key, action in NEEDED_BINDINGS.items()))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--game", required=True)
    parser.add_argument("--work", required=True, help="folder for the home folder and the logs")
    parser.add_argument("--openbox-config", required=True, help="the rc.xml Openbox ships with")
    for tool in ("xvfb", "openbox", "xdotool"):
        parser.add_argument("--" + tool, required=True)
    args = parser.parse_args()

    session = OpenboxSession(args)

    def set_up():
        session.prepare()
        check_bindings(args.openbox_config)
        session.start_x(args.xvfb, "1280x1024x24", STARTUP_SECONDS)
        session.start_openbox()
    return run_scenarios(session, set_up, SCENARIOS)


if __name__ == "__main__":
    sys.exit(main())
