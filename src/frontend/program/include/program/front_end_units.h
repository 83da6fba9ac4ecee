#pragma once

// quor3D's units put together: the program layer links every unit (data, colour, objects,
// controls) and is the one place that names them all.

class StartupWindows;

// Installs every unit in the core: the back-messages each receives, the menu items it owns, the
// signals it follows, and the controls' slicer handed to the object window. Once a process: a
// second call does nothing. The program calls it before the front end starts, and so do the
// tests, benchmarks and fuzz programs that run the whole front end.
void InstallFrontEndUnits();

// The windows quor3D makes at start-up, from every unit, as FrontEndMain asks for them.
StartupWindows& FrontEndStartupWindows();
