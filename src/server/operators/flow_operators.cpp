/*
 * Makes the flow plot operators, choosing the class by the kind of object and returning null where
 * a slice is needed and the object is not one.
 */
#include "server/flow_operators.h"

#include "server/arrows.h"
#include "server/connections.h"
#include "server/data_objects.h"
#include "server/memory_manager.h"
#include "server/operators.h"
#include "server/slice.h"
#include "server/slice_arrows.h"
#include "server/stream_lines_operator.h"

// Objects of any class but ObjectSlice get point arrows, so null comes back only when an object of
// that class fails the cast.
Operator_c* MakeArrows(DataObject_c* object, const char* name) {
    if (object->GetObjectClass() != ObjectSlice)
        return new (ML_HERE) PointArrows_c(name, object);
    auto* slice = dynamic_cast<Slice_c*>(object);
    return slice ? new (ML_HERE) SliceArrows_c(name, slice) : nullptr;
}

Operator_c* MakeStreamLines(DataObject_c* object, const char* name) {
    auto* slice = dynamic_cast<Slice_c*>(object);
    return slice ? new (ML_HERE) StreamLines_c(name, slice) : nullptr;
}

Operator_c* MakeConnections(DataObject_c* object, const char* name) {
    return new (ML_HERE) Connections_c(name, object);
}
