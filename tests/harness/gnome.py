"""A private GNOME session for tests that play the real game.

A headless GNOME Shell on Wayland without X11, on buses of its own, and
GNOME's own interfaces to act on it as a player would:

- keys and clicks through Mutter's remote-desktop interface, with a linked
  screen-cast stream of the monitor that gives the pointer absolute
  positions (the stream needs a PipeWire daemon, a private one too);
- the windows and the one with the focus through org.gnome.Shell.Introspect;
- the control with the focus through the accessibility bus (AT-SPI);
- pictures through org.gnome.Shell.Screenshot.

GNOME Shell answers the introspection and screenshot calls only for the bus
names of its own helpers. On its private bus the test owns two of those
names itself: one of the desktop portal's and GNOME's screenshot tool's.

GNOME Shell 43 ends at start without a system bus; it gets a private one,
open to everyone on it, with a configuration of the test's own.

Everything the session starts runs in a process session of its own, so that
what the buses start on demand (the accessibility bus, dconf) ends with it.
"""

import glob
import os
import re
import shutil
import tempfile
import time

try:
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf, GLib
    BINDINGS_MISSING = None
except (ImportError, ValueError) as error:
    BINDINGS_MISSING = str(error)

from . import accessibility
from .driver import Driver
from .session import Failure, Session, log

# The system bus GNOME Shell insists on. It offers nothing; only the calls
# GNOME Shell makes at start must find a bus to go to.
SYSTEM_BUS_CONFIG = """\
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:dir={folder}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
"""

# Bus names whose owners GNOME Shell lets call its introspection and its
# screenshots: the desktop portal's GNOME part and GNOME's screenshot tool.
ALLOWED_NAMES = ("org.freedesktop.impl.portal.desktop.gnome", "org.gnome.Screenshot")

# Keys as the tests name them (xdotool's names) and their X keysyms, which
# Mutter turns into key codes of its own keymap.
KEYSYMS = {
    "Tab": 0xff09, "space": 0x20, "Return": 0xff0d, "Escape": 0xff1b, "BackSpace": 0xff08,
    "Up": 0xff52, "Down": 0xff54, "Left": 0xff51, "Right": 0xff53,
    "F1": 0xffbe, "F4": 0xffc1, "F10": 0xffc7,
    "shift": 0xffe1, "ctrl": 0xffe3, "alt": 0xffe9, "super": 0xffeb,
}
# The left button, as Linux input events name it.
BUTTON_LEFT = 0x110

# GNOME Shell logs this once its start, with the overview it opens, has ended.
STARTED_LINE = "GNOME Shell started at"

# Where X11 runs beside Wayland: the folder of X servers' sockets, and
# Mutter's line naming the display it serves X clients on.
X11_SOCKETS = "/tmp/.X11-unix"
X11_DISPLAY = re.compile(r"Using public X11 display :(\d+)(?:, \(using :(\d+) for managed services\))?")
X11_AUTHORITY = ".mutter-Xwaylandauth.*"


class ShellSilent(Failure):
    """GNOME Shell runs but has answered none of the calls of its start."""


# GNOME Shell centres a window over its parent only when the window is marked
# as a dialog. GNOME Shell 43 (Debian 12) takes that mark only through GTK's own
# protocol; 48 (Debian 13) offers xdg_wm_dialog_v1 too, which Qt sets for a
# modal window where it is offered. Releases between were not tried.
DIALOG_PROTOCOL_SINCE = 48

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


class GnomeSession(Driver, Session):
    """One headless GNOME Shell and the processes of a run that use it, and
    the game played there as the scenarios ask."""

    desktop = "GNOME Shell"
    startup_seconds = 90

    def __init__(self, work, tools, app_id, command_seconds):
        super().__init__(work, command_seconds,
                         vital=("the system bus", "the session bus", "PipeWire", "GNOME Shell"))
        self.step_seconds = command_seconds
        self.tools = tools  # dbus-daemon, gsettings, pipewire, gnome-shell and the game: full paths
        self.app_id = app_id
        self.short_folder = None
        self.runtime = None
        self.bus = None
        self.input_session = None
        self.stream = None
        self.atspi_ready = False
        self.pictures = 0
        self.shell_version = None
        self.windows_refusal = None
        self.x_display = None
        self.x_authority = None
        self.x_numbers = []

    # -- processes ----------------------------------------------------------

    def end_all(self):
        # The input session ends with the test's connection to the bus.
        if self.bus is not None:
            self.bus.close()
            self.bus = None
        super().end_all()
        self.remove_x_locks()
        if self.short_folder:
            shutil.rmtree(self.short_folder, ignore_errors=True)
            self.short_folder = None

    def remove_x_locks(self):
        """Mutter leaves its X displays' lock files and sockets behind when
        it is ended. A later X server takes a lock whose process lives on for
        a display in use, and in a process namespace of its own the same
        small process ids come again: so each is removed, where it names the
        shell this run ended."""
        shell = next((process for what, process in self.processes if what == "GNOME Shell"), None)
        for number in self.x_numbers if shell is not None else ():
            lock = f"/tmp/.X{number}-lock"
            try:
                with open(lock, encoding="ascii") as f:
                    owner = int(f.read().strip())
            except (OSError, ValueError):
                continue
            if owner == shell.pid and shell.poll() is not None:
                for path in (lock, os.path.join(X11_SOCKETS, f"X{number}")):
                    try:
                        os.remove(path)
                    except OSError:
                        pass
        self.x_numbers = []

    def ended_note(self, name):
        if name == "GNOME Shell":
            tail = "\n".join(self.read("gnome-shell.log").splitlines()[-25:])
            return f"; the end of its output:\n{tail}" if tail else "; it wrote nothing"
        return ""

    # -- start ----------------------------------------------------------------

    def start(self, monitor, seconds, x11=False):
        """x11: the shell runs its X server, Xwayland, beside Wayland, as a
        desktop session does; self.x_display then names it, and
        self.x_authority is its cookie file, where it wants one."""
        try:
            self.start_once(monitor, seconds, x11)
        except ShellSilent as silent:
            # Seen once, in a CI run under a full load: a shell that kept
            # running but refused its window list for the whole start. What it
            # answered and logged is kept here; a second shell decides.
            log(f"{silent}\nstarting GNOME Shell once more")
            self.end_all()
            self.processes = []
            self.alone = []
            self.start_once(monitor, seconds, x11)

    def start_once(self, monitor, seconds, x11):
        if BINDINGS_MISSING:
            raise Failure(f"Python's GObject bindings with GdkPixbuf 2.0 are missing: {BINDINGS_MISSING}")
        accessibility.require_bindings()
        # Sockets go here, and a socket's path may not be longer than 107
        # bytes: a deep build folder would not do.
        self.short_folder = tempfile.mkdtemp(prefix="kriechderby-gnome-")
        runtime = self.runtime = os.path.join(self.short_folder, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.prepare(runtime)

        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.start_bus(
            "the system bus", self.tools["dbus-daemon"], ["--config-file", self.write_system_bus_config()],
            "system-bus.log", seconds)
        self.bus = accessibility.start_session_bus(self, self.tools["dbus-daemon"], seconds)
        # Written to the run's own dconf before the shell reads it. Qt repeats
        # a held key itself, after the compositor's delay: on a busy machine
        # the release of a key the test pressed came later than that, and the
        # game saw the key twice. Without animations, windows and the overview
        # come and go at once.
        for schema, key in [("org.gnome.desktop.peripherals.keyboard", "repeat"),
                            ("org.gnome.desktop.interface", "enable-animations")]:
            done = self.run([self.tools["gsettings"], "set", schema, key, "false"], f"gsettings set {schema} {key}",
                            text=True)
            if done.returncode != 0:
                raise Failure(f"gsettings could not set {schema} {key}: {done.stderr.strip()}")

        # Not waited for: GNOME Shell takes far longer to start, and where no
        # PipeWire answers, Mutter's refusal of the input session says so.
        self.spawn_alone("PipeWire", [self.tools["pipewire"]], "pipewire.log")

        width, height = monitor
        if x11:
            # Mutter puts the X server's socket where every X server does, and
            # will not create that folder; a desktop system makes it at boot.
            # In a fresh minimal system nothing may have yet.
            if not os.path.isdir(X11_SOCKETS):
                os.makedirs(X11_SOCKETS, exist_ok=True)
                os.chmod(X11_SOCKETS, 0o1777)
        self.spawn_alone("GNOME Shell", [self.tools["gnome-shell"], "--wayland", "--headless",
                                         *([] if x11 else ["--no-x11"]),
                                         "--virtual-monitor", f"{width}x{height}"],
                         "gnome-shell.log")
        self.wait_for("GNOME Shell's Wayland socket",
                      lambda: os.path.exists(os.path.join(runtime, "wayland-0")), seconds)
        self.env["WAYLAND_DISPLAY"] = "wayland-0"
        for name in ALLOWED_NAMES:
            self.own(name)
        # The shell lets a caller in once it has seen the name's owner, which
        # it learns in its own time.
        try:
            self.wait_for("GNOME Shell's window list", lambda: self.try_windows() is not None, seconds)
        except Failure as failure:
            shell = next(process for what, process in self.processes if what == "GNOME Shell")
            if shell.poll() is not None:
                raise
            # Why the shell kept refusing is in its last answer and its log.
            raise ShellSilent(f"{failure}; its last answer: {self.windows_refusal}"
                              + self.ended_note("GNOME Shell")) from None
        if x11:
            # Mutter chooses a free display number and says which.
            found = self.wait_for("GNOME Shell's X display", lambda: X11_DISPLAY.search(self.read("gnome-shell.log")),
                                  seconds)
            self.x_numbers = [number for number in found.groups() if number]
            self.x_display = f":{self.x_numbers[0]}"
            # Mutter 43 lets in only the clients that know its cookie, which
            # it writes to the runtime folder; 48 lets local clients in.
            self.x_authority = next(iter(glob.glob(os.path.join(runtime, X11_AUTHORITY))), None)
        self.switch_accessibility_on()
        self.start_input(height)
        self.leave_overview(seconds)
        self.shell_version = self.property("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "ShellVersion")
        log(f"GNOME Shell {self.shell_version} is running on a {width}x{height} monitor, with an input session")

    def write_system_bus_config(self):
        path = os.path.join(self.short_folder, "system-bus.conf")
        with open(path, "w", encoding="utf-8") as f:
            f.write(SYSTEM_BUS_CONFIG.format(folder=self.short_folder))
        return path

    def call(self, destination, path, interface, method, arguments=None, what=None):
        """A method call on the session bus; its answer, unpacked."""
        return self.bus.call(destination, path, interface, method, arguments, what)

    def property(self, destination, path, interface, name):
        return self.bus.property(destination, path, interface, name)

    def own(self, name):
        # 4: do not queue; the name is the test's or the call says so.
        (reply,) = self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                             GLib.Variant("(su)", (name, 4)), f"owning {name}")
        if reply != 1:
            raise Failure(f"the bus name {name} could not be owned (answer {reply})")

    def overview_active(self):
        """Whether the shell shows its overview; None while it will not say."""
        try:
            return self.property("org.gnome.Shell", "/org/gnome/Shell", "org.gnome.Shell", "OverviewActive")
        except Failure:
            return None

    def leave_overview(self, seconds):
        """GNOME Shell ends its start in the overview, where a new window
        would not get the focus; the player leaves it first, once the start
        has ended (the shell's log says when): left before, it comes back.
        The input session's first pointer move now and then opens it too:
        GNOME Shell 51 did so in 3 of 8 starts, the move to the bottom left
        corner notwithstanding. So the overview is left after that move, and
        must stay away for a second."""
        self.wait_for("GNOME Shell to say in its log that its start has ended",
                      lambda: STARTED_LINE in self.read("gnome-shell.log"), seconds)

        def left():
            if self.overview_active() is False:
                time.sleep(1)
                return self.overview_active() is False
            self.call("org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Set",
                      GLib.Variant("(ssv)", ("org.gnome.Shell", "OverviewActive", GLib.Variant("b", False))),
                      "leaving the overview")
            return False
        self.wait_for("GNOME Shell to leave its overview", left, seconds)

    def switch_accessibility_on(self):
        accessibility.switch_on(self.bus)
        self.atspi_ready = True

    def start_input(self, monitor_height):
        remote = ("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop")
        cast = ("org.gnome.Mutter.ScreenCast", "/org/gnome/Mutter/ScreenCast")
        (path,) = self.call(*remote, "org.gnome.Mutter.RemoteDesktop", "CreateSession", None,
                            "creating a remote-desktop session")
        self.input_session = path
        identity = self.call(remote[0], path, "org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", ("org.gnome.Mutter.RemoteDesktop.Session", "SessionId")),
                             "reading the remote-desktop session's id")[0]
        (cast_path,) = self.call(*cast, "org.gnome.Mutter.ScreenCast", "CreateSession",
                                 GLib.Variant("(a{sv})", ({"remote-desktop-session-id": GLib.Variant("s", identity)},)),
                                 "creating a screen-cast session linked to it")
        # The monitor at the pointer, here the only one.
        (self.stream,) = self.call(cast[0], cast_path, "org.gnome.Mutter.ScreenCast.Session", "RecordMonitor",
                                   GLib.Variant("(sa{sv})", ("", {})), "recording the monitor")
        self.call(remote[0], path, "org.gnome.Mutter.RemoteDesktop.Session", "Start", None,
                  "starting the input session")
        # A new input session drops its first key and its first pointer
        # event on some Mutter releases: these two do nothing anywhere. The
        # pointer goes to the bottom left corner, away from the top left
        # one, which opens the overview, and from where windows open.
        self.key_event("shift", True)
        self.key_event("shift", False)
        self.pointer_to(2, monitor_height - 3)

    # -- input ------------------------------------------------------------------

    def notify(self, method, signature, values):
        self.call("org.gnome.Mutter.RemoteDesktop", self.input_session, "org.gnome.Mutter.RemoteDesktop.Session",
                  method, GLib.Variant(signature, values), f"{method} {values}")

    def key_event(self, name, pressed):
        keysym = KEYSYMS.get(name)
        if keysym is None:
            if len(name) != 1:
                raise Failure(f"no keysym known for the key {name!r}")
            keysym = ord(name)
        self.notify("NotifyKeyboardKeysym", "(ub)", (keysym, pressed))

    def press(self, *keys, pause=0.05):
        """Presses keys one after another, each named as xdotool names them:
        "Tab", "shift+Tab", "ctrl+q"."""
        for key in keys:
            *modifiers, name = key.split("+")
            for modifier in modifiers:
                self.key_event(modifier, True)
            self.key_event(name, True)
            self.key_event(name, False)
            for modifier in reversed(modifiers):
                self.key_event(modifier, False)
            time.sleep(pause)

    def pointer_to(self, x, y):
        self.notify("NotifyPointerMotionAbsolute", "(sdd)", (self.stream, float(x), float(y)))

    def click(self, x, y, count=1):
        """Clicks the left button count times at (x, y) on the screen."""
        self.pointer_to(x, y)
        time.sleep(0.1)
        for _ in range(count):
            self.notify("NotifyPointerButton", "(ib)", (BUTTON_LEFT, True))
            self.notify("NotifyPointerButton", "(ib)", (BUTTON_LEFT, False))
            time.sleep(0.05)

    # -- windows ------------------------------------------------------------------

    def try_windows(self):
        try:
            (windows,) = self.call("org.gnome.Shell.Introspect", "/org/gnome/Shell/Introspect",
                                   "org.gnome.Shell.Introspect", "GetWindows")
        except Failure as failure:
            self.windows_refusal = str(failure)
            return None
        return windows

    def windows(self, app_id):
        """The windows of an application shown by the shell, as dicts: id,
        title, active (it has the keyboard focus), size (of its frame)."""
        windows = self.try_windows()
        if windows is None:
            (windows,) = self.call("org.gnome.Shell.Introspect", "/org/gnome/Shell/Introspect",
                                   "org.gnome.Shell.Introspect", "GetWindows", None, "asking for the windows")
        return [{"id": identity, "title": window.get("title"), "active": window.get("has-focus", False),
                 "size": (window.get("width"), window.get("height"))}
                for identity, window in sorted(windows.items())
                if window.get("wm-class") == app_id and not window.get("is-hidden")]

    def others_focused(self, app_id):
        """Windows of other applications that have the keyboard focus, as
        "title (wm-class)"; a failing wait names them."""
        windows = self.try_windows() or {}
        return [f"{window.get('title')!r} ({window.get('wm-class')})" for window in windows.values()
                if window.get("has-focus") and window.get("wm-class") != app_id]

    # -- pictures ---------------------------------------------------------------

    def screenshot(self, what, active_window_only=False):
        """A picture of the whole screen, or of the window with the focus
        with its frame, without the pointer."""
        self.pictures += 1
        path = os.path.join(self.work, "pictures", f"{self.pictures:03d}.png")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shell = ("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot")
        if active_window_only:
            answer = self.call(*shell, "ScreenshotWindow", GLib.Variant("(bbbs)", (True, False, False, path)),
                               f"a picture of the active window ({what})")
        else:
            answer = self.call(*shell, "Screenshot", GLib.Variant("(bbs)", (False, False, path)),
                               f"a picture of the screen ({what})")
        if not answer[0]:
            raise Failure(f"GNOME Shell took no picture of {what}")
        try:
            return Picture(GdkPixbuf.Pixbuf.new_from_file(answer[1]), answer[1])
        except GLib.Error as error:
            raise Failure(f"the picture of {what} cannot be read: {error.message}") from None

    def active_window_rect(self, what):
        """Where the window with the focus is on the screen, as (x, y, width,
        height) of its frame: its own picture found in the screen's."""
        window = self.screenshot(what, active_window_only=True)
        screen = self.screenshot(what)
        at = screen.find(window)
        if at is None:
            raise Failure(f"the picture of {what} ({window.path}) is nowhere in the screen's ({screen.path})")
        return (*at, window.width, window.height)


    # -- the game, as the scenarios play it -----------------------------------------

    def cannot(self, step):
        if step == "dialog placement" and int(self.shell_version.split(".")[0]) < DIALOG_PROTOCOL_SINCE:
            return (f"GNOME Shell {self.shell_version} centres a window over its parent only when GTK's own"
                    " gtk_shell1 protocol marks it as a dialog, and Qt's wayland plugin does not speak that protocol")
        return None

    def start_game(self):
        return self.launch([self.tools["game"]], dict(self.env, QT_QPA_PLATFORM="wayland"))

    def game_windows(self):
        return self.windows(self.app_id)

    def describe(self):
        shown = [f"{window['id']} {window['title']!r} {window['size'][0]}x{window['size'][1]}"
                 + (" (active)" if window["active"] else "") for window in self.game_windows()]
        others = self.others_focused(self.app_id)
        overview = {True: "; the overview shown", False: "",
                    None: "; the shell did not say whether its overview is shown"}[self.overview_active()]
        return ("the game's windows: " + ("; ".join(shown) or "none") + f"; {accessibility.describe(self.game.pid)}"
                + ("; the keyboard focus on " + ", ".join(others) if others else "") + overview)

    def wait_active(self, title, after, other_than=None, seconds=None):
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
        return (accessibility.focus(self.game.pid) or (None,))[0]

    def window_roles(self):
        return [(name, role) for name, role, _ in accessibility.windows(self.game.pid)]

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


class Picture:
    """Pixels as GdkPixbuf decodes them; pixel(x, y) gives (red, green,
    blue)."""

    def __init__(self, pixbuf, path):
        self.width = pixbuf.get_width()
        self.height = pixbuf.get_height()
        self.stride = pixbuf.get_rowstride()
        self.channels = pixbuf.get_n_channels()
        self.data = pixbuf.get_pixels()
        self.path = path

    def pixel(self, x, y):
        at = y * self.stride + x * self.channels
        return tuple(self.data[at:at + 3])

    def row(self, y, x=0, width=None):
        width = self.width - x if width is None else width
        at = y * self.stride + x * self.channels
        return self.data[at:at + width * self.channels]

    def crop(self, rect):
        """A view of rect (x, y, width, height) with the same pixel()."""
        return _Crop(self, rect)

    def find(self, other, inset=8):
        """Where other shows in this picture, as (x, y) of its top left
        corner, or None. Only other's inside counts, inset pixels from each
        edge: a window's rounded corners and border are partly transparent
        in its own picture, and blended with what lies below on the screen."""
        if other.channels != self.channels or other.width > self.width or other.height > self.height:
            return None
        width = other.width - 2 * inset
        rows = range(inset, other.height - inset, max((other.height - 2 * inset) // 16, 1))
        probe = other.height // 2
        needle = other.row(probe, inset, width)
        for y in range(probe, self.height - (other.height - probe) + 1):
            line = self.row(y)
            start = line.find(needle)
            while start != -1:
                if start % self.channels == 0:
                    x = start // self.channels - inset
                    top = y - probe
                    if 0 <= x <= self.width - other.width and all(
                            self.row(top + row, x + inset, width) == other.row(row, inset, width) for row in rows):
                        return (x, top)
                start = line.find(needle, start + 1)
        return None


class _Crop:
    def __init__(self, picture, rect):
        self.picture = picture
        self.x, self.y, self.width, self.height = rect

    def pixel(self, x, y):
        return self.picture.pixel(self.x + x, self.y + y)
