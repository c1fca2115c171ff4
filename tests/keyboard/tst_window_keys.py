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
ended with exit status 0. It plays the scenarios every desktop plays
(harness/scenarios.py) too, through the harness's Openbox driver.

Every process the test starts is ended by its id, also when a step fails.
Each wait has a deadline and fails with a message saying what did not come
and which windows were there.
"""

import sys
import xml.etree.ElementTree as ElementTree

from harness import scenarios
from harness.driver import add_game_arguments
from harness.openbox import OpenboxDriver
from harness.scenarios import HELP_TITLE, RACE_TITLE, START_TO_HELP_BACKWARDS
from harness.session import Failure, add_tools, arguments, choose, log, run_scenarios, start_test, tools_of

# Forwards from "Start": "Beenden", the winner bet, the two money fields,
# "Vorbereitung" and the five place bets, then "Unterbrechen", which joins
# the chain while a race runs. Pausing the race disables it and hands the
# focus on to "Fortsetzen", enabled by the same press; "Hilfe" comes next.
START_TO_PAUSE_WHILE_RACING = ["Tab"] * 11
PAUSE_TO_HELP = ["Tab"]

# What the window manager must bind for this test, as Openbox names keys.
NEEDED_BINDINGS = {"A-F4": "Close", "A-Tab": "NextWindow"}
OPENBOX_NAMESPACE = "{http://openbox.org/3.4/rc}"

TOOLS = ("xvfb", "openbox", "xdotool")

# Generous, as the machine may be busy.
STARTUP_SECONDS = 60
STEP_SECONDS = 30


def help_gone(session, help_window, after):
    session.wait_gone(help_window, after)
    session.wait_active(RACE_TITLE, f"{after} closed help")


# -- what the player does ---------------------------------------------------------

def help_closed_by_the_window_manager_and_opened_again(session):
    session.start_game()
    session.press(*START_TO_HELP_BACKWARDS, "space")
    help_window = session.wait_active(HELP_TITLE, "Shift+Tab to \"Hilfe\" and Space")
    session.press("alt+F4")
    help_gone(session, help_window, "Alt+F4")
    # Space opens help again only if the race window takes keys again and
    # its focus came back to "Hilfe".
    session.press("space")
    help_window = session.wait_active(HELP_TITLE, "Space on \"Hilfe\" after help closed by Alt+F4")
    session.press("Escape")
    help_gone(session, help_window, "Escape")
    session.press("space")
    help_window = session.wait_active(HELP_TITLE, "Space on \"Hilfe\" after help closed by Escape")
    session.press("Escape")
    help_gone(session, help_window, "Escape")
    session.press("alt+F4")
    session.wait_game_ended("Alt+F4 on the race window")


def both_windows_closed_by_the_window_manager(session):
    session.start_game()
    session.press(*START_TO_HELP_BACKWARDS, "space")
    help_window = session.wait_active(HELP_TITLE, "Shift+Tab to \"Hilfe\" and Space")
    session.press("alt+F4")
    help_gone(session, help_window, "Alt+F4")
    session.press("alt+F4")
    session.wait_game_ended("Alt+F4 on help, then on the race window")


def switching_away_from_help_comes_back_to_it(session):
    session.start_game()
    session.press(*START_TO_HELP_BACKWARDS, "space")
    help_window = session.wait_active(HELP_TITLE, "Shift+Tab to \"Hilfe\" and Space")
    # Alt+Tab lands on the race window, where no key works while help is
    # open; it hands the focus straight back, as a window blocked by a dialog
    # does. Help was active before the switch too, so only a count of the
    # switches tells that the race window had its turn.
    watch = session.watch_activation()
    try:
        session.press("alt+Tab")
        session.wait_in("the switch to the race window and back to help after Alt+Tab",
                        lambda: watch.changes() >= 2 and session.active_window() == help_window)
    finally:
        watch.close()
    session.wait_for_game_to_catch_up(help_window, "Alt+Tab back to help")
    # Escape reaches help only if help has the keyboard.
    session.press("Escape")
    help_gone(session, help_window, "Escape after Alt+Tab")
    session.press("alt+F4")
    session.wait_game_ended("Alt+F4 on the race window")


def race_started_and_help_opened_behind_it(session):
    session.start_game()
    # Space on "Start", where the focus is at first, starts a race, and
    # "Unterbrechen" pauses it at once: a race takes more than a hundred
    # ticks of 50 ms (no step is longer than 4 of its 409 pixels), far longer
    # than the keys to "Unterbrechen". Paused, the race cannot end while the
    # keys to "Hilfe" are on their way, so they land the same every time.
    session.press("space", *START_TO_PAUSE_WHILE_RACING, "space", *PAUSE_TO_HELP, "space")
    help_window = session.wait_active(HELP_TITLE, "Space on \"Start\", Tab to \"Unterbrechen\" and Space, Tab to "
                                      "\"Hilfe\" and Space")
    session.press("alt+F4")
    help_gone(session, help_window, "Alt+F4")
    session.press("alt+F4")
    session.wait_game_ended("Alt+F4 on the race window after a race started")


def window_keys_and_return(session):
    session.start_game()
    # F1 and Ctrl+Q belong to the window, wherever its focus is; Return
    # presses the focused button as Space does. F1 goes by its key code, with
    # no modifier held (see XSession.key_alone).
    session.press("F1")
    help_window = session.wait_active(HELP_TITLE, "F1")
    session.press("Escape")
    help_gone(session, help_window, "Escape")
    session.press(*START_TO_HELP_BACKWARDS, "Return")
    help_window = session.wait_active(HELP_TITLE, "Shift+Tab to \"Hilfe\" and Return")
    session.press("Escape")
    help_gone(session, help_window, "Escape")
    session.press("ctrl+q")
    session.wait_game_ended("Ctrl+Q")


def help_by_f1(session):
    scenarios.help_by_f1_in_fresh_games(session, 2)


def help_by_f1_in_a_running_game(session):
    scenarios.help_by_f1_in_a_running_game(session, 3)


SCENARIOS = [
    window_keys_and_return,
    help_closed_by_the_window_manager_and_opened_again,
    both_windows_closed_by_the_window_manager,
    switching_away_from_help_comes_back_to_it,
    race_started_and_help_opened_behind_it,
    # Tab to "Beenden" and Space.
    scenarios.ended_by_beenden,
    scenarios.window_and_its_frame,
    scenarios.help_by_the_hilfe_button,
    scenarios.race_started_by_space,
    scenarios.race_run_to_its_end,
    help_by_f1,
    help_by_f1_in_a_running_game,
    scenarios.error_box_over_the_window,
    scenarios.maximise_changes_nothing,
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
    parser = arguments(__doc__.split("\n")[0])
    add_game_arguments(parser)
    parser.add_argument("--openbox-config", required=True, help="the rc.xml Openbox ships with")
    add_tools(parser, TOOLS)
    args = parser.parse_args()
    start_test(args)

    tools = tools_of(args, TOOLS + ("game",))
    tools["openbox_config"] = args.openbox_config
    session = OpenboxDriver(args.work, tools, STEP_SECONDS)

    def set_up():
        check_bindings(args.openbox_config)
        session.start("1280x1024x24", STARTUP_SECONDS)
    return run_scenarios(session, set_up, choose(args, SCENARIOS))


if __name__ == "__main__":
    sys.exit(main())
