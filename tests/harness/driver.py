"""What a scenario plays the game through, on whatever platform it runs.

A platform's driver is a Session (session.py: its processes, logs and
waits) with the methods below: the keys and clicks of a player, what the
window shows, the window's end and the game's. The scenarios
(scenarios.py) use nothing else, so a platform that offers these plays
every one of them; where it cannot do a step, it says why in declines and
the scenario goes on without that step.

Windows are whatever the driver returns; scenarios only hand them back.
Keys are named as xdotool names them: "Tab", "shift+Tab", "ctrl+q", "F1".
"""

import os
import time

from .session import Failure, log, stacks

RACE_TITLE = "Kriechderby"


# The steps a driver may decline, by the name cannot() takes.
STEPS = ("focus", "window roles", "geometry", "pictures", "pointer", "frame buttons", "dialog placement")


class Driver:
    """The methods every platform's driver offers. Those that raise
    NotImplementedError are the platform's own; a driver that declines a
    step (declines) need not offer the methods that step needs."""

    # The desktop's name, for messages.
    desktop = None
    # Why this platform cannot do a step, by the step's name (STEPS).
    declines = {}
    # How long a step may wait, a game take to start and to end once told to.
    step_seconds = 30
    startup_seconds = 60
    exit_seconds = 15

    def cannot(self, step):
        """Why this platform cannot do the step, or None."""
        return self.declines.get(step)

    # -- the game -------------------------------------------------------------

    def start_game(self):
        """Starts a fresh game, waits until its race window is the active
        one and returns it."""
        raise NotImplementedError

    def end_game(self):
        """Ends the game by the quickest way, for scenarios that are not
        about ending it."""
        self.press("ctrl+q")
        self.wait_game_ended("Ctrl+Q")

    def launch(self, argv, env, **kwargs):
        """Starts the game as start_game does: a fresh one, whose race window
        must become the active one; returns that window."""
        self.game = self.spawn("the game", argv, "game.out", append=True, env=env, **kwargs)
        return self.wait_active(RACE_TITLE, "the game started", seconds=self.startup_seconds)

    def game_stacks(self):
        """Where each thread of the running game stands, for a failure."""
        return stacks(self.game)

    def exit_status(self):
        """The game's exit status once it has ended, None while it runs."""
        return self.game.poll()

    def wait_game_ended(self, after, seconds=None):
        """Waits until the game has ended, with exit status 0. A game that
        does not end fails the wait with where each of its threads stands."""
        started = time.monotonic()
        try:
            self.wait_in(f"the game to end after {after}", lambda: self.exit_status() is not None,
                         seconds or self.exit_seconds, game_may_end=True)
        except Failure as failure:
            raise Failure(f"{failure}\n{self.game_stacks()}") from None
        if self.exit_status() != 0:
            raise Failure(f"the game ended with exit status {self.exit_status()} after {after}")
        log(f"  the game ended with exit status 0 {time.monotonic() - started:.1f} s after {after}")

    # -- the player's keys and clicks ---------------------------------------

    def press(self, *keys):
        """Real key presses, one after another."""
        raise NotImplementedError

    def click(self, x, y, count=1):
        """Left clicks at a place on the screen.              step "pointer" """
        raise NotImplementedError

    def close(self, window):
        """Asks the desktop to close the window, as its own close button or
        key would: by default the desktop's key for closing the active
        window."""
        self.press("alt+F4")

    # -- the windows ------------------------------------------------------------

    def wait_active(self, title, after, other_than=None, seconds=None):
        """Waits until a window of the game with that title (not the window
        other_than) is the active one, and returns it."""
        raise NotImplementedError

    def wait_gone(self, window, after):
        """Waits until the window is no longer shown."""
        raise NotImplementedError

    def frame(self, window, what):
        """The window's frame on the screen as (x, y, width, height).
                                                              step "geometry" """
        raise NotImplementedError

    def client_picture(self, window, what):
        """A picture of the window's client area, with width, height and
        pixel(x, y) giving (red, green, blue).                step "pictures" """
        raise NotImplementedError

    def title_bar_spots(self, frame):
        """Where on the screen a free spot of the active window's title bar
        ("title"), its close button ("close") and its maximise button
        ("maximise", left out where there is none) are, as (x, y).
                                                              step "frame buttons" """
        raise NotImplementedError

    # -- what a screen reader finds -----------------------------------------------

    def focused_control(self, after):
        """The name of the control with the focus, as a screen reader hears
        it, or None.                                          step "focus" """
        raise NotImplementedError

    def wait_focused(self, name, after):
        """Waits until the control of that name has the focus. step "focus" """
        self.wait_in(f"the focus on {name!r} after {after}", lambda: self.focused_control(after) == name)

    def window_roles(self):
        """The game's windows as a screen reader finds them, as (name,
        role).                                                step "window roles" """
        raise NotImplementedError

    # -- messages -------------------------------------------------------------------

    def describe(self):
        """What the desktop shows of the game's windows, for a failure."""
        raise NotImplementedError

    def wait_in(self, what, condition, seconds=None, game_may_end=False):
        """The session's wait_for, with what the desktop shows on failure."""
        try:
            return self.wait_for(what, condition, seconds or self.step_seconds, game_may_end)
        except Failure as failure:
            if self.game is None:
                seen = "no game is running"
            elif self.game.poll() is not None:
                seen = f"the game has ended with exit status {self.game.returncode}"
            else:
                seen = self.describe()
            raise Failure(f"{failure} ({seen})") from None


def add_game_arguments(parser, wayland=False):
    """The arguments that name the game, and for a Wayland desktop what the
    game needs there."""
    parser.add_argument("--game", required=True)
    if wayland:
        parser.add_argument("--app-id", required=True, help="the desktop file name the game gives its windows")
        parser.add_argument("--qt-wayland-plugin", required=True,
                            help="Qt's wayland platform plugin, whose absence would only show as a game that"
                                 " never starts")


def require_wayland_plugin(args):
    if not os.path.isfile(args.qt_wayland_plugin):
        raise Failure(f"Qt's wayland platform plugin {args.qt_wayland_plugin} is missing")
