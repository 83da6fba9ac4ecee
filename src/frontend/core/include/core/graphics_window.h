#pragma once

// The graphics server's window, opened once at start-up.

// The first call asks the server for its window (command 7), placed and sized by the screen's
// size, with the main window as its parent, and selects the palette's "Center Tool"; later calls
// do nothing.
void OpenGraphicsWindow();
