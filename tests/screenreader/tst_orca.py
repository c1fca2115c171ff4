#!/usr/bin/python3
"""What the screen reader Orca says while a player plays the game.

Starts its own X server (Xvfb), a private D-Bus session bus with
accessibility switched on, and Orca with its own settings and a debug file,
then plays the game with real key presses (xdotool), and the mouse only for
the one thing that has no key, and checks the lines "SPEECH OUTPUT: '...'"
of Orca's debug file: every message of the message line and every error box
must be spoken. Only the game's own texts are looked for in them, never
Orca's words for a kind of control, which change between its versions.

Orca needs no synthesizer for this: its debug file records what it hands to
speech whether or not a voice is there.

Every process the test starts is ended by its id, also when a step fails.
Each wait has a deadline and fails with a message saying what did not come.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

from harness.orca import Listening
from harness.session import Failure, add_tools, arguments, log, start_test
from harness.x11 import XSession
from harness.xvfb import start_xvfb

RACING = "Die Schnecken rennen..."
WINNER = re.compile(r"Schnecke [1-5] hat gewonnen\.( Sie hatten recht!)?")
INVALID = "Das Rennen ist Ungültig! Das nächste Rennen startet jetzt."
WRONG_CODE = "DU darfst nicht schummeln!"
EMPTY_STAKE_ERROR = "'' ist kein gültiger Integerwert."

# The captions and labels Orca names the controls by when they take the
# focus.
START = "Start"
QUIT = "Beenden"
CHEAT = "Cheat"
STAKE_FIELD = "Einsatz"
BOX_BUTTON = "OK"
HELP_FIELDS_BACKWARDS = ["Gesammt", "Gewinn", "Einsatz"]

# How far in from the race window's bottom right corner the double click
# lands that reveals the cheat: every control keeps a margin from the
# window's edges, and without a window manager there is no frame to miss.
CORNER_INSET = 3

# A seed whose first race and its rerun both end in a tie, after which snail 1
# wins; tst_accessibility plays the same seed in-process and checks this.
DOUBLE_TIE_SEED = 233

# Generous, as the machine may be busy; a race of about 200 ticks of 50 ms
# takes ten seconds when nothing else runs.
STARTUP_SECONDS = 60
RACE_SECONDS = 90
STEP_SECONDS = 30
# How long Orca has to name the focused control again once it has named its
# window: it names both together.
AGAIN_SECONDS = 5
KEY_DELAY_MS = 40


class OrcaSession(Listening, XSession):
    """An X session with a session bus, accessibility on and Orca listening
    to the game played."""

    def __init__(self, args):
        super().__init__(args.work, args.xdotool, STEP_SECONDS, vital=("Xvfb", "the session bus", "Orca"))
        self.args = args
        self.runtime = None

    # -- processes --------------------------------------------------------

    def end_all(self):
        # Orca first, so that it does not wait on a game that went away;
        # then the rest, the X server last, after everything that draws on it.
        for what, process in self.processes:
            if what == "Orca":
                self.end_one(what, process)
        super().end_all()
        if self.runtime:
            self.end_speech_server(self.runtime)

    def wait_for_speech(self, what, matches, since, seconds=STEP_SECONDS, count=1):
        return super().wait_for_speech(what, matches, since, seconds, count)

    # -- set-up ---------------------------------------------------------------

    def prepare(self):
        # The accessibility bus puts its socket here, and a socket's path may
        # not be longer than 107 bytes: a deep build folder would not do.
        self.runtime = tempfile.mkdtemp(prefix="kriechderby-orca-")
        super().prepare(self.runtime)
        os.makedirs(os.path.join(self.work, "orca"))

    def start_x(self):
        start_xvfb(self, self.args.xvfb, "1280x1024x24", STARTUP_SECONDS)

    def start_session_bus(self):
        address = self.start_bus("the session bus", self.args.dbus_daemon, ["--session"], "dbus.log", STARTUP_SECONDS)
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

    # -- the game ---------------------------------------------------------------

    def start_game(self, binary, extra_env=None):
        env = dict(self.env, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb", **(extra_env or {}))
        since = self.debug.spoken_count()
        game = self.spawn("the game", [binary], "game.out", append=True, env=env)
        self.game = game
        window = self.wait_for("the race window", lambda: self.visible_windows(game), STARTUP_SECONDS)[0]
        # Without a window manager nothing hands the new window the focus.
        self.xdotool("windowfocus", window)
        self.wait_for_speech("the race window's title", lambda text: "Kriechderby" in text, since, STARTUP_SECONDS)
        return game, window

    def keys(self, *keys):
        # With a screen reader listening, Qt holds each key until the
        # accessibility bus has seen it; keys still arrive in the order sent.
        self.xdotool("key", "--delay", KEY_DELAY_MS, *keys)

    def move_focus(self, keys, name):
        """Presses keys that move the focus, then waits for Orca to name the
        control they should have reached; keys that went astray fail here
        rather than as a later key's missing effect."""
        since = self.debug.spoken_count()
        self.keys(*keys)
        self.wait_for_speech(f"{name!r} as the focus moves there by {'+'.join(keys)}",
                             lambda text: name in text, since)

    def check_controls_named(self, game, title, after):
        """Every control of the window titled title that a keyboard can
        reach has a name a screen reader can say, asked of the accessibility
        bus as Orca asks it."""
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_controls.py")
        answer = {}

        def listed():
            # Debian's own Python, by the script's first line: the bindings are its package.
            done = self.run([script, str(game.pid)], "asking the accessibility bus for the controls",
                            text=True)
            if done.returncode != 0:
                raise Failure(f"asking the accessibility bus for the controls failed: {done.stderr.strip()}")
            answer.update(json.loads(done.stdout))
            return bool(answer.get(title))
        self.wait_for(f"the window {title!r} with its controls on the accessibility bus after {after}", listed,
                      STEP_SECONDS)
        found = answer[title]
        unnamed = [role for name, role in found if not name.strip()]
        if unnamed:
            raise Failure(f"{len(unnamed)} of the {len(found)} focusable controls of {title!r} have no name: "
                          f"{', '.join(unnamed)}; named: {', '.join(name for name, _ in found if name.strip())}")
        log(f"the {len(found)} focusable controls of {title!r} all have names")

    def double_click_bare_background(self, window):
        # Nothing but a double click on bare background reveals the cheat: it
        # is hidden on purpose, and no key or focus stop leads to it. The spot
        # is taken from the window's own size, not from where its controls
        # happen to be today.
        geometry = dict(line.split("=", 1) for line in self.xdotool("getwindowgeometry", "--shell", window).split())
        spot = (int(geometry["WIDTH"]) - CORNER_INSET, int(geometry["HEIGHT"]) - CORNER_INSET)
        self.xdotool("mousemove", "--window", window, *spot, "click", "--repeat", 2, "--delay", 60, 1)

    def quit_game(self, game):
        """Quits through "Beenden", reached by Tab from "Start"."""
        self.move_focus(["Tab"], QUIT)
        self.keys("space")
        self.wait_for("the game to end after \"Beenden\"", lambda: game.poll() is not None, STARTUP_SECONDS,
                      game_may_end=True)
        if game.returncode != 0:
            raise Failure(f"the game ended with exit status {game.returncode}")


def wrong_cheat_code(code):
    """A three-digit code that is not the compiled-in one."""
    return code - 1 if code == 999 else code + 1


def play_real_game(session):
    """The shipped program: a race, the cheat with a wrong code, error boxes."""
    game, window = session.start_game(session.args.game)

    session.check_controls_named(game, "Kriechderby", "the game started")

    # "Start" has the focus when the window opens.
    since = session.debug.spoken_count()
    session.keys("space")
    session.wait_for_speech(f"{RACING!r}", lambda text: RACING in text, since)
    # The clock seeds the race, so it may end in a tie and run again before
    # a snail wins.
    winner = session.wait_for_speech("the winner", lambda text: WINNER.search(text), since, RACE_SECONDS)
    log(f"race: {winner[0]}")
    expect_once(session, since, lambda text: WINNER.search(text), "the winner")
    expect_once(session, since, lambda text: RACING in text, repr(RACING))

    # The code goes into the stake field, which comes two stops before
    # "Start"; the revealed "Cheat" comes two stops before the field.
    session.double_click_bare_background(window)
    session.move_focus(["shift+Tab", "shift+Tab"], STAKE_FIELD)
    code = wrong_cheat_code(session.args.cheat_code)
    log(f"typing {code} as the cheat code; the game's is {session.args.cheat_code}")
    session.keys("ctrl+a", *str(code))
    session.move_focus(["shift+Tab", "shift+Tab"], CHEAT)
    since = session.debug.spoken_count()
    session.keys("space")
    session.wait_for_speech(f"{WRONG_CODE!r}", lambda text: WRONG_CODE in text, since)
    expect_once(session, since, lambda text: WRONG_CODE in text, repr(WRONG_CODE))

    # Pressing "Cheat" hides it and hands the focus on to "Hilfe", the stop
    # before the stake field. Several boxes in a row, each one must be heard.
    session.move_focus(["Tab"], STAKE_FIELD)
    session.keys("ctrl+a", "BackSpace")
    session.move_focus(["Tab", "Tab"], START)
    for box in range(1, 4):
        since = session.debug.spoken_count()
        session.keys("space")
        hear_box_after_its_button(session, box, since)
        dismiss_box(session, game, window)

    # Each window is named as it becomes active: help as F1 opens it, the
    # race window again as Escape puts help away, with "Start" focused as
    # before.
    since = session.debug.spoken_count()
    # By its key code, with no modifier held: see XSession.key_alone.
    session.key_alone("F1", KEY_DELAY_MS)
    session.wait_for_speech("the help window's title as F1 opens it", lambda text: "Hilfe" in text, since)
    session.check_controls_named(game, "Hilfe", "F1")
    # Help's fields come last in its chain, before "Vorbereitung", where
    # its focus starts. Orca 43 takes each as its focus by the name its
    # label gives it, but without a word: in help, reached by F1 with no
    # window manager, it keeps "Notify: False" for every focus change (its
    # debug file says so), as Orca 48 does on GNOME for the first control of
    # a new window. Its own decision, naming the field, counts.
    for name in HELP_FIELDS_BACKWARDS:
        since = session.debug.spoken_count()
        session.keys("shift+Tab")
        taken = re.compile(r"Changing locusOfFocus from .* to \[[^]]*\| " + re.escape(name) + r"\]\. Notify: False")
        how = session.wait_listening(
            f"Orca saying {name!r}, or taking it as its focus, as the focus moves there by shift+Tab",
            lambda: ("said" if any(name in text for text in session.debug.speech(since))
                     else "taken without a word" if session.debug.matches_after_speech(since, taken) else None),
            since, STEP_SECONDS)
        log(f"help's field {name!r}: {how} by Orca")
    since = session.debug.spoken_count()
    session.keys("Escape")
    session.wait_for_speech("the race window's title as Escape closes help",
                            lambda text: "Kriechderby" in text, since)
    try:
        session.wait_for_speech(f"{START!r} focused again after help", lambda text: START in text, since,
                                AGAIN_SECONDS)
    except Failure:
        # Orca 48 names help's window but none of its controls here, and now
        # and then keeps "Start" as its focus all the while: with the focus
        # back where Orca thinks it always was, it does not name it again.
        # The Tab that follows shows where the focus is: from "Start" it goes
        # to "Beenden", and from nowhere else.
        log(f"Orca did not name {START!r} again after help; the next Tab shows where the focus is")

    session.quit_game(game)


def hear_box_after_its_button(session, box, since):
    """Waits for the box's button to take the focus, and then for the box's
    text. Orca reads a box's text by itself as well, but only when the box
    is activated before its button takes the focus, which is down to chance;
    the game says the text after the focus, and that must come every time."""
    def text_after_button():
        spoken = session.debug.speech(since)
        button = next((i for i, text in enumerate(spoken) if BOX_BUTTON in text), None)
        return button is not None and any(EMPTY_STAKE_ERROR in text for text in spoken[button + 1:])
    try:
        session.wait_for(f"Orca saying error box {box}'s text after its button {BOX_BUTTON!r} took the focus",
                         text_after_button, STEP_SECONDS)
    except Failure as failure:
        spoken = "\n  ".join(session.debug.speech(since)) or "(nothing)"
        raise Failure(f"{failure}; Orca said meanwhile:\n  {spoken}") from None


def dismiss_box(session, game, window):
    since = session.debug.spoken_count()
    session.keys("Return")
    session.wait_for("the error box to close on Return", lambda: len(session.visible_windows(game)) == 1,
                     STEP_SECONDS)
    # A window manager would hand the focus back to the race window; without
    # one the test does, or the keys that follow would move a focus that
    # nobody hears. Its focus is on "Start" again, as before the box.
    session.xdotool("windowfocus", window)
    session.wait_for_speech(f"{START!r} as the focus comes back", lambda text: START in text, since)

def play_double_tie(session):
    """A test build seeded so that the first race and its rerun both tie."""
    game, window = session.start_game(session.args.seeded_game, {"KRIECHDERBY_MOVE_SEED": str(DOUBLE_TIE_SEED)})
    since = session.debug.spoken_count()
    session.keys("space")
    session.wait_for_speech(f"{RACING!r}", lambda text: RACING in text, since)
    session.wait_for_speech("the invalid race twice", lambda text: INVALID in text, since, 2 * RACE_SECONDS, count=2)
    winner = "Schnecke 1 hat gewonnen. Sie hatten recht!"
    session.wait_for_speech(f"{winner!r}", lambda text: winner in text, since, RACE_SECONDS)
    expect_once(session, since, lambda text: RACING in text, repr(RACING))
    for text in session.debug.speech(since):
        if INVALID in text and text.count(INVALID) != 1:
            raise Failure(f"one line said the invalid race more than once: {text}")
    invalid = [text for text in session.debug.speech(since) if INVALID in text]
    if len(invalid) != 2:
        raise Failure(f"the invalid race was said {len(invalid)} times, not twice: {invalid}")
    expect_once(session, since, lambda text: winner in text, repr(winner))
    session.quit_game(game)

def expect_once(session, since, matches, what):
    said = [text for text in session.debug.speech(since) if matches(text)]
    if len(said) != 1:
        raise Failure(f"Orca said {what} {len(said)} times: {said}")


def main():
    parser = arguments(__doc__.split("\n")[0], scenarios=False)
    parser.add_argument("--game", required=True)
    parser.add_argument("--seeded-game", required=True)
    parser.add_argument("--cheat-code", required=True, type=int, choices=range(100, 1000), metavar="CODE",
                        help="the game's compiled-in cheat code (KRIECHDERBY_CHEAT_CODE)")
    add_tools(parser, ("xvfb", "dbus-daemon", "gdbus", "orca", "xdotool"))
    args = parser.parse_args()
    start_test(args)

    session = OrcaSession(args)
    started = time.monotonic()
    status = 0
    try:
        session.prepare()
        session.start_x()
        session.start_session_bus()
        session.start_orca(args.orca, STARTUP_SECONDS)
        play_real_game(session)
        # A fresh Orca for the next game (see orca_for_next_game).
        session.orca_for_next_game(session.runtime, args.orca, STARTUP_SECONDS, debug_name="orca-debug-2.log")
        play_double_tie(session)
    except Failure as failure:
        log(f"FAIL: {failure}")
        status = 1
    finally:
        session.end_all()
        if session.runtime:
            shutil.rmtree(session.runtime, ignore_errors=True)
        session.report_speech()
    log(f"{'PASS' if status == 0 else 'FAIL'} after {time.monotonic() - started:.1f} s")
    return status


if __name__ == "__main__":
    sys.exit(main())
