"""The window manager Openbox on an X server of the test's own, and the game
played there as the scenarios ask.

Every test and script that needs a window manager on X starts it here. Run
as a program, it runs a command on such a desktop:

    python3 -m harness.openbox --screen 1280x1024 -- COMMAND [ARGUMENT...]

answering with the command's exit status; ended by TERM, as CTest ends a
test at its timeout, it hands TERM on to the command first and waits for it,
so that a wrapper inside can end what it started.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

from .driver import Driver
from .session import Failure, end_process, log
from .x11 import XSession, grab_screen, window_origin
from .xvfb import start_xvfb

# The configuration Openbox ships with, whose key bindings the tests use.
SHIPPED_CONFIG = "/etc/xdg/openbox/rc.xml"

KEY_DELAY_MS = 40


def start_openbox(session, openbox, config, seconds):
    """Starts Openbox on the session's X server and returns once it is fully
    up. The session is an XSession."""
    # Its configuration file named outright: no rc.xml of the player's, nor
    # anything else from a home folder, takes part. Openbox would otherwise
    # try to join the player's desktop session.
    session.env.pop("SESSION_MANAGER", None)
    session.spawn("Openbox", [openbox, "--sm-disable", "--config-file", config], "openbox.log")

    # Openbox publishes its desktops early in its start-up, but a game
    # started then was seen to stay unmapped for more than 40 s. A switch of
    # desktop is carried out only in Openbox's event loop: once the second
    # desktop is current, Openbox is fully up. Then the first one is current
    # again, as after Openbox's own start.
    def on_desktop(number):
        def current():
            if not session.xdotool("get_num_desktops", check=False).strip().isdigit():
                return False
            session.xdotool("set_desktop", number, check=False)
            return session.xdotool("get_desktop", check=False).strip() == str(number)
        return current
    try:
        session.wait_for("Openbox running and switching desktops", on_desktop(1), seconds)
        session.wait_for("Openbox back on its first desktop", on_desktop(0), seconds)
    except Failure as failure:
        raise Failure(f"{failure}\nOpenbox's output:\n{session.read('openbox.log')}") from None
    log("Openbox is running")


class OpenboxDriver(Driver, XSession):
    """The game on Qt's xcb platform under Openbox, on an X server of the
    session's own; keys and clicks through xdotool, pictures from the X
    server's screen."""

    desktop = "Openbox"
    declines = {
        "focus": "no accessibility bus runs here",
        "window roles": "no accessibility bus runs here",
        "frame buttons": "the session does not look for the buttons in the frames Openbox draws",
    }
    def __init__(self, work, tools, command_seconds, vital=("Xvfb", "Openbox")):
        super().__init__(work, tools["xdotool"], command_seconds, vital)
        self.step_seconds = command_seconds
        self.tools = tools  # xvfb, openbox, openbox_config, xdotool and the game: full paths
        self.pictures = os.path.join(work, "pictures")

    def start(self, screen, seconds):
        """Xvfb with one screen (WIDTHxHEIGHTxDEPTH) and Openbox on it."""
        self.prepare()
        os.makedirs(self.pictures)
        start_xvfb(self, self.tools["xvfb"], screen, seconds)
        start_openbox(self, self.tools["openbox"], self.tools["openbox_config"], seconds)

    # -- the game -------------------------------------------------------------

    def start_game(self):
        return self.launch([self.tools["game"]], dict(self.env, QT_QPA_PLATFORM="xcb"))

    def press(self, *keys):
        """Keys named as xdotool names them; an F key alone is pressed with no
        modifier held (see key_alone)."""
        batch = []
        for key in keys:
            if re.fullmatch(r"F[0-9]+", key):
                if batch:
                    self.xdotool("key", "--delay", KEY_DELAY_MS, *batch)
                    batch = []
                self.key_alone(key, KEY_DELAY_MS)
            else:
                batch.append(key)
        if batch:
            self.xdotool("key", "--delay", KEY_DELAY_MS, *batch)

    def click(self, x, y, count=1):
        self.xdotool("mousemove", "--sync", x, y)
        self.xdotool("click", "--repeat", count, "--delay", 100, 1)

    # -- the windows ------------------------------------------------------------

    def describe(self):
        """Which window is active and which of the game's windows are shown."""
        def named(window):
            return f"{window} {self.window_name(window)!r}" if window else "none"
        shown = [named(window) for window in self.visible_windows(self.game)]
        return f"active window: {named(self.active_window())}; the game's windows: {', '.join(shown) or 'none'}"

    def wait_active(self, title, after, other_than=None, seconds=None):
        def found():
            active = self.active_window()
            if active is None or active == other_than:
                return None
            # The very title: xdotool matches names as patterns, regardless
            # of case.
            if active in self.visible_windows(self.game) and self.window_name(active) == title:
                return active
            return None
        window = self.wait_in(f"the window {title!r} to be active after {after}", found, seconds)
        # The window manager calls a window active as it offers it the focus;
        # the game takes the focus, and asks for the window to be activated
        # itself, only in its turn. A key pressed before that reached no
        # window, or saw the focus taken back from where it went. The game
        # answers a ping in the same turn, after it.
        self.wait_for_game_to_catch_up(window, f"{title!r} became active after {after}")
        return window

    def wait_gone(self, window, after):
        self.wait_in(f"the window {self.window_name(window)!r} to close on {after}",
                     lambda: window not in self.visible_windows(self.game))

    # -- what the screen shows ----------------------------------------------------

    def frame(self, window, what):
        """Where the window's client area is on the screen: Openbox draws the
        frame around it, the game only what is inside."""
        shell = self.xdotool("getwindowgeometry", "--shell", window, check=False)
        values = dict(line.split("=", 1) for line in shell.split() if "=" in line)
        try:
            size = int(values["WIDTH"]), int(values["HEIGHT"])
        except (KeyError, ValueError):
            raise Failure(f"{what} ({window}) has no size: xdotool said {shell.strip()!r} "
                          f"({self.describe()})") from None
        return (*window_origin(self.env["DISPLAY"], window), *size)

    def client_picture(self, window, what):
        """A picture of the window's client area, saved in the work folder
        under a name made of what it shows; the last of each name stays."""
        picture = grab_screen(self.env["DISPLAY"], self.frame(window, what))
        name = re.sub(r"[^a-z0-9]+", "-", what.lower()).strip("-")
        picture.save_png(os.path.join(self.pictures, f"{name}.png"))
        return picture


def main():
    parser = argparse.ArgumentParser(description="Runs a command on an X server of its own with Openbox.")
    parser.add_argument("--screen", required=True, help="WIDTHxHEIGHT of the screen, at 24 bits a pixel")
    parser.add_argument("--seconds", type=int, default=60, help="how long the desktop may take to start")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    tools = {}
    for tool in ("Xvfb", "openbox", "xdotool"):
        tools[tool.lower()] = shutil.which(tool)
        if tools[tool.lower()] is None:
            print(f"{tool} is missing", file=sys.stderr)
            return 2
    tools["openbox_config"] = SHIPPED_CONFIG
    work = tempfile.mkdtemp(prefix="kriechderby-display-")
    session = OpenboxDriver(work, tools, 30)
    command = None

    def ended(signum, _frame):
        raise Failure(f"ended by signal {signal.Signals(signum).name}")
    signal.signal(signal.SIGTERM, ended)
    try:
        session.start(f"{args.screen}x24", args.seconds)
        # The command gets the caller's environment, with the display.
        command = subprocess.Popen(args.command, env=dict(os.environ, DISPLAY=session.env["DISPLAY"]))
        return command.wait()
    except Failure as failure:
        print(f"{sys.argv[0]}: {failure}", file=sys.stderr)
        if "xvfb.log" not in str(failure):
            sys.stderr.write(session.read("xvfb.log"))
        return 143 if command is not None else 1
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        if command is not None and command.poll() is None:
            # TERM first, and time to end what it started (a Wine wrapper ends
            # its wineserver), as CTest's grace period allows.
            command.terminate()
            try:
                command.wait(timeout=15)
            except subprocess.TimeoutExpired:
                end_process("the command", command)
        session.end_all()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
