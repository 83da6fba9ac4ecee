#pragma once

// The layouts the control panel, the tool palette and the settings, slicer, bounds, annotation,
// frame and printer dialogs load (controls/), and the controls they look up in them.

#include "layout_expectations.h"

#include <vector>

std::vector<ExpectedLayout> ControlsLayouts();
