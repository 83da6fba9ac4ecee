#pragma once

// Connects the drawing layer to the server: its settings, the redraw, the
// back-messages it sends, the interrupt holds around its work and the main
// loop's wake-up.
void InstallDrawingServices();
