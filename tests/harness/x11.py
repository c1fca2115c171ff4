"""What a test does on an X server: xdotool, with a time limit, to find the
game's windows and to send it real key and mouse events; Xlib itself for
pictures of the screen, where a window is, and whether the game has caught
up. The X server comes from xvfb.py, a window manager from openbox.py.
"""

import contextlib
import ctypes
import functools
import itertools
import select
import struct
import zlib

from .session import Failure, Session

# What the catch-up below needs of Xlib: a client message in an XEvent. The
# library comes with xdotool, which every test here uses already.
CLIENT_MESSAGE = 33
PROPERTY_NOTIFY = 28
STRUCTURE_NOTIFY_MASK = 1 << 17
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
PROPERTY_CHANGE_MASK = 1 << 22


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _PropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong),
                ("time", ctypes.c_ulong), ("state", ctypes.c_int)]


class _Image(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the colour masks.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


Z_PIXMAP = 2
ALL_PLANES = (1 << 64) - 1
LSB_FIRST = 0


class _Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", _ClientMessage), ("property", _PropertyEvent),
                ("size", ctypes.c_long * 24)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


@functools.cache
def _load_xlib():
    xlib = ctypes.CDLL("libX11.so.6")
    display = ctypes.c_void_p
    for name, result, arguments in [
            ("XOpenDisplay", display, [ctypes.c_char_p]),
            ("XCloseDisplay", ctypes.c_int, [display]),
            ("XDefaultRootWindow", ctypes.c_ulong, [display]),
            ("XInternAtom", ctypes.c_ulong, [display, ctypes.c_char_p, ctypes.c_int]),
            ("XSelectInput", ctypes.c_int, [display, ctypes.c_ulong, ctypes.c_long]),
            ("XSendEvent", ctypes.c_int, [display, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                          ctypes.POINTER(_Event)]),
            ("XFlush", ctypes.c_int, [display]),
            ("XSync", ctypes.c_int, [display, ctypes.c_int]),
            ("XPending", ctypes.c_int, [display]),
            ("XNextEvent", ctypes.c_int, [display, ctypes.POINTER(_Event)]),
            ("XConnectionNumber", ctypes.c_int, [display]),
            ("XSetErrorHandler", ctypes.c_void_p, [ctypes.c_void_p]),
            ("XStringToKeysym", ctypes.c_ulong, [ctypes.c_char_p]),
            ("XKeysymToKeycode", ctypes.c_ubyte, [display, ctypes.c_ulong]),
            ("XGetImage", ctypes.POINTER(_Image), [display, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]),
            ("XDestroyImage", ctypes.c_int, [ctypes.POINTER(_Image)]),
            ("XTranslateCoordinates", ctypes.c_int, [display, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                                     ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                                     ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)])]:
        function = getattr(xlib, name)
        function.restype, function.argtypes = result, arguments
    return xlib


class Picture:
    """What the X server shows in a rectangle of its screen, as (red, green,
    blue) by pixel(x, y)."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise Failure(f"({x}, {y}) lies outside the picture, which is {self.width}x{self.height}")
        at = (y * self.width + x) * 3
        return tuple(self.rgb[at:at + 3])

    def save_png(self, path):
        """Writes the picture as a PNG file: each row behind a filter byte of
        0 (none), deflated, in chunks that carry their own checksums."""
        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data
                    + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
        stride = self.width * 3
        rows = b"".join(b"\0" + self.rgb[y * stride:(y + 1) * stride] for y in range(self.height))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n"
                    + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0))
                    + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


@contextlib.contextmanager
def _display_catching_errors(display_name, what, must_open=True):
    """An Xlib connection to the display whose errors are collected in the
    list it yields beside it: Xlib's own handler would end the test."""
    xlib = _load_xlib()
    errors = []

    @_ERROR_HANDLER
    def on_error(_display, _event):
        errors.append(True)
        return 0
    previous = xlib.XSetErrorHandler(ctypes.cast(on_error, ctypes.c_void_p))
    display = xlib.XOpenDisplay(display_name.encode())
    try:
        if not display and must_open:
            raise Failure(f"cannot open the display {display_name} {what}")
        yield display, errors
    finally:
        if display:
            xlib.XCloseDisplay(display)
        xlib.XSetErrorHandler(previous)


def answers(display_name):
    """Whether an X server answers a client on the display."""
    with _display_catching_errors(display_name, "to see whether it answers", must_open=False) as (display, _):
        return bool(display)


def window_origin(display_name, window):
    """Where the window's own top left pixel is on the screen. xdotool's
    getwindowgeometry adds the window's place inside the frame a window
    manager put it in once more, and is off by the frame's title bar."""
    xlib = _load_xlib()
    with _display_catching_errors(display_name, f"to find the window {window}") as (display, errors):
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        xlib.XTranslateCoordinates(display, int(window), xlib.XDefaultRootWindow(display), 0, 0,
                                   ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
        xlib.XSync(display, False)
        if errors:
            raise Failure(f"the window {window} is gone")
        return x.value, y.value


def grab_screen(display_name, rect):
    """What the screen of the X server shows in rect (x, y, width, height),
    windows above the rectangle included, as a player sees it."""
    x, y, width, height = rect
    xlib = _load_xlib()
    with _display_catching_errors(display_name, "to take a picture") as (display, errors):
        image = xlib.XGetImage(display, xlib.XDefaultRootWindow(display), x, y, width, height, ALL_PLANES, Z_PIXMAP)
        if not image or errors:
            raise Failure(f"the X server gave no picture of {rect}: is it off the screen?")
        try:
            found = image.contents
            # Xvfb's 24-bit screen: four bytes a pixel, blue first.
            if (found.bits_per_pixel, found.byte_order, found.red_mask, found.green_mask, found.blue_mask) \
                    != (32, LSB_FIRST, 0xff0000, 0xff00, 0xff):
                raise Failure(f"the X server's picture has {found.bits_per_pixel} bits a pixel, byte order "
                              f"{found.byte_order} and masks {found.red_mask:#x}/{found.green_mask:#x}/"
                              f"{found.blue_mask:#x}, not 32-bit BGRX")
            stride = found.bytes_per_line
            raw = ctypes.string_at(found.data, stride * height)
        finally:
            xlib.XDestroyImage(image)
    rgb = bytearray(width * height * 3)
    for row in range(height):
        line = raw[row * stride:row * stride + width * 4]
        out = row * width * 3
        rgb[out:out + width * 3:3] = line[2::4]
        rgb[out + 1:out + width * 3:3] = line[1::4]
        rgb[out + 2:out + width * 3:3] = line[0::4]
    return Picture(width, height, bytes(rgb))


class ActivationWatch:
    """Counts how often the window manager names another active window from
    the moment it is made: a window that was active for a moment only, too
    short to be seen by asking, still counts."""

    def __init__(self, display_name):
        self.xlib = _load_xlib()
        self.display = self.xlib.XOpenDisplay(display_name.encode())
        if not self.display:
            raise Failure(f"cannot open the display {display_name} to watch the active window")
        self.atom = self.xlib.XInternAtom(self.display, b"_NET_ACTIVE_WINDOW", False)
        self.xlib.XSelectInput(self.display, self.xlib.XDefaultRootWindow(self.display), PROPERTY_CHANGE_MASK)
        self.xlib.XSync(self.display, False)
        self.count = 0

    def changes(self):
        event = _Event()
        while self.xlib.XPending(self.display):
            self.xlib.XNextEvent(self.display, ctypes.byref(event))
            if event.type == PROPERTY_NOTIFY and event.property.atom == self.atom:
                self.count += 1
        return self.count

    def close(self):
        self.xlib.XCloseDisplay(self.display)


class XSession(Session):
    """The processes of one test run and the X server they share."""

    def __init__(self, work, xdotool, command_seconds, vital=("Xvfb",)):
        super().__init__(work, command_seconds, vital)
        self.xdotool_path = xdotool
        self.pings = itertools.count(1)

    def xdotool(self, *arguments, check=True):
        command = " ".join(map(str, arguments))
        done = self.run([self.xdotool_path, *map(str, arguments)], f"xdotool {command}", text=True)
        if check and done.returncode != 0:
            raise Failure(f"xdotool {command} failed: {done.stderr.strip()}")
        return done.stdout

    def key_alone(self, name, delay_ms):
        """Presses the key that types the keysym name with no modifier held, as
        a player's finger on it would. `xdotool key F1` holds the modifiers of
        the first entry in the key type's map that reaches F1's level; in
        xkeyboard-config 2.48 (Debian unstable, not Debian 12's 2.35) the F
        keys' type maps Alt to their first level outright, and xdotool sent
        Alt+F1. Given the key's code instead, it holds nothing."""
        xlib = _load_xlib()
        display = xlib.XOpenDisplay(self.env["DISPLAY"].encode())
        if not display:
            raise Failure(f"cannot open the display {self.env['DISPLAY']} to look up the key {name}")
        try:
            code = xlib.XKeysymToKeycode(display, xlib.XStringToKeysym(name.encode()))
        finally:
            xlib.XCloseDisplay(display)
        if not code:
            raise Failure(f"no key of the X server's keyboard types {name}")
        self.xdotool("key", "--delay", delay_ms, code)

    def visible_windows(self, game, title=None):
        """The game's windows on the screen, as window ids; with a title
        (a regular expression), only those whose title matches."""
        if game.poll() is not None:
            raise Failure(f"the game ended (exit status {game.returncode}) while its windows were looked for")
        # xdotool's conditions are alternatives unless it is told --all.
        criteria = ["--pid", game.pid] + (["--all", "--name", title] if title else [])
        # Finding nothing is an exit status of 1, and an empty list here.
        return self.xdotool("search", "--onlyvisible", *criteria, check=False).split()

    def active_window(self):
        """The window the window manager calls active, or None."""
        # Without an active window xdotool reports an error; that is None.
        found = self.xdotool("getactivewindow", check=False).split()
        return found[0] if found else None

    def window_name(self, window):
        return self.xdotool("getwindowname", window, check=False).strip()

    def watch_activation(self):
        return ActivationWatch(self.env["DISPLAY"])

    def wait_for_game_to_catch_up(self, window, after):
        """Returns once the game has handled every X event that reached it
        before this call, whatever it is busy with.

        A window the game has just shown may still be waiting to be
        activated: Qt asks the window manager for that only once it has seen
        the window mapped, which on a busy machine was after the window
        manager had already given it the focus, and after the test's next key
        had moved the focus on. The request then took the focus back. The
        game answers a _NET_WM_PING only in its turn, after every event before
        it, and sends what it does in answer to them first."""
        xlib = _load_xlib()
        # Xlib's own handler ends the process, here the test, when the window
        # is gone; it becomes a failure that says so instead.
        with _display_catching_errors(self.env["DISPLAY"], "to wait for the game") as (display, errors):
            root = xlib.XDefaultRootWindow(display)
            protocols = xlib.XInternAtom(display, b"WM_PROTOCOLS", False)
            ping = xlib.XInternAtom(display, b"_NET_WM_PING", False)
            # The answer goes to the root window: Qt's to whoever watches its
            # structure, Wine's to whoever watches its children's.
            xlib.XSelectInput(display, root, STRUCTURE_NOTIFY_MASK | SUBSTRUCTURE_NOTIFY_MASK)
            stamp = next(self.pings)
            event = _Event()
            event.client = _ClientMessage(type=CLIENT_MESSAGE, window=int(window), message_type=protocols,
                                          format=32, data=(ctypes.c_long * 5)(ping, stamp, int(window), 0, 0))
            xlib.XSendEvent(display, int(window), False, 0, ctypes.byref(event))
            xlib.XSync(display, False)
            if errors:
                raise Failure(f"the game's window {window} was gone when it was asked to catch up after {after}")

            def answered():
                select.select([xlib.XConnectionNumber(display)], [], [], 0.1)
                while xlib.XPending(display):
                    xlib.XNextEvent(display, ctypes.byref(event))
                    message = event.client
                    if (event.type == CLIENT_MESSAGE and message.message_type == protocols
                            and list(message.data[:3]) == [ping, stamp, int(window)]):
                        return True
                return False
            self.wait_for(f"the game to answer a ping after {after}", answered, self.command_seconds)
