/*
 * Empties a slice model, resetting the slicer before the slices go, also on destruction.
 */
#include "server/slice_model.h"

#include "server/slice_planes.h"
#include "server/slicer.h"

SliceModel::SliceModel() = default;

SliceModel::~SliceModel() {
    Clear();
}

void SliceModel::Clear() {
    Use use(*this);
    ResetSlicer();
    slices.Clear();
}
