#!/usr/bin/python3
"""The game under KDE Plasma's window manager, KWin, on Wayland.

Starts a KWin of its own on a virtual screen (no X server anywhere) with its
focus-stealing prevention as KWin ships it, or at "Extreme", a level players
choose, and plays the real game with real key presses. KWin 6 at "Extreme"
activates no new window by itself, so there the player clicks the race window
of each new game first, as players at that level do, and only where KWin did
not activate it; every other step is taken by keys. It judges by
KWin's own list of windows (which one is active, where they stand) and by
what the game tells a screen reader through AT-SPI (which window it takes as
active, which control has the focus):
- the race window's role and frame, help opened by the "Hilfe" button with
  the focus back on it, and the Tab order, as every desktop plays them;
- KWin offers no maximise for the fixed-size race window;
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

import os
import re
import subprocess
import sys

from harness import scenarios
from harness.kwin import FOCUS_STEALING_LEVELS, KWinSession
from harness.scenarios import HELP_TITLE
from harness.session import Failure, add_tools, arguments, choose, log, run_scenarios, start_test, tools_of

OUTPUT_SIZE = (1280, 1024)
# How often help is opened: in games of their own, and in one game that goes
# on meanwhile. The fault that once kept help behind the race window came in
# streaks, so one opening proves little.
FRESH_GAMES = 12
OPENINGS_IN_ONE_GAME = 10

TOOLS = ("game", "kwin_wayland", "dbus-daemon", "fakeinput")

# Generous, as the machine may be busy.
STARTUP_SECONDS = 60
STEP_SECONDS = 20


def frame_fits_a_fixed_window(session):
    # KWin's own: whether KWin offers to maximise a window, as its frame and
    # window menu show it.
    race = session.start_game()
    if race["maximizable"]:
        raise Failure("KWin offers to maximise the race window, whose size is fixed")
    session.press("F1")
    help_window = session.wait_active(HELP_TITLE, "F1")
    if not help_window["maximizable"]:
        raise Failure("KWin does not offer to maximise help, which may be resized")
    log("  KWin offers no maximise for the race window, and does for help")
    session.press("Escape")
    session.wait_gone(help_window, "Escape in help")
    session.end_game()


def help_by_f1_in_fresh_games(session):
    scenarios.help_by_f1_in_fresh_games(session, FRESH_GAMES)


def help_by_f1_in_a_running_game(session):
    scenarios.help_by_f1_in_a_running_game(session, OPENINGS_IN_ONE_GAME)


SCENARIOS = [
    scenarios.window_and_its_frame,
    scenarios.help_by_the_hilfe_button,
    scenarios.tab_order,
    frame_fits_a_fixed_window,
    help_by_f1_in_fresh_games,
    help_by_f1_in_a_running_game,
    scenarios.alt_tab_while_help_is_open,
    scenarios.error_box_over_the_window,
    scenarios.ended_by_ctrl_q,
    scenarios.ended_by_alt_f4,
]
# Played only when named: it keeps two processors busy for its whole length.
ON_REQUEST = [scenarios.ended_promptly_under_load]


def kwin_major_version(kwin_wayland):
    """The major version `kwin_wayland --version` reports, such as 6 for
    "kwin 6.3.6"; 0 when it reports none, or cannot run at all (Debian 12's
    binary, whose file capability the machine may not grant: KWin 5)."""
    try:
        done = subprocess.run([kwin_wayland, "--version"], capture_output=True, text=True, timeout=30,
                              stdin=subprocess.DEVNULL)
    except (OSError, subprocess.TimeoutExpired):
        return 0
    match = re.search(r"^kwin\S* (\d+)\.", done.stdout, re.MULTILINE)
    return int(match.group(1)) if match else 0


def main():
    parser = arguments(__doc__.split("\n")[0])
    parser.add_argument("--focus-stealing", choices=sorted(FOCUS_STEALING_LEVELS), required=True,
                        help="KWin's focus-stealing prevention: as it comes, or at its highest")
    parser.add_argument("--kwin-permission-checks", action="store_true",
                        help="let KWin refuse fake input to the test's client, as it does to any unknown program")
    add_tools(parser, TOOLS)
    args = parser.parse_args()
    start_test(args)
    chosen = choose(args, SCENARIOS, ON_REQUEST)

    # KWin 6 at "Extreme" activates no new window at all, the game's first
    # included (seen with Plasma 6.3): a player clicks it before typing.
    click_new_game = args.focus_stealing == "extreme" and kwin_major_version(args.kwin_wayland) >= 6
    session = KWinSession(args.work, tools_of(args, TOOLS),
                          STEP_SECONDS, STARTUP_SECONDS, FOCUS_STEALING_LEVELS[args.focus_stealing],
                          trust_input=not args.kwin_permission_checks, click_new_game=click_new_game)
    status = run_scenarios(session, lambda: session.start(OUTPUT_SIZE, STARTUP_SECONDS), chosen, after_failure=[
        f"the game's output is in {os.path.join(args.work, 'game.out')}, KWin's in "
        f"{os.path.join(args.work, 'kwin.log')}"])
    if click_new_game:
        log(f"the player clicked the race window in {session.games_clicked} of {session.games_started} new games,"
            " where KWin had not activated it")
    return status


if __name__ == "__main__":
    sys.exit(main())
