#!/usr/bin/python3
"""The game's web page played in a real browser, with real key presses,
clicks and taps through the browser's own automation.

In Chromium (headless, through chromium-driver): the first frame and its
time, the window at its size and centred, a race to its end with the place
labels, the keys, help by F1 and Escape and by the mouse on "Hilfe" and
help's close button, the error box and Return, the page after "Beenden", a
phone-sized viewport with touch, the accessibility tree, Return and Space
on a control that a screen reader's browse mode focused, the Content
Security Policy; and with --figures, on two processors that the browser
has to itself, the first frame's time, what the page transfers, the
snails' tick, the renderer's processor time and the module's memory over
40 races.
In Firefox ESR (through its own WebDriver BiDi) and WebKitGTK (through
WebKitWebDriver): the page starts and a race runs to its end, and help
comes and goes by F1 and Escape.

Every process the test starts is ended by its id. The screenshots and the
pictures each check saw last go into the work folder's pictures/, and every
failure names what it waited for and what the page showed.
"""

import os
import statistics
import sys
import time

from harness import scenarios
from harness.browser import QT_ROOT, BrowserSession, ChromiumDriver, FirefoxDriver, WebKitDriver
from harness.load import processors_of_its_own
from harness.session import Failure, arguments, choose, log, run_scenarios, start_test
from harness.snails import LANES, lane_middle, snail_fronts

# Where the race window's buttons lie in its client area, from its layout.
START_BUTTON = (116 + 37, 16 + 12)
HILFE_BUTTON = (552 + 37, 16 + 12)
BEENDEN_BUTTON = (640 + 37, 16 + 12)
# What the race window's controls are called, for a screen reader.
BUTTON_NAMES = ["Vorbereitung", "Start", "Abbrechen", "Unterbrechen", "Fortsetzen", "Hilfe", "Beenden"]
RADIO_NAMES = [f"Schnecke {k}" for k in range(1, 6)] + [f"Platz {k}" for k in range(1, 6)] * 5
PHONE = (390, 844, 3)
# The targets beside which the figures are printed.
FIRST_FRAME_MS = 1000
TRANSFER_BYTES = 4_000_000
TICK_MS = (45, 55)
RENDERER_SHARE = 0.25

# The page's own first frame: the first animation frame in which the race
# window's canvas shows the grass at a free spot, in milliseconds since the
# navigation started. Started once the page has loaded, it finds a frame
# that came before at once.
FIRST_FRAME_WATCH = f"""
window.firstFrame = null;
const green = arguments[0].split(',').map(Number);
const look = () => {{
    const canvas = {QT_ROOT}?.querySelector('.qt-window canvas');
    if (canvas && canvas.width > 0) {{
        const scale = canvas.width / canvas.getBoundingClientRect().width;
        const p = canvas.getContext('2d').getImageData(Math.floor(5 * scale), Math.floor(5 * scale), 1, 1).data;
        if (p[0] === green[0] && p[1] === green[1] && p[2] === green[2]) {{
            window.firstFrame = performance.now();
            return;
        }}
    }}
    requestAnimationFrame(look);
}};
look();
return JSON.stringify(true);
"""

# Each animation frame, the fronts of the five snails in the race window's
# picture; a time stamp whenever they changed.
TICK_WATCH = f"""
window.ticks = [];
const rows = JSON.parse(arguments[0]);
let last = '';
const look = () => {{
    const canvas = {QT_ROOT}?.querySelector('.qt-window canvas');
    const context = canvas.getContext('2d');
    const fronts = rows.map(y => {{
        const data = context.getImageData(0, y, canvas.width, 1).data;
        for (let x = canvas.width - 1; x >= 0; --x)
            if (data[4 * x] > data[4 * x + 1] && data[4 * x] > data[4 * x + 2]) return x;
        return -1;
    }}).join(',');
    if (fronts !== last) {{ window.ticks.push(performance.now()); last = fronts; }}
    if (window.ticks.length < 400) requestAnimationFrame(look);
}};
look();
return JSON.stringify(true);
"""

# The radio buttons of one window that the page shows a screen reader:
# name, checked, and where.
RADIOS = f"""
const root = {QT_ROOT};
return JSON.stringify(Array.from(root.getElementById(arguments[0]).querySelectorAll('input[type="radio"]')).map(r => {{
    const box = r.getBoundingClientRect();
    return [r.getAttribute('aria-label'), r.checked, box.x, box.y];
}}));
"""


def checked_bets(session, race):
    """The winner bet, then each lane's place bet, as their checked radio
    buttons name them; the lanes' groups stand left to right."""
    radios = session.script(RADIOS, race)
    winner = [name for name, on, _, _ in radios if on and (name or "").startswith("Schnecke")]
    places = sorted((x, y, name, on) for name, on, x, y in radios if (name or "").startswith("Platz"))
    lanes = [places[k:k + 5] for k in range(0, len(places), 5)]
    return winner + [next((name for _, _, name, on in lane if on), None) for lane in lanes]


def client_point(session, window, point):
    x, y = session.client_origin(window)
    return x + point[0], y + point[1]


def save(session, name):
    """The browser's screenshot of the page, and the last picture a check
    read from a window's canvas beside it: WebKit's screenshots under Xvfb
    may come out blank, the canvas never does."""
    path = session.screenshot(name)
    log(f"  screenshot {os.path.relpath(path, session.work)}")
    if getattr(session, "last_picture", None) is not None:
        session.last_picture.save_png(os.path.join(os.path.dirname(path), name + "-window.png"))


# -- what every browser plays ------------------------------------------------

def first_frame(session):
    """Loads the page afresh and answers how many milliseconds after the
    navigation the race window's first frame came."""
    session.load()
    session.script(FIRST_FRAME_WATCH, ",".join(map(str, scenarios.GREEN)))
    return session.wait_for("the race window's first frame", lambda: session.script(
        "return JSON.stringify(window.firstFrame)"), 30)


def the_page_starts(session):
    """The race window comes at its size, centred, with the grass and five
    snails; the first frame's time is printed, and held to its target by
    the figures, which measure it on a machine as a player's is."""
    first = first_frame(session)
    race = session.wait_active(scenarios.RACE_TITLE, "the page loaded")
    picture = scenarios.wait_picture(session, race, "green grass and five snails at home", lambda picture: (
        scenarios.background_problem(picture, scenarios.RACE_FREE, scenarios.GREEN)
        or (None if all(front is not None for front in snail_fronts(picture)) else "no snail at home")))
    scenarios.check_size(picture, scenarios.RACE_SIZE, "the race window")
    frame = session.frame(race, "the race window")
    width, height = session.script("return JSON.stringify([innerWidth, innerHeight])")
    centre = (frame[0] + frame[2] / 2, frame[1] + frame[3] / 2)
    if abs(centre[0] - width / 2) > 2 or abs(centre[1] - height / 2) > 2:
        raise Failure(f"the race window's frame {frame} is not centred on the page of {width}x{height}")
    title = session.window(race)["title"]
    if title != scenarios.RACE_TITLE:
        raise Failure(f"the race window is titled {title!r}")
    save(session, f"{session.desktop.lower()}-start")
    log(f"  first frame {first:.0f} ms after navigation, beside whatever else runs on this machine; "
        f"the window {frame[2]}x{frame[3]} with its frame, centred on the page of {width}x{height}")


def help_by_f1_and_escape(session):
    scenarios.help_by_f1_in_fresh_games(session, 1)


def race_run_to_its_end(session):
    # The scenario ends the game itself, and the page is blank after: the
    # page is saved as the race ended.
    session.before_end = lambda session: save(session, f"{session.desktop.lower()}-race")
    try:
        scenarios.race_run_to_its_end(session)
    finally:
        session.before_end = None


# -- Chromium --------------------------------------------------------------------

def help_by_the_mouse(session):
    """"Hilfe" clicked opens help, which blocks the race window; help's own
    close button in its title bar closes it, and the race window is active
    again and takes the mouse."""
    race = session.start_game()
    session.click(*client_point(session, race, HILFE_BUTTON))
    help_window = session.wait_active(scenarios.HELP_TITLE, "a click on \"Hilfe\"")
    scenarios.wait_picture(session, help_window, "the help window's blue background", lambda picture:
                           scenarios.background_problem(picture, scenarios.HELP_FREE, scenarios.BLUE))
    save(session, "chromium-help")
    # A click on the race window while help is up brings help back to the
    # front and does nothing there.
    session.click(*client_point(session, race, BEENDEN_BUTTON))
    time.sleep(0.5)
    session.wait_active(scenarios.HELP_TITLE, "a click on the race window's \"Beenden\" behind help")
    if session.page_state()["ended"]:
        raise Failure("a click on \"Beenden\" behind help ended the game")
    close = session.script(f"""
        const w = {QT_ROOT}.getElementById(arguments[0]);
        const buttons = Array.from(w.querySelectorAll('.title-bar .action-button'))
            .filter(b => getComputedStyle(b).display !== 'none');
        const r = buttons[buttons.length - 1].getBoundingClientRect();
        return JSON.stringify([r.x + r.width / 2, r.y + r.height / 2]);""", help_window)
    session.click(*close)
    session.wait_gone(help_window, "a click on help's close button")
    session.wait_active(scenarios.RACE_TITLE, "help closed by its close button")
    session.click(*client_point(session, race, HILFE_BUTTON))
    help_window = session.wait_active(scenarios.HELP_TITLE, "a second click on \"Hilfe\"")
    session.press("Escape")
    session.wait_gone(help_window, "Escape in help")
    log("  help opened by a click on \"Hilfe\", kept in front of the race window, closed by its close button")
    session.end_game()


def the_keys(session):
    """Tab and Shift+Tab walk the controls and the arrow keys move a bet
    group's selection: read from the radio buttons the page shows a screen
    reader."""
    race = session.start_game()

    def checked():
        return checked_bets(session, race)
    session.wait_for("the bets' radio buttons on the page", lambda: len(session.script(RADIOS, race)) == 30, 30)
    before = checked()
    expected = ["Schnecke 1", "Platz 1", "Platz 2", "Platz 3", "Platz 4", "Platz 5"]
    if before != expected:
        raise Failure(f"at start the checked bets are {before}, not {expected}")
    # Start, Beenden, then the winner group on its selected item.
    session.press("Tab", "Tab", "Down")
    session.wait_for("\"Schnecke 2\" as the winner bet after Tab, Tab, Down",
                     lambda: checked()[0] == "Schnecke 2", 10)
    # On through "Gewinn", "Gesammt", "Vorbereitung" to snail 1's place.
    session.press("Tab", "Tab", "Tab", "Tab", "Down")
    session.wait_for("snail 1's place bet \"Platz 2\" after four Tabs and Down",
                     lambda: checked()[1] == "Platz 2", 10)
    # Back to the winner group by Shift+Tab, and up again.
    session.press(*["shift+Tab"] * 4, "Up")
    session.wait_for("\"Schnecke 1\" again after four Shift+Tabs and Up",
                     lambda: checked()[:2] == ["Schnecke 1", "Platz 2"], 10)
    after = checked()
    # The page keeps F1 from the browser, whose own help it would open: Qt
    # takes it and says so to the browser, and help comes.
    session.script("""window.keysSeen = [];
        window.addEventListener('keydown', e => setTimeout(() => window.keysSeen.push([e.key, e.defaultPrevented])),
                                true);
        return JSON.stringify(true)""")
    session.press("F1")
    session.wait_active(scenarios.HELP_TITLE, "F1")
    seen = session.script("return JSON.stringify(window.keysSeen)")
    if ["F1", True] not in seen:
        raise Failure(f"the browser's default for F1 was not prevented: the page saw {seen}")
    log(f"  Tab, Shift+Tab and the arrow keys moved the bets: {before} -> {after}; F1 opened help, and the "
        "browser's own F1 was prevented")
    session.end_game()


def error_box_and_return(session):
    """The desktop's scenario, then: while the box is up the race window
    takes no click, and once it is answered a race starts as on the desktop."""
    scenarios.error_box_over_the_window(session)
    race = session.start_game()
    session.press(*scenarios.START_TO_STAKE_BACKWARDS, "ctrl+a", "BackSpace", *scenarios.STAKE_TO_START, "space")
    box = session.wait_active(scenarios.ERROR_TITLE, "an empty stake and \"Start\"", other_than=race)
    text = session.script(f"return JSON.stringify({QT_ROOT}.getElementById(arguments[0]).innerText)", box)
    save(session, "chromium-error-box")
    session.click(*client_point(session, race, HILFE_BUTTON))
    time.sleep(0.5)
    if any(w["title"] == scenarios.HELP_TITLE and w["shown"] for w in session.windows()):
        raise Failure("a click on \"Hilfe\" behind the error box opened help")
    session.wait_active(scenarios.ERROR_TITLE, "a click on the race window behind the error box", other_than=race)
    session.press("Return")
    session.wait_gone(box, "Return in the error box")
    session.wait_active(scenarios.RACE_TITLE, "the error box answered")
    # The stake field is empty still; a stake typed now starts a race.
    session.press(*scenarios.START_TO_STAKE_BACKWARDS, "5", *scenarios.STAKE_TO_START, "space")
    scenarios.wait_picture(session, race, "the snails off after a stake of 5 and \"Start\"", lambda picture: (
        None if all(front is not None and front > scenarios.START_LINE_X for front in snail_fronts(picture))
        else f"snail fronts {snail_fronts(picture)}"))
    log(f"  the error box took no click meant for the race window ({' '.join(text.split())!r}); "
        "after Return a race started")
    session.end_game()


def the_page_after_beenden(session):
    """"Beenden" leaves the page saying the game has ended, with a button
    that starts a new game; Ctrl+Q, where the browser lets it through, too."""
    for way, act in [("a click on \"Beenden\"", lambda race: session.click(
            *client_point(session, race, BEENDEN_BUTTON))), ("Ctrl+Q", lambda race: session.press("ctrl+q"))]:
        race = session.start_game()
        act(race)
        session.wait_game_ended(way)
        state = session.page_state()
        if "Das Spiel ist beendet." not in state["endedText"]:
            raise Failure(f"after {way} the page says {state['endedText']!r}")
    save(session, f"{session.desktop.lower()}-ended")
    session.script("document.getElementById('again').click(); return JSON.stringify(true)")
    session.wait_active(scenarios.RACE_TITLE, "\"Neues Spiel\" on the page after the end")
    log("  \"Neues Spiel\" started a new game")
    session.end_game()


def a_phone_held_upright(session):
    """On a viewport of 390 x 844 CSS pixels at a density of 3 with touch,
    the whole race window is shown, scaled down with its proportions, drawn
    at the screen's density; a tap on "Start" starts a race."""
    width, height, scale = PHONE
    session.driver.cdp("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": scale, "mobile": True,
        "screenWidth": width, "screenHeight": height})
    session.driver.cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    try:
        race = session.start_game()
        picture = scenarios.wait_picture(session, race, "the race window on the phone", lambda picture:
                                         scenarios.background_problem(picture, scenarios.RACE_FREE, scenarios.GREEN))
        view = session.script("""const v = visualViewport; return JSON.stringify(
            {x: v.pageLeft, y: v.pageTop, width: v.width, height: v.height, scale: v.scale,
             ratio: devicePixelRatio})""")
        frame = session.frame(race, "the race window")
        inside = (frame[0] >= view["x"] - 1 and frame[1] >= view["y"] - 1
                  and frame[0] + frame[2] <= view["x"] + view["width"] + 1
                  and frame[1] + frame[3] <= view["y"] + view["height"] + 1)
        save(session, "chromium-phone")
        if not inside:
            raise Failure(f"the race window's frame {frame} reaches past the visible page {view}")
        # Sharp: the canvas holds at least one pixel for each of the
        # screen's pixels that show it.
        shown = view["ratio"] * view["scale"]
        if picture.scale < shown - 0.01:
            raise Failure(f"the window is drawn at {picture.scale:.2f} pixels per CSS pixel, but shown on "
                          f"{shown:.2f} of the screen's")
        x, y = client_point(session, race, START_BUTTON)
        # Touch points are given in the page's CSS pixels, from the top left
        # corner of what is scrolled into view.
        point = {"x": x - view["x"], "y": y - view["y"]}
        session.driver.cdp("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [point]})
        session.driver.cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})
        scenarios.wait_picture(session, race, "the snails off after a tap on \"Start\"", lambda picture: (
            None if all(front is not None and front > scenarios.START_LINE_X for front in snail_fronts(picture))
            else f"snail fronts {snail_fronts(picture)}"))
        log(f"  on {width}x{height} at {scale}x the window {frame} lies inside the visible page {view}, drawn at "
            f"{picture.scale:.2f} pixels per CSS pixel; a tap on \"Start\" started a race")
    finally:
        session.driver.cdp("Emulation.clearDeviceMetricsOverride")
        session.driver.cdp("Emulation.setTouchEmulationEnabled", {"enabled": False})
    session.end_game()


def ax_nodes(session):
    nodes = session.driver.cdp("Accessibility.getFullAXTree")["nodes"]
    found = []
    for node in nodes:
        role = node.get("role", {}).get("value", "")
        name = node.get("name", {}).get("value", "")
        properties = {p["name"]: p.get("value", {}).get("value") for p in node.get("properties", [])}
        found.append((role, name, properties))
    return found


def the_accessibility_tree(session):
    """Chromium's accessibility tree names every button and radio button of
    the race window, and each message of the message line reaches a live
    region."""
    session.start_game()
    session.driver.cdp("Accessibility.enable")

    def named():
        nodes = ax_nodes(session)
        buttons = [name for role, name, _ in nodes if role == "button" and name in BUTTON_NAMES]
        radios = [name for role, name, _ in nodes if role == "radio"]
        return (buttons, radios) if sorted(buttons) == sorted(BUTTON_NAMES) and sorted(radios) == sorted(
            RADIO_NAMES) else None
    try:
        buttons, radios = session.wait_for("every button and radio button named in the accessibility tree",
                                           named, 20)
    except Failure as failure:
        nodes = ax_nodes(session)
        shown = [(role, name) for role, name, _ in nodes if role in ("button", "radio")]
        raise Failure(f"{failure}: the tree has {shown}") from None
    unnamed = [role for role, name, _ in ax_nodes(session) if role in ("button", "radio", "checkbox") and not name]
    if unnamed:
        raise Failure(f"controls without a name in the accessibility tree: {unnamed}")
    session.press("space")

    def live(message):
        """Whether a live region of the tree holds the message: its text is
        in the region's descendants."""
        nodes = {node["nodeId"]: node for node in session.driver.cdp("Accessibility.getFullAXTree")["nodes"]}

        def text(node):
            own = node.get("name", {}).get("value", "") if node.get("role", {}).get("value") == "StaticText" else ""
            return own + "".join(text(nodes[child]) for child in node.get("childIds", []) if child in nodes)
        for node in nodes.values():
            properties = {p["name"]: p.get("value", {}).get("value") for p in node.get("properties", [])}
            if properties.get("live") in ("polite", "assertive") and message in text(node):
                return True
        return False
    session.wait_for("\"Die Schnecken rennen...\" in a live region after Space on \"Start\"",
                     lambda: live("Die Schnecken rennen..."), 10)
    session.wait_for("the winner's message in a live region at the race's end",
                     lambda: live("hat gewonnen."), scenarios.RACE_SECONDS)
    log(f"  the tree names {len(buttons)} buttons and {len(radios)} radio buttons; the start and the winner "
        "reached the live region")
    session.end_game()


# Gives the page's focus to the element Qt made for a control of the window,
# found by its name, as a screen reader's browse mode does.
FOCUS_READ_CONTROL = f"""
const qtWindow = {QT_ROOT}.getElementById(arguments[0]);
const found = Array.from(qtWindow.querySelectorAll('.qt-window-a11y-container button, .qt-window-a11y-container input'))
    .find(e => (e.getAttribute('aria-label') || e.textContent).trim() === arguments[1]);
found?.focus();
return JSON.stringify(found !== undefined && {QT_ROOT}.activeElement === found);
"""
ANNOUNCED = "return JSON.stringify(document.getElementById('announcements').textContent)"


def keys_on_a_read_control(session):
    """Return or Space on the control a screen reader's browse mode has put
    the page's focus on works that control, not the one that has Qt's own
    focus ("Start", once the page has loaded), which would start a race."""
    cases = [
        ("\"Hilfe\"", "Hilfe", "Return",
         lambda race: session.wait_active(scenarios.HELP_TITLE, "Return on \"Hilfe\"")),
        ("the winner bet \"Schnecke 3\"", "Schnecke 3", "space",
         lambda race: session.wait_for("\"Schnecke 3\" checked after Space on it",
                                       lambda: checked_bets(session, race)[0] == "Schnecke 3", 10)),
    ]
    for what, name, key, worked in cases:
        race = session.start_game()
        session.wait_for(f"{what} on the page", lambda: session.script(FOCUS_READ_CONTROL, race, name), 30)
        session.press(key)
        worked(race)
        announced = session.script(ANNOUNCED)
        if announced:
            raise Failure(f"{key} on {what} also reached Qt's focus: the page announced {announced!r}")
        log(f"  {key} on {what}, focused as a screen reader's browse mode focuses it, worked {what} alone")
        session.end_game()


def the_content_security_policy(session):
    """The page runs under its own policy: nothing inline, no eval; the
    browser reports no violation, and nothing comes from another origin."""
    session.load()
    session.script("""window.violations = [];
        document.addEventListener('securitypolicyviolation',
            e => window.violations.push(e.violatedDirective + ' ' + e.blockedURI));
        return JSON.stringify(true)""")
    race = session.wait_active(scenarios.RACE_TITLE, "the page loaded")
    session.press("space", "F1")
    session.wait_active(scenarios.HELP_TITLE, "Space and F1")
    policy = session.script("""return JSON.stringify(document.querySelector(
        'meta[http-equiv="Content-Security-Policy"]')?.content ?? '')""")
    for part in ("script-src 'self' 'wasm-unsafe-eval'", "default-src 'none'"):
        if part not in policy:
            raise Failure(f"the page's policy {policy!r} lacks {part!r}")
    violations = session.script("return JSON.stringify(window.violations)")
    reported = [line for line in session.driver.console() if "Content Security Policy" in line]
    origins = session.script("""return JSON.stringify(performance.getEntriesByType('resource')
        .map(e => new URL(e.name).origin).filter(o => o !== location.origin))""")
    if violations or reported or origins:
        raise Failure(f"violations {violations}, console {reported}, other origins {origins}")
    log(f"  the page ran under {policy!r} without a violation, loading only from its own origin")
    del race
    session.end_game()


# -- the figures ------------------------------------------------------------------

def renderer_seconds(session):
    """Processor seconds that Chromium's renderer processes, those the
    session's browser started, have used so far."""
    parents, renderers = {}, set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            # Chromium writes its processes' titles over their arguments, as
            # one line.
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read()
            with open(f"/proc/{entry}/stat", encoding="ascii") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parents[int(entry)] = (int(fields[1]), (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK"))
        if b"--type=renderer" in command:
            renderers.add(int(entry))
    driver = session.driver.driver.service.process.pid

    def descends(pid):
        while pid in parents and pid > 1:
            if pid == driver:
                return True
            pid = parents[pid][0]
        return False
    return sum(parents[pid][1] for pid in renderers if descends(pid))


RACE_ENDED = """return JSON.stringify(document.getElementById('announcements').textContent)"""


def race_by_space(session, what):
    """Space on the focused "Start", then a wait for the race's end as the
    page's live region hears it."""
    session.script("document.getElementById('announcements').textContent = ''; return JSON.stringify(true)")
    session.press("space")
    session.wait_for(f"the end of {what}, announced", lambda: "hat gewonnen" in session.script(RACE_ENDED),
                     scenarios.RACE_SECONDS)


def the_figures(session):
    """The first frame after the navigation in a fresh browser, what the
    page transfers, the snails' tick, the renderer's share of a processor
    while racing, and the module's memory after 5 and 40 races."""
    problems = []
    first = first_frame(session)
    log(f"  figure: the first frame {first:.0f} ms after navigation (target: within {FIRST_FRAME_MS} ms)")
    if first > FIRST_FRAME_MS:
        problems.append(f"the first frame came {first:.0f} ms after navigation, more than {FIRST_FRAME_MS} ms")
    session.game_window = session.wait_active(scenarios.RACE_TITLE, "the page loaded")
    transfer = session.script("""const entries = [performance.getEntriesByType('navigation')[0],
        ...performance.getEntriesByType('resource')];
        return JSON.stringify(entries.map(e => [new URL(e.name).pathname, e.transferSize, e.encodedBodySize]))""")
    total = sum(size for _, size, _ in transfer)
    largest = sorted(transfer, key=lambda entry: -entry[1])[:3]
    log(f"  figure: the page transferred {total} bytes with brotli (target: at most {TRANSFER_BYTES}); largest: "
        + ", ".join(f"{path} {size}" for path, size, _ in largest))
    encodings = {path: encoding for path, encoding in session.requests}
    if total > TRANSFER_BYTES:
        problems.append(f"the page transferred {total} bytes, more than {TRANSFER_BYTES}")
    if "br" not in encodings.get("/kriechderby.wasm", ""):
        problems.append(f"Chromium did not ask for brotli: {encodings}")

    rows = [lane_middle(k) for k in range(LANES)]
    session.script(TICK_WATCH, str(rows))
    cpu_before, wall_before = renderer_seconds(session), time.monotonic()
    race_by_space(session, "the first race")
    share = (renderer_seconds(session) - cpu_before) / (time.monotonic() - wall_before)
    stamps = session.script("return JSON.stringify(window.ticks)")
    intervals = [b - a for a, b in zip(stamps, stamps[1:])]
    median = statistics.median(intervals) if intervals else 0
    log(f"  figure: the snails moved every {median:.1f} ms (median of {len(intervals)}; target {TICK_MS[0]} to "
        f"{TICK_MS[1]} ms); the renderer used {100 * share:.1f} % of a processor while racing (target: at most "
        f"{100 * RENDERER_SHARE:.0f} %)")
    if not TICK_MS[0] <= median <= TICK_MS[1]:
        problems.append(f"the snails moved every {median:.1f} ms (median)")
    if share > RENDERER_SHARE:
        problems.append(f"the renderer used {100 * share:.1f} % of a processor")

    memory = {}
    for number in range(2, 41):
        race_by_space(session, f"race {number}")
        if number in (5, 40):
            memory[number] = session.script("return JSON.stringify(window.kriechderbyMemory.buffer.byteLength)")
    log(f"  figure: the module's memory {memory[5]} bytes after 5 races, {memory[40]} after 40 (target: no larger)")
    if memory[40] > memory[5]:
        problems.append(f"the module's memory grew from {memory[5]} to {memory[40]} bytes between races 5 and 40")
    session.end_game()
    if problems:
        raise Failure("; ".join(problems))


BROWSERS = {
    "chromium": [the_page_starts, race_run_to_its_end, the_keys, help_by_f1_and_escape,
                 scenarios.help_by_the_hilfe_button, help_by_the_mouse, error_box_and_return,
                 the_page_after_beenden, a_phone_held_upright, the_accessibility_tree, keys_on_a_read_control,
                 the_content_security_policy],
    "firefox": [the_page_starts, race_run_to_its_end, the_keys, help_by_f1_and_escape,
                scenarios.error_box_over_the_window, the_page_after_beenden],
    "webkit": [the_page_starts, race_run_to_its_end, help_by_f1_and_escape],
}


def main():
    parser = arguments(__doc__.split("\n")[0])
    parser.add_argument("--browser", choices=sorted(BROWSERS), required=True)
    parser.add_argument("--site", required=True, help="the page's folder, as make web leaves it")
    parser.add_argument("--figures", action="store_true", help="play only the figures, in Chromium")
    for tool in ("chromium", "chromedriver", "firefox", "webkitwebdriver", "minibrowser", "xvfb"):
        parser.add_argument("--" + tool)
    args = parser.parse_args()
    # CTest ends a test at its timeout with TERM: the step under way fails,
    # and the session still ends its browser.
    start_test(args)

    makers = {
        "chromium": lambda session: ChromiumDriver(session, args.chromium, args.chromedriver),
        "firefox": lambda session: FirefoxDriver(session, args.firefox),
        "webkit": lambda session: WebKitDriver(session, args.webkitwebdriver, args.minibrowser, args.xvfb),
    }
    session = BrowserSession(os.path.abspath(args.work), os.path.abspath(args.site), makers[args.browser])
    if not args.figures:
        return run_scenarios(session, session.start, choose(args, BROWSERS[args.browser]))
    # The figures are the page's on a player's machine of two processors,
    # the server and the browser on them and nothing else.
    with processors_of_its_own():
        return run_scenarios(session, session.start, [the_figures])


if __name__ == "__main__":
    sys.exit(main())
