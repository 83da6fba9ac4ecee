#include "server/flow_operators.h"

#include "server/arrows.h"
#include "server/connections.h"
#include "server/data_objects.h"
#include "server/memory_manager.h"
#include "server/operators.h"

namespace {

Operator_c* MakePointArrows(DataObject_c* object, const char* name) {
    return new (ML_HERE) PointArrows_c(name, object);
}

Operator_c* MakeConnections(DataObject_c* object, const char* name) {
    return new (ML_HERE) Connections_c(name, object);
}

} // namespace

void InstallFlowOperators() {
    SetOperatorMaker(OperatorArrows, ObjectSetOfPoints, MakePointArrows);
    SetOperatorMaker(OperatorConnections, -1, MakeConnections);
}
