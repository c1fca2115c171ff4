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

Wine's environment for every test of the Windows build is set here, and
nowhere else: run as a program, this module runs a command in it,

    python3 -m harness.wine [--ahead] -- COMMAND [ARGUMENT...]

as tests/windows/wine-run.sh does for Wine's tools and each Qt Test program.
"""

import os
import shutil
import subprocess
import sys
import time

from .openbox import OpenboxDriver, start_openbox
from .session import STACKS_SECONDS, Failure, end_pid, end_process, log
from .xvfb import start_xvfb

# No Wine chatter in the logs, and no offer to install Mono or Gecko: no test
# uses either, and the offer is a window of its own. A caller's own setting
# of either stays.
ENVIRONMENT = {"WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}
# No launcher entries written into this machine's home for the shortcuts an
# installer makes.
NO_MENU_ENTRIES = "winemenubuilder.exe=d"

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


def environment(base, prefix=None, overrides=()):
    """base with Wine's environment for the tests: their prefix, where given,
    and more DLL overrides as Wine takes them ("name=mode")."""
    env = dict(base)
    for name, value in ENVIRONMENT.items():
        env.setdefault(name, value)
    if overrides:
        env["WINEDLLOVERRIDES"] = ";".join([env["WINEDLLOVERRIDES"], *overrides])
    if prefix is not None:
        env["WINEPREFIX"] = str(prefix)
    return env


def ahead_of_other_work():
    """Everything started from here on runs ahead of other work, as Windows'
    kernel is. Qt's Windows event loop keeps going while messages come, and a
    timer of its own comes every 10 ms while posted events wait; each message
    is a round trip to the wineserver, which on processors crowded by other
    work can take longer than that: the loop then never ends, and a test
    hangs until the load goes (seen in CI on two processors). Ahead of that
    work the round trips stay short. Only root may ask for it."""
    if os.geteuid() == 0:
        os.nice(-10)


class WineSession(OpenboxDriver):
    """The game's Windows build under Wine on the session's X server with
    Openbox, played as the scenarios ask."""

    exit_seconds = EXIT_SECONDS
    startup_seconds = STARTUP_SECONDS

    desktop = "Wine with Openbox"
    declines = {
        "focus": "Wine hands no control of a Windows program to an accessibility bus, and none runs here",
        "window roles": "Wine hands no window of a Windows program to an accessibility bus",
        "frame buttons": "the session does not look for the buttons in the frames Openbox draws",
    }

    def __init__(self, work, tools, folder):
        super().__init__(work, tools, STEP_SECONDS)
        self.tools = tools  # xvfb, openbox, openbox_config, xdotool, wine, wineboot, wineserver
        self.folder = folder
        self.prefix = os.path.join(work, "prefix")
        self.left_behind = []
        self.wine_started = False

    @property
    def wine_env(self):
        # Only Wine's processes get the prefix: it is how those left behind
        # are told from the rest.
        return environment(self.env, self.prefix)

    # -- setting up -------------------------------------------------------------

    def start(self, screen):
        self.prepare()
        # Wine's round trips to its wineserver, for everything started from
        # here on (see ahead_of_other_work).
        ahead_of_other_work()
        self.wine_started = True
        os.makedirs(self.pictures)
        start_xvfb(self, self.tools["xvfb"], screen, STARTUP_SECONDS)
        start_openbox(self, self.tools["openbox"], self.tools["openbox_config"], STARTUP_SECONDS)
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

    def show_in_own_desktop(self, size):
        """From now on Wine shows the prefix's windows inside one desktop
        window of its own of size WIDTHxHEIGHT, and activates and focuses
        them itself, as Windows does; Openbox manages only that one window.
        Left to Openbox, a window that closed made it move the X focus to a
        window of its own and back after Wine had activated the next one, and
        a key pressed meanwhile was lost. X then calls the desktop active
        whichever of the game's windows is in front. A Wine process decides
        where its windows go as it starts, so the prefix's own processes
        are let end first."""
        started = time.monotonic()
        commands = [[self.tools["wine"], "reg", "add", key, "/v", name, "/d", value, "/f"]
                    for key, name, value in ((r"HKCU\Software\Wine\Explorer", "Desktop", "Default"),
                                             (r"HKCU\Software\Wine\Explorer\Desktops", "Default", size))]
        for command in commands + [[self.tools["wineserver"], "-w"]]:
            what = " ".join([os.path.basename(command[0]), *command[1:]])
            try:
                done = subprocess.run(command, env=self.wine_env, stdin=subprocess.DEVNULL, capture_output=True,
                                      text=True, timeout=self.command_seconds)
            except subprocess.TimeoutExpired:
                raise Failure(f"{what} did not return within {self.command_seconds} s") from None
            if done.returncode != 0:
                raise Failure(f"{what} ended with exit status {done.returncode}: {done.stderr.strip()}")
        log(f"Wine's own desktop of {size} set up in {time.monotonic() - started:.1f} s")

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

    def game_stacks(self):
        """Where each thread of the prefix's Windows programs stands, from
        winedbg, which knows Windows' frames as gdb does not; the prefix's
        own processes (services, the desktop) are left out."""
        winedbg = shutil.which("winedbg")
        if winedbg is None:
            return "(winedbg is not installed: no stacks)"
        if self.game.poll() is not None:
            return f"(it ended meanwhile, with exit status {self.game.returncode})"
        try:
            done = subprocess.run([winedbg, "--command", "bt all"], env=self.wine_env, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, errors="replace", timeout=STACKS_SECONDS)
        except subprocess.TimeoutExpired:
            return f"(winedbg gave no stacks within {STACKS_SECONDS} s)"
        # Each block's first line names its program: "0034 in process 0030
        # (C:\windows\system32\services.exe):".
        threads = [block for block in done.stdout.split("Backtracing for thread ")[1:]
                   if "(c:\\windows\\" not in block.split("\n", 1)[0].lower()]
        if not threads:
            return f"(winedbg gave no stacks of the game: {(done.stderr or done.stdout).strip()[-500:]})"
        return "its threads' stacks, from winedbg:\n" + "\n".join(
            "thread " + "\n".join(line.rstrip() for line in block.splitlines() if line.strip() != "Backtrace:")
            for block in threads)

    def start_game(self):
        folder = os.path.join(self.prefix, *GAME_FOLDER_IN_PREFIX)
        return self.launch([self.tools["wine"], GAME_FOLDER + "\\" + GAME_PROGRAM], self.wine_env, cwd=folder)

    # Ending the game, keys, clicks, windows and pictures: as under Openbox.


def main():
    """Runs a command in Wine's environment for the tests; with --ahead,
    ahead of other work too."""
    arguments = sys.argv[1:]
    ahead = arguments[:1] == ["--ahead"]
    if ahead:
        arguments = arguments[1:]
    if arguments[:1] != ["--"] or len(arguments) < 2:
        print("usage: python3 -m harness.wine [--ahead] -- COMMAND [ARGUMENT...]", file=sys.stderr)
        return 2
    if ahead:
        ahead_of_other_work()
    os.execvpe(arguments[1], arguments[1:], environment(os.environ))


if __name__ == "__main__":
    sys.exit(main())
