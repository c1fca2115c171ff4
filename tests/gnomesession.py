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
    gi.require_version("Atspi", "2.0")
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import Atspi, GdkPixbuf, Gio, GLib
    BINDINGS_MISSING = None
except (ImportError, ValueError) as error:
    BINDINGS_MISSING = str(error)

from session import Failure, Session, end_pid, end_process, log, processes_in_session, read_line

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


class GnomeSession(Session):
    """One headless GNOME Shell and the processes of a run that use it."""

    desktop = "GNOME Shell"

    def __init__(self, work, tools, command_seconds):
        super().__init__(work, command_seconds,
                         vital=("the system bus", "the session bus", "PipeWire", "GNOME Shell"))
        self.tools = tools  # dbus-daemon, gsettings, pipewire, gnome-shell: full paths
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

    def spawn_alone(self, what, argv, log_name, **kwargs):
        """Starts a process in a process session of its own, so that what it
        starts in turn can be found and ended with it."""
        return self.spawn(what, argv, log_name, start_new_session=True, **kwargs)

    def end_all(self):
        # The input session ends with the test's connection to the bus.
        if self.bus is not None:
            try:
                self.bus.close_sync(None)
            except GLib.Error:
                pass
            self.bus = None
        for what, process in reversed(self.processes):
            if process.poll() is None:
                for pid in processes_in_session(process.pid):
                    if pid != process.pid:
                        end_pid(f"process {pid} started by {what}", pid)
            end_process(what, process)
        # Each process the session started leads a process session of its
        # own; what still runs in one was left behind.
        left = [f"{pid} (started by {what})" for what, process in self.processes
                for pid in processes_in_session(process.pid)]
        if left:
            log("left behind: " + ", ".join(left))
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
            self.start_once(monitor, seconds, x11)

    def start_once(self, monitor, seconds, x11):
        if BINDINGS_MISSING:
            raise Failure(f"Python's GObject bindings with Atspi 2.0 and GdkPixbuf 2.0 are missing: {BINDINGS_MISSING}")
        # Sockets go here, and a socket's path may not be longer than 107
        # bytes: a deep build folder would not do.
        self.short_folder = tempfile.mkdtemp(prefix="kriechderby-gnome-")
        runtime = self.runtime = os.path.join(self.short_folder, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.prepare(runtime)

        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self.start_bus(
            "the system bus", "system-bus.log", ["--config-file", self.write_system_bus_config()], seconds)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.start_bus("the session bus", "session-bus.log", ["--session"],
                                                              seconds)
        self.connect_to_bus(seconds)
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

    def start_bus(self, what, log_name, arguments, seconds):
        reader, writer = os.pipe()
        try:
            self.spawn_alone(what, [self.tools["dbus-daemon"], *arguments, "--nofork", "--nopidfile",
                                    f"--print-address={writer}"],
                             log_name, pass_fds=(writer,))
        finally:
            os.close(writer)
        try:
            return read_line(reader, seconds, f"{what}'s address")
        finally:
            os.close(reader)

    def connect_to_bus(self, seconds):
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                 | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        try:
            self.bus = Gio.DBusConnection.new_for_address_sync(self.env["DBUS_SESSION_BUS_ADDRESS"], flags,
                                                               None, None)
        except GLib.Error as error:
            raise Failure(f"cannot connect to the session bus: {error.message}") from None
        # Closing the connection must not end the test.
        self.bus.set_exit_on_close(False)

    def call(self, destination, path, interface, method, arguments=None, what=None):
        """A method call on the session bus; its answer, unpacked."""
        try:
            answer = self.bus.call_sync(destination, path, interface, method, arguments, None,
                                        Gio.DBusCallFlags.NONE, self.command_seconds * 1000, None)
        except GLib.Error as error:
            raise Failure(f"{what or method} failed: {error.message}") from None
        return answer.unpack() if answer is not None else None

    def property(self, destination, path, interface, name):
        return self.call(destination, path, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", (interface, name)), f"reading {name} of {destination}")[0]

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
        # What a desktop does when the player turns on a screen reader: the
        # game then offers its controls on the accessibility bus.
        self.call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                  "switching accessibility on")
        (address,) = self.call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                               "asking for the accessibility bus")
        # The AT-SPI library finds its bus here; the test's process has no
        # other use for it.
        os.environ["AT_SPI_BUS_ADDRESS"] = address
        Atspi.init()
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

    # -- accessibility ----------------------------------------------------------

    def accessible_application(self, pid):
        """The process's application on the accessibility bus, or None. An
        application that leaves while it is asked counts as not there."""
        try:
            desktop = Atspi.get_desktop(0)
            for index in range(desktop.get_child_count()):
                application = desktop.get_child_at_index(index)
                if application is not None and application.get_process_id() == pid:
                    return application
        except GLib.Error:
            pass
        return None

    def accessible_windows(self, pid):
        """The top-level accessible objects of a process, as (name, role,
        active)."""
        application = self.accessible_application(pid)
        if application is None:
            return []
        found = []
        try:
            application.clear_cache()
            for index in range(application.get_child_count()):
                window = application.get_child_at_index(index)
                if window is not None:
                    states = window.get_state_set()
                    found.append((window.get_name(), window.get_role_name(),
                                  states.contains(Atspi.StateType.ACTIVE)))
        except GLib.Error:
            pass
        return found

    def accessible_focus(self, pid):
        """The name and role of the control with the keyboard focus in the
        process's active window, or None."""
        application = self.accessible_application(pid)
        if application is None:
            return None

        def search(accessible, depth):
            try:
                states = accessible.get_state_set()
                if depth > 0 and states.contains(Atspi.StateType.FOCUSED):
                    return (accessible.get_name(), accessible.get_role_name())
                if not states.contains(Atspi.StateType.SHOWING) and depth > 1:
                    return None
                for index in range(accessible.get_child_count()):
                    child = accessible.get_child_at_index(index)
                    if child is not None:
                        hit = search(child, depth + 1)
                        if hit:
                            return hit
            except GLib.Error:
                return None
            return None

        try:
            application.clear_cache()
            for index in range(application.get_child_count()):
                window = application.get_child_at_index(index)
                if window is not None and window.get_state_set().contains(Atspi.StateType.ACTIVE):
                    return search(window, 0)
        except GLib.Error:
            pass
        return None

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
