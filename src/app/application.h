#pragma once

// Sets the application's name and version. Needs no application object, so
// that the command line can be answered before one exists.
void nameApplication();

// Names the application and gives every window the game's icon. Call once,
// right after the QApplication is created.
void setUpApplication();
