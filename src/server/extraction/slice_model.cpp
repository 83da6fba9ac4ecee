#include "server/slice_model.h"

#include "server/slicer.h"

namespace {

SliceModel* inUse = nullptr;

} // namespace

SliceModel::SliceModel() = default;

SliceModel::~SliceModel() {
    Clear();
}

SliceModel& SliceModel::Current() {
    if (inUse == nullptr) {
        // Kept to the end of the process: slices made outside any scene join it.
        static SliceModel* const unscoped = new SliceModel;
        return *unscoped;
    }
    return *inUse;
}

SliceModel::Use::Use(SliceModel& slices) : before_(inUse) {
    inUse = &slices;
}

SliceModel::Use::~Use() {
    inUse = before_;
}

void SliceModel::Clear() {
    Use use(*this);
    ResetSlicer();
    slices.Clear();
}
