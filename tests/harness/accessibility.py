"""A private session bus with the accessibility bus behind it, as a desktop
has when the player turns on a screen reader, and what the game tells a
screen reader there (AT-SPI): its windows, which one it takes as active,
and which control has the focus.

Needs Debian's Python with the GObject bindings (python3-gi, Atspi 2.0).
"""

import os

try:
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi, Gio, GLib
    BINDINGS_MISSING = None
except (ImportError, ValueError) as error:
    BINDINGS_MISSING = str(error)

from .session import Failure, log


def require_bindings():
    if BINDINGS_MISSING:
        raise Failure(f"Python's GObject bindings with Atspi 2.0 are missing: {BINDINGS_MISSING}")


class Bus:
    """The test's own connection to a session bus."""

    def __init__(self, address, seconds):
        require_bindings()
        self.seconds = seconds
        flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
        try:
            self.connection = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        except GLib.Error as error:
            raise Failure(f"cannot connect to the session bus: {error.message}") from None
        # Closing the connection must not end the test.
        self.connection.set_exit_on_close(False)

    def call(self, destination, path, interface, method, arguments=None, what=None):
        """A method call; its answer, unpacked."""
        try:
            answer = self.connection.call_sync(destination, path, interface, method, arguments, None,
                                               Gio.DBusCallFlags.NONE, self.seconds * 1000, None)
        except GLib.Error as error:
            raise Failure(f"{what or method} failed: {error.message}") from None
        return answer.unpack() if answer is not None else None

    def property(self, destination, path, interface, name):
        return self.call(destination, path, "org.freedesktop.DBus.Properties", "Get",
                         GLib.Variant("(ss)", (interface, name)), f"reading {name} of {destination}")[0]

    def set_property(self, destination, path, interface, name, value, what):
        self.call(destination, path, "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", (interface, name, value)), what)

    def close(self):
        try:
            self.connection.close_sync(None)
        except GLib.Error:
            pass


def start_session_bus(session, dbus_daemon, seconds):
    """Starts the session's own session bus; returns the test's connection
    to it."""
    require_bindings()
    address = session.start_bus("the session bus", dbus_daemon, ["--session"], "session-bus.log", seconds)
    session.env["DBUS_SESSION_BUS_ADDRESS"] = address
    # GLib reads the bus address once, on first use: the test talks to this
    # bus alone from here on.
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    log(f"session bus at {address}")
    return Bus(address, session.command_seconds)


def switch_on(bus):
    """Switches accessibility on, as a desktop does when the player turns on
    a screen reader: the game then offers its controls on the accessibility
    bus, which the session bus starts on demand."""
    bus.set_property("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Status", "IsEnabled", GLib.Variant("b", True),
                     "switching accessibility on")
    (address,) = bus.call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                          "asking for the accessibility bus")
    # The AT-SPI library finds its bus here; the test's process has no other
    # use for it.
    os.environ["AT_SPI_BUS_ADDRESS"] = address
    Atspi.init()
    log(f"accessibility on, its bus at {address}")


def children(accessible):
    """The accessible object's children that are there."""
    for index in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(index)
        if child is not None:
            yield child


def application(pid):
    """The process's application on the accessibility bus, or None. An
    application that leaves while it is asked counts as not there."""
    try:
        for found in children(Atspi.get_desktop(0)):
            if found.get_process_id() == pid:
                # The game's states change behind the test's back; a cached
                # one is never trusted.
                found.set_cache_mask(Atspi.Cache.NONE)
                found.clear_cache()
                return found
    except GLib.Error:
        pass
    return None


def windows(pid):
    """The process's top-level accessible objects that are shown, as
    (name, role, active)."""
    found = []
    app = application(pid)
    try:
        for window in children(app) if app is not None else ():
            states = window.get_state_set()
            if states.contains(Atspi.StateType.SHOWING) or states.contains(Atspi.StateType.VISIBLE):
                found.append((window.get_name(), window.get_role_name(), states.contains(Atspi.StateType.ACTIVE)))
    except GLib.Error:
        # A window that went away while being read: it is not shown.
        pass
    return found


def focus(pid):
    """The name and role of the control with the keyboard focus in the
    process's active window, or None."""
    def search(accessible, depth):
        states = accessible.get_state_set()
        if depth > 0 and states.contains(Atspi.StateType.FOCUSED):
            return (accessible.get_name(), accessible.get_role_name())
        if not states.contains(Atspi.StateType.SHOWING) and depth > 1:
            return None
        return next(filter(None, (search(child, depth + 1) for child in children(accessible))), None)

    app = application(pid)
    try:
        for window in children(app) if app is not None else ():
            if window.get_state_set().contains(Atspi.StateType.ACTIVE):
                return search(window, 0)
    except GLib.Error:
        pass
    return None


def describe(pid):
    """What the game tells a screen reader of its windows and focus, for
    messages."""
    if application(pid) is None:
        return "AT-SPI: the game is not on the accessibility bus"
    shown = "; ".join(f"{name!r} ({role}" + (", active)" if active else ")") for name, role, active in windows(pid))
    found = focus(pid)
    return f"AT-SPI: {shown or 'no window'}; " + (f"focus on {found[0]!r} ({found[1]})" if found
                                                   else "no control with the focus")
