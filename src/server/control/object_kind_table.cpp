/*
 * Gives start-up a constant table tying each data object kind to its configuration loader.
 */
#include "server/object_kind_table.h"

#include "server/data_objects.h"
#include "server/isosurface.h"
#include "server/map_object.h"
#include "server/point_objects.h"
#include "server/slice.h"
#include "server/slicer.h"

namespace {

// Shorter rows leave the trailing members at their defaults: only slices name a command, only
// isosurfaces the grid and TIN makers.
constexpr ObjectKind kKinds[] = {
    {ObjectIsosurface, Isosurface::LoadConfig, nullptr, MakeGridIsosurface, MakeTINIsosurface},
    {ObjectMap, MapObject_c::LoadConfig},
    {ObjectParticles, ParticleObject_c::LoadConfig},
    {ObjectSetOfPoints, SetOfPoints_c::LoadConfig},
    {ObjectSlice, Slice_c::LoadConfig, SlicerCommand},
};

} // namespace

std::span<const ObjectKind> ServerObjectKinds() {
    return kKinds;
}
