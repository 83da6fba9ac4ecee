#pragma once

// The layouts the object window, the operator rows, the selectors and every option dialog load
// (objects/), and the controls they look up in them.

#include "layout_expectations.h"

#include <vector>

std::vector<ExpectedLayout> ObjectsLayouts();
