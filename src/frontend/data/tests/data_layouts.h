#pragma once

// The layouts the data tree, inspection, the macro dialogs, derived variables and soundings load
// (data/), and the controls they look up in them.

#include "layout_expectations.h"

#include <vector>

std::vector<ExpectedLayout> DataLayouts();
