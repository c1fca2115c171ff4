"""The machines a test may need on this one: a busy machine, where what the
test starts runs on two of the processors it may use, beside eight busy
loops on the same two; and a small quiet one, two processors that what the
test starts has to itself.

Faults that depend on how threads are scheduled, such as a teardown that
waits for a thread which has not run yet, show on a loaded two-core machine
and hardly ever on an idle large one. The busy loops are the test's own and
are ended by their ids.

A figure such as how soon a page shows its first frame is meant for a
player's machine, which runs the game and little else. Measured beside CI's
other builds and tests on the same processors, it would tell how busy CI
was.
"""

import contextlib
import os
import random
import subprocess
import sys
import threading

from .session import end_process, log

PROCESSORS = 2
BUSY_LOOPS = 8
HIGHEST_PRIORITY = -20  # a nice value


def pin(pid, processors):
    """Every thread of a running process onto the processors: a thread that
    was started before keeps its own affinity otherwise."""
    for task in threads(pid):
        try:
            os.sched_setaffinity(task, processors)
        except (ProcessLookupError, PermissionError):
            pass


def threads(pid):
    return [int(task) for task in os.listdir(f"/proc/{pid}/task")]


def ahead_of_the_rest():
    """Puts the test and all it starts from now on ahead of every other
    process on its processors, as far as it may; answers how far, in words.

    Per process, a nice value would not do: Linux shares the processors
    first between sessions (its autogroups), by each session's own nice
    value, and only within a session by the processes'; and Chromium sets
    its processes' nice values itself. So the test leads a session of its
    own and raises that session's priority. Started from a terminal, it
    then no longer hears the terminal's Ctrl+C; CTest still ends it."""
    try:
        os.setsid()
    except PermissionError:
        # A process group's leader may not start a session, and raising the
        # session it is in would raise everything else in that too.
        return "at the priority it was given, as it leads a process group"
    try:
        with open("/proc/self/autogroup", "w", encoding="ascii") as f:
            f.write(str(HIGHEST_PRIORITY))
        return "ahead of every other session"
    except OSError as error:
        return f"at the priority it was given ({error.strerror})"


@contextlib.contextmanager
def processors_of_its_own(count=PROCESSORS):
    """Pins the test, with every thread it has and all it starts from now
    on, to two of the processors it may use, and puts it ahead of every
    other process there, so that nothing else on the machine takes those
    processors from it while it needs them. The session stays ahead until
    the test ends, as nothing else runs in it."""
    allowed = os.sched_getaffinity(0)
    processors = set(sorted(allowed)[:count])
    try:
        pin(os.getpid(), processors)
        log(f"  everything the test starts runs on processors {sorted(processors)}, {ahead_of_the_rest()}")
        yield
    finally:
        pin(os.getpid(), allowed)


@contextlib.contextmanager
def busy_processors(session):
    """Pins the test, everything the session runs and all it starts from now
    on to two of the processors the test may use, and keeps those busy."""
    allowed = os.sched_getaffinity(0)
    # Chosen at random: two such tests run at once, in CI's lanes, should not
    # always meet on the same two.
    processors = set(random.sample(sorted(allowed), min(PROCESSORS, len(allowed))))
    loops = []
    try:
        os.sched_setaffinity(0, processors)
        for _, process in session.processes:
            if process.poll() is None:
                pin(process.pid, processors)
        for _ in range(BUSY_LOOPS):
            loops.append(subprocess.Popen([sys.executable, "-c", "while True: pass"], stdin=subprocess.DEVNULL))
        log(f"  {len(loops)} busy loops beside everything on processors {sorted(processors)}")
        yield
    finally:
        for loop in loops:
            end_process("a busy loop", loop)
        os.sched_setaffinity(0, allowed)


class ProcessorWaits:
    """How long a process was held back by busy processors: the longest
    time any one of its threads stood ready to run while others ran
    instead (Linux's schedstat, read every 20 ms from the moment this is
    made until the process is gone). A thread that is blocked, waiting on
    another or on a lock, is not held back and does not count.

    On processors shared with other work, a process takes longer to end
    however well it ends; what it took beyond that wait is its own."""

    def __init__(self, pid):
        self.pid = pid
        self.first = {}
        self.last = {}
        self.sample()
        self.first = dict(self.last)
        self._stopped = threading.Event()
        self._watch = threading.Thread(target=self._run, daemon=True)
        self._watch.start()

    def sample(self):
        """Reads each thread's time spent waiting for a processor; False
        once the process is gone."""
        try:
            tasks = os.listdir(f"/proc/{self.pid}/task")
        except OSError:
            return False
        for task in tasks:
            try:
                with open(f"/proc/{self.pid}/task/{task}/schedstat", encoding="ascii") as f:
                    self.last[task] = int(f.read().split()[1]) / 1e9
            except (OSError, IndexError, ValueError):
                pass  # the thread ended meanwhile
        return True

    def _run(self):
        while not self._stopped.is_set() and self.sample():
            self._stopped.wait(0.02)

    def stop(self):
        """Stops reading, once the process has ended (before its id can
        go to another), and answers the longest time one of its threads
        waited for a processor."""
        self._stopped.set()
        self._watch.join()
        return max((waited - self.first.get(task, 0.0) for task, waited in self.last.items()), default=0.0)
