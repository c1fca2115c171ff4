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

import argparse
import os
import re
import subprocess
import sys

import scenarios
from scenarios import HELP_TITLE, RACE_TITLE
from kwinsession import FOCUS_STEALING_LEVELS, KWinSession
from session import Failure, log, run_scenarios

START = "Start"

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


# -- what the player does ------------------------------------------------------------
# Written against the session interface every desktop's session offers (start
# a game, press keys, wait for an active window or a focused control, read a
# window's frame), so that another desktop can play them too.

def help_round_trip(session, after):
    """F1, then Escape: help must be active in between, and the focus must
    come back to the control it left."""
    focus = session.focused_control(f"before {after}")
    session.press("F1")
    help_window = session.wait_active(HELP_TITLE, after)
    session.press("Escape")
    session.wait_gone(help_window, f"Escape in help ({after})")
    session.wait_active(RACE_TITLE, f"Escape closed help ({after})")
    session.wait_focused(focus, f"Escape closed help ({after})")


def frame_fits_a_fixed_window(session):
    # KWin-only: whether KWin offers to maximise a window, as its frame and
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
    for game in range(1, FRESH_GAMES + 1):
        session.start_game()
        help_round_trip(session, f"F1 in fresh game {game}")
        session.end_game()
    log(f"  help came up active on F1 and the focus came back on Escape in {FRESH_GAMES} of {FRESH_GAMES}"
        " fresh games")


def help_by_f1_in_a_running_game(session):
    session.start_game()
    # Space on "Start" starts a race that runs on behind help.
    session.press("space")
    for opening in range(1, OPENINGS_IN_ONE_GAME + 1):
        help_round_trip(session, f"F1 number {opening} in a running game")
    log(f"  help came up active on F1 and the focus came back on Escape {OPENINGS_IN_ONE_GAME} times in one game")
    session.end_game()


def alt_tab_while_help_is_open(session):
    session.start_game()
    session.press("F1")
    help_window = session.wait_active(HELP_TITLE, "F1")
    # The race window takes no keys while help is open: landing there would
    # leave the player where no key works.
    session.press("alt+Tab")
    session.wait_active(HELP_TITLE, "Alt+Tab while help is open")
    session.press("Escape")
    session.wait_gone(help_window, "Escape in help after Alt+Tab")
    session.wait_active(RACE_TITLE, "Escape closed help after Alt+Tab")
    session.wait_focused(START, "Escape closed help after Alt+Tab")
    log("  help stayed active on Alt+Tab; Escape brought the focus back")
    session.end_game()


SCENARIOS = [
    frame_fits_a_fixed_window,
    help_by_f1_in_fresh_games,
    help_by_f1_in_a_running_game,
    alt_tab_while_help_is_open,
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
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--work", required=True, help="folder for the home folder and the logs")
    parser.add_argument("--focus-stealing", choices=sorted(FOCUS_STEALING_LEVELS), required=True,
                        help="KWin's focus-stealing prevention: as it comes, or at its highest")
    parser.add_argument("--kwin-permission-checks", action="store_true",
                        help="let KWin refuse fake input to the test's client, as it does to any unknown program")
    for tool in TOOLS:
        parser.add_argument("--" + tool.replace("_", "-"), dest=tool.replace("-", "_"), required=True)
    parser.add_argument("--only", action="append", help="play only the scenario of this name (repeatable)")
    args = parser.parse_args()
    chosen = [scenario for scenario in SCENARIOS if not args.only or scenario.__name__ in args.only]
    chosen += [scenario for scenario in ON_REQUEST if args.only and scenario.__name__ in args.only]

    # KWin 6 at "Extreme" activates no new window at all, the game's first
    # included (seen with Plasma 6.3): a player clicks it before typing.
    click_new_game = args.focus_stealing == "extreme" and kwin_major_version(args.kwin_wayland) >= 6
    session = KWinSession(args.work, {tool: getattr(args, tool.replace("-", "_")) for tool in TOOLS},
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
