#!/usr/bin/python3
"""Takes the README's picture of the race window in the middle of a race.

Plays the test build of the game with a fixed race under a headless sway of
its own (the session of the native Wayland test), presses Space on "Start"
and grabs the race window once the leading snail is about half-way down the
track. Run it from the source folder after building, with the tests'
folder on Python's path for the harness it shares with them:

    cmake --build build/default --target kriechderby_seeded
    PYTHONPATH=tests python3 -B scripts/screenshot.py    # writes docs/kriechderby.png
"""

import argparse
import glob
import os
import shutil
import sys

from harness.session import Failure, log
from harness.snails import leading_front
from harness.sway import WaylandSession

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# A fixed race: the picture changes only when the window does.
SEED = "20240517"
# The start line is at x 105 and the finish line at 465: a leading snail's
# front past 300 is about half-way.
HALF_WAY_X = 300
SECONDS = 60


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"), help="the build folder")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "kriechderby.png"))
    args = parser.parse_args()

    tools = {}
    for tool in ("sway", "swaymsg", "wtype", "grim", "setpriv"):
        tools[tool] = shutil.which(tool)
        if not tools[tool]:
            sys.exit(f"{tool} is missing: scripts/install-deps.sh installs it")
    game_path = os.path.join(args.build, "tests", "kriechderby_seeded")
    if not os.access(game_path, os.X_OK):
        sys.exit(f"{game_path} is missing: build the target kriechderby_seeded first")

    # The game names its windows after its launcher entry.
    entries = glob.glob(os.path.join(ROOT, "data", "*.desktop"))
    if len(entries) != 1:
        sys.exit(f"expected one launcher entry in data/, found {entries}")
    app_id = os.path.basename(entries[0])[:-len(".desktop")]
    session = WaylandSession(os.path.join(args.build, "screenshot"), tools, app_id, SECONDS)
    try:
        session.start((1280, 1024), SECONDS)
        env = dict(session.env, QT_QPA_PLATFORM="wayland", KRIECHDERBY_MOVE_SEED=SEED)
        session.game = session.spawn("the game", [game_path], "game.out", env=env)
        race = session.wait_for("the race window with the focus",
                                lambda: next((window for window in session.windows(session.game)
                                              if window["focused"]), None), SECONDS)
        # "Start" has the focus at first.
        session.keys("-k", "space")
        session.wait_for("the leading snail half-way",
                         lambda: leading_front(session.grab(race["client"])) >= HALF_WAY_X, SECONDS)
        os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
        session.save(race["client"], args.out)
        log(f"wrote {args.out}: the race window, {race['client'][2]}x{race['client'][3]}")
        session.kill(race)
        session.wait_for("the game to end", lambda: session.game.poll() is not None, SECONDS, game_may_end=True)
    except Failure as failure:
        sys.exit(f"no picture: {failure}")
    finally:
        session.end_all()


if __name__ == "__main__":
    main()
