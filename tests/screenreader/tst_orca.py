#!/usr/bin/python3
"""What the screen reader Orca says while a player plays the game.

Starts its own X server (Xvfb), a private D-Bus session bus with
accessibility switched on, and Orca with its own settings and a debug file,
then plays the game with real key and mouse events (xdotool) and checks the
lines "SPEECH OUTPUT: '...'" of Orca's debug file: every message of the
message line and every error box must be spoken.

Orca needs no synthesizer for this: its debug file records what it hands to
speech whether or not a voice is there.

Every process the test starts is ended by its id, also when a step fails.
Each wait has a deadline and fails with a message saying what did not come.
"""

import argparse
import os
import pty
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import tty

# The shared helpers live beside this script's folder; the source tree gets
# no compiled copies of them.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir))
from xsession import (Failure, XSession, end_pid, end_process, log,  # noqa: E402
                      private_environment, processes_in_session, read_line)

START = "Die Schnecken rennen..."
WINNER = re.compile(r"Schnecke [1-5] hat gewonnen\.( Sie hatten recht!)?")
INVALID = "Das Rennen ist Ungültig! Das nächste Rennen startet jetzt."
WRONG_CODE = "DU darfst nicht schummeln!"
EMPTY_STAKE_ERROR = "'' ist kein gültiger Integerwert."

# Client coordinates of the race window's controls.
START_BUTTON = (153, 28)
QUIT_BUTTON = (677, 28)
STAKE_FIELD = (664, 251)
BARE_GREEN = (560, 200)
CHEAT_BUTTON = (676, 508)

# A seed whose first race and its rerun both end in a tie, after which snail 1
# wins; tst_accessibility plays the same seed in-process and checks this.
DOUBLE_TIE_SEED = 233

# Generous, as the machine may be busy; a race of about 200 ticks of 50 ms
# takes ten seconds when nothing else runs.
STARTUP_SECONDS = 60
RACE_SECONDS = 90
STEP_SECONDS = 30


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

    def lines(self, start=0):
        with self._lock:
            return self._lines[start:]

    def spoken_count(self):
        return len(self.speech())


class Session(XSession):
    def __init__(self, args):
        super().__init__(args.work, args.xdotool, STEP_SECONDS, vital=("Xvfb", "D-Bus session bus", "Orca"))
        self.args = args
        self.debug = None
        self.orca = None
        self.runtime = None

    # -- processes --------------------------------------------------------

    def end_all(self):
        # Orca first, so that it does not wait on a game that went away;
        # the X server last, after everything that draws on it.
        order = sorted(reversed(self.processes), key=lambda entry: entry[0] != "Orca")
        for what, process in order:
            if what == "D-Bus session bus" and process.poll() is None:
                # What the bus started on the test's behalf (the accessibility
                # bus and its registry) shares the bus's session.
                for pid in processes_in_session(process.pid):
                    if pid != process.pid:
                        end_pid(f"process {pid} of the bus's session", pid)
            end_process(what, process)
        # Orca starts Speech Dispatcher on its own. Where there is no sound it
        # gives up at once; elsewhere it stays as a daemon of its own session
        # and leaves its process id in the runtime folder.
        if self.runtime:
            pidfile = os.path.join(self.runtime, "speech-dispatcher", "pid", "speech-dispatcher.pid")
            try:
                with open(pidfile, encoding="ascii") as f:
                    end_pid("speech-dispatcher", int(f.read().strip()))
            except (OSError, ValueError):
                pass

    # -- waiting ------------------------------------------------------------

    def wait_for_speech(self, what, matches, since, seconds=STEP_SECONDS, count=1):
        """Waits for count matching SPEECH OUTPUT lines from the since-th on."""
        def found():
            hits = [text for text in self.debug.speech(since) if matches(text)]
            return hits if len(hits) >= count else None
        try:
            return self.wait_for(f"Orca saying {what}", found, seconds)
        except Failure as failure:
            spoken = "\n  ".join(self.debug.speech(since)) or "(nothing)"
            raise Failure(f"{failure}; Orca said meanwhile:\n  {spoken}") from None

    # -- set-up ---------------------------------------------------------------

    def prepare(self):
        shutil.rmtree(self.work, ignore_errors=True)
        home = os.path.join(self.work, "home")
        for folder in (home, os.path.join(self.work, "orca")):
            os.makedirs(folder)
        # The accessibility bus puts its socket here, and a socket's path may
        # not be longer than 107 bytes: a deep build folder would not do.
        runtime = tempfile.mkdtemp(prefix="kriechderby-orca-")
        self.runtime = runtime
        self.env = private_environment(home, runtime)

    def start_x(self):
        super().start_x(self.args.xvfb, "1280x1024x24", STARTUP_SECONDS)

    def start_bus(self):
        reader, writer = os.pipe()
        self.spawn("D-Bus session bus", [self.args.dbus_daemon, "--session", "--nofork", "--nopidfile",
                                         f"--print-address={writer}"],
                   pass_fds=(writer,), stdout=subprocess.DEVNULL, stderr=self.logfile("dbus.log"),
                   start_new_session=True)
        os.close(writer)
        address = read_line(reader, STARTUP_SECONDS, "the session bus address")
        os.close(reader)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        log(f"session bus at {address}")

        # The accessibility bus is started on demand by the session bus; this
        # is what a desktop does when the player turns on a screen reader.
        self.gdbus("switching accessibility on", "org.a11y.Bus", "/org/a11y/bus",
                   "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>")
        a11y = self.gdbus("asking for the accessibility bus", "org.a11y.Bus", "/org/a11y/bus",
                          "org.a11y.Bus.GetAddress")
        if "unix:" not in a11y:
            raise Failure(f"the accessibility bus gave no address: {a11y}")
        log(f"accessibility bus at {a11y.strip()}")

    def gdbus(self, what, destination, path, method, *arguments):
        try:
            done = subprocess.run([self.args.gdbus, "call", "--session", "--dest", destination,
                                   "--object-path", path, "--method", method, *arguments],
                                  env=self.env, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=STARTUP_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure(f"{what}: no answer on the session bus within {STARTUP_SECONDS} s") from None
        if done.returncode != 0:
            raise Failure(f"{what} failed: {done.stderr.strip()}")
        return done.stdout

    def start_orca(self):
        self.debug = DebugLog(os.path.join(self.work, "orca-debug.log"))
        # No --replace: that would end every other Orca of this user by name.
        # Orca refuses to start beside another one, and then the test fails.
        self.orca = self.spawn("Orca", [self.args.orca, "-u", os.path.join(self.work, "orca"),
                                        "--debug-file", self.debug.terminal],
                               stdout=self.logfile("orca.out"), stderr=subprocess.STDOUT)
        try:
            self.wait_for_speech("that it is on", lambda text: "Screen reader on" in text, 0, STARTUP_SECONDS)
        except Failure as failure:
            raise Failure(f"{failure}\nOrca's own output:\n{self.read('orca.out')}") from None
        log("Orca is on")

    # -- the game ---------------------------------------------------------------

    def start_game(self, binary, extra_env=None):
        env = dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb", **(extra_env or {}))
        since = self.debug.spoken_count()
        game = self.spawn("the game", [binary], env=env, stdout=self.logfile("game.out", "a"),
                          stderr=subprocess.STDOUT)
        self.game = game
        window = self.wait_for("the race window", lambda: self.visible_windows(game), STARTUP_SECONDS)[0]
        # Without a window manager nothing hands the new window the focus.
        self.xdotool("windowfocus", window)
        self.wait_for_speech("the race window's title", lambda text: "Kriechderby" in text, since, STARTUP_SECONDS)
        return game, window

    def click(self, window, point, repeat=1):
        self.xdotool("mousemove", "--window", window, *point, "click", "--repeat", repeat, "--delay", 60, 1)

    def quit_game(self, game, window):
        self.click(window, QUIT_BUTTON)
        self.wait_for("the game to end after \"Beenden\"", lambda: game.poll() is not None, STARTUP_SECONDS,
                      game_may_end=True)
        if game.returncode != 0:
            raise Failure(f"the game ended with exit status {game.returncode}")


def play_real_game(session):
    """The shipped program: a race, the cheat with a wrong code, error boxes."""
    game, window = session.start_game(session.args.game)

    since = session.debug.spoken_count()
    session.click(window, START_BUTTON)
    session.wait_for_speech(f"{START!r}", lambda text: START in text, since)
    # The clock seeds the race, so it may end in a tie and run again before
    # a snail wins.
    winner = session.wait_for_speech("the winner", lambda text: WINNER.search(text), since, RACE_SECONDS)
    log(f"race: {winner[0]}")
    expect_once(session, since, lambda text: WINNER.search(text), "the winner")
    expect_once(session, since, lambda text: START in text, repr(START))

    since = session.debug.spoken_count()
    session.click(window, BARE_GREEN, repeat=2)
    session.click(window, CHEAT_BUTTON)
    session.wait_for_speech(f"{WRONG_CODE!r}", lambda text: WRONG_CODE in text, since)
    expect_once(session, since, lambda text: WRONG_CODE in text, repr(WRONG_CODE))

    # Several boxes in a row, each one must be heard.
    focus_stake_field(session, window)
    since = len(session.debug.lines())
    session.xdotool("key", "End", "BackSpace", "BackSpace", "BackSpace", "BackSpace")
    # With a screen reader listening, Qt holds each key until the
    # accessibility bus has seen it, but not the clicks: a click right after
    # typing could overtake the keys. The field is empty once a character at
    # its start is gone.
    session.wait_for("the stake field to be emptied",
                     lambda: any("text-changed:delete for [spin button | Einsatz]" in line and "] (0, " in line
                                 for line in session.debug.lines(since)),
                     STEP_SECONDS)
    for box in range(1, 4):
        since = session.debug.spoken_count()
        session.click(window, START_BUTTON)
        # Orca reads a box's text by itself only when the box is activated
        # before its button takes the focus, which is down to chance; the
        # box's own announcement is what must come every time.
        session.wait_for_speech(f"error box {box} announcing its text",
                                lambda text: text.startswith(f"'notification {EMPTY_STAKE_ERROR}"), since)
        dismiss_box(session, game)

    session.quit_game(game, window)


def focus_stake_field(session, window):
    # Keys typed before the click has moved the focus would go elsewhere.
    # Orca follows the focus there, but says so only when the focus event
    # reaches it before the click does; its debug file shows either way.
    since = len(session.debug.lines())
    session.click(window, STAKE_FIELD)
    session.wait_for("Orca following the focus to the stake field",
                     lambda: any("Changing locusOfFocus" in line and "to [spin button | Einsatz]" in line
                                 for line in session.debug.lines(since)),
                     STEP_SECONDS)


def dismiss_box(session, game):
    # The box has announced itself, so its button has the focus.
    session.xdotool("key", "Return")
    session.wait_for("the error box to close on Return", lambda: len(session.visible_windows(game)) == 1,
                     STEP_SECONDS)


def play_double_tie(session):
    """A test build seeded so that the first race and its rerun both tie."""
    game, window = session.start_game(session.args.seeded_game, {"KRIECHDERBY_MOVE_SEED": str(DOUBLE_TIE_SEED)})
    since = session.debug.spoken_count()
    session.click(window, START_BUTTON)
    session.wait_for_speech(f"{START!r}", lambda text: START in text, since)
    session.wait_for_speech("the invalid race twice", lambda text: INVALID in text, since, 2 * RACE_SECONDS, count=2)
    winner = "Schnecke 1 hat gewonnen. Sie hatten recht!"
    session.wait_for_speech(f"{winner!r}", lambda text: winner in text, since, RACE_SECONDS)
    expect_once(session, since, lambda text: START in text, repr(START))
    for text in session.debug.speech(since):
        if INVALID in text and text.count(INVALID) != 1:
            raise Failure(f"one line said the invalid race more than once: {text}")
    invalid = [text for text in session.debug.speech(since) if INVALID in text]
    if len(invalid) != 2:
        raise Failure(f"the invalid race was said {len(invalid)} times, not twice: {invalid}")
    expect_once(session, since, lambda text: winner in text, repr(winner))
    session.quit_game(game, window)


def expect_once(session, since, matches, what):
    said = [text for text in session.debug.speech(since) if matches(text)]
    if len(said) != 1:
        raise Failure(f"Orca said {what} {len(said)} times: {said}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--game", required=True)
    parser.add_argument("--seeded-game", required=True)
    parser.add_argument("--work", required=True, help="folder for the settings, logs and Orca's debug file")
    for tool in ("xvfb", "dbus-daemon", "gdbus", "orca", "xdotool"):
        parser.add_argument("--" + tool, required=True)
    args = parser.parse_args()

    session = Session(args)
    started = time.monotonic()
    status = 0
    try:
        session.prepare()
        session.start_x()
        session.start_bus()
        session.start_orca()
        play_real_game(session)
        play_double_tie(session)
    except Failure as failure:
        log(f"FAIL: {failure}")
        status = 1
    finally:
        session.end_all()
        if session.runtime:
            shutil.rmtree(session.runtime, ignore_errors=True)
        if session.debug:
            session.debug.close()
            log("Orca said:")
            for text in session.debug.speech():
                log(f"  SPEECH OUTPUT: {text}")
            log(f"Orca's debug file: {session.debug.path}")
    log(f"{'PASS' if status == 0 else 'FAIL'} after {time.monotonic() - started:.1f} s")
    return status


if __name__ == "__main__":
    sys.exit(main())
