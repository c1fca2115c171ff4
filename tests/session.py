"""What every test that plays the real game from outside needs, whatever
the display: processes that are started, watched and ended by their own ids,
each writing to a log file of its own; waits with a deadline that say what
did not come; and a run of scenarios, each with a fresh game, that reports
every one that failed.
"""

import os
import select
import shutil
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
    runtime folder of the test's own. The path the test's own modules were
    imported from is left out too: Orca is a Python program, and none of
    them is meant for it."""
    env = {key: value for key, value in os.environ.items()
           if not key.startswith(("DBUS_", "AT_SPI", "XDG_", "QT_", "WAYLAND", "SPEECHD"))
           and key not in ("DISPLAY", "XAUTHORITY", "NO_AT_BRIDGE", "GTK_MODULES", "PYTHONPATH")}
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


def stacks(process, seconds=60):
    """Where each thread of a running process stands, from gdb, for a
    failure message: a program that does not end shows why in its stacks."""
    gdb = shutil.which("gdb")
    if gdb is None:
        return "(gdb is not installed: no stacks)"
    if process.poll() is not None:
        return f"(it ended meanwhile, with exit status {process.returncode})"
    try:
        done = subprocess.run([gdb, "--batch", "--nx", "-p", str(process.pid), "-ex", "thread apply all bt"],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=seconds)
    except subprocess.TimeoutExpired:
        return f"(gdb gave no stacks within {seconds} s)"
    frames = [line for line in done.stdout.splitlines() if line.startswith(("Thread ", "#"))]
    return "its threads' stacks:\n" + "\n".join(frames) if frames else f"(gdb gave no stacks: {done.stderr.strip()})"


class Session:
    """The processes of one test run.

    vital names the processes whose end fails every wait; the game being
    played (game) fails a wait too, unless the wait allows it to end.
    """

    def __init__(self, work, command_seconds, vital):
        self.work = work
        self.command_seconds = command_seconds
        self.vital = vital
        self.processes = []  # (what, Popen), in the order started
        self.env = None
        self.game = None

    def prepare(self, runtime=None):
        """Empties the work folder and makes the environment of the run: a
        home folder of its own, and a runtime folder that only its user can
        enter, as Qt wants; one in the work folder unless one is given."""
        shutil.rmtree(self.work, ignore_errors=True)
        home = os.path.join(self.work, "home")
        os.makedirs(home)
        if runtime is None:
            runtime = os.path.join(self.work, "runtime")
            os.makedirs(runtime, mode=0o700)
        self.env = private_environment(home, runtime)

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
        # Last started, first ended: the display server goes after everything
        # that draws on it.
        for what, process in reversed(self.processes):
            end_process(what, process)

    def run(self, argv, what, **kwargs):
        """Runs a short command with the session's environment; it must return
        within command_seconds."""
        try:
            return subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=self.command_seconds, **kwargs)
        except subprocess.TimeoutExpired:
            raise Failure(f"{what} did not return within {self.command_seconds} s") from None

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
                        raise Failure(f"{name} ended (exit status {process.returncode}) while waiting for {what}"
                                      + self.ended_note(name))
            if time.monotonic() > deadline:
                raise Failure(f"{what} did not come within {seconds} s")
            time.sleep(0.1)

    def ended_note(self, name):
        """What to add when the process called name ended during a wait."""
        return ""

    # How long a game may take to end once told to, unless a wait says;
    # None leaves it to the session's wait_in.
    exit_seconds = None

    def wait_game_ended(self, after, seconds=None):
        """Waits until the game has ended, with exit status 0. A game that
        does not end fails the wait with where each of its threads stands.
        Needs the session's wait_in, which says what its desktop shows."""
        started = time.monotonic()
        try:
            self.wait_in(f"the game to end after {after}", lambda: self.game.poll() is not None,
                         seconds or self.exit_seconds, game_may_end=True)
        except Failure as failure:
            raise Failure(f"{failure}\n{stacks(self.game)}") from None
        if self.game.returncode != 0:
            raise Failure(f"the game ended with exit status {self.game.returncode} after {after}")
        log(f"  the game ended with exit status 0 {time.monotonic() - started:.1f} s after {after}")

    # -- files --------------------------------------------------------------

    def read(self, name):
        try:
            with open(os.path.join(self.work, name), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""


def run_scenarios(session, set_up, scenarios, after_failure=()):
    """Sets the session up, then plays each scenario, a function of the
    session, on its own: one that fails is reported and the next one still
    runs. Returns the exit status of the whole run."""
    started = time.monotonic()
    failed = []
    try:
        set_up()
        for scenario in scenarios:
            name = scenario.__name__.replace("_", " ")
            log(f"{name}:")
            try:
                scenario(session)
                log("  PASS")
            except Failure as failure:
                log(f"  FAIL: {failure}")
                failed.append(name)
            finally:
                # A game left over from a failed step must not take the next
                # one's keys.
                if session.game:
                    end_process("the game", session.game)
                    session.game = None
    except Failure as failure:
        log(f"FAIL: {failure}")
        failed.append("setting up")
    finally:
        session.end_all()
    if failed:
        log("failed: " + "; ".join(failed))
        for line in after_failure:
            log(line)
    log(f"{'FAIL' if failed else 'PASS'} after {time.monotonic() - started:.1f} s")
    return 1 if failed else 0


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
