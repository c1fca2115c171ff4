"""A busy machine for a test: what it starts runs on two of the processors it
may use, beside eight busy loops on the same two.

Faults that depend on how threads are scheduled, such as a teardown that
waits for a thread which has not run yet, show on a loaded two-core machine
and hardly ever on an idle large one. The busy loops are the test's own and
are ended by their ids.
"""

import contextlib
import os
import random
import subprocess
import sys

from .session import end_process, log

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
