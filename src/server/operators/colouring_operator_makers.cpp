/*
 * Makes colouring operators for a data object, each a new one the caller receives by raw pointer.
 * The makers that need a triangulated slice give null for anything else, a null object included,
 * so their result has to be tested.
 */
#include "server/scaled_plot_operator.h"

#include "server/color_fields.h"
#include "server/color_lines.h"
#include "server/contour_operator.h"
#include "server/data_objects.h"
#include "server/shapes.h"
#include "server/slice.h"

// Contours and coloured fields need a slice's triangulation.
Operator_c* MakeContours(DataObject_c* object, const char* name) {
    auto* slice = dynamic_cast<Slice_c*>(object);
    return slice != nullptr ? new Contours_c(slice, name) : nullptr;
}

Operator_c* MakeColorFields(DataObject_c* object, const char* name) {
    auto* slice = dynamic_cast<Slice_c*>(object);
    return slice != nullptr ? new ColorFields_c(slice, name) : nullptr;
}

Operator_c* MakeColorLines(DataObject_c* object, const char* name) {
    return new ColorLines_c(object, name);
}

Operator_c* MakeShapes(DataObject_c* object, const char* name) {
    // The class is asked of the object itself, so this maker needs a non-null object.
    if (object->GetObjectClass() == ObjectSlice)
        return new SliceShapes_c(object, name);
    return new PointShapes_c(object, name);
}
