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

import argparse
import os
import sys
import time

import scenarios
from gnomesession import GnomeSession
from orcadebug import Listening
from session import Failure, end_process, log, run_scenarios
from scenarios import HELP_TITLE, RACE_TITLE

MONITOR = (1280, 1024)

# Generous, as the machine may be busy: a game was seen to take more than 15 s
# to end after its windows had closed, on a two-core machine with a load of 30.
STARTUP_SECONDS = 90
STEP_SECONDS = 30
EXIT_SECONDS = 30

# GNOME Shell centres a window over its parent only when the window is marked
# as a dialog. GNOME Shell 43 (Debian 12) takes that mark only through GTK's own
# protocol; 48 (Debian 13) offers xdg_wm_dialog_v1 too, which Qt sets for a
# modal window where it is offered. Releases between were not tried.
DIALOG_PROTOCOL_SINCE = 48

# F1 went wrong in streaks: many fresh games, and many presses in one.
FRESH_GAMES = 10
PRESSES_IN_ONE_GAME = 12

# With Orca: fresh games, and the controls that have the focus as the race
# window and help open, by the names Orca speaks for them.
ORCA_GAMES = 5
START = "Start"
HELP_FIRST = "Vorbereitung"

# Qt's own title bar: its height, the middle of its close button from the
# frame's top right corner, and a free spot left of the middle, clear of the
# title. Its buttons lie in the right end, drawn as dark strokes; the
# maximise button is a square outline of about ten pixels a side.
TITLE_BAR_HEIGHT = 30
FRAME_BORDER = 3
TITLE_BAR_MIDDLE = 14
CLOSE_FROM_RIGHT = 16
TITLE_FROM_LEFT = 80
BUTTONS_WIDTH = 90
SQUARE_SIDES = (7, 15)


class GnomeGame(Listening, GnomeSession):
    """The game played in the session's GNOME Shell, as scenarios.py asks,
    with Orca listening where the run has one."""

    exit_seconds = EXIT_SECONDS

    def __init__(self, args):
        tools = {"dbus-daemon": args.dbus_daemon, "gsettings": args.gsettings, "pipewire": args.pipewire,
                 "gnome-shell": args.gnome_shell}
        super().__init__(args.work, tools, STEP_SECONDS)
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

    def cannot(self, step):
        if step == "dialog placement" and int(self.shell_version.split(".")[0]) < DIALOG_PROTOCOL_SINCE:
            return (f"GNOME Shell {self.shell_version} centres a window over its parent only when GTK's own"
                    " gtk_shell1 protocol marks it as a dialog, and Qt's wayland plugin does not speak that protocol")
        return None

    # -- the game ---------------------------------------------------------------

    def start_game(self):
        env = dict(self.env, QT_QPA_PLATFORM="wayland")
        self.game = self.spawn("the game", [self.args.game], "game.out", append=True, env=env)
        return self.wait_active(RACE_TITLE, "the game started", seconds=STARTUP_SECONDS)

    def end_game(self):
        self.press("ctrl+q")
        self.wait_game_ended("Ctrl+Q")

    def close(self, window):
        # The shell's own key for closing the active window.
        self.press("alt+F4")

    def game_windows(self):
        return self.windows(self.args.app_id)

    def describe(self):
        if self.game.poll() is not None:
            return "the game has ended"
        shown = [f"{window['id']} {window['title']!r} {window['size'][0]}x{window['size'][1]}"
                 + (" (active)" if window["active"] else "") for window in self.game_windows()]
        focus = self.accessible_focus(self.game.pid)
        focus_text = f"the focus on {focus[0]!r} ({focus[1]})" if focus else "no control with the focus"
        others = self.others_focused(self.args.app_id)
        overview = {True: "; the overview shown", False: "",
                    None: "; the shell did not say whether its overview is shown"}[self.overview_active()]
        return ("the game's windows: " + ("; ".join(shown) or "none") + "; " + focus_text
                + ("; the keyboard focus on " + ", ".join(others) if others else "") + overview)

    def wait_in(self, what, condition, seconds=STEP_SECONDS, game_may_end=False):
        try:
            return self.wait_for(what, condition, seconds, game_may_end)
        except Failure as failure:
            raise Failure(f"{failure} ({self.describe()})") from None

    def wait_active(self, title, after, other_than=None, seconds=STEP_SECONDS):
        def active():
            return next((window for window in self.game_windows()
                         if window["active"] and window["title"] == title
                         and (other_than is None or window["id"] != other_than["id"])), None)
        # A window the game asked to activate before this one would take the
        # focus back a moment later: only a window that stays active counts.
        def settled():
            window = active()
            if window is None:
                return None
            time.sleep(0.3)
            again = active()
            return again if again is not None and again["id"] == window["id"] else None
        return self.wait_in(f"the window {title!r} to be active after {after}", settled, seconds)

    def wait_gone(self, window, after):
        self.wait_in(f"the window {window['title']!r} to close on {after}",
                     lambda: all(shown["id"] != window["id"] for shown in self.game_windows()))

    def focused_control(self, after):
        return (self.accessible_focus(self.game.pid) or (None,))[0]

    def window_roles(self):
        return [(name, role) for name, role, _ in self.accessible_windows(self.game.pid)]

    def wait_focused(self, name, after):
        self.wait_in(f"the focus on {name!r} after {after}", lambda: self.focused_control(after) == name)

    # -- pictures and the frame -----------------------------------------------

    def wait_this_active(self, window, what):
        self.wait_in(f"{what} to be active",
                     lambda: any(shown["id"] == window["id"] and shown["active"] for shown in self.game_windows()))

    def frame(self, window, what):
        self.wait_this_active(window, what)
        return self.active_window_rect(what)

    def client_picture(self, window, what):
        """The client area: the window's own picture without the frame Qt
        draws in it, a title bar above and a thin border elsewhere."""
        self.wait_this_active(window, what)
        picture = self.screenshot(what, active_window_only=True)
        return picture.crop((FRAME_BORDER, TITLE_BAR_HEIGHT, picture.width - 2 * FRAME_BORDER,
                             picture.height - TITLE_BAR_HEIGHT - FRAME_BORDER))

    def title_bar_spots(self, frame):
        x, y, width, _ = frame
        spots = {"title": (x + TITLE_FROM_LEFT, y + TITLE_BAR_MIDDLE),
                 "close": (x + width - CLOSE_FROM_RIGHT, y + TITLE_BAR_MIDDLE)}
        button = maximise_button(self.screenshot("the active window's title bar", active_window_only=True))
        if button is not None:
            spots["maximise"] = (x + button[0], y + button[1])
        return spots


def maximise_button(picture):
    """The middle of the maximise button's square in the right end of a
    window's title bar drawn by Qt, or None where the title bar shows none."""
    def dark(x, y):
        return sum(picture.pixel(x, y)) < 300

    def runs(y):
        """Dark runs of a row of the title bar's right end, as (first, last)."""
        found, start = [], None
        for x in range(picture.width - BUTTONS_WIDTH, picture.width):
            if dark(x, y) and start is None:
                start = x
            elif not dark(x, y) and start is not None:
                found.append((start, x - 1))
                start = None
        return found
    rows = {y: runs(y) for y in range(TITLE_BAR_HEIGHT)}
    # A square: one long run above another of the same columns, and between
    # them dark pixels at both ends and none inside.
    for top in range(TITLE_BAR_HEIGHT):
        for first, last in rows[top]:
            if not SQUARE_SIDES[0] <= last - first + 1 <= SQUARE_SIDES[1]:
                continue
            for bottom in range(top + SQUARE_SIDES[0] - 1, min(top + SQUARE_SIDES[1], TITLE_BAR_HEIGHT)):
                if (first, last) in rows[bottom] and all(
                        dark(first, y) and dark(last, y) and not dark((first + last) // 2, y)
                        for y in range(top + 2, bottom - 1)):
                    return ((first + last) // 2, (top + bottom) // 2)
    return None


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
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--game", required=True)
    parser.add_argument("--work", required=True, help="folder for the home folder, the logs and the pictures")
    parser.add_argument("--app-id", required=True, help="the desktop file name the game gives its windows")
    parser.add_argument("--qt-wayland-plugin", required=True,
                        help="Qt's wayland platform plugin, whose absence would only show as a game that never starts")
    for tool in ("dbus-daemon", "gsettings", "pipewire", "gnome-shell"):
        parser.add_argument("--" + tool, required=True)
    parser.add_argument("--only", action="append", help="play only the scenario of this name (repeatable)")
    parser.add_argument("--orca", help="the screen reader: the run starts it in the session and plays what it"
                                       " says of the windows instead of the other scenarios")
    args = parser.parse_args()

    session = GnomeGame(args)

    def set_up():
        if not os.path.isfile(args.qt_wayland_plugin):
            raise Failure(f"Qt's wayland platform plugin {args.qt_wayland_plugin} is missing")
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
