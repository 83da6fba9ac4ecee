/*
 * Serves a gridded Tolix scheme as a data set, with coordinates, scalar values and extremes kept
 * in three caches and read on demand. EnsureDims comes first: it sets nx_, ny_ and nz_ for one
 * frame, and the coordinate and scalar reads size their containers and ranges from them.
 * Coordinates become cube coordinates as they are read and widen the bounds; scalar reads fetch
 * them to mark values at unplaced points missing. A stored frame or generation of -2 means that
 * nothing is known yet, and ForgetCachedArrays goes back to it.
 */
#include "server/tolix_grid.h"

#include "server/coordinate_systems.h"
#include "server/data_class.h"
#include "server/data_containers.h"
#include "server/data_file.h"
#include "server/data_set_kind.h"
#include "server/data_variables.h"
#include "server/frame_list.h"
#include "server/server_errors.h"
#include "server/server_link.h"

#include "link/back_messages.h"

#include "ssclib/coordinate_kinds.h"
#include "ssclib/debug_log.h"
#include "ssclib/nanq.h"

#include "tolix/scheme.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace {

// Kinds 0 and 1 belong to scalars. A vector's minima have no constant of their own and use
// kVectorMaxima + 1, that is 3.
constexpr int kMaxima = 0;
constexpr int kMinima = 1;
constexpr int kVectorMaxima = 2;

bool FiniteCube(const DataPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// A cube coordinate cut toward zero to an integer; values beyond the integers
// are held at their ends.
int Truncated(float value) {
    // The negated test also catches a NaN, which is not below 0 and so gives INT_MAX. 2.0e9 lies
    // inside the int range, so the cast below cannot overflow.
    if (!(std::fabs(value) < 2.0e9f))
        return value < 0 ? INT_MIN + 1 : INT_MAX;
    return static_cast<int>(value);
}

// The point counts of a frame of the scheme.  A scheme whose model has not written its first
// frame yet has the counts its grid was defined with, which its frames will have.
void FramePointCounts(TXScheme* scheme, int frame, int32_t& x, int32_t& y, int32_t& z) {
    if (scheme->NumFrames() == 0)
        scheme->GetNumPoints(&x, &y, &z);
    else
        scheme->GetNumPoints(frame, &x, &y, &z);
}

} // namespace

TolixGrid::TolixGrid(const char* name, DataFile* file, Dataclass* dataClass, TXScheme* scheme,
                     int32_t indexInFile)
    : DataGridded(name, file, dataClass, indexInFile), TolixAdapter_c(scheme) {
    locationsVary_ = scheme->GetLocConfig() != 0 ? 1 : 0;
    int32_t x = 1, y = 1, z = 1;
    FramePointCounts(scheme, 0, x, y, z);
    // Errors of this first count are dropped because it only serves the announcement;
    // EnsureDims(0) at the end asks again and refuses bad counts.
    ClearSchemeErrors(scheme);
    // A direction with a single layer does not count: 50 by 40 by 1 points give 3 - 0 - 0 - 1 = 2.
    // This must be known before the message below states the kind.
    dims_ = 3 - (x <= 1) - (y <= 1) - (z <= 1);

    NewDataSetMsg message;
    message.name = GetNameText();
    message.classId = dataClass ? dataClass->GetId() : -1;
    message.dataSetId = GetId();
    message.kind = AnnouncedKind(GetKind(), dims_ == 3);
    SndBackMsg(message);

    schemeRef.LoadVariables(scheme, file ? file->GetId() : -1, GetId(), Scalars(), Vectors(), -1);
    TolixSchemeRef_c::MakeFrames(scheme, file, this);
    SetCoordSystem(TolixSchemeRef_c::MakeCoord(scheme, file));
    // Point counts that the file cannot have refuse the data set now.
    EnsureDims(0);
}

TolixGrid::~TolixGrid() = default;

void TolixGrid::EnsureDims(int frame) {
    // With fixed locations one successful call serves all frames. With varying ones only the last
    // frame is remembered, so switching between frames 3 and 4 asks the library each time.
    if (locationsVary_ ? frame == dimsFrame_ : dimsFrame_ != -2)
        return;
    const int f = locationsVary_ ? frame : 0;
    TXScheme* scheme = Scheme();
    ClearSchemeErrors(scheme);
    int32_t x = 0, y = 0, z = 0;
    FramePointCounts(scheme, f, x, y, z);
    CheckSchemeErrors(__FILE__, __LINE__, GetNameText(), scheme);
    if (x <= 0 || y <= 0 || z <= 0)
        throw ErrData_BadCellCount(__FILE__, __LINE__, GetNameText());
    // The members change only after the checks, so a refused frame leaves the earlier counts and
    // dimsFrame_ in step.
    nx_ = x;
    ny_ = y;
    nz_ = z;
    dimsFrame_ = f;
}

void TolixGrid::EnsureMaxMinDims() {
    // With varying locations the largest counts hold for one generation; with fixed ones the first
    // answer stays until ForgetCachedArrays.
    if (locationsVary_ ? mmDimsGeneration_ == generation : mmDimsGeneration_ != -2)
        return;
    int32_t maxX = 1, minX = 1, maxY = 1, minY = 1, maxZ = 1, minZ = 1;
    Scheme()->GetNumPointsMaxMin(&maxX, &minX, &maxY, &minY, &maxZ, &minZ);
    mmNX_ = maxX;
    mmNY_ = maxY;
    mmNZ_ = maxZ;
    mmDimsGeneration_ = generation;
}

double TolixGrid::GetVarUpdateTime(int scalar) {
    DataScalar* record = Scalars()[scalar];
    return UpdateTimeOf(this, record->variableId, record->derivedIndex);
}

double TolixGrid::GetVectorUpdateTime(int vector) {
    DataVector* record = Vectors()[vector];
    return UpdateTimeOf(this, record->variableId, record->derivedIndex);
}

void TolixGrid::GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                          float& zmin) {
    // Reading the coordinates of frame 0 widens the bounds as a side effect, and nothing else of
    // that read is needed.
    if (!boundsSet_) {
        GetCoordinates(0, 0);
        ReleaseCoordinates(0, 0);
    }
    CopyBounds(xmax, xmin, ymax, ymin, zmax, zmin);
}

int TolixGrid::IsModelRunning() {
    // A result other than 1 counts as not running.
    return Scheme()->GetModelRunning() == 1 ? 1 : 0;
}

void TolixGrid::SyncFrames() {
    SyncFramesOf(this);
}

void TolixGrid::ForgetCachedArrays() {
    ClearArrayCache(coordCache_);
    ClearArrayCache(scalarCache_);
    ClearArrayCache(maxMinCache_);
    // Counts and cell size are forgotten with the arrays, since they were derived from the same
    // frames.
    dimsFrame_ = -2;
    mmDimsGeneration_ = -2;
    cellSizeFrame_ = -2;
}

int TolixGrid::GetPointIndex(int frame, int i, int j, int k) {
    EnsureDims(frame);
    // x runs fastest, then y, then z. With nx_ 4 and ny_ 3, point 1, 2, 1 has index 1 + (2 + 1 *
    // 3) * 4 = 21, and SplitPointIndex turns 21 back into 1, 2, 1.
    return i + (j + k * ny_) * nx_;
}

int TolixGrid::GetNX(int frame) {
    EnsureDims(frame);
    return nx_;
}

int TolixGrid::GetNY(int frame) {
    EnsureDims(frame);
    return ny_;
}

int TolixGrid::GetNZ(int frame) {
    EnsureDims(frame);
    return nz_;
}

void TolixGrid::SplitPointIndex(int index, int frame, int& i, int& j, int& k) {
    EnsureDims(frame);
    i = index % nx_;
    j = (index / nx_) % ny_;
    k = index / (nx_ * ny_);
}

// Works from the box around the frame's points in cube coordinates. The result is kept for one
// frame when locations vary, and for all frames when they do not.
float TolixGrid::CellSize(int frame) {
    if (locationsVary_ ? frame == cellSizeFrame_ : cellSizeFrame_ != -2)
        return cellSize_;
    DataContainXD_c* container = GetCoordinates(-1, frame);
    DataPoint* points = container ? container->Points() : nullptr;
    CubeBounds b;
    bool any = false;
    for (int64_t n = 0; points && n < container->Count(); ++n) {
        const DataPoint& p = points[n];
        // One NaN or infinite coordinate would spoil the box, so such points are left out. If no
        // point remains, the box is set to zero below.
        if (!FiniteCube(p))
            continue;
        any = true;
        b.Widen(p.x, p.y, p.z);
    }
    if (!any)
        b = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    cellSize_ = MeanSpacing(Truncated(b.xmax), Truncated(b.xmin), Truncated(b.ymax),
                            Truncated(b.ymin), Truncated(b.zmax), Truncated(b.zmin));
    ReleaseCoordinates(-1, frame);
    cellSizeFrame_ = locationsVary_ ? frame : 0;
    return cellSize_;
}

// The strides are the largest counts over all frames, so for a smaller frame this index can differ
// from GetPointIndex.
int TolixGrid::GetMaxMinPointIndex(int i, int j, int k) {
    EnsureMaxMinDims();
    return i + (j + k * mmNY_) * mmNX_;
}

void TolixGrid::MaxMinFields(int variableId, int derivedIndex, int index, int kindMax, double stamp,
                             DataContainXD_c** max, DataContainXD_c** min) {
    ArrayCacheRef_c refs[2] = {{&maxMinCache_, 0, index, kindMax},
                               {&maxMinCache_, 0, index, kindMax + 1}};
    DataValues_c* fields[2] = {nullptr, nullptr};
    for (int m = 0; m < 2; ++m) {
        if (const unsigned number = refs[m].GetData())
            fields[m] = MLLockObject<DataValues_c>(kGridHandleTag, number);
    }
    // Must come before the fill: mmNX_, mmNY_ and mmNZ_ size the new container and, less 1, are
    // the last indices read.
    EnsureMaxMinDims();
    TXScheme* scheme = SchemeOf(derivedIndex);
    for (int m = 0; m < 2; ++m) {
        // A field carries the update time it was read at, so maxima and minima are judged
        // separately and one can be kept while the other is read.
        if (fields[m] != nullptr && fields[m]->stamp == stamp)
            continue;
        const int wantMax = m == 0 ? 1 : 0;
        fields[m] =
            FillHandle(refs[m].DataSlot(), kGridHandleTag, MLPurgeFirst,
                       new (ML_HERE) DataValues_c(mmNX_, mmNY_, mmNZ_), [&](DataValues_c* values) {
                           ClearSchemeErrors(scheme);
                           scheme->GetVarMaxMin(variableId, wantMax, 0, mmNX_ - 1, 0, mmNY_ - 1, 0,
                                                mmNZ_ - 1, values->data);
                           CheckSchemeErrors(__FILE__, __LINE__, GetNameText(), scheme);
                           values->stamp = stamp;
                       });
    }
    if (max)
        *max = fields[0];
    if (min)
        *min = fields[1];
    for (ArrayCacheRef_c& ref : refs)
        if (const unsigned number = ref.GetData())
            MLUnlock(number);
}

void TolixGrid::GetScalarMaxMinFields(int scalar, DataContainXD_c** max, DataContainXD_c** min) {
    DataScalar* record = Scalars()[scalar];
    const double stamp = GetVarUpdateTime(scalar);
    MaxMinFields(record->variableId, record->derivedIndex, scalar, kMaxima, stamp, max, min);
}

void TolixGrid::ReleaseScalarMaxMinFields(int scalar) {
    UnlockKey(maxMinCache_, 0, scalar, kMaxima);
    UnlockKey(maxMinCache_, 0, scalar, kMinima);
}

void TolixGrid::GetVectorMaxMinFields(int vector, DataContainXD_c** max, DataContainXD_c** min) {
    DataVector* record = Vectors()[vector];
    const double stamp = GetVectorUpdateTime(vector);
    MaxMinFields(record->variableId, record->derivedIndex, vector, kVectorMaxima, stamp, max, min);
}

void TolixGrid::ReleaseVectorMaxMinFields(int vector) {
    UnlockKey(maxMinCache_, 0, vector, kVectorMaxima);
    UnlockKey(maxMinCache_, 0, vector, kVectorMaxima + 1);
}

// Asks the scheme at each call; nothing is cached here.
int TolixGrid::GlobalMaxMin(int variableId, int derivedIndex, float& max, float& min) {
    return SchemeOf(derivedIndex)->GetGlobalMaxMin(variableId, &max, &min);
}

void TolixGrid::GetScalarGlobalMaxMin(int scalar, float& max, float& min) {
    DataScalar* record = Scalars()[scalar];
    GlobalMaxMin(record->variableId, record->derivedIndex, max, min);
}

void TolixGrid::GetVectorGlobalMaxMin(int vector, float& max, float& min) {
    DataVector* record = Vectors()[vector];
    GlobalMaxMin(record->variableId, record->derivedIndex, max, min);
}

DataContainXD_c* TolixGrid::GetCoordinates(int, int frame) {
    const FrameId id = CacheFrameId(this, locationsVary_, frame);
    ArrayCacheRef_c ref(&coordCache_, id, -2, -2);
    DataPoints_c* points = nullptr;
    if (const unsigned number = ref.GetData())
        points = MLLockObject<DataPoints_c>(kGridHandleTag, number);
    // Needed on a cache hit too, so that the counts belong to the frame whose points are returned.
    EnsureDims(frame);
    if (points == nullptr) {
        TXScheme* scheme = Scheme();
        const bool geographic = scheme->GetCoordSystem() == kCoordinatesSpherical;
        Coord_c* coord = GetCoordSystem();
        DataExtent extent;
        points = FillHandle(ref.DataSlot(), kGridHandleTag, MLPurgeFirst,
                            new (ML_HERE) DataPoints_c(nx_, ny_, nz_), [&](DataPoints_c* read) {
                                ClearSchemeErrors(scheme);
                                ReadFrameFor(scheme, frame, locationsVary_);
                                // The cast relies on a DataPoint being three floats in a row. The
                                // ranges include their last index, hence nx_ - 1.
                                scheme->GetXYZLocations(0, nx_ - 1, 0, ny_ - 1, 0, nz_ - 1,
                                                        reinterpret_cast<float*>(read->data));
                                CheckSchemeErrors(__FILE__, __LINE__, GetNameText(), scheme);
                                WidenBounds(PointsToCube(reinterpret_cast<float*>(read->data),
                                                         read->Count(), geographic, coord, extent));
                            });
        // Reached only after a fresh read, as a cached block has left extent unfilled. An unset
        // hook is skipped.
        MakeExtentAbsolute(extent, coord, geographic);
        if (auto setBox = AdapterServices().setBox)
            setBox(this, extent.xmax, extent.xmin, extent.ymax, extent.ymin, extent.zmax,
                   extent.zmin, geographic ? 1 : 0, points);
    }
    MLUnlock(*ref.DataSlot());
    return points;
}

void TolixGrid::ReleaseCoordinates(int, int frame) {
    UnlockKey(coordCache_, locationsVary_ ? FrameIdOf(this, frame) : 0, -2, -2);
}

DataContainXD_c* TolixGrid::GetScalarData(int scalar, int frame) {
    DataScalar* record = Scalars()[scalar];
    const FrameId id = CacheFrameId(this, record->timeVarying, frame);
    ArrayCacheRef_c ref(&scalarCache_, id, scalar, -2);
    DataValues_c* values = nullptr;
    if (const unsigned number = ref.GetData())
        values = MLLockObject<DataValues_c>(kGridHandleTag, number);
    const double stamp = GetVarUpdateTime(scalar);
    if (values == nullptr || ref.ValueDiffers(stamp)) {
        // The frame's counts must be set before the container is made and the ranges are built
        // from them.
        EnsureDims(frame);
        TXScheme* scheme = SchemeOf(record->derivedIndex);
        values = FillHandle(ref.DataSlot(), kGridHandleTag, MLPurgeFirst,
                            new (ML_HERE) DataValues_c(nx_, ny_, nz_), [&](DataValues_c* read) {
                                ClearSchemeErrors(scheme);
                                ReadFrameFor(scheme, frame, record->timeVarying);
                                scheme->GetVarAsScalar(record->variableId, 0, nx_ - 1, 0, ny_ - 1,
                                                       0, nz_ - 1, read->data);
                                CheckSchemeErrors(__FILE__, __LINE__, GetNameText(), scheme);
                            });
        // Done on each new read before the time is recorded, so cached values already carry their
        // missing marks.
        MissWhereUnplaced(values, frame);
        ref.SetValue(GetVarUpdateTime(scalar));
    }
    MLUnlock(*ref.DataSlot());
    return values;
}

void TolixGrid::MissWhereUnplaced(DataContainXD_c* values, int frame) {
    DataContainXD_c* coordinates = GetCoordinates(-1, frame);
    const DataPoint* points = coordinates ? coordinates->Points() : nullptr;
    float* data = values->Values();
    // The smaller count keeps both arrays in range, and a null array gives 0, which skips the
    // marking.
    const int64_t count = points && data ? std::min(coordinates->Count(), values->Count()) : 0;
    if (count > 0)
        ::MissWhereUnplaced(reinterpret_cast<const float*>(points), data, count);
    ReleaseCoordinates(-1, frame);
}

void TolixGrid::ReleaseScalarData(int scalar, int frame) {
    // The frame enters the key only for a varying scalar; a constant one is kept under frame id 0.
    DataScalar* record = Scalars()[scalar];
    UnlockKey(scalarCache_, record->timeVarying ? FrameIdOf(this, frame) : 0, scalar, -2);
}
