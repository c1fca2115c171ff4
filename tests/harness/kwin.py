"""A private KWin session on Wayland for tests that play the real game.

KWin of its own on a virtual screen, without Xwayland or a screen lock, on a
session bus of its own with the accessibility bus behind it. A player's
keys go through KWin's fake-input protocol, spoken by the tests'
own small client (kwin/fakeinput.cpp). What the player sees is read twice:
KWin's own list of windows, through a script KWin runs on request, says
which window is active and where the windows stand; AT-SPI says which
window the game itself takes as active and which control has the focus.

KWin paints in software here and offers no screenshot service to a program
it does not know, so this session takes no pictures, and it finds no buttons
in the frames KWin draws; scenarios skip those steps by name (cannot()). The
pointer serves a player who clicks a new window before typing, as KWin's
focus-stealing prevention at "Extreme" has them do.

Debian's kwin_wayland carries a file capability (cap_sys_resource). Where
the machine does not grant it, the kernel refuses to run the program at all.
The session runs a copy without it, named as the original: KWin's own Qt
platform plugin only serves a program of that name.
"""

import json
import os
import re
import shutil
import subprocess
import tempfile
import time

from . import accessibility
from .driver import RACE_TITLE, Driver
from .session import Failure, Session, log, read_line

# How long a window must stay active to count: a compositor may hand the
# focus on a moment after the key.
SETTLE_SECONDS = 0.5
# How long a player who clicks new windows first looks whether the desktop
# activated the race window by itself.
OWN_ACTIVATION_SECONDS = 2
# A spot of plain background in the race window's client area: left of the
# lane numbers (x 32 on) and the snails, in the lowest lane's height, away
# from every control. A click there takes no focus from a control.
RACE_BACKGROUND_SPOT = (20, 300)

# KWin's focus-stealing prevention, as its configuration stores it: from
# none (0) over low (its default, 1), normal and high to extreme (4).
FOCUS_STEALING_LEVELS = {"default": None, "extreme": 4}

# Linux input event codes (linux/input-event-codes.h) of the keys the tests
# press, by the names they use.
KEY_CODES = {
    "Escape": 1, "BackSpace": 14, "Tab": 15, "q": 16, "Return": 28, "ctrl": 29, "a": 30, "shift": 42,
    "alt": 56, "space": 57, "F1": 59, "F4": 62, "Up": 103, "super": 125,
}

# Reports every window KWin manages, as one line in KWin's output that starts
# with the marker the session gives, at once and whenever a window comes,
# goes, is activated, moves or changes its title: the session reads KWin's
# output instead of asking KWin each time. KWin 5 calls windows clients; KWin
# 6 names them windows.
WINDOW_LIST_SCRIPT = """\
const kwin6 = typeof workspace.windowList === "function";
const windows = () => kwin6 ? workspace.windowList() : workspace.clientList();
const rect = r => [Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)];
// KWin 6 tells the client area; KWin 5 tells the surface, which is the
// same where KWin draws the frame.
const client = w => rect(w.clientGeometry || w.bufferGeometry);
function report(gone) {
    const active = kwin6 ? workspace.activeWindow : workspace.activeClient;
    const activeId = active ? String(active.internalId) : "";
    // A window that goes is still in the list while its going is announced.
    const shown = windows().filter(w => !gone || String(w.internalId) !== String(gone.internalId));
    print("MARKER " + JSON.stringify(shown.map(w => ({
        id: String(w.internalId), caption: w.caption, pid: w.pid, active: String(w.internalId) === activeId,
        frame: rect(w.frameGeometry), client: client(w), maximizable: w.maximizable,
    }))));
}
function watch(w) {
    w.frameGeometryChanged.connect(() => report());
    w.captionChanged.connect(() => report());
}
windows().forEach(watch);
(kwin6 ? workspace.windowAdded : workspace.clientAdded).connect(w => { watch(w); report(); });
(kwin6 ? workspace.windowRemoved : workspace.clientRemoved).connect(w => report(w));
(kwin6 ? workspace.windowActivated : workspace.clientActivated).connect(() => report());
report();
"""

FOCUS_STEALING_SCRIPT = 'print("MARKER " + JSON.stringify(options.focusStealingPreventionLevel));\n'


class KWinSession(Driver, Session):
    """One KWin on a virtual screen and the processes of a run that use it,
    and the game played there as the scenarios ask."""

    def __init__(self, work, tools, command_seconds, startup_seconds, focus_stealing_level=None,
                 trust_input=True, click_new_game=False):
        super().__init__(work, command_seconds, vital=("KWin", "the session bus", "the input client"))
        self.step_seconds = self.exit_seconds = command_seconds
        self.tools = tools  # kwin_wayland, dbus-daemon, fakeinput, the game: full paths
        self.game_path = tools["game"]
        self.startup_seconds = startup_seconds
        self.focus_stealing_level = focus_stealing_level
        # Off: KWin checks which programs may fake input, as in a player's
        # session, and the test's own input client is not among them.
        self.trust_input = trust_input
        # A player who clicks the race window of a new game where KWin did
        # not activate it; how many games needed that, of how many.
        self.click_new_game = click_new_game
        self.games_clicked = 0
        self.games_started = 0
        self.runtime = None
        self.bus = None
        self.input = None
        self.queries = 0
        self.window_marker = None
        self.log_read = 0
        self.shown = None

    desktop = "KWin"
    declines = {
        "pictures": "KWin paints in software here and offers no screenshot service to the test",
        "frame buttons": "KWin draws the frame, and this session does not know where its buttons are",
    }

    def ended_note(self, name):
        return f"; its output:\n{self.read('kwin.log')}" if name == "KWin" else ""

    def end_all(self):
        if self.bus is not None:
            self.bus.close()
            self.bus = None
        super().end_all()
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)
            self.runtime = None

    # -- KWin -----------------------------------------------------------------

    def start(self, output_size, seconds):
        # Sockets live in the runtime folder, and a socket's path may not be
        # longer than 107 bytes: a deep build folder would not do.
        self.runtime = tempfile.mkdtemp(prefix="kriechderby-kwin-")
        self.prepare(self.runtime)
        self.write_configuration()
        kwin = self.own_kwin()
        self.start_session_bus(seconds)

        width, height = output_size
        # What the session's scripts print.
        kwin_env = dict(self.env, QT_LOGGING_RULES="kwin_scripting.debug=true")
        if self.trust_input:
            # Only trusted programs get fake input; in a compositor of the
            # test's own, every client is the test's.
            kwin_env["KWIN_WAYLAND_NO_PERMISSION_CHECKS"] = "1"
        process = self.spawn_alone("KWin", [kwin, "--virtual", "--width", str(width), "--height", str(height),
                                      "--no-lockscreen", "--socket", "wayland-kriechderby"],
                             "kwin.log", env=kwin_env)
        socket = os.path.join(self.runtime, "wayland-kriechderby")
        self.wait_for("KWin's Wayland socket", lambda: os.path.exists(socket), seconds)
        self.env["WAYLAND_DISPLAY"] = "wayland-kriechderby"
        self.wait_for("KWin's scripting on the session bus", lambda: self.kwin_scripting_ready(), seconds)
        # A configuration KWin did not read would leave the test playing at
        # a level it never meant.
        level = self.ask_kwin(FOCUS_STEALING_SCRIPT, "the focus-stealing script")
        if self.focus_stealing_level is not None and level != self.focus_stealing_level:
            raise Failure(f"KWin's focus-stealing prevention is at level {level}, not at "
                          f"{self.focus_stealing_level} as configured in {self.env['XDG_CONFIG_HOME']}/kwinrc")
        self.watch_windows()
        log(f"KWin is running (pid {process.pid}) on a {width}x{height} virtual screen, focus-stealing "
            f"prevention at level {level}")
        self.start_input(seconds)

    def write_configuration(self):
        config = self.env["XDG_CONFIG_HOME"]
        os.makedirs(config, exist_ok=True)
        with open(os.path.join(config, "kwinrc"), "w", encoding="utf-8") as f:
            if self.focus_stealing_level is not None:
                f.write(f"[Windows]\nFocusStealingPreventionLevel={self.focus_stealing_level}\n")

    def own_kwin(self):
        folder = os.path.join(self.work, "kwin")
        os.makedirs(folder)
        kwin = os.path.join(folder, "kwin_wayland")
        # The contents alone: a copy of the extended attributes would carry the
        # capability along.
        try:
            shutil.copyfile(self.tools["kwin_wayland"], kwin)
        except OSError as error:
            raise Failure(f"could not copy {self.tools['kwin_wayland']}: {error}") from None
        os.chmod(kwin, 0o755)
        return kwin

    def start_session_bus(self, seconds):
        self.bus = accessibility.start_session_bus(self, self.tools["dbus-daemon"], seconds)
        accessibility.switch_on(self.bus)

    def call(self, what, destination, path, interface, method, signature=None, arguments=None):
        parameters = accessibility.GLib.Variant(signature, arguments) if signature else None
        return self.bus.call(destination, path, interface, method, parameters, what)

    def kwin_scripting_ready(self):
        try:
            # KWin takes its bus name before it has set up scripting.
            self.call("asking KWin", "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "isScriptLoaded",
                      "(s)", ("kriechderby-none",))
            return True
        except Failure:
            return False

    def start_input(self, seconds):
        # Its answers come on standard output; what it says besides goes to a
        # log of its own.
        with open(os.path.join(self.work, "fakeinput.log"), "w", encoding="utf-8") as errors:
            self.input = subprocess.Popen([self.tools["fakeinput"]], env=self.env, stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, stderr=errors)
        self.processes.append(("the input client", self.input))
        answer = read_line(self.input.stdout.fileno(), seconds, "the input client's first answer")
        if answer != "ready":
            raise Failure(f"no input: the fake-input client said {answer!r}")
        log("fake input through org_kde_kwin_fake_input is ready")

    # -- input ----------------------------------------------------------------

    def send(self, command):
        try:
            self.input.stdin.write((command + "\n").encode())
            self.input.stdin.flush()
        except OSError as error:
            raise Failure(f"the input client took no more commands ({error})") from None
        answer = read_line(self.input.stdout.fileno(), self.command_seconds, f"the input client's answer to {command!r}")
        if answer != "ok":
            raise Failure(f"the input client refused {command!r}: {answer}")

    def press(self, *combinations, pause=0.15):
        """Presses each key combination in turn, named as xdotool names them:
        "F1", "shift+Tab", "ctrl+q"."""
        for combination in combinations:
            codes = [KEY_CODES[name] for name in combination.split("+")]
            for code in codes:
                self.send(f"key {code} 1")
            for code in reversed(codes):
                self.send(f"key {code} 0")
            time.sleep(pause)

    def click(self, x, y, count=1):
        """Clicks the left button count times at (x, y) on the screen, in
        KWin's logical coordinates."""
        for _ in range(count):
            self.send(f"click {x} {y}")
            time.sleep(0.05)

    def click_window(self, window, spot):
        """Clicks a window at spot, (x, y) in its client area as KWin last
        reported it."""
        x, y, width, height = window["client"]
        if not (0 <= spot[0] < width and 0 <= spot[1] < height):
            raise Failure(f"the spot {spot} is outside the client area {window['client']} of {window['caption']!r}")
        self.click(x + spot[0], y + spot[1])

    # -- what KWin shows --------------------------------------------------------

    def windows(self, pid=None):
        """KWin's windows, or those of the process pid, as KWin last reported
        them: dicts with id, caption, pid, active, frame ((x, y, width,
        height) on the screen, KWin's frame included), client (the same
        without the frame) and maximizable."""
        with open(os.path.join(self.work, "kwin.log"), "rb") as f:
            f.seek(self.log_read)
            new = f.read()
        # Only whole lines: KWin may be half-way through one.
        new = new[:new.rfind(b"\n") + 1]
        self.log_read += len(new)
        for line in new.decode(errors="replace").splitlines():
            if line.startswith(f"js: {self.window_marker} "):
                self.shown = json.loads(line.split(" ", 2)[2])
        found = []
        for window in self.shown or []:
            window = dict(window, frame=tuple(window["frame"]), client=tuple(window["client"]))
            # KWin tells windows of the same title apart in their frames by
            # a number, as in "Kriechderby <2>"; the window's own title is
            # without it.
            window["caption"] = re.sub(r" <\d+>$", "", window["caption"])
            found.append(window)
        return [window for window in found if pid is None or window["pid"] == pid]

    def watch_windows(self):
        self.window_marker = "kriechderby-windows"
        self.log_read = 0
        self.shown = None
        script = os.path.join(self.work, "scripts", "windows.js")
        os.makedirs(os.path.dirname(script), exist_ok=True)
        with open(script, "w", encoding="utf-8") as f:
            f.write(WINDOW_LIST_SCRIPT.replace("MARKER", self.window_marker))
        self.call("loading the window-list script", "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                  "loadScript", "(ss)", (script, self.window_marker))
        self.call("running the window-list script", "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start")

        def first_report():
            self.windows()
            if self.shown is None and script + ":" in self.read("kwin.log"):
                raise Failure("KWin could not run the window-list script: "
                              + next(line for line in self.read("kwin.log").splitlines() if script + ":" in line))
            return self.shown is not None
        self.wait_for("the window-list script's first report in KWin's output", first_report, self.command_seconds)

    def ask_kwin(self, script_text, what):
        """Runs a KWin script that prints one value as JSON after the marker
        it is given, and returns that value. KWin prints what its scripts
        print to its own output."""
        self.queries += 1
        marker = f"kriechderby-{self.queries}"
        script = os.path.join(self.work, "scripts", marker + ".js")
        os.makedirs(os.path.dirname(script), exist_ok=True)
        with open(script, "w", encoding="utf-8") as f:
            f.write(script_text.replace("MARKER", marker))
        self.call(f"loading {what}", "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                  "loadScript", "(ss)", (script, marker))
        try:
            self.call(f"running {what}", "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start")

            def printed():
                for line in self.read("kwin.log").splitlines():
                    if line.startswith("js: " + marker + " "):
                        # Wrapped: an empty answer is an answer too.
                        return [json.loads(line.split(marker + " ", 1)[1])]
                    if script + ":" in line:
                        raise Failure(f"KWin could not run {what}: {line}")
                return None
            return self.wait_for(f"the answer of {what} in KWin's output", printed, self.command_seconds)[0]
        finally:
            self.call(f"unloading {what}", "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                      "unloadScript", "(s)", (marker,))

    # -- the game ---------------------------------------------------------------

    def start_game(self):
        """Starts a fresh game; returns its race window, once active."""
        env = dict(self.env, QT_QPA_PLATFORM="wayland", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.game = self.spawn("the game", [self.game_path], "game.out", append=True, env=env)
        self.games_started += 1
        if not self.click_new_game:
            return self.wait_active(RACE_TITLE, "the game started", seconds=self.startup_seconds)
        race = self.wait_in("the race window shown after the game started",
                            lambda: next((window for window in self.windows(self.game.pid)
                                          if window["caption"] == RACE_TITLE), None),
                            self.startup_seconds)

        def as_kwin_shows_it():
            # The window list's latest report: the window may have moved
            # into place since it was first shown.
            return next((window for window in self.windows(self.game.pid) if window["id"] == race["id"]), race)
        deadline = time.monotonic() + OWN_ACTIVATION_SECONDS
        while time.monotonic() < deadline and not as_kwin_shows_it()["active"]:
            time.sleep(0.1)
        race = as_kwin_shows_it()
        if not race["active"]:
            self.click_window(race, RACE_BACKGROUND_SPOT)
            self.games_clicked += 1
            return self.wait_active(RACE_TITLE, "the game started and its race window was clicked")
        return self.wait_active(RACE_TITLE, "the game started")

    def active(self, title, other_than=None):
        """The game's window KWin holds active, if it has that title, is not
        other_than, and the game agrees that it is active; otherwise None."""
        window = next((window for window in self.windows(self.game.pid) if window["active"]), None)
        if window is None or window["caption"] != title or (other_than and window["id"] == other_than["id"]):
            return None
        if not any(active and name == title for name, _, active in accessibility.windows(self.game.pid)):
            return None
        return window

    def wait_active(self, title, after, other_than=None, seconds=None):
        """Waits until a window of the game with that title is active, and
        stays so; returns it."""
        what = f"{title!r} active after {after}"
        window = self.wait_in(what, lambda: self.active(title, other_than), seconds)
        # Active for a moment only is not enough: the focus must stay.
        time.sleep(SETTLE_SECONDS)
        if not self.active(title, other_than):
            raise Failure(f"{what}: it was, but not {SETTLE_SECONDS} s later ({self.describe()})")
        return window

    def wait_gone(self, window, after):
        self.wait_in(f"the window {window['caption']!r} to close after {after}",
                     lambda: all(shown["id"] != window["id"] for shown in self.windows(self.game.pid)))

    def wait_game_ended(self, after, seconds=None):
        super().wait_game_ended(after, seconds)
        self.game = None

    def focused_control(self, after):
        if accessibility.application(self.game.pid) is None:
            raise Failure(f"the game is not on the accessibility bus {after}")
        return (accessibility.focus(self.game.pid) or (None,))[0]

    def wait_focused(self, name, after):
        self.wait_in(f"the focus on {name!r} after {after}",
                     lambda: (accessibility.focus(self.game.pid) or (None,))[0] == name)

    def window_roles(self):
        return [(name, role) for name, role, _ in accessibility.windows(self.game.pid)]

    def frame(self, window, what):
        shown = next((shown for shown in self.windows(self.game.pid) if shown["id"] == window["id"]), None)
        if shown is None:
            raise Failure(f"KWin does not show {what} ({self.describe()})")
        return shown["frame"]

    # -- messages -----------------------------------------------------------------

    def describe(self):
        """What KWin and AT-SPI show of the game's windows, for messages."""
        kwin = "; ".join(f"{window['caption']!r} at {window['frame']}" + (" (active)" if window["active"] else "")
                         for window in self.windows(self.game.pid)) or "none"
        other = next((window["caption"] for window in self.windows() if window["active"]
                      and window["pid"] != self.game.pid), None)
        return (f"KWin's windows of the game: {kwin}" + (f"; active elsewhere: {other!r}" if other else "")
                + f"; {accessibility.describe(self.game.pid)}")
