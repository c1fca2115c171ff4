#!/usr/bin/python3
"""The game played under a real GNOME Shell on Wayland, with no X11 at all,
or with Orca listening.

Starts a headless GNOME Shell of its own, on buses of its own, and plays
the real game on Qt's wayland platform through GNOME's own interfaces: keys
and clicks through Mutter's remote-desktop session, the windows and the
active one from the shell's introspection, the control with the focus from
the accessibility bus, pictures from the shell's screenshots. It plays the
scenarios every desktop plays (scenarios.py): the window and its frame, the
Tab order, a race started by Space, help by F1 again and again in fresh
games and in a running one, the error box over the race window, maximise
that changes nothing, and the game ended by Ctrl+Q, Alt+F4 and the frame's
close button.

With --orca, the run starts the screen reader in the session instead and
plays what it says as the windows become active, in fresh games. Orca reads
its keyboard map from an X display, so the shell then runs Xwayland beside
Wayland, as a desktop session does; the game stays on Wayland.

One GNOME Shell serves the whole run; each scenario starts fresh games in
it. Every process the test starts is ended by its id, also when a step
fails. Each wait has a deadline and fails with a message saying what did not
come and which of the game's windows the shell showed.
"""

import os
import sys

from harness import scenarios
from harness.gnome import GnomeSession
from harness.orca import Listening
from harness.scenarios import HELP_TITLE, RACE_TITLE
from harness.driver import add_game_arguments, require_wayland_plugin
from harness.session import add_tools, arguments, log, run_scenarios, start_test, tools_of

MONITOR = (1280, 1024)

# Generous, as the machine may be busy: a game was seen to take more than 15 s
# to end after its windows had closed, on a two-core machine with a load of 30.
STARTUP_SECONDS = 90
STEP_SECONDS = 30
EXIT_SECONDS = 30

# F1 went wrong in streaks: many fresh games, and many presses in one.
FRESH_GAMES = 10
PRESSES_IN_ONE_GAME = 12

# With Orca: fresh games, and the controls that have the focus as the race
# window and help open, by the names Orca speaks for them.
ORCA_GAMES = 5
START = "Start"
HELP_FIRST = "Vorbereitung"

TOOLS = ("dbus-daemon", "gsettings", "pipewire", "gnome-shell")


class GnomeGame(Listening, GnomeSession):
    """The game played in the session's GNOME Shell, with Orca listening
    where the run has one."""

    exit_seconds = EXIT_SECONDS
    startup_seconds = STARTUP_SECONDS

    def __init__(self, args):
        tools = tools_of(args, TOOLS)
        tools["game"] = args.game
        super().__init__(args.work, tools, args.app_id, STEP_SECONDS)
        self.args = args
        if args.orca:
            self.vital += ("Orca",)

    def listen(self, game):
        """A fresh Orca for each fresh game (see orca_for_next_game)."""
        # Orca reads its keyboard map from an X display, even where the
        # windows it presents are Wayland's: GNOME Shell runs Xwayland for it,
        # as a desktop session does.
        x_env = {"DISPLAY": self.x_display, **({"XAUTHORITY": self.x_authority} if self.x_authority else {})}
        self.orca_for_next_game(self.runtime, self.args.orca, STARTUP_SECONDS, env=dict(self.env, **x_env),
                                debug_name=f"orca-debug-{game}.log")

    def end_all(self):
        if self.runtime:
            self.end_speech_server(self.runtime)
        super().end_all()


def help_by_f1_in_fresh_games(session):
    scenarios.help_by_f1_in_fresh_games(session, FRESH_GAMES)


def help_by_f1_in_a_running_game(session):
    scenarios.help_by_f1_in_a_running_game(session, PRESSES_IN_ONE_GAME)


def windows_named_by_orca(session):
    """Orca names each window by its title as it becomes active: the race
    window as a game starts, help as F1 opens it and the race window again
    as Escape closes help, each time with the control that has the focus."""
    def hear(what, text, since):
        session.wait_for_speech(what, lambda spoken: text in spoken, since, STEP_SECONDS)

    unspoken = []

    def hear_focus(what, name, since):
        if session.wait_for_focus_named(what, name, since, STEP_SECONDS) != "said":
            unspoken.append(what)
            log(f"  Orca took {name!r} as its focus without saying it: {what}")

    for game in range(1, ORCA_GAMES + 1):
        session.listen(game)
        since = session.debug.spoken_count()
        session.start_game()
        hear(f"the race window's title as fresh game {game} starts", RACE_TITLE, since)
        hear(f"{START!r} focused as fresh game {game} starts", START, since)
        since = session.debug.spoken_count()
        session.press("F1")
        session.wait_active(HELP_TITLE, f"F1 in fresh game {game}")
        hear(f"help's title as F1 opens it in fresh game {game}", HELP_TITLE, since)
        hear_focus(f"{HELP_FIRST!r} focused in help in fresh game {game}", HELP_FIRST, since)
        since = session.debug.spoken_count()
        session.press("Escape")
        session.wait_active(RACE_TITLE, f"Escape in fresh game {game}")
        hear(f"the race window's title as Escape closes help in fresh game {game}", RACE_TITLE, since)
        hear_focus(f"{START!r} focused again after help in fresh game {game}", START, since)
        session.end_game()
    log(f"  Orca named the race window, help and the race window again, each with its focused control,"
        f" in {ORCA_GAMES} of {ORCA_GAMES} fresh games; it took the control without a word {len(unspoken)} times")


SCENARIOS = [
    scenarios.window_and_its_frame,
    scenarios.help_by_the_hilfe_button,
    scenarios.tab_order,
    scenarios.race_started_by_space,
    help_by_f1_in_fresh_games,
    help_by_f1_in_a_running_game,
    scenarios.error_box_over_the_window,
    scenarios.maximise_changes_nothing,
    scenarios.ended_by_ctrl_q,
    scenarios.ended_by_alt_f4,
    scenarios.ended_by_the_close_button,
]
ORCA_SCENARIOS = [windows_named_by_orca]
# Played only when named: it keeps two processors busy for its whole length.
ON_REQUEST = [scenarios.ended_promptly_under_load]


def main():
    parser = arguments(__doc__.split("\n")[0])
    add_game_arguments(parser, wayland=True)
    add_tools(parser, TOOLS)
    parser.add_argument("--orca", help="the screen reader: the run starts it in the session and plays what it"
                                       " says of the windows instead of the other scenarios")
    args = parser.parse_args()
    start_test(args)

    session = GnomeGame(args)

    def set_up():
        require_wayland_plugin(args)
        session.start(MONITOR, STARTUP_SECONDS, x11=bool(args.orca))
    chosen = [scenario for scenario in (ORCA_SCENARIOS if args.orca else SCENARIOS)
              if not args.only or scenario.__name__ in args.only]
    chosen += [scenario for scenario in ON_REQUEST if args.only and scenario.__name__ in args.only]
    status = run_scenarios(session, set_up, chosen, after_failure=[
        f"the game's output is in {os.path.join(args.work, 'game.out')}, GNOME Shell's in "
        f"{os.path.join(args.work, 'gnome-shell.log')}, the pictures in {os.path.join(args.work, 'pictures')}"]
        + ([f"Orca's output is in {os.path.join(args.work, 'orca.out')}"] if args.orca else []))
    session.report_speech()
    return status


if __name__ == "__main__":
    sys.exit(main())
