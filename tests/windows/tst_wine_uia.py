#!/usr/bin/python3
"""The Windows build of the game as a Windows screen reader finds it: through
UI Automation, under Wine, played with real key presses.

The game runs in a Wine prefix of its own (harness/wine.py), its windows
inside Wine's own desktop window, where Wine moves the focus between them as
Windows does, and beside it uia_client.exe, a UI Automation client of the
test's own, writes down what a screen reader is handed: each window's tree
(control types, names, enabled states, which element has the focus), every
focus change, the message line's name and which window is in front. The
test checks

  - the race window's tree at start, and that every element of both windows
    a keyboard can reach has a name and an AutomationId of its own;
  - that Tab and Shift+Tab give focus changes along the race window's
    chain, in order (repeats of one element count once);
  - that F1 brings "Hilfe" with the focus on "Vorbereitung", and Escape
    brings it back to "Start";
  - that every message of two races (the start, an invalid race twice, the
    winner with the bet right, the winner of a bet on another snail) is
    raised as a UI Automation notification once and in order, and that the
    message line's name follows.

The notifications are read from Wine's debug channel: Wine 10's
UiaRaiseNotificationEvent is a stub, which drops the notification and writes
its arguments on the channel "fixme:uiautomation" instead, and Qt raises it
only once a client has asked for the window. That reading is tied to Wine
10's stub: a Wine that delivers notifications no longer writes the line,
and this part must then listen as a client instead.

The races are those of the test build of the game seeded as the Linux
screen-reader test seeds it: the first one ties twice and snail 1 wins.

Each wait fails with what it waited for and what came instead; every
process the test starts is ended by its id, Wine's by the prefix's own
wineserver, and the run fails if anything with its prefix is left behind.
"""

import os
import re
import shutil
import sys
import time

from harness.scenarios import HELP_TITLE, RACE_TITLE, START_CHAIN
from harness.session import Failure, add_tools, arguments, end_process, log, run_scenarios, start_test, tools_of
from harness.wine import GAME_FOLDER, GAME_FOLDER_IN_PREFIX, WineSession, environment

SCREEN = "1280x1024x24"
DESKTOP = "1280x1024"
TOOLS = ("xvfb", "openbox", "xdotool", "wine", "wineboot", "wineserver")
SEEDED_PROGRAM = "kriechderby_seeded.exe"
# The seed whose first race ties twice before snail 1 wins (tst_accessibility
# checks it in-process, the Linux screen-reader test through Orca).
DOUBLE_TIE_SEED = 233
CLIENT_SECONDS = 30
RACE_SECONDS = 120

RACING = "Die Schnecken rennen..."
INVALID = "Das Rennen ist Ungültig! Das nächste Rennen startet jetzt."
WINNER = re.compile(r"Schnecke ([1-5]) hat gewonnen\.( Sie hatten recht!)?")

# The race window at start as the client must find it: (type, name, enabled).
RACE_BUTTONS = [("Vorbereitung", 1), ("Start", 1), ("Abbrechen", 1), ("Unterbrechen", 0), ("Fortsetzen", 0),
                ("Hilfe", 1), ("Beenden", 1)]
HIDDEN = ["Ausführung", "Cheat"]
SNAILS = [f"Schnecke {k}" for k in range(1, 6)]
PLACES = [f"Platz {k}" for k in range(1, 6)]

# What Wine writes for each notification Qt raises; the strings as Wine's
# debugstr_w quotes them.
NOTIFICATION = re.compile(r'fixme:uiautomation:UiaRaiseNotificationEvent \([^,]*, (\d+), (\d+), '
                          r'L"((?:[^"\\]|\\.)*)", L"((?:[^"\\]|\\.)*)"\): stub')


def unquote(quoted):
    """A string as Wine's debugstr_w wrote it: C escapes, other characters
    as a backslash and four hexadecimal digits."""
    out = []
    i = 0
    while i < len(quoted):
        c = quoted[i]
        if c != "\\" or i + 1 == len(quoted):
            out.append(c)
            i += 1
            continue
        following = quoted[i + 1]
        if re.fullmatch(r"[0-9a-fA-F]{4}", quoted[i + 1:i + 5]):
            out.append(chr(int(quoted[i + 1:i + 5], 16)))
            i += 5
            continue
        out.append({"n": "\n", "r": "\r", "t": "\t"}.get(following, following))
        i += 2
    return "".join(out)


def windows_path(path):
    """A Unix path as Windows programs see it: Wine's drive Z: is /."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Element:
    def __init__(self, fields):
        (depth, self.type, self.name, self.id, enabled, focusable, focused, *rect) = fields
        self.depth = int(depth)
        self.enabled = enabled == "1"
        self.focusable = focusable == "1"
        self.focused = focused == "1"
        self.rect = None if "-" in rect else tuple(int(value) for value in rect)

    def __repr__(self):
        return f"{self.type} {self.name!r}"


class ClientOutput:
    """What uia_client.exe has written so far, read as it grows."""

    def __init__(self, path):
        self.path = path
        self.lines = []
        self.offset = 0

    def update(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except OSError:
            return self.lines
        # Only whole lines: the client writes each with its end.
        whole = data[:data.rfind(b"\n") + 1]
        self.offset += len(whole)
        self.lines += [line.split("\t") for line in whole.decode("utf-8", errors="replace").splitlines()]
        for fields in self.lines:
            if fields[0] == "error":
                raise Failure(f"the UI Automation client failed: {fields[1]}")
        return self.lines

    def tree(self, title):
        """The elements of the first tree written for the window, or None
        while it is not complete."""
        lines = self.update()
        for start, fields in enumerate(lines):
            if fields[:2] == ["window", title]:
                for end in range(start + 1, len(lines)):
                    if lines[end][:2] == ["end", title]:
                        return [Element(fields[1:]) for fields in lines[start + 1:end] if fields[0] == "element"]
                return None
        return None

    def front(self):
        """The title of the window in front, as the client last saw it."""
        fronts = [fields[1] for fields in self.update() if fields[0] == "front"]
        return fronts[-1] if fronts else None

    def count(self, kind):
        return len([fields for fields in self.update() if fields[0] == kind])

    def since(self, kind, start):
        return [fields[1:] for fields in [fields for fields in self.update() if fields[0] == kind][start:]]


def collapsed(values):
    """The values with each run of one value counted once."""
    out = []
    for value in values:
        if not out or out[-1] != value:
            out.append(value)
    return out


class UiaSession(WineSession):
    """The Wine session with the test build of the game, whose races follow
    a seed, and the UI Automation client beside it."""

    def __init__(self, work, tools, folder, seeded, client):
        super().__init__(work, tools, folder)
        self.seeded = seeded
        self.client_program = client
        self.client = None
        self.output = None
        self.notified_from = 0  # where in the game's output the client had connected

    @property
    def wine_env(self):
        # Wine stays quiet but for the one channel the notifications are
        # read from.
        return environment(dict(self.env, WINEDEBUG="-all,fixme+uiautomation"), self.prefix)

    def make_prefix(self):
        super().make_prefix()
        shutil.copy(self.seeded, os.path.join(self.prefix, *GAME_FOLDER_IN_PREFIX, SEEDED_PROGRAM))
        self.show_in_own_desktop(DESKTOP)

    def start_game(self):
        folder = os.path.join(self.prefix, *GAME_FOLDER_IN_PREFIX)
        self.game = self.spawn("the game", [self.tools["wine"], GAME_FOLDER + "\\" + SEEDED_PROGRAM], "game.out",
                               append=True, env=dict(self.wine_env, KRIECHDERBY_MOVE_SEED=str(DOUBLE_TIE_SEED)),
                               cwd=folder)
        # The client tells which window is in front, so it comes first.
        self.start_client()
        race = self.wait_active(RACE_TITLE, "the game started", seconds=self.startup_seconds)
        active = self.active_window()
        if active in self.visible_windows(self.game):
            raise Failure(f"the game's window {self.window_name(active)!r} is a window of the X server's own, not "
                          f"inside Wine's desktop")
        # Qt raises notifications only once a client has asked for the
        # window, which the client does as it writes its tree.
        self.tree(RACE_TITLE, "the game started")
        return race

    def start_client(self):
        number = len([what for what, _ in self.processes if what.startswith("the UI Automation client")]) + 1
        path = os.path.join(self.work, f"uia-{number}.txt")
        self.output = ClientOutput(path)
        try:
            self.notified_from = os.path.getsize(os.path.join(self.work, "game.out"))
        except OSError:
            self.notified_from = 0
        self.client = self.spawn(f"the UI Automation client {number}",
                                 [self.tools["wine"], self.client_program, windows_path(path), "600"],
                                 f"uia-client-{number}.log", env=self.wine_env)
        self.wait_client("the UI Automation client to connect", lambda: self.output.count("connected"))

    def wait_client(self, what, condition, seconds=CLIENT_SECONDS):
        def checked():
            if self.client.poll() is not None:
                self.output.update()
                raise Failure(f"the UI Automation client ended (exit status {self.client.returncode}) while "
                              f"waiting for {what}; its log: {self.read(self.client_log()).strip()!r}")
            return condition()
        return self.wait_in(what, checked, seconds)

    def wait_active(self, title, after, other_than=None, seconds=None):
        """Waits until the game's window of that title is in front, as
        Windows has it; X calls the desktop's window active throughout."""
        def in_front():
            if self.output.front() != title:
                return None
            shown = [window for window in self.visible_windows(self.game, f"^{re.escape(title)}$")
                     if window != other_than]
            return shown[0] if len(shown) == 1 else None
        window = self.wait_client(f"the window {title!r} in front after {after}", in_front,
                                  seconds or self.step_seconds)
        self.wait_for_game_to_catch_up(window, f"{title!r} came to the front after {after}")
        return window

    def describe(self):
        front = self.output.front() if self.output else None
        return f"in front, as the client saw it: {front!r}; {super().describe()}"

    def client_log(self):
        return os.path.basename(self.output.path).replace("uia-", "uia-client-").replace(".txt", ".log")

    def tree(self, title, after):
        return self.wait_client(f"the tree of the window {title!r} from the client after {after}",
                                lambda: self.output.tree(title))

    def focus_mark(self):
        """Where the focus changes so far end, for focus_events."""
        return self.output.count("focus")

    def focus_events(self, start=0):
        """The names of the controls the focus went to since the mark start.
        A window's own focus change is left out: Wine raises it from the
        window's activation, apart from the control's change that the game
        raises, and on a busy machine it came after the control's as well as
        before it."""
        return [name for type_, name, *_ in self.output.since("focus", start) if type_ != "Window"]

    def focus_log(self, start=0):
        """Every focus change since the mark start, windows marked, for a
        failure."""
        return [f"{name} (window)" if type_ == "Window" else name
                for type_, name, *_ in self.output.since("focus", start)]

    def wait_focus(self, name, after, start):
        """Waits until the last focus change since start is to name."""
        def reached():
            names = self.focus_events(start)
            return names and names[-1] == name
        try:
            self.wait_client(f"a focus change to {name!r} after {after}", reached)
        except Failure as failure:
            raise Failure(f"{failure}; focus changes since: {self.focus_log(start)}") from None

    def notifications(self):
        """What the game raised as UI Automation notifications since the
        client connected, as (kind, processing, text, id)."""
        text = self.read("game.out").encode("utf-8", errors="replace")[self.notified_from:]
        return [(int(kind), int(processing), unquote(said), unquote(identity))
                for kind, processing, said, identity in NOTIFICATION.findall(text.decode("utf-8", errors="replace"))]

    def end_game(self):
        super().end_game()
        self.end_client()

    def end_client(self):
        if self.client is None:
            return
        # It ends by itself once the race window has gone.
        try:
            self.wait_for("the UI Automation client to end after the game", lambda: self.client.poll() is not None,
                          CLIENT_SECONDS, game_may_end=True)
            if self.client.returncode != 0:
                raise Failure(f"the UI Automation client ended with exit status {self.client.returncode}")
        finally:
            end_process("the UI Automation client", self.client)
            self.client = None


def find(tree, type_, name):
    return [element for element in tree if element.type == type_ and element.name == name]


def children(tree, parent):
    """The elements right below parent in the tree."""
    at = tree.index(parent)
    found = []
    for element in tree[at + 1:]:
        if element.depth <= parent.depth:
            break
        if element.depth == parent.depth + 1:
            found.append(element)
    return found


def check_reachable_named(tree, title):
    """Every element a keyboard can reach has a name and an AutomationId of
    its own."""
    focusable = [element for element in tree if element.focusable and element.type != "Window"]
    if not focusable:
        raise Failure(f"no element of {title!r} is keyboard-focusable: {tree}")
    unnamed = [f"{element.type} {element.id!r}" for element in focusable if not element.name.strip()]
    if unnamed:
        raise Failure(f"{len(unnamed)} of the {len(focusable)} keyboard-focusable elements of {title!r} have no "
                      f"name: {', '.join(unnamed)}")
    ids = [element.id for element in focusable]
    shared = sorted({identity for identity in ids if not identity or ids.count(identity) > 1})
    if shared:
        raise Failure(f"keyboard-focusable elements of {title!r} share an AutomationId or have none: "
                      f"{', '.join(repr(identity) for identity in shared)}")
    log(f"  the {len(focusable)} keyboard-focusable elements of {title!r} all have a name and an AutomationId "
        f"of their own")


def check_race_tree(tree):
    problems = []
    window = tree[0] if tree else None
    if window is None or (window.type, window.name) != ("Window", RACE_TITLE):
        raise Failure(f"the race window's tree does not start with its window: {tree[:3]}")
    for name, enabled in RACE_BUTTONS:
        found = find(tree, "Button", name)
        if len(found) != 1:
            problems.append(f"{len(found)} buttons {name!r}")
        elif found[0].enabled != bool(enabled):
            problems.append(f"the button {name!r} is {'enabled' if found[0].enabled else 'disabled'}")
    for name in HIDDEN:
        if [element for element in tree if element.name == name]:
            problems.append(f"the hidden button {name!r} is shown")
    groups = [("Sieger", SNAILS)] + [(snail, PLACES) for snail in SNAILS]
    for title, items in groups:
        found = find(tree, "Group", title)
        if len(found) != 1:
            problems.append(f"{len(found)} groups {title!r}")
            continue
        inside = [(element.type, element.name) for element in children(tree, found[0])]
        if inside != [("RadioButton", item) for item in items]:
            problems.append(f"the group {title!r} holds {inside}")
    for type_, name in [("Spinner", "Einsatz"), ("Edit", "Gewinn"), ("Edit", "Gesammt")]:
        if len(find(tree, type_, name)) != 1:
            problems.append(f"no single {type_} {name!r}")
    for snail in SNAILS:
        if len(find(tree, "Image", snail)) != 1:
            problems.append(f"no single picture {snail!r}")
    # The window holds the focus too, as Qt tells it.
    focused = [element for element in tree[1:] if element.focused]
    if [(element.type, element.name) for element in focused] != [("Button", "Start")]:
        problems.append(f"the focus is on {focused}, not on the button 'Start'")
    if window.rect:
        left, top, width, height = window.rect
        outside = [element for element in tree[1:] if element.rect and element.rect[2] and element.rect[3]
                   and not (left <= element.rect[0] and top <= element.rect[1]
                            and element.rect[0] + element.rect[2] <= left + width
                            and element.rect[1] + element.rect[3] <= top + height)]
        if outside:
            problems.append(f"outside the window's {window.rect}: "
                            + ", ".join(f"{element} at {element.rect}" for element in outside))
    if problems:
        raise Failure("the race window's tree at start: " + "; ".join(problems))
    log(f"  the race window's {len(tree)} elements: seven buttons, \"Unterbrechen\" and \"Fortsetzen\" disabled, "
        f"the group \"Sieger\" and five groups of places, \"Einsatz\" as a Spinner, \"Gewinn\" and \"Gesammt\", "
        f"five snail pictures; the focus on \"Start\"; every element inside the window's {window.rect}")


# -- what the player does ----------------------------------------------------

def tree_at_start(session):
    session.start_game()
    tree = session.tree(RACE_TITLE, "the game started")
    check_race_tree(tree)
    check_reachable_named(tree, RACE_TITLE)
    types = {}
    for element in tree:
        types[element.type] = types.get(element.type, 0) + 1
    log(f"  the client found {len(tree)} elements: "
        + ", ".join(f"{count} {type_}" for type_, count in sorted(types.items())))
    session.end_game()


def focus_follows_tab(session):
    session.start_game()
    start = session.focus_mark()
    forwards = START_CHAIN[1:] + START_CHAIN[:1]
    for name in forwards:
        session.press("Tab")
        session.wait_focus(name, "Tab", start)
    backwards = list(reversed(START_CHAIN))
    for name in backwards:
        session.press("shift+Tab")
        session.wait_focus(name, "Shift+Tab", start)
    seen = collapsed(session.focus_events(start))
    # The game's first focus change, to "Start", comes before the client
    # connects or just after, as it happens.
    if seen[:1] == ["Start"]:
        seen = seen[1:]
    if seen != forwards + backwards:
        raise Failure(f"the focus changes through Tab and Shift+Tab were {seen}, not {forwards + backwards}")
    log(f"  Tab and Shift+Tab gave {len(seen)} focus changes in order: " + ", ".join(seen))
    session.end_game()


def help_by_f1_and_back(session):
    session.start_game()
    start = session.focus_mark()
    session.press("F1")
    help_window = session.wait_active(HELP_TITLE, "F1")
    session.wait_focus("Vorbereitung", "F1 opened help", start)
    check_reachable_named(session.tree(HELP_TITLE, "F1"), HELP_TITLE)
    back = session.focus_mark()
    session.press("Escape")
    session.wait_gone(help_window, "Escape in help")
    session.wait_active(RACE_TITLE, "Escape closed help", other_than=None)
    session.wait_focus("Start", "Escape closed help", back)
    log(f"  F1 gave the focus to \"Vorbereitung\" in {HELP_TITLE!r}, Escape back to \"Start\": "
        f"focus changes {session.focus_log(start)}")
    session.end_game()


def messages_raised_once_in_order(session):
    session.start_game()
    line_start = len(session.output.since("line", 0))

    def race(expected_start, after, winner_check):
        """Presses Space on "Start" and waits for the winner; returns the
        notifications of this race."""
        session.press("space")

        def won():
            said = [text for _, _, text, _ in session.notifications()[expected_start:]]
            return said if said and WINNER.fullmatch(said[-1]) else None
        try:
            said = session.wait_client(f"the winner raised as a notification after {after}", won, RACE_SECONDS)
        except Failure as failure:
            raise Failure(f"{failure}; raised meanwhile: "
                          f"{[text for _, _, text, _ in session.notifications()[expected_start:]]}") from None
        # A notification raised twice comes right after the first.
        time.sleep(1)
        said = [text for _, _, text, _ in session.notifications()[expected_start:]]
        winner_check(said)
        return said

    def first(said):
        expected = [RACING, INVALID, INVALID, "Schnecke 1 hat gewonnen. Sie hatten recht!"]
        if said != expected:
            raise Failure(f"the seeded race raised {said}, not {expected}")

    first_race = race(0, "Space on \"Start\"", first)
    log(f"  the first race raised, once each and in order: {first_race}")

    # The bet stays on snail 1; the seed lets another snail win the second
    # race, whose message then says nothing of a bet won.
    def second(said):
        if said[0] != RACING or any(text != INVALID for text in said[1:-1]):
            raise Failure(f"the second race raised {said}: not the start, invalid races and then the winner")
        snail, right = WINNER.fullmatch(said[-1]).groups()
        if bool(right) != (snail == "1"):
            raise Failure(f"with the bet on snail 1 the winner was raised as {said[-1]!r}")

    second_race = race(len(first_race), "Space on \"Start\" again", second)
    log(f"  the second race raised, once each and in order: {second_race}")

    # Kind and processing are the same for every message: each is read out
    # as it comes, whatever else is said.
    kinds = sorted({(kind, processing) for kind, processing, _, _ in session.notifications()})
    log(f"  notification kind and processing of every message: {kinds}")
    if len(kinds) != 1:
        raise Failure(f"the messages were raised with different kinds and processing: {kinds}")

    names = [fields[0] for fields in session.output.since("line", line_start) if fields[0]]
    expected = collapsed(first_race + second_race)
    if names != expected:
        raise Failure(f"the message line's name went {names}, not {expected}")
    log(f"  the message line's name after each message: {names}")
    session.end_game()


SCENARIOS = [tree_at_start, focus_follows_tab, help_by_f1_and_back, messages_raised_once_in_order]


def main():
    parser = arguments(__doc__.split("\n")[0], scenarios=False)
    parser.add_argument("--folder", required=True, help="the game's Windows folder, kriechderby.exe and its DLLs")
    parser.add_argument("--seeded-game", required=True, help="the test build of the game, which reads its seed")
    parser.add_argument("--client", required=True, help="uia_client.exe")
    parser.add_argument("--openbox-config", required=True, help="the rc.xml Openbox ships with")
    add_tools(parser, TOOLS)
    args = parser.parse_args()
    # CTest ends it at its timeout with TERM: the step under way fails, and
    # the session still ends its Wine.
    start_test(args)

    tools = tools_of(args, TOOLS)
    tools["openbox_config"] = args.openbox_config
    session = UiaSession(args.work, tools, args.folder, args.seeded_game, args.client)

    def end_client_too(scenario):
        def played(session):
            try:
                scenario(session)
            finally:
                if session.client is not None:
                    end_process("the UI Automation client", session.client)
                    session.client = None
        played.__name__ = scenario.__name__
        return played

    status = run_scenarios(session, lambda: session.start(SCREEN), [end_client_too(s) for s in SCENARIOS],
                           after_failure=[f"the game's output is in {os.path.join(args.work, 'game.out')}, the "
                                          f"client's in {args.work}/uia-*.txt"])
    if session.left_behind:
        log("FAIL: Wine left behind: " + "; ".join(session.left_behind))
        return 1
    return status


if __name__ == "__main__":
    sys.exit(main())
