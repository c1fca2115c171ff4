#pragma once

class QWidget;

// Places a top-level window in the middle of the primary screen's free area.
void centreOnDesktop(QWidget *window);

// The classic small UI font, with metric-compatible stand-ins where it is missing.
void useClassicFont(QWidget *window, int pixelSize);
