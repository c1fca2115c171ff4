"""The harness every test that plays the real game from outside is built on.

    session.py        processes started and ended by their ids, their logs,
                      Failure, check and wait_for, the test's own time, and a
                      run of scenarios
    driver.py         what a scenario plays the game through: keys, clicks,
                      the window's pictures, the window's end and the game's
    scenarios.py      what a player does, written once for every platform
    snails.py         where the snails are in a picture of the race window
    load.py           busy processors for the tests of the game's end, and
                      two quiet ones for a figure
    accessibility.py  a session bus with the accessibility bus, and what the
                      game tells a screen reader there
    orca.py           the screen reader Orca, started, read and ended

One module for each platform's display, and its driver:

    xvfb.py           an X server of the test's own
    x11.py            xdotool and Xlib on that server
    openbox.py        Openbox on it; the game on Qt's xcb platform there
    sway.py           a headless sway; the game as a native Wayland client
    gnome.py          a headless GNOME Shell on Wayland
    kwin.py           KWin on a virtual screen
    wine.py           the Windows build under Wine, on Xvfb with Openbox, and
                      Wine's environment for every test of that build

A new platform is one more module: a Session that starts its display, with
the Driver's methods; its test script names the scenarios it plays.
"""
