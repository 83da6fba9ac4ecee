#pragma once

// The controls unit as the program installs it: the back-messages its dialogs receive (settings,
// tools, slicer, bounds, annotations, frames, printing), the menu items it owns (printing, the
// settings dialogs, the tool palette) and what it follows of the core (the settings the core
// changes, the graphics window's opening, Quit). The control panel is made at start-up and kept
// by the core (core/front_end_windows.h); the slicer goes to the object window through the
// program (ControlsSlicer()).

// Once, before the front end starts.
void InstallControlsUnit();
