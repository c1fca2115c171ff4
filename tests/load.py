"""A busy machine for a test: what it starts runs on two of the processors it
may use, beside eight busy loops on the same two while the test asks for them.

Faults that depend on how threads are scheduled, such as a teardown that
waits for a thread which has not run yet, show on a loaded two-core machine
and hardly ever on an idle large one. The busy loops are the test's own and
are ended by their ids.
"""

import contextlib
import os
import random
import signal
import subprocess
import sys

from session import end_process, log

PROCESSORS = 2
BUSY_LOOPS = 8


def pin(pid, processors):
    """Every thread of a running process onto the processors: a thread that
    was started before keeps its own affinity otherwise."""
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            os.sched_setaffinity(int(task), processors)
        except (ProcessLookupError, PermissionError):
            pass


class BusyLoops:
    """The loops wait stopped until a test asks for them: they need to run
    only at the moments the test looks at, and every second they run is a
    second the processors are taken from everything else on the machine,
    CI's other lanes among them."""

    def __init__(self):
        self._processes = []

    def start(self, count):
        for _ in range(count):
            process = subprocess.Popen([sys.executable, "-c", "while True: pass"], stdin=subprocess.DEVNULL)
            self._processes.append(process)
            process.send_signal(signal.SIGSTOP)

    def _signal(self, number):
        for process in self._processes:
            if process.poll() is None:
                process.send_signal(number)

    @contextlib.contextmanager
    def running(self):
        self._signal(signal.SIGCONT)
        try:
            yield
        finally:
            self._signal(signal.SIGSTOP)

    def end(self):
        # A stopped process holds SIGTERM until it runs again.
        self._signal(signal.SIGCONT)
        for process in self._processes:
            end_process("a busy loop", process)


@contextlib.contextmanager
def busy_processors(session):
    """Pins the test, everything the session runs and all it starts from now
    on to two of the processors the test may use, and gives the loops that
    keep those busy."""
    allowed = os.sched_getaffinity(0)
    # Chosen at random: two such tests run at once, in CI's lanes, should not
    # always meet on the same two.
    processors = set(random.sample(sorted(allowed), min(PROCESSORS, len(allowed))))
    loops = BusyLoops()
    try:
        os.sched_setaffinity(0, processors)
        for _, process in session.processes:
            if process.poll() is None:
                pin(process.pid, processors)
        loops.start(BUSY_LOOPS)
        log(f"  {BUSY_LOOPS} busy loops, stopped until wanted, beside everything on processors {sorted(processors)}")
        yield loops
    finally:
        loops.end()
        os.sched_setaffinity(0, allowed)
