#include "server/scaled_plot_operator.h"

#include "server/color_lines.h"
#include "server/data_objects.h"
#include "server/shapes.h"

namespace {

Operator_c* MakeColorLines(DataObject_c* object, const char* name) {
    return new ColorLines_c(object, name);
}

Operator_c* MakeSliceShapes(DataObject_c* object, const char* name) {
    return new SliceShapes_c(object, name);
}

Operator_c* MakePointShapes(DataObject_c* object, const char* name) {
    return new PointShapes_c(object, name);
}

} // namespace

void InstallColouringOperators() {
    SetOperatorMaker(OperatorColorLines, -1, MakeColorLines);
    SetOperatorMaker(OperatorShapes, ObjectSlice, MakeSliceShapes);
    SetOperatorMaker(OperatorShapes, ObjectSetOfPoints, MakePointShapes);
}
