#pragma once

// The controls unit as the program installs it: the back-messages its dialogs receive (settings,
// tools, slicer, bounds, annotations, frames, printing), the menu items it owns (printing, the
// settings dialogs, the tool palette) and what it follows of the core (the settings the core
// changes, the graphics window's opening, Quit). The control panel is made at start-up and kept
// by the core (core/front_end_windows.h); the slicer goes to the object window through the
// program (ControlsSlicer()).

#include "controls/bounds_option_dialog.h"
#include "controls/settings_dialog.h"

// What the controls unit keeps for a run: the settings dialogs and the bounds boxes with the
// dialog that edits them. One for the process; the back-messages, the menu items and the core's
// signals the unit takes reach them through it.
class ControlsUnit {
public:
    SettingsDialogs settings;
    BoundsBoxes bounds;
};
ControlsUnit& TheControlsUnit();

// Once, before the front end starts.
void InstallControlsUnit();
