"""What every test that plays the real game from outside needs, whatever
the display: processes that are started, watched and ended by their own ids,
each writing to a log file of its own; waits with a deadline that say what
did not come; and a run of scenarios, each with a fresh game, that reports
every one that failed.

A test has its own time, the CTest timeout it is registered with (--timeout,
which the build passes along with the same number). Every wait ends before
that time runs out, early enough for the test to end what it started and to
say what it waited for: CTest, ending a test at its timeout, says nothing of
what the test was doing.
"""

import argparse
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


def check(condition, message):
    """Fails with the message unless condition holds; says it passed
    otherwise."""
    if not condition:
        raise Failure(message)
    log(f"PASS: {message}")


# What a test keeps of its own time for the end, at most: the stacks of a
# game that did not end (gdb, STACKS_SECONDS at most), ending every process
# it started (each ended by TERM within 5 s, or killed), and its report. A
# short test keeps a quarter.
REPORT_SECONDS = 60
STACKS_SECONDS = 30


class Clock:
    """The test's own time: how much of it is left for waiting."""

    def __init__(self, timeout=None):
        self.timeout = timeout
        self.kept = None if timeout is None else min(REPORT_SECONDS, timeout // 4)
        self.ends_at = None if timeout is None else time.monotonic() + timeout - self.kept

    def left(self):
        return None if self.ends_at is None else max(self.ends_at - time.monotonic(), 0)

    def limit(self, seconds):
        """seconds, or what is left of the test's time where that is less;
        and whether the test's time set the limit."""
        left = self.left()
        if left is not None and left < seconds:
            return left, True
        return seconds, False

    def ran_out(self):
        return f"the test's own time ran out ({self.timeout} s, its CTest timeout, less {self.kept} s " \
               "kept for ending what it started and for this report)"


# The clock every wait goes by; a test sets it once from its --timeout.
clock = Clock()


def set_timeout(seconds):
    global clock
    clock = Clock(seconds)


def wait_for(what, condition, seconds, interval=0.1, fail_early=None):
    """Calls condition until it returns something true, and returns that.
    Fails, naming what it waited for, once seconds have gone or the test's
    own time has run out; fail_early(), where given, may raise a Failure
    that ends the wait at once (a process it needs has ended)."""
    limit, cut = clock.limit(seconds)
    deadline = time.monotonic() + limit
    while True:
        result = condition()
        if result:
            return result
        if fail_early is not None:
            fail_early()
        if time.monotonic() > deadline:
            if cut:
                raise Failure(f"{what} did not come before {clock.ran_out()}")
            raise Failure(f"{what} did not come within {seconds} s")
        time.sleep(interval)


def arguments(description, scenarios=True):
    """A parser with the arguments every desktop test takes: its work
    folder, its own time and, where it has scenarios, those to play."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--work", required=True, help="folder for the home folder, the logs and the pictures")
    parser.add_argument("--timeout", type=int, required=True,
                        help="the test's own time in seconds, its CTest timeout: every wait ends before it")
    if scenarios:
        parser.add_argument("--only", action="append", help="play only the scenario of this name (repeatable)")
    return parser


def add_tools(parser, tools):
    """A required argument for each tool the test runs, its full path:
    --sway, --kwin-wayland and so on."""
    for tool in tools:
        parser.add_argument("--" + tool.replace("_", "-"), dest=tool.replace("-", "_"), required=True)


def tools_of(args, tools):
    """The tools' paths from the arguments, by the tools' names."""
    return {tool: getattr(args, tool.replace("-", "_")) for tool in tools}


def start_test(args):
    """What every test does first with its arguments: its clock, and TERM
    (CTest's at a timeout, where the test asks for it) made a failure of
    the step under way, so that the test still ends what it started."""
    set_timeout(args.timeout)

    def ended(signum, _frame):
        # Once: what follows is the test ending what it started.
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        raise Failure(f"the test was ended by signal {signal.Signals(signum).name}")
    signal.signal(signal.SIGTERM, ended)


def choose(args, scenarios, on_request=()):
    """The scenarios the run plays: all of scenarios, or those --only names,
    which may also name one played only on request."""
    if not args.only:
        return list(scenarios)
    chosen = [scenario for scenario in list(scenarios) + list(on_request) if scenario.__name__ in args.only]
    unknown = set(args.only) - {scenario.__name__ for scenario in chosen}
    if unknown:
        raise SystemExit(f"no scenario named {', '.join(sorted(unknown))}")
    return chosen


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


def stacks(process, seconds=STACKS_SECONDS):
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
        self.alone = []  # those started in a process session of their own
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

    def spawn_alone(self, what, argv, log, **kwargs):
        """Starts a process in a process session of its own, so that what it
        starts in turn (what a bus starts on demand, a compositor's helpers)
        is found and ended with it."""
        process = self.spawn(what, argv, log, start_new_session=True, **kwargs)
        self.alone.append(process)
        return process

    def end_all(self):
        # Last started, first ended: the display server goes after everything
        # that draws on it. What a process started in its own process session
        # goes just before it.
        for what, process in reversed(self.processes):
            self.end_one(what, process)
        # Checked, not assumed: a run must leave nothing behind.
        left = [f"{what} (pid {process.pid})" for what, process in self.processes if process.poll() is None]
        left += [f"{pid} (started by {what})" for what, process in self.processes if process in self.alone
                 for pid in processes_in_session(process.pid) if pid != os.getpid()]
        if left:
            log("left behind: " + ", ".join(left))

    def end_one(self, what, process):
        if process in self.alone and process.poll() is None:
            for pid in processes_in_session(process.pid):
                if pid != process.pid:
                    end_pid(f"process {pid} started by {what}", pid)
        end_process(what, process)

    def run(self, argv, what, **kwargs):
        """Runs a short command with the session's environment; it must return
        within command_seconds."""
        try:
            return subprocess.run(argv, env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                                  timeout=self.command_seconds, **kwargs)
        except subprocess.TimeoutExpired:
            raise Failure(f"{what} did not return within {self.command_seconds} s") from None

    def start_bus(self, what, dbus_daemon, arguments, log_name, seconds):
        """Starts a D-Bus daemon in a process session of its own (what it
        starts on demand goes with it) and returns its address."""
        reader, writer = os.pipe()
        try:
            self.spawn_alone(what, [dbus_daemon, *arguments, "--nofork", "--nopidfile", f"--print-address={writer}"],
                             log_name, pass_fds=(writer,))
        finally:
            os.close(writer)
        try:
            return read_line(reader, seconds, f"{what}'s address")
        finally:
            os.close(reader)

    # -- waiting ------------------------------------------------------------

    def wait_for(self, what, condition, seconds, game_may_end=False):
        def vital_ended():
            for name, process in self.processes:
                if name in self.vital or (process is self.game and not game_may_end):
                    if process.poll() is not None:
                        raise Failure(f"{name} ended (exit status {process.returncode}) while waiting for {what}"
                                      + self.ended_note(name))
        return wait_for(what, condition, seconds, fail_early=vital_ended)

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
            if clock.left() == 0:
                log(f"  FAIL: not played: {clock.ran_out()}")
                failed.append(name)
                continue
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
    limit, cut = clock.limit(seconds)
    deadline = time.monotonic() + limit
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise Failure(f"{what} did not come " + (f"before {clock.ran_out()}" if cut else f"within {seconds} s"))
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
