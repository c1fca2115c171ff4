#pragma once

#include <QColor>

// The game's own surfaces. They are light whatever the desktop's theme, so
// every text that stands on them is written dark.
namespace colours {

constexpr QColor Green(0, 193, 0);     // the race window
constexpr QColor Yellow(255, 255, 0);  // result and message boxes
constexpr QColor Blue(66, 79, 240);    // the help window

} // namespace colours
