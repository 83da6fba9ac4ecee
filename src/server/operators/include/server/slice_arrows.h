#pragma once

// Arrows on a slice: the length unit follows the grid's cell size, and wind
// barbs drop the component along the slice's axis.

#include "server/arrows.h"

class Slice_c;

class SliceArrows_c : public Arrows_c {
public:
    SliceArrows_c(const char* name, Slice_c* slice);

    // 1.5 x the data set's cell size at the current frame; gridded and
    // layered-mesh data sets only (ErrData_BadDataType otherwise).
    float LengthUnit(DataSet* dataSet) override;
    void AdjustComponentMask(float off[3], float* onX, float* onY, float* onZ) override;

private:
    Slice_c* slice_;
};
