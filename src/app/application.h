#pragma once

// Names the application and gives every window the game's icon. Call once,
// right after the QApplication is created.
void setUpApplication();
