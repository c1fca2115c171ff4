"""A private Wine desktop for tests that play the Windows build of the game.

An X server of its own (Xvfb) with Openbox managing its windows, and a Wine
prefix of its own in the work folder, made fresh by wineboot; the game's
folder is copied onto the prefix's drive C: and started from there with
`wine`, as a player would start it from a copy of the folder. Wine shows
each Windows window as an X window of its own, so xdotool sends the player's
keys to whichever window has the focus and finds the game's windows by the
id of the process that runs it: the `wine` started here becomes the Windows
process itself, and its exit status is the program's.

Wine's own processes (wineserver, services, the desktop's explorer) are no
children of the test. Ending the prefix's wineserver ends every one of
them and nothing of any other prefix; the session then checks that no
process with its prefix in its environment is left.
"""

import os
import re
import shutil
import subprocess
import time

from scenarios import RACE_TITLE
from session import Failure, end_pid, end_process, log
from xsession import XSession, grab_screen, window_origin

# Where the copy of the game's folder goes, as Windows names it and below
# the prefix.
GAME_FOLDER = r"C:\Spiele\Kriechderby"
GAME_FOLDER_IN_PREFIX = ("drive_c", "Spiele", "Kriechderby")
GAME_PROGRAM = "kriechderby.exe"

# Generous, as the machine may be busy: wineboot makes a whole Windows tree.
PREFIX_SECONDS = 180
STARTUP_SECONDS = 60
STEP_SECONDS = 30
EXIT_SECONDS = 15
KEY_DELAY_MS = 40


class WineSession(XSession):
    """The game's Windows build under Wine on the session's X server, played
    as scenarios.py asks."""

    exit_seconds = EXIT_SECONDS

    desktop = "Wine with Openbox"

    def __init__(self, work, tools, folder):
        super().__init__(work, tools["xdotool"], STEP_SECONDS, vital=("Xvfb", "Openbox"))
        self.tools = tools  # xvfb, openbox, openbox_config, xdotool, wine, wineboot, wineserver
        self.folder = folder
        self.prefix = os.path.join(work, "prefix")
        self.pictures = os.path.join(work, "pictures")
        self.left_behind = []
        self.wine_started = False

    def cannot(self, step):
        return {
            "focus": "Wine hands no control of a Windows program to an accessibility bus, and none runs here",
            "window roles": "Wine hands no window of a Windows program to an accessibility bus",
            "frame buttons": "the session does not look for the buttons in the frames Openbox draws",
        }.get(step)

    @property
    def wine_env(self):
        # Only Wine's processes get the prefix: it is how those left behind
        # are told from the rest.
        return dict(self.env, **{
            "WINEPREFIX": self.prefix,
            # No Wine chatter in the logs, and no offer to install Mono or
            # Gecko: the game uses neither, and the offer is a window of its own.
            "WINEDEBUG": "-all",
            "WINEDLLOVERRIDES": "mscoree,mshtml=",
        })

    # -- setting up -------------------------------------------------------------

    def start(self, screen):
        self.prepare()
        # Ahead of other work, as Windows' kernel is, for everything started
        # from here on: Wine's round trips to its wineserver would otherwise
        # wait behind it on crowded processors, longer than the 10 ms of Qt's
        # own timers (tests/windows/wine-run.sh does the same for the test
        # programs). Only root may ask for it.
        if os.geteuid() == 0:
            os.nice(-10)
        # Openbox would otherwise try to join the player's desktop session.
        self.env.pop("SESSION_MANAGER", None)
        self.wine_started = True
        os.makedirs(self.pictures)
        self.start_x(self.tools["xvfb"], screen, STARTUP_SECONDS)
        self.start_openbox(self.tools["openbox"], self.tools["openbox_config"], STARTUP_SECONDS)
        self.make_prefix()

    def make_prefix(self):
        started = time.monotonic()
        boot = self.spawn("wineboot", [self.tools["wineboot"], "--init"], "wineboot.log", env=self.wine_env)
        self.wait_for("wineboot to make the Wine prefix", lambda: boot.poll() is not None, PREFIX_SECONDS)
        if boot.returncode != 0:
            raise Failure(f"wineboot --init ended with exit status {boot.returncode}; its output:\n"
                          f"{self.read('wineboot.log')}")
        drive_c = os.path.join(self.prefix, "drive_c")
        if not os.path.isdir(os.path.join(drive_c, "windows", "system32")):
            raise Failure(f"wineboot made no C:\\windows\\system32 in {self.prefix}")
        target = os.path.join(self.prefix, *GAME_FOLDER_IN_PREFIX)
        if not os.path.isfile(os.path.join(self.folder, GAME_PROGRAM)):
            raise Failure(f"the game's folder {self.folder} holds no {GAME_PROGRAM}")
        shutil.copytree(self.folder, target)
        log(f"Wine prefix {self.prefix} made in {time.monotonic() - started:.1f} s; "
            f"the game's folder copied to {GAME_FOLDER}")

    # -- ending -------------------------------------------------------------------

    def end_all(self):
        if self.game:
            end_process("the game", self.game)
        if self.wine_started:
            self.end_wine()
        super().end_all()
        shutil.rmtree(self.prefix, ignore_errors=True)

    def end_wine(self):
        """Ends the prefix's wineserver, and with it every Windows process of
        the prefix; what is still there afterwards was left behind."""
        for argument, what in (("-k", "ending the wineserver"), ("-w", "waiting for the wineserver to end")):
            try:
                subprocess.run([self.tools["wineserver"], argument], env=self.wine_env, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=self.command_seconds)
            except subprocess.TimeoutExpired:
                log(f"wineserver {argument} did not return within {self.command_seconds} s ({what})")
        for pid in self.prefix_processes():
            command = self.command_line(pid)
            self.left_behind.append(f"{pid} {command}")
            log(f"left behind by Wine: process {pid} {command}; ending it")
            end_pid(command, pid)

    def prefix_processes(self):
        """The processes that run with this session's prefix, found by
        their environment."""
        mark = f"WINEPREFIX={self.prefix}".encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit() or int(entry) == os.getpid():
                continue
            try:
                with open(f"/proc/{entry}/environ", "rb") as f:
                    environment = f.read().split(b"\0")
                with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as f:
                    state = f.read().rsplit(")", 1)[1].split()[0]
            except OSError:
                continue
            if mark in environment and state != "Z":
                found.append(int(entry))
        return found

    @staticmethod
    def command_line(pid):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                return f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            return "(gone)"

    # -- the game -------------------------------------------------------------------

    def start_game(self):
        folder = os.path.join(self.prefix, *GAME_FOLDER_IN_PREFIX)
        self.game = self.spawn("the game", [self.tools["wine"], GAME_FOLDER + "\\" + GAME_PROGRAM], "game.out",
                               append=True, cwd=folder, env=self.wine_env)
        return self.wait_active(RACE_TITLE, "the game started", seconds=STARTUP_SECONDS)

    def end_game(self):
        self.press("ctrl+q")
        self.wait_game_ended("Ctrl+Q")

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

    def describe(self):
        """Which window is active and which of the game's windows are shown."""
        def named(window):
            return f"{window} {self.window_name(window)!r}" if window else "none"
        shown = [named(window) for window in self.visible_windows(self.game)] if self.game.poll() is None else []
        return f"active window: {named(self.active_window())}; the game's windows: {', '.join(shown) or 'none'}"

    def wait_in(self, what, condition, seconds=STEP_SECONDS, game_may_end=False):
        try:
            return self.wait_for(what, condition, seconds, game_may_end)
        except Failure as failure:
            seen = self.describe() if self.game.poll() is None else "the game has ended"
            raise Failure(f"{failure} ({seen})") from None

    def wait_active(self, title, after, other_than=None, seconds=STEP_SECONDS):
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
        # Openbox calls a window active as it offers Wine the focus; Wine
        # takes the focus only in its turn, and on busy processors a key
        # pressed before that reached no window at all (F1 in a fresh game
        # opened nothing). Wine answers a ping in the same turn, after it.
        self.wait_for_game_to_catch_up(window, f"{title!r} became active after {after}")
        return window

    def wait_gone(self, window, after):
        self.wait_in(f"the window {self.window_name(window)!r} to close on {after}",
                     lambda: window not in self.visible_windows(self.game))

    # -- what the screen shows ----------------------------------------------------------

    def frame(self, window, what):
        """Where the window's client area is on the screen: Openbox draws the
        frame around it, Wine only what is inside."""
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

