/*
 * Gives slice arrows two answers that depend on the slice: a length unit taken from the grid's
 * cell size, and a component mask adjusted to the slice's axis. The mask is edited in place
 * through the flags and switches passed in.
 */
#include "server/slice_arrows.h"

#include "server/data_grid.h"
#include "server/memory_manager.h"
#include "server/server_errors.h"
#include "server/slice.h"

SliceArrows_c::SliceArrows_c(const char* name, Slice_c* slice)
    : Arrows_c(name, slice), slice_(slice) {}

float SliceArrows_c::LengthUnit(DataSet* dataSet) {
    const DataSetKind kind = dataSet->GetKind();
    // The cast below is unchecked, so other kinds must throw first.
    if (kind != DataSetKind::Gridded && kind != DataSetKind::TIN)
        throw ErrData_BadDataType(__FILE__, __LINE__);
    auto* grid = static_cast<DataGrid*>(dataSet);
    FrameList_c* frames = grid->GetFrameList();
    // Without a frame list or a current index, frame 0 is used.
    const int frame =
        frames != nullptr && frames->GetCurrentIndex() >= 0 ? frames->GetCurrentIndex() : 0;
    return 1.5f * grid->GetCellSize(frame);
}

void SliceArrows_c::AdjustComponentMask(float off[3], float* onX, float* onY, float* onZ) {
    const int axis = slice_->GetAxis();
    // A flag of 1 means dropped, so off = {1, 1, 0} gives 3; on axis 0, y is then switched back
    // on.
    const int code =
        static_cast<int>(off[0]) + 2 * static_cast<int>(off[1]) + 4 * static_cast<int>(off[2]);
    float* on[3] = {onX, onY, onZ};
    switch (code) {
    case 0:
        // The component along the slice's axis is dropped.
        if (axis >= 0 && axis <= 2) {
            off[axis] = 1.0f;
            *on[axis] = 0.0f;
        }
        break;
    case 3: // z only
        if (axis == 0)
            off[1] = 0.0f;
        else if (axis == 1)
            off[0] = 0.0f;
        break;
    case 5: // y only
        if (axis == 0)
            off[2] = 0.0f;
        else if (axis == 2)
            off[0] = 0.0f;
        break;
    case 6: // x only
        if (axis == 1)
            off[2] = 0.0f;
        else if (axis == 2)
            off[1] = 0.0f;
        break;
    case 7:
        off[0] = off[1] = off[2] = 0.0f;
        if (axis >= 0 && axis <= 2)
            off[axis] = 1.0f;
        break;
    default:
        break;
    }
}
