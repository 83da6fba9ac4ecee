#pragma once

// What the bounds box's files share: the boxes and the global box of the
// scene in use, and the text of a tick value. Main thread only.

#include "ssclib/inf_array.h"

#include <string>

class Bounds_c;
class GlobalBounds_c;

namespace bounds_box_shared {

// The boxes and the global box of the scene in use.
ssInfArray<Bounds_c*>& List();
GlobalBounds_c*& Global();

// A tick value's text: plain with the given decimals, or with the server's
// significant digits in exponential notation for decimals -1. A zero, or a
// value that rounds to zero, has no sign.
std::string FormatTick(double value, int decimals);

} // namespace bounds_box_shared
