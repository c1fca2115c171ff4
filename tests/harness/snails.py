"""Where the snails are in a picture of the race window's client area.

A picture is anything with a width and pixel(x, y) giving (red, green,
blue). The positions are the race window's layout, written out here once
for the tests and scripts that look at its pictures; they are never read
from the program.
"""

LANES = 5
# The snails start with their left edge at x 56; lane k's picture is 56
# pixels below the one before, from y 48, and 52 high. The start line is at
# x 105, just right of the pictures at home.
HOME_LEFT = 56
START_LINE_X = 105
# A snail whose left edge is past x 465 has finished, and the race with it.
FINISH_LINE_X = 465
# Once a race is settled, each lane shows its place on a yellow label whose
# top left corner is at x 128, 16 pixels below the top of the lane's picture.
PLACE_LEFT = 128


def place_top(k):
    """The top row of lane k's place label, counted from 0."""
    return 48 + 56 * k + 16


def lane_middle(k):
    """The middle row of lane k, counted from 0."""
    return 48 + 56 * k + 26


def is_shell(colour):
    """The snail's brown shell, not the grass around it."""
    red, green, blue = colour
    return red > green and red > blue


def snail_fronts(picture):
    """The rightmost shell pixel in each lane's middle row, or None where
    the lane shows no shell."""
    fronts = []
    for k in range(LANES):
        shell = [x for x in range(HOME_LEFT, picture.width) if is_shell(picture.pixel(x, lane_middle(k)))]
        fronts.append(shell[-1] if shell else None)
    return fronts


def leading_front(picture):
    """The rightmost shell pixel in any lane, or 0 when no lane shows one."""
    return max((front for front in snail_fronts(picture) if front is not None), default=0)
