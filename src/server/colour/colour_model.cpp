#include "server/colour_model.h"

#include "server/colour_manager.h"

namespace {

ColourModel* inUse = nullptr;

} // namespace

ColourModel::ColourModel() = default;

ColourModel::~ColourModel() = default;

ColourModel& ColourModel::Current() {
    if (inUse == nullptr) {
        // Kept to the end of the process: blocks made outside any scene share it.
        static ColourModel* const unscoped = new ColourModel;
        return *unscoped;
    }
    return *inUse;
}

ColourModel::Use::Use(ColourModel& colour) : before_(inUse) {
    inUse = &colour;
}

ColourModel::Use::~Use() {
    inUse = before_;
}

void ColourModel::Clear() {
    manager.reset();
    colorTableChanged = 0;
    fillCounter = 0;
    allocationOn = 1;
    blockIdCounter = 0;
}
