"""A private X session for tests that play the real game from outside: an X
server of its own (Xvfb), and xdotool with a time limit to find the game's
windows and to send it real key and mouse events.
"""

import ctypes
import functools
import itertools
import os
import select
import time

from session import Failure, Session, end_process, log, read_line

# What the catch-up below needs of Xlib: a client message in an XEvent. The
# library comes with xdotool, which every test here uses already.
CLIENT_MESSAGE = 33
PROPERTY_NOTIFY = 28
STRUCTURE_NOTIFY_MASK = 1 << 17
PROPERTY_CHANGE_MASK = 1 << 22


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _PropertyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("atom", ctypes.c_ulong),
                ("time", ctypes.c_ulong), ("state", ctypes.c_int)]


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
            ("XSetErrorHandler", ctypes.c_void_p, [ctypes.c_void_p])]:
        function = getattr(xlib, name)
        function.restype, function.argtypes = result, arguments
    return xlib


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

    # -- the X server -------------------------------------------------------

    def start_x(self, xvfb, screen, seconds):
        # An Xvfb that picks its display while another one starts may report
        # a display and then find the other one took it, and end. Only a
        # server that answers a client counts; a lost race starts another.
        deadline = time.monotonic() + seconds
        for attempt in range(1, 4):
            reader, writer = os.pipe()
            # -noreset: by default Xvfb resets when its last client leaves, and
            # drops a client that connects during the reset. The first client
            # here, xdotool asking whether the server answers, leaves at once; a
            # window manager started just then was seen to fail to open the
            # display on a busy machine.
            try:
                server = self.spawn("Xvfb", [xvfb, "-displayfd", str(writer), "-screen", "0", screen,
                                             "-nolisten", "tcp", "-noreset"],
                                    "xvfb.log", append=True, pass_fds=(writer,))
            finally:
                os.close(writer)
            try:
                number = read_line(reader, max(deadline - time.monotonic(), 1), "Xvfb's display number")
            finally:
                os.close(reader)
            self.env["DISPLAY"] = ":" + number
            while server.poll() is None and time.monotonic() < deadline:
                if self.xdotool("getdisplaygeometry", check=False):
                    log(f"Xvfb on display :{number}")
                    return
                time.sleep(0.1)
            end_process("Xvfb", server)
            log(f"Xvfb on display :{number} did not answer (attempt {attempt}, exit status {server.returncode})")
        raise Failure(f"no Xvfb answered within {seconds} s; its output is in xvfb.log")

    def xdotool(self, *arguments, check=True):
        command = " ".join(map(str, arguments))
        done = self.run([self.xdotool_path, *map(str, arguments)], f"xdotool {command}", text=True)
        if check and done.returncode != 0:
            raise Failure(f"xdotool {command} failed: {done.stderr.strip()}")
        return done.stdout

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
        errors = []

        # Xlib's own handler ends the process, here the test, when the window
        # is gone; it becomes a failure that says so instead.
        @_ERROR_HANDLER
        def on_error(_display, _event):
            errors.append(True)
            return 0
        previous = xlib.XSetErrorHandler(ctypes.cast(on_error, ctypes.c_void_p))
        display = xlib.XOpenDisplay(self.env["DISPLAY"].encode())
        try:
            if not display:
                raise Failure(f"cannot open the display {self.env['DISPLAY']} to wait for the game")
            root = xlib.XDefaultRootWindow(display)
            protocols = xlib.XInternAtom(display, b"WM_PROTOCOLS", False)
            ping = xlib.XInternAtom(display, b"_NET_WM_PING", False)
            # The answer goes to the root window, to whoever watches its
            # structure.
            xlib.XSelectInput(display, root, STRUCTURE_NOTIFY_MASK)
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
        finally:
            if display:
                xlib.XCloseDisplay(display)
            xlib.XSetErrorHandler(previous)
