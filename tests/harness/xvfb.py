"""An X server of the test's own: Xvfb, on the first free display.

Every test and script that needs an X server starts it here, whether or not
a window manager (openbox.py) comes on top.
"""

import os
import time

from .session import Failure, end_process, log, read_line, wait_for
from .x11 import answers


def start_xvfb(session, xvfb, screen, seconds):
    """Starts Xvfb with one screen (WIDTHxHEIGHTxDEPTH) for the session, puts
    its display into the session's environment and returns its name, once
    the server answers a client."""
    # An Xvfb that picks its display while another one starts may report a
    # display and then find the other one took it, and end. Only a server
    # that answers a client counts; a lost race starts another.
    deadline = time.monotonic() + seconds
    for attempt in range(1, 4):
        reader, writer = os.pipe()
        # -noreset: by default Xvfb resets when its last client leaves, and
        # drops a client that connects during the reset. The first client
        # here, asking whether the server answers, leaves at once; a window
        # manager started just then was seen to fail to open the display on a
        # busy machine.
        try:
            server = session.spawn("Xvfb", [xvfb, "-displayfd", str(writer), "-screen", "0", screen,
                                            "-nolisten", "tcp", "-noreset"],
                                   "xvfb.log", append=True, pass_fds=(writer,))
        finally:
            os.close(writer)
        try:
            number = read_line(reader, max(deadline - time.monotonic(), 1), "Xvfb's display number")
        finally:
            os.close(reader)
        display = ":" + number
        try:
            wait_for(f"Xvfb on display {display} to answer", lambda: server.poll() is not None or answers(display),
                     max(deadline - time.monotonic(), 1))
        except Failure as failure:
            raise Failure(f"{failure}; its output is in xvfb.log") from None
        if server.poll() is None:
            session.env["DISPLAY"] = display
            log(f"Xvfb on display {display}")
            return display
        end_process("Xvfb", server)
        log(f"Xvfb on display {display} ended before it answered (attempt {attempt}, exit status "
            f"{server.returncode})")
    raise Failure(f"no Xvfb answered within {seconds} s; its output is in xvfb.log")
