"""A private X session for tests that play the real game from outside.

What every such test needs: an X server of its own (Xvfb), processes that are
started, watched and ended by their own ids, waits with a deadline that say
what did not come, and xdotool with a time limit to find the game's windows
and to send it real key and mouse events.
"""

import os
import select
import signal
import subprocess
import time


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


def private_environment(home, runtime):
    """The caller's environment without anything of the player's desktop:
    no display, session bus, accessibility or Qt settings, and a home and
    runtime folder of the test's own."""
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("DBUS_", "AT_SPI", "XDG_", "QT_", "WAYLAND", "SPEECHD"))
           and key not in ("DISPLAY", "XAUTHORITY", "NO_AT_BRIDGE", "GTK_MODULES")}
    env.update({
        "HOME": home,
        "XDG_RUNTIME_DIR": runtime,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
    })
    return env


class XSession:
    """The processes of one test run and the X server they share.

    vital names the processes whose end fails every wait; the game being
    played (game) fails a wait too, unless the wait allows it to end.
    """

    def __init__(self, work, xdotool, command_seconds, vital=("Xvfb",)):
        self.work = work
        self.xdotool_path = xdotool
        self.command_seconds = command_seconds
        self.vital = vital
        self.processes = []  # (what, Popen), in the order started
        self.env = None
        self.game = None

    # -- processes --------------------------------------------------------

    def spawn(self, what, argv, log, append=False, **kwargs):
        """Starts a process whose output, both streams, goes to the file log
        in the work folder; append keeps what earlier processes wrote there."""
        kwargs.setdefault("env", self.env)
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        # The process writes through its own copy of the file; the test's
        # copy is closed at once, whether or not the process could start.
        with open(os.path.join(self.work, log), "a" if append else "w", encoding="utf-8") as output:
            process = subprocess.Popen(argv, stdout=output, stderr=subprocess.STDOUT, **kwargs)
        self.processes.append((what, process))
        return process

    def end_all(self):
        # Last started, first ended: the X server goes after everything
        # that draws on it.
        for what, process in reversed(self.processes):
            end_process(what, process)

    # -- waiting ------------------------------------------------------------

    def wait_for(self, what, condition, seconds, game_may_end=False):
        deadline = time.monotonic() + seconds
        while True:
            result = condition()
            if result:
                return result
            for name, process in self.processes:
                if name in self.vital or (process is self.game and not game_may_end):
                    if process.poll() is not None:
                        raise Failure(f"{name} ended (exit status {process.returncode}) while waiting for {what}")
            if time.monotonic() > deadline:
                raise Failure(f"{what} did not come within {seconds} s")
            time.sleep(0.1)

    # -- the X server -------------------------------------------------------

    def start_x(self, xvfb, screen, seconds):
        # An Xvfb that picks its display while another one starts may report
        # a display and then find the other one took it, and end. Only a
        # server that answers a client counts; a lost race starts another.
        deadline = time.monotonic() + seconds
        for attempt in range(1, 4):
            reader, writer = os.pipe()
            try:
                server = self.spawn("Xvfb", [xvfb, "-displayfd", str(writer), "-screen", "0", screen,
                                             "-nolisten", "tcp"],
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
        try:
            done = subprocess.run([self.xdotool_path, *map(str, arguments)], env=self.env,
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=self.command_seconds)
        except subprocess.TimeoutExpired:
            raise Failure(f"xdotool {command} did not return within {self.command_seconds} s") from None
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

    # -- files --------------------------------------------------------------

    def read(self, name):
        try:
            with open(os.path.join(self.work, name), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""


def read_line(fd, seconds, what):
    deadline = time.monotonic() + seconds
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise Failure(f"{what} did not come within {seconds} s")
        chunk = os.read(fd, 4096)
        if not chunk:
            raise Failure(f"no {what}: the program ended")
        data += chunk
    return data.decode().strip()


def alive(pid):
    """Whether the process still runs; one that ended but whose parent has not
    collected it yet counts as ended."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def processes_in_session(session):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="ascii", errors="replace") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        # After the name: state, parent, process group, session.
        if int(fields[3]) == session and fields[0] != "Z":
            found.append(int(entry))
    return found


def end_process(what, process):
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        log(f"{what} (pid {process.pid}) did not end on SIGTERM; killing it")
        process.kill()
        process.wait(timeout=10)


def end_pid(what, pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        if not alive(pid):
            return
        time.sleep(0.1)
    log(f"{what} (pid {pid}) did not end on SIGTERM; killing it")
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
