"""What a player does with the game, written once for every platform.

Each scenario is a function of a driver (driver.py) that plays it on its
platform: a fresh game started, keys pressed, windows and pictures waited
for, the game ended. Where a driver cannot do a step, the scenario says so
by the step's name and goes on without it.
"""

import os
import re
import time

from .driver import RACE_TITLE
from .load import ProcessorWaits, busy_processors
from .session import Failure, log, wait_for
from .snails import (FINISH_LINE_X, HOME_LEFT, LANES, PLACE_LEFT, START_LINE_X, is_shell, lane_middle,
                     place_top, snail_fronts)

HELP_TITLE = "Hilfe"
# The error box is titled like the game.
ERROR_TITLE = "Kriechderby"

# Client sizes in pixels, as the windows are laid out.
RACE_SIZE = (744, 552)
# A race takes a hundred ticks of 50 ms or more, and a tie runs it again.
RACE_SECONDS = 60
HELP_SIZE = (802, 556)


def expected_colours():
    """The colours every test expects, read from the tests' one list of them,
    expectedcolours.h, as (red, green, blue) by name."""
    path = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "expectedcolours.h")
    with open(path, encoding="utf-8") as f:
        found = re.findall(r"QColor\s+(\w+)\((\d+),\s*(\d+),\s*(\d+)\)", f.read())
    return {name: (int(red), int(green), int(blue)) for name, red, green, blue in found}


EXPECTED = expected_colours()
GREEN = EXPECTED["Green"]  # the race window's background
BLUE = EXPECTED["Blue"]    # the help window's background
YELLOW = EXPECTED["Yellow"]  # the place labels' background
# Places inside each window where no control lies, in client coordinates.
RACE_FREE = [(5, 5), (300, 200), (560, 300), (740, 548)]
HELP_FREE = [(5, 5), (500, 150), (580, 430), (798, 552)]

# What a screen reader is told a top-level window is, in AT-SPI's words.
WINDOW_ROLE = "frame"

# The race window's focus chain at start-up, from "Start" on with Tab, as a
# screen reader names its stops; Shift+Tab walks it backwards.
START_CHAIN = ["Start", "Beenden", "Schnecke 1", "Gewinn", "Gesammt", "Vorbereitung",
               "Platz 1", "Platz 2", "Platz 3", "Platz 4", "Platz 5", "Hilfe", "Einsatz", "Abbrechen"]
START_TO_STAKE_BACKWARDS = ["shift+Tab"] * 2
START_TO_HELP_BACKWARDS = ["shift+Tab"] * 3
STAKE_TO_START = ["Tab"] * 2
START_TO_QUIT = ["Tab"]


def check_window_role(session, title):
    """A screen reader presents the window as a window, by its title."""
    if not able(session, "window roles"):
        return
    found = session.window_roles()
    if (title, WINDOW_ROLE) not in found:
        raise Failure(f"no window {title!r} with the role {WINDOW_ROLE!r} for a screen reader; it finds {found}")
    log(f"  a screen reader finds the window {title!r} with the role {WINDOW_ROLE!r}")


def able(session, step):
    """Whether the session can do the step; if not, says so."""
    reason = session.cannot(step)
    if reason:
        log(f"  skipped {step}: {reason}")
        return False
    return True


def background_problem(picture, free, colour):
    for x, y in free:
        if picture.pixel(x, y) != colour:
            return f"at ({x}, {y}) the colour is {picture.pixel(x, y)}, not {colour}"
    return None


def check_size(picture, size, what):
    if (picture.width, picture.height) != size:
        raise Failure(f"{what} is {picture.width}x{picture.height} client pixels, not {size[0]}x{size[1]}")


def wait_picture(session, window, what, check, seconds=30):
    """Takes pictures of the window's client area until check(picture)
    passes: the compositor shows a frame in its own time. check returns None
    when the picture is right, else what is wrong with it."""
    last = {"problem": "no picture"}

    def right():
        picture = session.client_picture(window, what)
        last["problem"] = check(picture)
        return picture if last["problem"] is None else None
    try:
        return wait_for(what, right, seconds, interval=0.2)
    except Failure as failure:
        raise Failure(f"{failure}: {last['problem']}") from None


def help_round_trip(session, key, after):
    """Opens help by a key, closes it by Escape, and checks that the focus
    came back where it was."""
    focus = None
    if able_quietly(session, "focus"):
        focus = session.focused_control(f"before {after}")
        if focus is None:
            raise Failure(f"no control of the game has the focus before {after}")
    session.press(key)
    help_window = session.wait_active(HELP_TITLE, after)
    session.press("Escape")
    session.wait_gone(help_window, "Escape in help")
    session.wait_active(RACE_TITLE, "Escape closed help")
    if focus is not None:
        session.wait_focused(focus, "Escape closed help")


def able_quietly(session, step):
    return session.cannot(step) is None


# -- what the player does ---------------------------------------------------------

def window_and_its_frame(session):
    race = session.start_game()
    if able(session, "pictures"):
        def first_frame(picture):
            problem = background_problem(picture, RACE_FREE, GREEN)
            if problem:
                return problem
            for k in range(LANES):
                middle = (HOME_LEFT + 22, lane_middle(k))
                if not is_shell(picture.pixel(*middle)):
                    return f"snail {k + 1} shows no shell at {middle}: {picture.pixel(*middle)}"
            return None
        picture = wait_picture(session, race, "the race window's first frame", first_frame)
        check_size(picture, RACE_SIZE, "the race window")
        log("  the race window shows green grass and five snails at home, at its fixed size")
    check_window_role(session, RACE_TITLE)
    if able(session, "geometry"):
        frame = session.frame(race, "the race window")
        log(f"  the race window's frame is at {frame}")
    session.end_game()


def help_by_the_hilfe_button(session):
    race = session.start_game()
    session.press(*START_TO_HELP_BACKWARDS, "space")
    help_window = session.wait_active(HELP_TITLE, "Shift+Tab to \"Hilfe\" and Space")
    if able(session, "pictures"):
        picture = wait_picture(session, help_window, "the help window's blue background",
                               lambda picture: background_problem(picture, HELP_FREE, BLUE))
        check_size(picture, HELP_SIZE, "the help window")
        log("  help opened by keys shows its blue background at its size")
    check_window_role(session, HELP_TITLE)
    session.press("Escape")
    session.wait_gone(help_window, "Escape in help")
    session.wait_active(RACE_TITLE, "Escape closed help")
    if able_quietly(session, "focus"):
        session.wait_focused("Hilfe", "Escape closed help")
    # Space opens help again only if the race window takes keys again and its
    # focus came back to "Hilfe".
    session.press("space")
    help_window = session.wait_active(HELP_TITLE, "Space on \"Hilfe\" once help had closed")
    session.press("Escape")
    session.wait_gone(help_window, "Escape in help")
    session.wait_active(RACE_TITLE, "Escape closed help")
    log("  help closed by Escape and opened again by Space: the focus came back to \"Hilfe\"")
    session.end_game()


def tab_order(session):
    if not able(session, "focus"):
        return
    session.start_game()
    session.wait_focused(START_CHAIN[0], "the game started")
    for name in START_CHAIN[1:] + START_CHAIN[:1]:
        session.press("Tab")
        session.wait_focused(name, "Tab")
    for name in reversed(START_CHAIN):
        session.press("shift+Tab")
        session.wait_focused(name, "Shift+Tab")
    log(f"  Tab and Shift+Tab walk {len(START_CHAIN)} stops: " + ", ".join(START_CHAIN))
    session.end_game()


def race_started_by_space(session):
    race = session.start_game()
    if not able(session, "pictures"):
        session.press("space")
        session.end_game()
        return
    home = wait_picture(session, race, "five snails at home",
                        lambda picture: None if all(front is not None for front in snail_fronts(picture))
                        else f"snail fronts {snail_fronts(picture)}")
    session.press("space")
    moved = wait_picture(session, race, "every snail past the start line after Space on \"Start\"",
                         lambda picture: None if all(front is not None and front > START_LINE_X
                                                     for front in snail_fronts(picture))
                         else f"snail fronts {snail_fronts(picture)}")
    fronts = snail_fronts(moved)
    wait_picture(session, race, "the leading snail further right a moment later",
                 lambda picture: None if max(front or 0 for front in snail_fronts(picture)) > max(fronts)
                 else f"snail fronts {snail_fronts(picture)}, before {fronts}")
    log(f"  snails moved by Space: fronts at home {snail_fronts(home)}, then {fronts}")
    session.end_game()


def place_label_shares(picture):
    """How much of the first 20 x 10 pixels of each lane's place label is
    the labels' yellow: the text takes a part, the background the rest. The
    grass and the snails that lie there while no label shows have none."""
    shares = []
    for k in range(LANES):
        spots = [(x, y) for x in range(PLACE_LEFT, PLACE_LEFT + 20) for y in range(place_top(k), place_top(k) + 10)]
        shares.append(sum(picture.pixel(x, y) == YELLOW for x, y in spots) / len(spots))
    return shares


def race_run_to_its_end(session):
    race = session.start_game()
    if not able(session, "pictures"):
        session.end_game()
        return

    def at_home(picture):
        fronts = snail_fronts(picture)
        if any(front is None or front > START_LINE_X for front in fronts):
            return f"snail fronts {fronts}"
        if any(place_label_shares(picture)):
            return f"place labels show already: yellow shares {place_label_shares(picture)}"
        return None
    wait_picture(session, race, "five snails at home and no place label", at_home)
    started = time.monotonic()
    session.press("space")

    def settled(picture):
        shares = place_label_shares(picture)
        if min(shares) < 0.3:
            return f"yellow shares of the place labels {[round(share, 2) for share in shares]}"
        fronts = snail_fronts(picture)
        if max(front or 0 for front in fronts) <= FINISH_LINE_X:
            return f"place labels shown, but no snail past the finish line: fronts {fronts}"
        return None
    end = wait_picture(session, race, "every lane's place label after the race started by Space", settled,
                       RACE_SECONDS)
    seconds = time.monotonic() - started
    # The race is settled once the field stands still.
    time.sleep(1)
    later = session.client_picture(race, "the race window a second after the race ended")
    if snail_fronts(later) != snail_fronts(end):
        raise Failure(f"the snails still move after the place labels showed: fronts {snail_fronts(end)}, "
                      f"a second later {snail_fronts(later)}")
    log(f"  the race started by Space ended within {seconds:.1f} s with the snails at {snail_fronts(end)} "
        f"and all five place labels shown")
    session.end_game()


def help_by_f1_in_fresh_games(session, games):
    for game in range(1, games + 1):
        session.start_game()
        help_round_trip(session, "F1", f"F1 in fresh game {game}")
        session.end_game()
    log(f"  help came up active on F1 and the focus came back on Escape in {games} of {games} fresh games")


def help_by_f1_in_a_running_game(session, presses):
    session.start_game()
    # Space on "Start" starts a race that runs on behind help.
    session.press("space")
    for press in range(1, presses + 1):
        help_round_trip(session, "F1", f"F1 number {press} in a running game")
    log(f"  help came up active on F1 and the focus came back on Escape {presses} times in one game")
    session.end_game()


def error_box_over_the_window(session):
    race = session.start_game()
    frame = session.frame(race, "the race window") if able(session, "geometry") else None
    # An empty stake field is no number: "Start" answers it with an error box.
    session.press(*START_TO_STAKE_BACKWARDS, "ctrl+a", "BackSpace", *STAKE_TO_START, "space")
    box = session.wait_active(ERROR_TITLE, "the stake field emptied and \"Start\" pressed by keys", other_than=race)
    if frame is not None and able(session, "dialog placement"):
        box_frame = session.frame(box, "the error box")
        inside = (frame[0] <= box_frame[0] and frame[1] <= box_frame[1]
                  and box_frame[0] + box_frame[2] <= frame[0] + frame[2]
                  and box_frame[1] + box_frame[3] <= frame[1] + frame[3])
        if not inside:
            raise Failure(f"the error box's frame {box_frame} is not over the race window's {frame}")
        log(f"  the error box {box_frame} stands over the race window {frame}")
    session.press("Return")
    session.wait_gone(box, "Return in the error box")
    session.wait_active(RACE_TITLE, "the error box closed")
    if able(session, "focus"):
        session.wait_focused("Start", "the error box closed")
    session.end_game()


def maximise_changes_nothing(session):
    if not (able(session, "geometry") and able(session, "pointer") and able(session, "frame buttons")):
        return
    race = session.start_game()
    frame = session.frame(race, "the race window")
    spots = session.title_bar_spots(frame)

    def unchanged(after):
        # A maximised window would change at once, but is drawn in the
        # compositor's and the game's own time.
        time.sleep(1)
        session.wait_active(RACE_TITLE, after)
        now = session.frame(race, f"the race window after {after}")
        if now != frame:
            raise Failure(f"{after} changed the race window's frame from {frame} to {now}")
    session.click(*spots["title"], count=2)
    unchanged("a double click on the title bar")
    session.press("super+Up")
    unchanged("Super+Up")
    if "maximise" in spots:
        session.click(*spots["maximise"])
        unchanged("a click on the title bar's maximise button")
        button = "a click on its maximise button"
    else:
        button = "its title bar shows no maximise button"
    log(f"  the race window stays at {frame} after a double click on its title bar and Super+Up; {button}")
    session.end_game()


def ended_by_ctrl_q(session):
    session.start_game()
    session.press("ctrl+q")
    session.wait_game_ended("Ctrl+Q")


def ended_by_beenden(session):
    session.start_game()
    session.press(*START_TO_QUIT, "space")
    session.wait_game_ended("Tab to \"Beenden\" and Space")


def ended_by_alt_f4(session):
    session.start_game()
    session.press("alt+F4")
    session.wait_game_ended("Alt+F4")


def ended_by_the_close_button(session):
    if not (able(session, "geometry") and able(session, "pointer") and able(session, "frame buttons")):
        return
    race = session.start_game()
    spots = session.title_bar_spots(session.frame(race, "the race window"))
    session.click(*spots["close"])
    session.wait_game_ended("a click on the title bar's close button")


# The game must end as soon as it is told to, also where the processors are
# busy: a game that stays after its window went is one more left running
# each time. It bounds its own end at 3 s; what comes on top is waiting for
# processors. That wait is the machine's, not the game's: on a CI machine
# whose other builds share the two processors with the test's busy loops, a
# game of the sanitizers' build, ready to run, waited seconds for them. So
# the game's time to end is the time its window was gone less the longest
# its threads stood ready to run without a processor; a game that waits
# for something of its own (a thread, a lock, the compositor) is not ready
# to run, and all its waiting counts. One that is still there after
# HANG_SECONDS is stuck, whatever held it.
GAMES_EACH_WAY = 10
PROMPT_SECONDS = 8
HANG_SECONDS = 60


def ended_promptly_under_load(session):
    def by_beenden(race):
        # The focus starts on "Start", and "Beenden" comes next. A Tab that
        # came before the game had put its focus there would land on "Start"
        # itself.
        session.wait_focused(START_CHAIN[0], "the game started")
        session.press("Tab", "space")

    ways = [("Ctrl+Q", lambda race: session.press("ctrl+q"))]
    if able(session, "focus"):
        ways.append(('"Beenden"', by_beenden))
    ways.append((f"{session.desktop} closing the race window", session.close))
    with busy_processors(session):
        slowest = slowest_took = 0.0
        for way, end in ways:
            for _ in range(GAMES_EACH_WAY):
                race = session.start_game()
                end(race)
                # What counts is how long the process stays once its window
                # has gone; on busy processors the keys themselves take a
                # while to reach the game.
                try:
                    session.wait_gone(race, way)
                except Failure:
                    # A game that ended at once took its window with it.
                    if session.game.poll() is None:
                        raise
                gone = time.monotonic()
                held = ProcessorWaits(session.game.pid)
                try:
                    session.wait_game_ended(way, seconds=HANG_SECONDS)
                finally:
                    held_back = held.stop()
                took = time.monotonic() - gone
                log(f"    {held_back:.1f} s of the {took:.1f} s since its window went, waiting for a processor")
                if took - held_back > PROMPT_SECONDS:
                    raise Failure(f"the game took {took:.1f} s to end after {way} once its window had gone, "
                                  f"{took - held_back:.1f} s of them not waiting for a processor: more than "
                                  f"{PROMPT_SECONDS} s")
                if took - held_back > slowest:
                    slowest, slowest_took = took - held_back, took
    log(f"  {GAMES_EACH_WAY} games ended by each of {len(ways)} ways on busy processors, each within"
        f" {PROMPT_SECONDS} s of its window going, waiting for a processor aside; the slowest took"
        f" {slowest:.1f} s so, {slowest_took:.1f} s in all")


def alt_tab_while_help_is_open(session):
    session.start_game()
    session.press("F1")
    help_window = session.wait_active(HELP_TITLE, "F1")
    # The race window takes no keys while help is open: landing there would
    # leave the player where no key works.
    session.press("alt+Tab")
    session.wait_active(HELP_TITLE, "Alt+Tab while help is open")
    session.press("Escape")
    session.wait_gone(help_window, "Escape in help after Alt+Tab")
    session.wait_active(RACE_TITLE, "Escape closed help after Alt+Tab")
    if able(session, "focus"):
        session.wait_focused(START_CHAIN[0], "Escape closed help after Alt+Tab")
    log("  help stayed active on Alt+Tab; Escape brought the focus back")
    session.end_game()
