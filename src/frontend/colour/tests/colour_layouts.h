#pragma once

// The layouts the colour controls and the colour, reserved-colour and value-scale editors load
// (colour/), and the controls they look up in them.

#include "layout_expectations.h"

#include <vector>

std::vector<ExpectedLayout> ColourLayouts();
