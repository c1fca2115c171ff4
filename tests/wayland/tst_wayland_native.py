#!/usr/bin/python3
"""The game as a native Wayland client under a real compositor.

Starts a headless sway of its own and plays the real game on Qt's wayland
platform (no X server anywhere) with real key presses only (wtype, sent to
whichever window sway has focused). It checks what sway reports of the
game's windows (their client sizes, which one has the focus) and what the
screen shows (grim): the race window's first frame, help opened and closed
by keys with the focus back on "Hilfe", the Tab order, a race started by
Space whose snails move and one run to its end, help by F1 and closed by
Escape in fresh games and in a running one, an error box raised over the
race window and answered by keys, and the end by Ctrl+Q and by sway closing
the race window, each with exit status 0.
The scenarios are those every desktop plays (harness/scenarios.py); the
control with the focus comes from the accessibility bus of the session's own
session bus, and sway declines the steps that need the pointer or a frame.

Every process the test starts is ended by its id, also when a step fails.
Each wait has a deadline and fails with a message saying what did not come
and which of the game's windows sway showed.
"""

import os
import sys

from harness import scenarios
from harness.driver import add_game_arguments, require_wayland_plugin
from harness.session import add_tools, arguments, choose, run_scenarios, start_test, tools_of
from harness.sway import SwayDriver

OUTPUT_SIZE = (1280, 1024)

TOOLS = ("sway", "swaymsg", "wtype", "grim", "setpriv", "dbus-daemon")

# Generous, as the machine may be busy.
STARTUP_SECONDS = 60
STEP_SECONDS = 30


def help_by_f1(session):
    scenarios.help_by_f1_in_fresh_games(session, 2)


def help_by_f1_in_a_running_game(session):
    scenarios.help_by_f1_in_a_running_game(session, 3)


SCENARIOS = [
    scenarios.window_and_its_frame,
    scenarios.help_by_the_hilfe_button,
    scenarios.tab_order,
    scenarios.race_started_by_space,
    scenarios.race_run_to_its_end,
    help_by_f1,
    help_by_f1_in_a_running_game,
    scenarios.error_box_over_the_window,
    scenarios.ended_by_ctrl_q,
]
# Played only when named: it keeps two processors busy for its whole length.
ON_REQUEST = [scenarios.ended_promptly_under_load]


def main():
    parser = arguments(__doc__.split("\n")[0])
    add_game_arguments(parser, wayland=True)
    add_tools(parser, TOOLS)
    args = parser.parse_args()
    start_test(args)

    tools = tools_of(args, TOOLS)
    tools["game"] = args.game
    session = SwayDriver(args.work, tools, args.app_id, STEP_SECONDS)

    def set_up():
        require_wayland_plugin(args)
        session.start(OUTPUT_SIZE, STARTUP_SECONDS)
    return run_scenarios(session, set_up, choose(args, SCENARIOS, ON_REQUEST), after_failure=[
        f"the game's output is in {os.path.join(args.work, 'game.out')}, sway's in "
        f"{os.path.join(args.work, 'sway.log')}"])


if __name__ == "__main__":
    sys.exit(main())
