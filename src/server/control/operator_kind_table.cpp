#include "server/operator_kind_table.h"

#include "server/data_objects.h"
#include "server/flow_operators.h"
#include "server/iso_render.h"
#include "server/map_object.h"
#include "server/plot_particles.h"
#include "server/project_geometry.h"
#include "server/reference_lines.h"
#include "server/scaled_plot_operator.h"
#include "server/value_labels.h"

namespace {

using enum OperatorStandard;

constexpr uint8_t kSlices = ClassBit(ObjectSlice);
constexpr uint8_t kPoints = ClassBit(ObjectSetOfPoints);
constexpr uint8_t kParticles = ClassBit(ObjectParticles);

// The rows are in the order in which standard sets are made: a new slice,
// set of points or particle set receives the kinds standard on it in this
// order. Each kind's operator block keeps its records within its tags; the
// tag operator's block is the labels' block. A kind's names, the operator
// name the factory makes it under and the front end's list names, are one row
// of the link's table (link/operator_names.h).
constexpr OperatorKind kKinds[] = {
    {.type = OperatorParticles,
     .classes = kParticles,
     .maker = MakePlotParticles,
     .onParticles = Always,
     .firstTag = 900,
     .lastTag = 999},
    {.type = OperatorArrows,
     .classes = kPoints | kSlices,
     .maker = MakeArrows,
     .onSlices = Always,
     .onPoints = Always,
     .firstTag = 0,
     .lastTag = 99},
    {.type = OperatorColorFields,
     .classes = kSlices,
     .maker = MakeColorFields,
     .onSlices = Always,
     .firstTag = 100,
     .lastTag = 199},
    {.type = OperatorColorLines,
     .classes = kPoints | kSlices,
     .maker = MakeColorLines,
     .onSlices = Always,
     .onPoints = WithLines,
     .firstTag = 1800,
     .lastTag = 1899},
    {.type = OperatorConnections,
     .classes = kParticles | kPoints | kSlices,
     .maker = MakeConnections,
     .onSlices = Always,
     .onPoints = WithLines,
     .onParticles = WithLines,
     .firstTag = 1900,
     .lastTag = 1999},
    // Asked for as 13-16 on sets of points.
    {.type = OperatorShapes,
     .classes = kPoints | kSlices,
     .lastAlias = kLastShapesAlias,
     .aliasClasses = kPoints,
     .maker = MakeShapes,
     .onSlices = Always,
     .onPoints = Always,
     .firstTag = 1300,
     .lastTag = 1399},
    {.type = OperatorStreamLines,
     .classes = kSlices,
     .maker = MakeStreamLines,
     .onSlices = Always,
     .firstTag = 1700,
     .lastTag = 1799},
    {.type = OperatorProjectGeometry,
     .classes = kSlices,
     .maker = MakeProjectGeometry,
     .onSlices = Always,
     .firstTag = 300,
     .lastTag = 399},
    {.type = OperatorRefLines,
     .classes = kSlices,
     .maker = MakeRefLines,
     .onSlices = Always,
     .firstTag = 1100,
     .lastTag = 1199},
    {.type = OperatorContours,
     .classes = kSlices,
     .maker = MakeContours,
     .onSlices = Always,
     .firstTag = 200,
     .lastTag = 299},
    // Asked for as 4-8.
    {.type = OperatorLabels,
     .classes = kPoints,
     .lastAlias = kLastLabelsAlias,
     .aliasClasses = kPoints,
     .maker = MakeLabels,
     .onPoints = Always,
     .firstTag = 400,
     .lastTag = 499},
    {.type = OperatorShowTags,
     .classes = kParticles | kPoints,
     .maker = MakeShowTags,
     .onPoints = WithTags,
     .onParticles = WithTags,
     .firstTag = 400,
     .lastTag = 499},
    {.type = OperatorMap,
     .classes = ClassBit(ObjectMap),
     .maker = MakePlotMap,
     .firstTag = 1000,
     .lastTag = 1099},
    {.type = OperatorIsoRender,
     .classes = ClassBit(ObjectIsosurface),
     .maker = MakeIsoRender,
     .firstTag = 1200,
     .lastTag = 1299},
};

} // namespace

std::span<const OperatorKind> ServerOperatorKinds() {
    return kKinds;
}
