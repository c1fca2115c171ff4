#pragma once

#include <QColor>

// The game's colours as the player is meant to see them, written out once for
// every test. Tests compare what the program shows with these, never with the
// program's own values: a colour changed by mistake in the program would
// otherwise be expected as well. The Python tests read them from here too,
// so keep each one on a line of its own in this form.
namespace expected {

// The race window's background.
inline const QColor Green(0, 193, 0);
// The help window's background.
inline const QColor Blue(66, 79, 240);
// The message line, the places and the bet results, in both windows.
inline const QColor Yellow(255, 255, 0);
// The start and finish lines across the track.
inline const QColor TrackLine(0, 0, 0);

} // namespace expected
