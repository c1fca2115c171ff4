#!/usr/bin/python3
"""The Windows build of the game played under Wine with real key presses.

Starts its own X server (Xvfb) with Openbox, makes a Wine prefix of its own,
copies the game's folder, as cmake/windows/Folder.cmake lays it out, onto
the prefix's drive C: and starts kriechderby.exe from there, as a player
starts a copy of the folder. Then it plays with real key presses (xdotool,
sent to whichever window has the focus) and checks what the screen shows:
the race window's client area at its size, green, with five snails; a race
started by Space that ends with every lane's place label; help by F1 and
the race window active again after Escape; the error box for an empty stake,
answered by Return; and "Beenden" pressed by keys and Alt+F4 each ending
the game with exit status 0.
The scenarios are those every desktop plays (scenarios.py); Wine declines
the steps that need an accessibility bus. The pictures each check saw last
are kept in the work folder's pictures/.

Every process the test starts is ended by its id, also when a step fails,
and the prefix's own wineserver ends every Windows process; the run fails
if anything with its prefix is left behind, and removes the prefix.
Each wait has a deadline and fails with a message saying what did not come
and which window was active.
"""

import os
import sys

from harness import scenarios
from harness.session import add_tools, arguments, choose, log, run_scenarios, start_test, tools_of
from harness.wine import WineSession

SCREEN = "1280x1024x24"
TOOLS = ("xvfb", "openbox", "xdotool", "wine", "wineboot", "wineserver")


def help_by_f1(session):
    scenarios.help_by_f1_in_fresh_games(session, 1)


SCENARIOS = [
    scenarios.window_and_its_frame,
    scenarios.race_run_to_its_end,
    help_by_f1,
    scenarios.help_by_the_hilfe_button,
    scenarios.error_box_over_the_window,
    scenarios.ended_by_beenden,
    scenarios.ended_by_alt_f4,
]


def main():
    parser = arguments(__doc__.split("\n")[0])
    parser.add_argument("--folder", required=True, help="the game's Windows folder, kriechderby.exe and its DLLs")
    parser.add_argument("--openbox-config", required=True, help="the rc.xml Openbox ships with")
    add_tools(parser, TOOLS)
    args = parser.parse_args()
    # CTest ends a test at its timeout with TERM (see tests/windows/WineTests.cmake):
    # the step under way fails, and the session still ends its Wine.
    start_test(args)

    tools = tools_of(args, TOOLS)
    tools["openbox_config"] = args.openbox_config
    session = WineSession(args.work, tools, args.folder)
    status = run_scenarios(session, lambda: session.start(SCREEN), choose(args, SCENARIOS), after_failure=[
        f"the game's output is in {os.path.join(args.work, 'game.out')}, the pictures in "
        f"{os.path.join(args.work, 'pictures')}"])
    if session.left_behind:
        log("FAIL: Wine left behind: " + "; ".join(session.left_behind))
        return 1
    return status


if __name__ == "__main__":
    sys.exit(main())
