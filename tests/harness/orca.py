"""The screen reader Orca, as the tests that listen to it start it, read it
and end it, whatever desktop it runs on: its debug file read line by line as
Orca writes it, a wait for what it says that shows what it said and decided
meanwhile, and the speech server it leaves behind.
"""

import os
import pty
import re
import threading
import tty

from .session import Failure, end_pid, end_process, log


# Orca's debug lines that say how it followed the windows and the focus, in
# words that Orca 43, 48 and 51 all use somewhere.
FOCUS_WORDS = ("Dequeued window:", "Dequeued object:state-changed:focused", "Dequeued focus:", "Changing locusOfFocus",
               "can be active window", "lacks", "Ignoring", "obsolete")
# A window enabled again changes the state of every control in it.
NOISE_WORDS = ("sensitive", "Not ignoring", "due to role", "multiple instances")


class DebugLog:
    """Orca's debug output, read as Orca writes it.

    Orca writes its debug file through an ordinary buffered Python file, so a
    line may sit in its buffer for as long as nothing more is written. Handed
    a terminal instead, Python flushes every line. The test therefore gives
    Orca a pseudo-terminal as its debug file and copies what arrives into the
    real file on disk, line by line.
    """

    def __init__(self, path):
        self.path = path
        self.master, slave = pty.openpty()
        tty.setraw(slave)  # no echo, no line-end translation
        self.terminal = os.ttyname(slave)
        self._slave = slave
        self._lines = []
        self._lock = threading.Lock()
        self._file = open(path, "w", encoding="utf-8")
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        pending = b""
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:  # the last writer went away
                chunk = b""
            if not chunk:
                break
            pending += chunk
            *complete, pending = pending.split(b"\n")
            with self._lock:
                for raw in complete:
                    line = raw.decode("utf-8", errors="replace")
                    self._lines.append(line)
                    self._file.write(line + "\n")
                self._file.flush()

    def close(self):
        os.close(self._slave)
        self._thread.join(timeout=5)
        self._file.close()
        os.close(self.master)

    def speech(self, start=0):
        """The text of every SPEECH OUTPUT line from the start-th on."""
        with self._lock:
            return [line.split("SPEECH OUTPUT: ", 1)[1] for line in self._lines if "SPEECH OUTPUT: " in line][start:]

    def spoken_count(self):
        return len(self.speech())

    def matches_after_speech(self, start, pattern):
        """Whether a line after the start-th SPEECH OUTPUT line matches."""
        with self._lock:
            spoken = 0
            for line in self._lines:
                if spoken >= start and pattern.search(line):
                    return True
                spoken += "SPEECH OUTPUT: " in line
        return False

    def decisions(self, start=0, limit=60):
        """Orca's first lines on windows and focus after the start-th SPEECH
        OUTPUT line: why it spoke, or kept quiet about, a window or a control."""
        with self._lock:
            spoken, after = 0, []
            for line in self._lines:
                if (spoken >= start and any(word in line for word in FOCUS_WORDS)
                        and not any(word in line for word in NOISE_WORDS)):
                    after.append(line.strip())
                spoken += "SPEECH OUTPUT: " in line
        return after[:limit]


class Listening:
    """What a session with Orca in it adds to its own: self.debug, the debug
    file of the Orca it started. For a Session, with its spawn, wait_for,
    read and work folder."""

    debug = None
    orca = None

    def start_orca(self, orca, seconds, env=None, debug_name="orca-debug.log"):
        if self.debug is not None:
            self.debug.close()
        self.debug = DebugLog(os.path.join(self.work, debug_name))
        os.makedirs(os.path.join(self.work, "orca"), exist_ok=True)
        # No --replace: that would end every other Orca of this user by name.
        # Orca refuses to start beside another one, and then the test fails.
        self.orca = self.spawn("Orca", [orca, "-u", os.path.join(self.work, "orca"),
                                        "--debug-file", self.debug.terminal],
                               "orca.out", append=True, **({"env": env} if env else {}))
        try:
            self.wait_for_speech("that it is on", lambda text: "Screen reader on" in text, 0, seconds)
        except Failure as failure:
            raise Failure(f"{failure}\nOrca's own output:\n{self.read('orca.out')}") from None
        log("Orca is on")

    def wait_for_speech(self, what, matches, since, seconds, count=1):
        """Waits for count matching SPEECH OUTPUT lines from the since-th on."""
        def found():
            hits = [text for text in self.debug.speech(since) if matches(text)]
            return hits if len(hits) >= count else None
        return self.wait_listening(f"Orca saying {what}", found, since, seconds)

    def wait_for_focus_named(self, what, name, since, seconds):
        """Waits for Orca to say the name of the control that has the focus,
        or to take that control as its focus without a word. Orca 48 does
        the latter when it finds a new window active while it is still
        handling the key that opened it, before the window's own events have
        reached it: it says the window's title, then takes the control the
        window says is focused as already said. Returns which it was."""
        taken = re.compile(rf"Changing locus of focus from .* to \[[^]]*: '{re.escape(name)}'\]\. Notify: False")

        def found():
            if any(name in text for text in self.debug.speech(since)):
                return "said"
            return "taken without a word" if self.debug.matches_after_speech(since, taken) else None
        return self.wait_listening(f"Orca saying {what}", found, since, seconds)

    def wait_listening(self, what, found, since, seconds):
        """wait_for, with what Orca said and decided meanwhile on failure."""
        try:
            return self.wait_for(what, found, seconds)
        except Failure as failure:
            spoken = "\n  ".join(self.debug.speech(since)) or "(nothing)"
            decided = "\n  ".join(self.debug.decisions(since)) or "(nothing)"
            raise Failure(f"{failure}; Orca said meanwhile:\n  {spoken}\nand decided:\n  {decided}") from None

    def orca_for_next_game(self, runtime, orca, seconds, env=None, debug_name="orca-debug.log"):
        """Ends the Orca of the game before, if any, and starts a fresh one.
        Orca 48 remembers, for a minute, the objects it found gone, by the
        hash of its own handle on them, and passes over a new object whose
        handle gets the same hash without a word. A game that ends leaves
        many gone objects behind, and the next game's windows and messages
        then went unspoken now and then (Debian 13). A player seldom starts
        games within seconds of each other; the tests do."""
        if self.orca is not None:
            self.end_orca(runtime)
        # The last game has ended, as it should have.
        self.game = None
        self.start_orca(orca, seconds, env=env, debug_name=debug_name)

    def end_orca(self, runtime):
        """Ends the Orca started last, and its speech server; what it wrote
        to its debug file stays there."""
        end_process("Orca", self.orca)
        self.processes = [(what, process) for what, process in self.processes if process is not self.orca]
        self.orca = None
        self.end_speech_server(runtime)

    def end_speech_server(self, runtime):
        # Orca starts Speech Dispatcher on its own. Where there is no sound it
        # gives up at once; elsewhere it stays as a daemon of its own session
        # and leaves its process id in the runtime folder.
        pidfile = os.path.join(runtime, "speech-dispatcher", "pid", "speech-dispatcher.pid")
        try:
            with open(pidfile, encoding="ascii") as f:
                end_pid("speech-dispatcher", int(f.read().strip()))
        except (OSError, ValueError):
            pass

    def report_speech(self):
        """Closes the debug file and prints everything Orca said."""
        if self.debug is None:
            return
        self.debug.close()
        log("Orca said:")
        for text in self.debug.speech():
            log(f"  SPEECH OUTPUT: {text}")
        log(f"Orca's debug file: {self.debug.path}")
