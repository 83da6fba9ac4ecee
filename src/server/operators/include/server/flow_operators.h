#pragma once

#include "server/operators.h"

// Makers of the arrows (on slices and on sets of points), streamline and
// connection operators, named in the table of operator kinds.
Operator_c* MakeArrows(DataObject_c* object, const char* name);
Operator_c* MakeStreamLines(DataObject_c* object, const char* name);
Operator_c* MakeConnections(DataObject_c* object, const char* name);
