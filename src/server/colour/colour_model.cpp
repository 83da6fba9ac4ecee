#include "server/colour_model.h"

#include "server/color_bar.h"
#include "server/colour_manager.h"
#include "server/scale_color_block.h"

ColourModel::ColourModel() = default;

ColourModel::~ColourModel() {
    Clear();
}

void ColourModel::Clear() {
    // A block leaves the manager as it goes: the manager goes after them.
    Use use(*this);
    if (scaleBlocks)
        scaleBlocks->DeleteAllBlocks();
    scaleBlocks.reset();
    scaledGeneration = 0;
    rampLast = rampFirst = 0;
    parameterScales.clear();
    for (ColorBar_c* bar : bars)
        bar->colour_ = nullptr;
    bars.clear();
    manager.reset();
    colorTableChanged = 0;
    fillCounter = 0;
    allocationOn = 1;
    blockIdCounter = 0;
}
