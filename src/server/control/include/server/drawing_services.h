#pragma once

#include <string>

// Connects the drawing layer to the server: its settings, the redraw, the
// back-messages it sends, the interrupt holds around its work and the main
// loop's wake-up.
void InstallDrawingServices();

// Whether the graphics window's connection to its display has broken, and why, as the window
// told it; the main loop then ends the server (EndWithLostDisplay).
bool GraphicsDisplayLost(std::string& reason);
