"""A private X session for tests that play the real game from outside: an X
server of its own (Xvfb), and xdotool with a time limit to find the game's
windows and to send it real key and mouse events.
"""

import os
import time

from session import Failure, Session, end_process, log, read_line


class XSession(Session):
    """The processes of one test run and the X server they share."""

    def __init__(self, work, xdotool, command_seconds, vital=("Xvfb",)):
        super().__init__(work, command_seconds, vital)
        self.xdotool_path = xdotool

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
