"""The game's web page played in a real browser, as the other sessions play
the program on a desktop: a browser of the test's own, with a fresh profile,
started and ended by its id; real key presses and clicks through the
browser's own automation (WebDriver, or WebDriver BiDi for Firefox, which
Debian ships without a WebDriver server); pictures of a window's client area
read from the canvas Qt draws it on; and the windows as the page shows them.

The page is served on 127.0.0.1 by scripts/webserver.py, as a static server
serves it. A session offers what the scenarios ask of a driver (driver.py), and for the
page itself: load(), windows(), script(), screenshot() and the figures'
readings. One session class does it for every browser; a driver class per
browser (ChromiumDriver, FirefoxDriver, WebKitDriver) speaks that browser's
protocol.
"""

import base64
import json
import os
import socket
import sys
import threading

from .driver import RACE_TITLE, Driver
from .session import Failure, Session, log
from .x11 import Picture
from .xvfb import start_xvfb

# The page is served as make web-serve serves it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                "scripts"))
import webserver  # noqa: E402

# W3C WebDriver's key values for the keys the scenarios name as xdotool does.
KEYS = {
    "Tab": "\ue004", "Return": "\ue006", "Escape": "\ue00c", "space": " ", "BackSpace": "\ue003",
    "F1": "\ue031", "Up": "\ue013", "Down": "\ue015", "Left": "\ue012", "Right": "\ue014",
    "shift": "\ue008", "ctrl": "\ue009", "alt": "\ue00a", "super": "\ue03d",
}

# Qt draws every window as an element of its own in a shadow tree of the
# page's screen element.
QT_ROOT = "document.getElementById('qt-shadow-container')?.shadowRoot"

# Each window as the page shows it: its element's id, title, whether it is
# the active one, and where its frame and its client area (the canvas) are,
# in CSS pixels of the page.
WINDOWS_SCRIPT = f"""
const root = {QT_ROOT};
if (!root) return JSON.stringify([]);
const rect = e => {{ const r = e.getBoundingClientRect(); return [r.x, r.y, r.width, r.height]; }};
return JSON.stringify(Array.from(root.querySelectorAll('.qt-window')).map(w => ({{
    id: w.id,
    title: w.querySelector('.window-name')?.textContent ?? '',
    active: !w.classList.contains('inactive'),
    shown: getComputedStyle(w).display !== 'none' && w.isConnected,
    frame: rect(w),
    client: rect(w.querySelector('canvas')),
}})));
"""

# The client area of one window at one pixel per logical pixel, whatever the
# screen's density: each pixel from the middle of its square on the canvas.
PICTURE_SCRIPT = f"""
const w = {QT_ROOT}?.getElementById(arguments[0]);
const canvas = w?.querySelector('canvas');
if (!canvas) return JSON.stringify(null);
const width = Math.round(canvas.getBoundingClientRect().width);
const height = Math.round(canvas.getBoundingClientRect().height);
const scale = canvas.width / width;
const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
const rgb = new Uint8Array(width * height * 3);
for (let y = 0; y < height; ++y) {{
    const row = Math.floor((y + 0.5) * scale) * canvas.width;
    for (let x = 0; x < width; ++x) {{
        const from = (row + Math.floor((x + 0.5) * scale)) * 4, to = (y * width + x) * 3;
        rgb[to] = data[from]; rgb[to + 1] = data[from + 1]; rgb[to + 2] = data[from + 2];
    }}
}}
let text = '';
for (let i = 0; i < rgb.length; i += 0x8000)
    text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
return JSON.stringify({{width, height, scale, rgb: btoa(text)}});
"""


def key_actions(names):
    """W3C key actions for key names such as "shift+Tab" or "ctrl+a"."""
    actions = []
    for name in names:
        parts = name.split("+")
        values = [KEYS.get(part, part) for part in parts]
        for value in values:
            if len(value) != 1:
                raise Failure(f"no key value for {name!r}")
        actions += [{"type": "keyDown", "value": value} for value in values]
        actions += [{"type": "keyUp", "value": value} for value in reversed(values)]
    return [{"type": "key", "id": "keyboard", "actions": actions}]


def click_actions(x, y, count, pointer="mouse"):
    actions = [{"type": "pointerMove", "x": int(x), "y": int(y), "origin": "viewport", "duration": 0}]
    for _ in range(count):
        actions += [{"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]
    return [{"type": "pointer", "id": pointer, "parameters": {"pointerType": pointer}, "actions": actions}]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# -- one class per browser's protocol ------------------------------------------

class SeleniumDriver:
    """A browser driven through a WebDriver server, with Selenium."""

    def __init__(self, driver):
        self.driver = driver

    def open(self, url):
        self.driver.get(url)

    def script(self, body, *arguments):
        from selenium.common.exceptions import WebDriverException
        try:
            return json.loads(self.driver.execute_script(body, *arguments))
        except WebDriverException as error:
            raise Failure(f"a script in {self.name} failed: {error.msg}") from None

    def actions(self, actions):
        self.driver.execute("actions", {"actions": actions})

    def screenshot(self):
        return self.driver.get_screenshot_as_png()

    def quit(self):
        self.driver.quit()


class ChromiumDriver(SeleniumDriver):
    name = "Chromium"

    def __init__(self, session, chromium, chromedriver, width=1280, height=900):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        arguments = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--disable-quic", "--mute-audio",
                     f"--window-size={width},{height}", f"--user-data-dir={session.work}/chromium-profile"]
        # Chromium refuses to start as root with its sandbox, and a player is
        # never root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            arguments.append("--no-sandbox")
        for argument in arguments:
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        service = Service(chromedriver, log_output=os.path.join(session.work, "chromedriver.log"))
        super().__init__(webdriver.Chrome(service=service, options=options))
        session.processes.append(("chromedriver", service.process))

    def cdp(self, command, parameters=None):
        return self.driver.execute_cdp_cmd(command, parameters or {})

    def console(self):
        return [entry["message"] for entry in self.driver.get_log("browser")]


class WebKitDriver(SeleniumDriver):
    """WebKitGTK's MiniBrowser through its WebDriver server, on an X server
    of the session's own: WebKitGTK has no headless mode of its own."""
    name = "WebKit"

    def __init__(self, session, webdriver_server, minibrowser, xvfb):
        from selenium import webdriver
        from selenium.webdriver.webkitgtk.options import Options
        display = session.start_xvfb(xvfb)
        port = free_port()
        env = dict(session.env, DISPLAY=display)
        session.spawn("WebKitWebDriver", [webdriver_server, f"--port={port}", "--host=127.0.0.1"],
                      "webkitwebdriver.log", env=env)
        session.wait_for("WebKitWebDriver's port", lambda: port_open(port), 30)
        options = Options()
        options.binary_location = minibrowser
        options.add_argument("--automation")
        super().__init__(webdriver.Remote(command_executor=f"http://127.0.0.1:{port}", options=options))


def port_open(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


class FirefoxDriver:
    """Firefox through its own WebDriver BiDi, which it serves itself on a
    WebSocket once started with --remote-debugging-port: Debian has no
    geckodriver, the WebDriver server that would translate."""
    name = "Firefox"

    def __init__(self, session, firefox, width=1280, height=900):
        import websocket
        profile = os.path.join(session.work, "firefox-profile")
        os.makedirs(profile, exist_ok=True)
        # Nothing of Firefox's own reaching out, and no first-run pages.
        with open(os.path.join(profile, "user.js"), "w", encoding="utf-8") as f:
            for key, value in {
                "browser.shell.checkDefaultBrowser": False, "datareporting.policy.dataSubmissionEnabled": False,
                "toolkit.telemetry.reportingpolicy.firstRun": False, "browser.startup.homepage_override.mstone":
                "ignore", "app.update.disabledForTesting": True, "network.captive-portal-service.enabled": False,
                "browser.safebrowsing.update.enabled": False, "extensions.update.enabled": False,
                "remote.prefs.recommended": True,
            }.items():
                f.write(f"user_pref({json.dumps(key)}, {json.dumps(value)});\n")
        port = free_port()
        self.process = session.spawn("Firefox", [firefox, "--headless", "--no-remote", "--profile", profile,
                                                 f"--remote-debugging-port={port}", f"--width={width}",
                                                 f"--height={height}", "about:blank"], "firefox.log")
        session.wait_for("Firefox's WebDriver BiDi port", lambda: port_open(port), 60)
        # Firefox refuses a handshake that names an origin: a web page may
        # not drive the browser.
        self.socket = websocket.create_connection(f"ws://127.0.0.1:{port}/session", timeout=60,
                                                  suppress_origin=True)
        self.next_id = 0
        self.send("session.new", {"capabilities": {}})
        contexts = self.send("browsingContext.getTree", {})["contexts"]
        self.context = contexts[0]["context"]
        self.send("browsingContext.setViewport",
                  {"context": self.context, "viewport": {"width": width, "height": height}})

    def send(self, method, params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") != self.next_id:
                continue  # an event
            if message.get("type") == "error":
                raise Failure(f"Firefox answered {method} with {message.get('error')}: {message.get('message')}")
            return message["result"]

    def open(self, url):
        self.send("browsingContext.navigate", {"context": self.context, "url": url, "wait": "complete"})

    def script(self, body, *arguments):
        result = self.send("script.callFunction", {
            "functionDeclaration": f"function() {{ {body} }}",
            "arguments": [{"type": "string", "value": str(argument)} for argument in arguments],
            "target": {"context": self.context}, "awaitPromise": True})
        if result.get("type") == "exception":
            raise Failure(f"a script in Firefox failed: {result['exceptionDetails'].get('text')}")
        return json.loads(result["result"]["value"])

    def actions(self, actions):
        self.send("input.performActions", {"context": self.context, "actions": actions})

    def screenshot(self):
        return base64.b64decode(self.send("browsingContext.captureScreenshot", {"context": self.context})["data"])

    def quit(self):
        try:
            self.send("session.end", {})
        except Exception:  # Firefox may already be going
            pass
        self.socket.close()


# -- the session ---------------------------------------------------------------

class BrowserSession(Driver, Session):
    """The page served from site/ and played in one browser."""

    declines = {
        "focus": "the page shows no focused control outside Qt's canvas unless a screen reader is on",
        "window roles": "a browser has no accessibility bus; the accessibility tree test looks instead",
        "frame buttons": "a browser's window manager is Qt's own; its frame has no maximise button to try",
    }

    def __init__(self, work, site, make_driver, command_seconds=30):
        super().__init__(work, command_seconds, vital=())
        self.site = site
        self.make_driver = make_driver
        self.driver = None
        self.server = None
        self.url = None
        self.requests = []
        self.desktop = "the browser"
        # Run as a game ends, while its page still shows: a function of
        # the session.
        self.before_end = None

    # -- processes --------------------------------------------------------

    def start(self):
        """Serves the page and starts the browser."""
        self.prepare()
        self.server = webserver.serve(self.site)
        self.server.RequestHandlerClass.func.log_message = (
            lambda handler, format, *args: self.requests.append(
                (handler.path, handler.headers.get("Accept-Encoding", ""))))
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_port}/"
        self.driver = self.make_driver(self)
        self.desktop = self.driver.name
        log(f"  {self.desktop} plays {self.url}")

    def start_xvfb(self, xvfb):
        self.vital = ("Xvfb",)
        return start_xvfb(self, xvfb, "1280x1024x24", self.startup_seconds)

    def end_all(self):
        if self.driver:
            try:
                self.driver.quit()
            except Exception as error:  # the browser may be gone already
                log(f"  ending {self.desktop}'s automation: {error}")
            self.driver = None
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None
        super().end_all()

    def wait_in(self, what, condition, seconds=None, game_may_end=False):
        # The game is the page, not a process of the session's: it never
        # ends a wait by ending.
        try:
            return self.wait_for(what, condition, seconds or self.step_seconds)
        except Failure as failure:
            raise Failure(f"{failure} ({self.describe()})") from None

    def describe(self):
        return self.describe_windows()

    # -- the page ---------------------------------------------------------

    def script(self, body, *arguments):
        return self.driver.script(body, *arguments)

    def load(self, url=None):
        """Loads the page afresh: a new game."""
        self.driver.open(url or self.url)

    def windows(self):
        return self.script(WINDOWS_SCRIPT)

    def window(self, window_id):
        for window in self.windows():
            if window["id"] == window_id:
                return window
        return None

    def describe_windows(self):
        shown = [f"{w['title']!r}{' (active)' if w['active'] else ''}" for w in self.windows() if w["shown"]]
        return "the page shows " + (", ".join(shown) if shown else "no window")

    def page_state(self):
        return self.script("""return JSON.stringify({
            loading: !document.getElementById('loading').hidden,
            status: document.getElementById('status').textContent,
            ended: !document.getElementById('ended').hidden,
            endedText: document.getElementById('ended').innerText})""")

    def screenshot(self, name):
        path = os.path.join(self.work, "pictures", name + ".png")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(self.driver.screenshot())
        return path

    # -- what scenarios.py asks -----------------------------------------------

    def start_game(self):
        self.load()
        race = self.wait_active(RACE_TITLE, "the page loaded")
        self.game_window = race
        return race

    def press(self, *keys):
        self.driver.actions(key_actions(keys))

    def click(self, x, y, count=1):
        self.driver.actions(click_actions(x, y, count))

    def wait_active(self, title, after, other_than=None, seconds=None):
        def active():
            for window in self.windows():
                if window["shown"] and window["active"] and window["title"] == title and window["id"] != other_than:
                    return window["id"]
            return None
        try:
            return self.wait_for(f"an active window {title!r} after {after}", active, seconds or self.step_seconds)
        except Failure as failure:
            raise Failure(f"{failure}; {self.describe_windows()}; {self.page_state()}") from None

    def wait_gone(self, window, after):
        def gone():
            found = self.window(window)
            return found is None or not found["shown"]
        try:
            self.wait_for(f"the window to go after {after}", gone, 30)
        except Failure as failure:
            raise Failure(f"{failure}; {self.describe_windows()}") from None

    def wait_game_ended(self, after, seconds=30):
        try:
            self.wait_for(f"the page saying the game has ended after {after}",
                          lambda: self.page_state()["ended"], seconds)
        except Failure as failure:
            raise Failure(f"{failure}; {self.describe_windows()}") from None
        log(f"  the page says {self.page_state()['endedText'].strip()!r} after {after}")

    def frame(self, window, what):
        found = self.window(window)
        if not found:
            raise Failure(f"{what} is not on the page")
        return tuple(round(v) for v in found["frame"])

    def client_origin(self, window):
        found = self.window(window)
        if not found:
            raise Failure(f"the window {window} is not on the page")
        return found["client"][0], found["client"][1]

    def client_picture(self, window, what):
        found = self.script(PICTURE_SCRIPT, window)
        if found is None:
            raise Failure(f"{what}: the window is not on the page")
        picture = Picture(found["width"], found["height"], base64.b64decode(found["rgb"]))
        picture.scale = found["scale"]
        self.last_picture = picture
        return picture

    def close(self, window):
        raise Failure("a page's window has no desktop to close it")

    def end_game(self):
        if self.before_end:
            self.before_end(self)
        self.driver.open("about:blank")
