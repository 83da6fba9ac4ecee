#include "server/interpolation.h"

#include "server/data_containers.h"
#include "server/interrupt_holds.h"
#include "server/memory_handles.h"
#include "server/server_errors.h"

#include "ssclib/debug_log.h"
#include "ssclib/nanq.h"

#include <cstdio>

namespace {

// The memory-handle tag of location records.
constexpr int kInterpolationHandleTag = 21;

// Points between two hold releases of the grid kind.
constexpr int kGridCheckpoint = 100;

int InBox(const DVec3& P, const DVec3& low, const DVec3& high) {
    return InRange(static_cast<float>(P.x), static_cast<float>(low.x),
                   static_cast<float>(high.x)) &&
           InRange(static_cast<float>(P.y), static_cast<float>(low.y),
                   static_cast<float>(high.y)) &&
           InRange(static_cast<float>(P.z), static_cast<float>(low.z), static_cast<float>(high.z));
}

int CellFound(const GridCell_t& cell) {
    return cell.i >= 0 && cell.j >= 0 && cell.k >= 0;
}

} // namespace

// ---- The base --------------------------------------------------------------------------------

Interpolate_c::Interpolate_c() {
    boxMin.SetNaN();
    boxMax.SetNaN();
}

Interpolate_c::~Interpolate_c() {
    FreeLocations();
}

int Interpolate_c::IsInitialized() {
    return points != nullptr ? 1 : 0;
}

int Interpolate_c::CheckInitialized() {
    if (IsInitialized())
        return 1;
    std::fputs("Attempt to use an uninitialized 'Interpolate_c' class.\n", stderr);
    return 0;
}

void Interpolate_c::LockLocations() {
    locations =
        handle != 0 ? static_cast<Enclosure_t*>(MLLock(kInterpolationHandleTag, handle)) : nullptr;
    if (locations != nullptr)
        return;
    // Never computed, purged, or left uncommitted by an interrupted
    // computation: compute every record into a fresh block. Each record
    // starts unset with its point, so that a block is whole before anything
    // is filled; it is committed only once every record is final, and an
    // interrupt on the way leaves the handle uncommitted, to be computed
    // again.
    const int records = count > 0 ? count : 0;
    const size_t bytes = sizeof(Enclosure_t) * static_cast<size_t>(records > 0 ? records : 1);
    Enclosure_t* block =
        static_cast<Enclosure_t*>(MLHandleAlloc(&handle, kInterpolationHandleTag, MLfree, bytes));
    for (int i = 0; i < records; ++i) {
        Enclosure_t& record = block[i];
        record.x = points != nullptr ? points[3 * i] : NANQ_c::NaN.f;
        record.y = points != nullptr ? points[3 * i + 1] : NANQ_c::NaN.f;
        record.z = points != nullptr ? points[3 * i + 2] : NANQ_c::NaN.f;
        record.Clear();
    }
    locations = block;
    try {
        CalcLocations();
    } catch (...) {
        locations = nullptr;
        throw;
    }
    MLCommitHandle(handle);
}

void Interpolate_c::UnlockLocations() {
    if (handle != 0)
        MLUnlock(handle);
}

void Interpolate_c::FreeLocations() {
    if (handle != 0)
        MLFreeHandle(handle);
    locations = nullptr;
}

Enclosure_t Interpolate_c::GetEnclosure(int index) {
    Enclosure_t record;
    record.x = record.y = record.z = NANQ_c::NaN.f;
    record.Clear();
    LockLocations();
    ssDebugSetSource(__FILE__, __LINE__);
    ssDebugPrintf("GetEnclosure(%d), %d", index, count);
    if (index >= 0 && index < count && locations != nullptr)
        record = locations[index];
    UnlockLocations();
    return record;
}

// ---- The grid kind ---------------------------------------------------------------------------

InterpolateGrid_c::InterpolateGrid_c(DVec3 low, DVec3 high, DataContainXD_c* container,
                                     const float* queryPoints, int queryCount) {
    boxMin = low;
    boxMax = high;
    points = queryPoints;
    count = queryCount > 0 ? queryCount : 0;
    grid = container;
    if (grid != nullptr) {
        nx = grid->nx;
        ny = grid->ny;
        nz = grid->nz;
        const int64_t product = grid->Count();
        nodeCount = product > INT32_MAX ? INT32_MAX : static_cast<int>(product);
        nodes = grid->Points();
        ordering = grid->ordering;
    }
}

int InterpolateGrid_c::IsInitialized() {
    return points != nullptr && grid != nullptr && nodes != nullptr ? 1 : 0;
}

Enclosure_t InterpolateGrid_c::LocatePoint(const DVec3& P, GridCell_t& hint, GridCell_t resetHint) {
    GridCell_t cell{-1, 0, 0};
    if (!InBox(P, boxMin, boxMax))
        return CellWeights(cell, P);
    GridCell_t last{-1, 0, 0};
    Enclosure_t record;
    int settled = 0;
    try {
        const SearchResult found = SearchCell(hint, P, 0);
        last = found.last;
        settled = found.settled;
        record = found.record;
        cell = found.cell;
    } catch (const ExcNotAPlane&) {
        cell = GridCell_t{-1, 0, 0};
        hint = resetHint;
    }
    if (!settled) {
        if (CellFound(cell))
            hint = cell;
        record = CellWeights(cell, P);
    } else if (record.Found()) {
        // Settled in a tetrahedron of the walk's last cell: the next point's
        // walk starts there too.
        hint = last;
    }
    // Cells cut into tetrahedra leave gaps where neighbouring cells cut a
    // warped face along different diagonals; a walk can end beside a point
    // in such a gap. The cells around the walk's end and the slivers of
    // their faces cover it.
    // A walk that found nothing still ended near P, at the grid's edge on
    // its way: the next point, usually P's neighbour, starts there.
    if (!record.Found() && CellFound(last) && !CellFound(cell))
        hint = last;
    if ((!record.Found() || WeightExcess(record) > kSnugExcess) && last.i >= 0) {
        const Enclosure_t nearby = NearbyRecord(last, P);
        if (nearby.Found() && (!record.Found() || WeightExcess(nearby) < WeightExcess(record))) {
            record = nearby;
            hint = last;
        }
    }
    record.x = static_cast<float>(P.x);
    record.y = static_cast<float>(P.y);
    record.z = static_cast<float>(P.z);
    return record;
}

void InterpolateGrid_c::CalcLocations() {
    if (!CheckInitialized())
        return;
    SigHold hold;
    const GridCell_t start{0, 0, 0};
    GridCell_t hint = start;
    // Forward from the previous point's cell.
    for (int i = 0; i < count; ++i) {
        if (i % kGridCheckpoint == 0) {
            SigRelease(hold);
            hold.Hold();
        }
        locations[i] = LocatePoint(ToDVec3(points + 3 * i), hint, start);
    }
    // Backward from the next point's cell, for the points still without one.
    for (int i = count - 1; i >= 0; --i) {
        if (i % kGridCheckpoint == 0) {
            SigRelease(hold);
            hold.Hold();
        }
        const DVec3 P = ToDVec3(points + 3 * i);
        if (!locations[i].Found() && InBox(P, boxMin, boxMax))
            locations[i] = LocatePoint(P, hint, start);
    }
    // Backward again from the grid's far corner.
    const GridCell_t corner{nx - 2, ny - 2, nz - 2};
    hint = corner;
    for (int i = count - 1; i >= 0; --i) {
        if (i % kGridCheckpoint == 0) {
            SigRelease(hold);
            hold.Hold();
        }
        const DVec3 P = ToDVec3(points + 3 * i);
        if (!locations[i].Found() && InBox(P, boxMin, boxMax))
            locations[i] = LocatePoint(P, hint, corner);
    }
    SigRelease(hold);
}
