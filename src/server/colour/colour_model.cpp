#include "server/colour_model.h"

#include "server/colour_manager.h"

ColourModel::ColourModel() = default;

ColourModel::~ColourModel() = default;

void ColourModel::Clear() {
    manager.reset();
    colorTableChanged = 0;
    fillCounter = 0;
    allocationOn = 1;
    blockIdCounter = 0;
}
