#pragma once

// Lines drawn on a surface are moved a little off it, towards the viewer, so
// that the surface's own colours do not hide them. The farther the viewer
// stands back, the larger the move.

#include "sgl/sgl.h"

// The offset for a surface of the unit normal: the normal scaled by the lift
// of the current view distance, pointing to the side the viewer sees.
SGLPoint3 LiftTowardsViewer(const float normal[3]);
