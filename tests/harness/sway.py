"""A private Wayland session for tests and scripts that play the real game,
and the game played there as the scenarios ask.

A headless sway of its own, with a configuration of its own, and the tools
that act on it as a player would: wtype for real key presses, grim for
pictures of the screen, swaymsg for the windows sway shows and for closing
them. The tests' driver adds a session bus of its own with the accessibility
bus behind it, as the other desktops' sessions have: sway knows windows, not
the controls in them, and the game tells a screen reader which control has
the focus. Processes are started, watched and ended by their own ids; every
wait has a deadline and says what did not come.

Sway refuses to run as root. Run as root, the session starts it as the
unprivileged user nobody in a runtime folder that user owns, under /tmp
(a folder under /root could not be entered by nobody). The game and the
tools stay root and reach sway's socket by its full path; root may open it
whatever its permissions. Run as anyone else, sway runs as that user.
"""

import glob
import json
import os
import pwd
import shutil
import tempfile

from . import accessibility
from .driver import RACE_TITLE, Driver
from .session import Failure, Session, log

# The user sway runs as when the session is started as root.
COMPOSITOR_USER = "nobody"

# What sway must do for the game: one screen of a known size, no Xwayland
# (everything here is native), no borders or title bars, so that a window's
# frame is exactly what the client asked for, and every window of the game
# floating at its own size rather than tiled to fill the screen. Without a
# single key binding, no key a test presses belongs to sway.
CONFIG = """\
xwayland disable
output {output} resolution {width}x{height} position 0 0
default_border none
default_floating_border none
focus_follows_mouse no
for_window [app_id="{app_id}"] floating enable
"""

# The seat's resident keyboard waits three times this long, well past any
# run, and within what wtype can count in microseconds.
RESIDENT_KEYBOARD_MS = 1_000_000
# wl_seat's capability bit for a keyboard.
SEAT_KEYBOARD = 2


class WaylandSession(Session):
    """One headless sway and the processes of a run that use it."""

    def __init__(self, work, tools, app_id, command_seconds):
        super().__init__(work, command_seconds, vital=("sway",))
        self.tools = tools  # sway, swaymsg, wtype, grim, setpriv: full paths
        self.app_id = app_id
        self.compositor_folder = None
        self.client_folder = None
        self.ipc_socket = None

    def end_all(self):
        super().end_all()
        for folder in (self.compositor_folder, self.client_folder):
            if folder:
                shutil.rmtree(folder, ignore_errors=True)
        self.compositor_folder = self.client_folder = None

    def ended_note(self, name):
        return f"; its output:\n{self.read('sway.log')}" if name == "sway" else ""

    # -- sway -----------------------------------------------------------------

    def start(self, output_size, seconds):
        # The clients, root or not, get a runtime folder of their own beside
        # sway's. The accessibility bus puts its socket there, and a socket's
        # path may not be longer than 107 bytes: a deep build folder would
        # not do.
        self.client_folder = tempfile.mkdtemp(prefix="kriechderby-wayland-")
        os.chmod(self.client_folder, 0o700)
        self.prepare(self.client_folder)

        as_root = os.geteuid() == 0
        # Named outright: a TMPDIR of root's own may be closed to nobody.
        self.compositor_folder = tempfile.mkdtemp(prefix="kriechderby-sway-", dir="/tmp" if as_root else None)
        if as_root:
            user = pwd.getpwnam(COMPOSITOR_USER)
            os.chown(self.compositor_folder, user.pw_uid, user.pw_gid)
        os.chmod(self.compositor_folder, 0o700)
        config = os.path.join(self.compositor_folder, "config")
        width, height = output_size
        with open(config, "w", encoding="utf-8") as f:
            f.write(CONFIG.format(output="HEADLESS-1", width=width, height=height, app_id=self.app_id))
        os.chmod(config, 0o644)

        # Nothing of the caller's session, and a home and runtime folder that
        # the compositor's user owns.
        sway_env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.compositor_folder,
            "XDG_RUNTIME_DIR": self.compositor_folder,
            "LANG": "C.UTF-8",
            "WLR_BACKENDS": "headless",
            "WLR_RENDERER": "pixman",
            "WLR_LIBINPUT_NO_DEVICES": "1",
        }
        argv = [self.tools["sway"], "--config", config]
        if as_root:
            argv = [self.tools["setpriv"], f"--reuid={COMPOSITOR_USER}", f"--regid={user.pw_gid}",
                    "--clear-groups", *argv]
        compositor = self.spawn("sway", argv, "sway.log", env=sway_env)

        def sockets():
            ipc = glob.glob(os.path.join(self.compositor_folder, "sway-ipc.*.sock"))
            display = [path for path in glob.glob(os.path.join(self.compositor_folder, "wayland-*"))
                       if not path.endswith(".lock")]
            return (ipc[0], display[0]) if ipc and display else None
        self.ipc_socket, display = self.wait_for("sway's sockets", sockets, seconds)
        # A full path: libwayland takes it as it stands, without the
        # clients' runtime folder.
        self.env["WAYLAND_DISPLAY"] = display

        # The output has its size once sway has read the whole configuration.
        def configured():
            outputs = self.swaymsg("-t", "get_outputs", check=False)
            return any(output.get("rect", {}).get("width") == width and output["rect"].get("height") == height
                       for output in outputs or [])
        try:
            self.wait_for(f"sway's output at {width}x{height}", configured, seconds)
        except Failure as failure:
            raise Failure(f"{failure}; outputs: {self.swaymsg('-t', 'get_outputs', check=False)}") from None

        # A player's seat has its keyboard all along. Without one, each wtype
        # call brings a keyboard and takes it away again: the game binds it,
        # and activates its window, only on hearing of it, and a game slowed
        # by busy processors did so after the keys had gone by. This wtype
        # only waits; it is the seat's keyboard for the whole run.
        self.spawn("the seat's keyboard", [self.tools["wtype"], *["-s", str(RESIDENT_KEYBOARD_MS)] * 3],
                   "keyboard.log")
        self.wait_for("a keyboard on sway's seat",
                      lambda: any(seat["capabilities"] & SEAT_KEYBOARD
                                  for seat in self.swaymsg("-t", "get_seats", check=False) or []), seconds)
        log(f"sway is running (pid {compositor.pid}) with a {width}x{height} output and a keyboard")

    def swaymsg(self, *arguments, check=True):
        """swaymsg's answer, as parsed JSON; None when it failed and check is off."""
        command = " ".join(arguments)
        done = self.run([self.tools["swaymsg"], "--raw", "--socket", self.ipc_socket, *arguments],
                        f"swaymsg {command}", text=True)
        if done.returncode != 0:
            if check:
                raise Failure(f"swaymsg {command} failed: {done.stdout.strip()} {done.stderr.strip()}")
            return None
        return json.loads(done.stdout)

    # -- the game's windows ---------------------------------------------------

    def windows(self, game):
        """The game's windows that sway shows, in the order of its tree. Each
        is a dict: id (sway's con_id), name (the title), focused, and client,
        the window's client area on the screen as (x, y, width, height)."""
        found = []

        def walk(node):
            if node.get("pid") == game.pid and node.get("visible"):
                frame, inner = node["rect"], node["window_rect"]
                found.append({
                    "id": node["id"],
                    "name": node.get("name"),
                    "app_id": node.get("app_id"),
                    "focused": node.get("focused", False),
                    "client": (frame["x"] + inner["x"], frame["y"] + inner["y"], inner["width"], inner["height"]),
                })
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.swaymsg("-t", "get_tree"))
        return found

    def kill(self, window):
        """Closes a window as the compositor does: it asks the client to."""
        self.swaymsg(f"[con_id={window['id']}] kill")

    # -- input and pictures ---------------------------------------------------

    def keys(self, *commands, pause_ms=300):
        """Presses keys with wtype, given as its commands (-k Tab, -M shift,
        ...). A new virtual keyboard brings its own keymap, which the focused
        client must take before the first key arrives: hence the pause."""
        what = f"wtype {' '.join(commands)}"
        done = self.run([self.tools["wtype"], "-s", str(pause_ms), *commands], what, text=True)
        if done.returncode != 0:
            raise Failure(f"{what} failed: {done.stderr.strip()}")

    def grab(self, rect):
        """What the screen shows in rect (x, y, width, height)."""
        return Picture.from_ppm(self.grim(rect, "-t", "ppm", "-"))

    def save(self, rect, path):
        """Writes what the screen shows in rect to a PNG file."""
        self.grim(rect, "-t", "png", "-l", "9", path)

    def grim(self, rect, *arguments):
        x, y, width, height = rect
        region = f"{x},{y} {width}x{height}"
        done = self.run([self.tools["grim"], "-g", region, *arguments], "grim")
        if done.returncode != 0:
            raise Failure(f"grim could not grab {region} (exit status {done.returncode}): "
                          f"{done.stderr.decode(errors='replace').strip() or 'it said nothing'}")
        return done.stdout


class Picture:
    """An RGB picture as grim writes it in binary PPM."""

    def __init__(self, width, height, data):
        self.width = width
        self.height = height
        self.data = data

    @classmethod
    def from_ppm(cls, raw):
        # Header: P6, width, height, largest value, each separated by blanks;
        # one blank after the last, then the pixels, three bytes each.
        fields = []
        at = 0
        while len(fields) < 4:
            while raw[at:at + 1].isspace():
                at += 1
            end = at
            while not raw[end:end + 1].isspace():
                end += 1
            fields.append(raw[at:end])
            at = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise Failure(f"grim wrote no 8-bit binary PPM (header {fields})")
        width, height = int(fields[1]), int(fields[2])
        data = raw[at + 1:]
        if len(data) != width * height * 3:
            raise Failure(f"grim's picture of {width}x{height} has {len(data)} bytes of pixels")
        return cls(width, height, data)

    def pixel(self, x, y):
        at = (y * self.width + x) * 3
        return tuple(self.data[at:at + 3])


class SwayDriver(Driver, WaylandSession):
    """The game played under the session's sway, as the scenarios ask, and
    what sway, the screen and the accessibility bus show of its windows."""

    desktop = "sway"
    declines = {
        "pointer": "wtype presses keys only",
        "frame buttons": "sway draws no frame here, and the game's windows have none of their own",
    }
    def __init__(self, work, tools, app_id, command_seconds):
        super().__init__(work, tools, app_id, command_seconds)
        self.vital = ("sway", "the session bus")
        self.step_seconds = command_seconds
        self.bus = None

    def start(self, output_size, seconds):
        super().start(output_size, seconds)
        self.bus = accessibility.start_session_bus(self, self.tools["dbus-daemon"], seconds)
        accessibility.switch_on(self.bus)

    def end_all(self):
        if self.bus is not None:
            self.bus.close()
            self.bus = None
        super().end_all()

    def start_game(self):
        race = self.launch([self.tools["game"]],
                           dict(self.env, QT_QPA_PLATFORM="wayland", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
        # Sway floats the game's windows by this id; without it they would be
        # tiled to the screen's size.
        if race["app_id"] != self.app_id:
            raise Failure(f"the race window's app_id is {race['app_id']!r}, not {self.app_id!r}")
        log(f"  race window: sway's window {race['id']}, client area {race['client']}")
        return race

    def end_game(self):
        """Closes the race window as the compositor does: it asks the game to."""
        race = next((window for window in self.windows(self.game) if window["name"] == RACE_TITLE), None)
        if race is None:
            raise Failure(f"no race window to close ({self.describe()})")
        self.close(race)
        self.wait_game_ended("sway closed the race window")

    def close(self, window):
        self.kill(window)

    def press(self, *keys):
        """Keys named as xdotool names them ("shift+Tab"), pressed in one
        wtype call."""
        commands = []
        for key in keys:
            *modifiers, name = key.split("+")
            for modifier in modifiers:
                commands += ["-M", modifier]
            commands += ["-k", name]
            for modifier in reversed(modifiers):
                commands += ["-m", modifier]
        self.keys(*commands)

    def describe(self):
        shown = [f"{window['id']} {window['name']!r} app_id {window['app_id']!r} at {window['client']}"
                 + (" (focused)" if window["focused"] else "") for window in self.windows(self.game)]
        return "the game's windows: " + ("; ".join(shown) or "none") + f"; {accessibility.describe(self.game.pid)}"

    def wait_active(self, title, after, other_than=None, seconds=None):
        return self.wait_in(f"the window {title!r} with the focus after {after}",
                            lambda: next((window for window in self.windows(self.game)
                                          if window["focused"] and window["name"] == title
                                          and (other_than is None or window["id"] != other_than["id"])), None),
                            seconds)

    def wait_gone(self, window, after):
        self.wait_in(f"the window {window['name']!r} to close on {after}",
                     lambda: all(shown["id"] != window["id"] for shown in self.windows(self.game)))

    def frame(self, window, what):
        # Without borders, a window's frame is its client area.
        shown = next((shown for shown in self.windows(self.game) if shown["id"] == window["id"]), None)
        if shown is None:
            raise Failure(f"{what} is not shown ({self.describe()})")
        return shown["client"]

    def client_picture(self, window, what):
        return self.grab(self.frame(window, what))

    def focused_control(self, after):
        return (accessibility.focus(self.game.pid) or (None,))[0]

    def window_roles(self):
        return [(name, role) for name, role, _ in accessibility.windows(self.game.pid)]
