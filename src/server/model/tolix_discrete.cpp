/*
 * Serves a Tolix discrete scheme, a set of scattered points, as a data set whose locations,
 * values, extremes, lines and tags are read on demand. The array getters build a cache key from
 * frame and variable, lock the block held under it, and go to the library when that block is gone
 * or out of date. The matching release builds the same key again to unlock, so the two must agree
 * on it. Values at points are checked against the locations, and lines and tags against the
 * frame's point count.
 */
#include "server/tolix_discrete.h"

#include "server/coordinate_systems.h"
#include "server/data_class.h"
#include "server/data_file.h"
#include "server/data_set_kind.h"
#include "server/data_variables.h"
#include "server/frame_list.h"
#include "server/message_output.h"
#include "server/program_name.h"
#include "server/server_errors.h"
#include "server/server_link.h"

#include "link/back_messages.h"

#include "ssclib/coordinate_kinds.h"

#include "tolix/discrete.h"
#include "tolix/index_markers.h"
#include "tolix/variable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Last part of the key of an extremes field: 0 and 1 are a scalar's maxima and minima, 2 and 3 a
// vector's. Without the gap, scalar 1 and vector 1 would share a cached field.
constexpr int kMaxima = 0;
constexpr int kVectorMaxima = 2;
constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();

const char* ServerName() {
    // A null name becomes an empty text because the result is printed with %s, which must not be
    // given a null pointer.
    const char* name = ServerProgramName();
    return name ? name : "";
}

// Frees the arrays of a line record, then the record.
void ReleaseLineRecord(void* block) {
    // FillBlockHandle gets this as the release function in place of MLfree, since the record owns
    // two arrays that a plain MLfree of the block would leave behind.
    auto* record = static_cast<DataLineRecord*>(block);
    if (record == nullptr)
        return;
    MLfree(record->firstNodes);
    MLfree(record->secondNodes);
    *record = {};
    MLfree(record);
}

void ReleaseTagRecord(void* block) {
    auto* record = static_cast<DataTagRecord*>(block);
    if (record == nullptr)
        return;
    MLfree(record->texts);
    MLfree(record->nodeIds);
    *record = {};
    MLfree(record);
}

// Returns null for a count of zero or less, so a frame without lines gets null arrays beside its
// count of 0. The elements are not set here; callers fill those they count.
template <class T> T* Allocate(int64_t count) {
    if (count <= 0)
        return nullptr;
    return static_cast<T*>(MLmalloc(static_cast<size_t>(count) * sizeof(T), __FILE__, __LINE__));
}

} // namespace

// Announces the data set, loads its variables and frames, then asks once whether lines and tags
// exist and vary with time. The getters and releases build their keys from these stored answers
// and do not ask again.
TolixDiscrete::TolixDiscrete(const char* name, DataFile* file, Dataclass* dataClass,
                             TXDiscrete* scheme, int32_t indexInFile)
    : DataDiscrete(name, file, dataClass, indexInFile), TolixAdapter_c(scheme) {
    NewDataSetMsg message;
    message.name = GetNameText();
    message.classId = dataClass ? dataClass->GetId() : -1;
    message.dataSetId = GetId();
    message.kind = AnnouncedKind(GetKind(), false);
    SndBackMsg(message);

    schemeRef.LoadVariables(scheme, file ? file->GetId() : -1, GetId(), Scalars(), Vectors(), -1);
    if (scheme->GetLocConfig() == 0)
        schemeRef.timeVaryingGrid = 1;
    TolixSchemeRef_c::MakeFrames(scheme, file, this);
    SetCoordSystem(TolixSchemeRef_c::MakeCoord(scheme, file));

    linesExist_ = scheme->DoLinesExist() ? 1 : 0;
    if (linesExist_)
        linesVary_ = scheme->AreLinesTimeVariable() == 1 ? 1 : 0;
    tagsExist_ = scheme->DoTagsExist() ? 1 : 0;
    if (tagsExist_) {
        // Texts and node numbers share one cached record, so the tags count as varying when either
        // of them changes with time.
        tagsVary_ =
            scheme->AreTagValuesTimeVariable() == 1 || scheme->AreTagNodeIDsTimeVariable() == 1 ? 1
                                                                                                : 0;
        longestTag_ = scheme->GetMaxTagLength();
        tagVarId_ = scheme->GetTagVarID();
    }
    // Errors left by the queries above are dropped here, so that a refusal below is about the
    // point count alone.
    ClearSchemeErrors(scheme);
    // A point count the library cannot give refuses the data set now.
    if (GetNumPoints(0, 0) < 0)
        ThrowSchemeError(__FILE__, __LINE__, GetNameText(), scheme,
                         "The point count of frame 0 cannot be read");
}

TolixDiscrete::~TolixDiscrete() = default;

// The cast holds because the constructor accepts only a TXDiscrete and hands it to the adapter
// base.
TXDiscrete* TolixDiscrete::Points() const {
    return static_cast<TXDiscrete*>(Scheme());
}

double TolixDiscrete::GetVarUpdateTime(int scalar) {
    DataScalar* record = Scalars()[scalar];
    return UpdateTimeOf(this, record->variableId, record->derivedIndex);
}

void TolixDiscrete::GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                              float& zmin) {
    // The bounds are a by-product of reading locations, so frame 0 is fetched just to widen them
    // and is released at once. Later calls skip this once boundsSet_ is set.
    if (!boundsSet_) {
        int count = 0;
        GetLocations(0, 0, count);
        ReleaseLocations(0, 0);
    }
    CopyBounds(xmax, xmin, ymax, ymin, zmax, zmin);
}

int TolixDiscrete::IsModelRunning() {
    return ModelRunning(this);
}

void TolixDiscrete::SyncFrames() {
    SyncFramesOf(this);
}

// After this the next request for an array goes back to the library. The flags set by the
// constructor are not touched.
void TolixDiscrete::ForgetCachedArrays() {
    for (ArrayCache_c* cache : {&locations_, &scalarValues_, &maxMinFields_, &tags_, &lines_})
        ClearArrayCache(*cache);
}

// With fixed locations a request for frame 7 asks the library for frame 0; with varying ones it
// asks for frame 7 itself. A negative frame becomes 0. The result can be negative when the count
// cannot be read, so the getters test it before they size a block with it.
int TolixDiscrete::GetNumPoints(int, int frame) {
    TXDiscrete* scheme = Points();
    const int f = scheme->GetLocConfig() != 0 ? frame : 0;
    return scheme->GetNumPoints(static_cast<int32_t>(f < 0 ? 0 : f));
}

// The largest count over all frames, which sizes the extremes fields. The smallest is fetched only
// because the library call gives both.
int TolixDiscrete::GetMaxPoints(int) {
    int32_t most = 0;
    int32_t fewest = 0;
    Points()->GetNumPointsMaxMin(&most, &fewest);
    return most;
}

int TolixDiscrete::PointsOfFrame(int frame) {
    return GetNumPoints(0, frame);
}

// ---- Locations -------------------------------------------------------------------------------

float* TolixDiscrete::GetLocations(int selector, int frame, int& count) {
    TXDiscrete* scheme = Points();
    const FrameId id = CacheFrameId(this, scheme->GetLocConfig() != 0, frame);
    ArrayCacheRef_c ref(&locations_, id, -2, -2);
    float* locations = nullptr;
    // A handle number does not promise a block: when the lock gives null, the points are read
    // again below.
    if (const unsigned number = ref.GetData())
        locations = static_cast<float*>(MLLock(kGridHandleTag, number));
    // Set before the early return, so the caller gets the frame's count on a cache hit as well.
    count = GetNumPoints(selector, frame);
    if (locations != nullptr)
        return locations;
    if (count < 0) {
        char text[96];
        std::snprintf(text, sizeof text, "The point count of frame %d cannot be read", frame);
        ThrowSchemeError(__FILE__, __LINE__, GetNameText(), scheme, text);
    }

    const bool geographic = scheme->GetCoordSystem() == kCoordinatesSpherical;
    Coord_c* coord = GetCoordSystem();
    DataExtent extent;
    const int n = count;
    // At least one point is allotted, so an empty frame still has a block to cache.
    locations = static_cast<float*>(FillBlockHandle(
        ref.DataSlot(), kGridHandleTag, MLDefaultPriority,
        static_cast<size_t>(std::max(n, 1)) * 3 * sizeof(float), MLfree, [&](void* block) {
            auto* xyz = static_cast<float*>(block);
            ClearSchemeErrors(scheme);
            // The frame must be read first: the point count without a frame argument and the
            // locations below are those of the frame read last.
            ReadFrameFor(scheme, frame, scheme->GetLocConfig() != 0);
            // The read delivers the points of the frame read; the block
            // holds the points of the frame asked for.
            const int64_t written = 3 * static_cast<int64_t>(std::max(scheme->GetNumPoints(), 0));
            // Room and delivered size are both passed because they can differ. With 10 points
            // asked for and 12 in the frame read, the room is 30 floats but the library writes 36.
            ReadBounded(xyz, 3 * static_cast<int64_t>(n), written, kNoValue,
                        [&](float* out) { scheme->GetPointLocations(0, TXLastIndex, out); });
            CheckSchemeErrors(__FILE__, __LINE__, GetNameText(), scheme);
            // Converting inside the fill means that a cached block already holds cube coordinates
            // and is not converted twice.
            WidenBounds(PointsToCube(xyz, n, geographic, coord, extent));
        }));
    // The extent was gathered relative to the coordinate origin, so it is made absolute before it
    // goes out through widenGlobal. A cached block returns earlier, so this runs only after a
    // read.
    MakeExtentAbsolute(extent, coord, geographic);
    if (auto widen = AdapterServices().widenGlobal)
        widen(extent.xmax, extent.xmin, extent.ymax, extent.ymin, extent.zmax, extent.zmin,
              geographic ? 1 : 0);
    return locations;
}

// Fixed locations are kept under frame id 0, so the frame enters the key only when they vary.
void TolixDiscrete::ReleaseLocations(int, int frame) {
    UnlockKey(locations_, Points()->GetLocConfig() != 0 ? FrameIdOf(this, frame) : 0, -2, -2);
}

// ---- Values ----------------------------------------------------------------------------------

float* TolixDiscrete::GetScalarData(int scalar, int frame) {
    DataScalar* record = Scalars()[scalar];
    const FrameId id = CacheFrameId(this, record->timeVarying, frame);
    ArrayCacheRef_c ref(&scalarValues_, id, scalar, -2);
    float* values = nullptr;
    if (const unsigned number = ref.GetData())
        values = static_cast<float*>(MLLock(kGridHandleTag, number));
    // The update time is checked even when the block is there, so values rewritten since the last
    // read are read again.
    const double stamp = GetVarUpdateTime(scalar);
    if (values != nullptr && !ref.ValueDiffers(stamp))
        return values;

    // derivedIndex picks the scheme that holds the variable, which need not be the one that holds
    // the points. Its errors, frame and sizes are therefore asked of that scheme.
    TXScheme* scheme = SchemeOf(record->derivedIndex);
    const int count = GetNumPoints(scalar, frame);
    if (count < 0) {
        char text[96];
        std::snprintf(text, sizeof text, "The point count of frame %d cannot be read", frame);
        // Uses Scheme() rather than scheme, because the count came from the data set's own points
        // and so did the error.
        ThrowSchemeError(__FILE__, __LINE__, GetNameText(), Scheme(), text);
    }
    values = static_cast<float*>(FillBlockHandle(
        ref.DataSlot(), kGridHandleTag, MLDefaultPriority,
        static_cast<size_t>(std::max(count, 1)) * sizeof(float), MLfree, [&](void* block) {
            ClearSchemeErrors(scheme);
            ReadFrameFor(scheme, frame, record->timeVarying);
            // A variable of the lines, or a frame of another point count,
            // delivers other counts than the block holds.
            const int32_t readFrame = scheme->GetCurrentReadFrame();
            int32_t points = 0;
            scheme->GetNumPoints(readFrame < 0 ? 0 : readFrame, &points, nullptr, nullptr);
            int64_t written = points;
            // The larger of the two sizes is taken. A variable of 150 line values in a frame of
            // 100 points gives written 150 against a room of 100 for that frame.
            if (TXVar_c* variable = scheme->GetVarRec(record->variableId))
                written = std::max<int64_t>(written, variable->GetSizeofVarFramePoints(readFrame));
            ReadBounded(static_cast<float*>(block), count, written, kNoValue, [&](float* out) {
                static_cast<TXDiscrete*>(scheme)->GetVarAsScalar(record->variableId, 0, TXLastIndex,
                                                                 out);
            });
            CheckSchemeErrors(__FILE__, __LINE__, GetNameText(), scheme);
        }));
    // The values of missing points are missing, so that nothing drawn from them reaches for the
    // points (a variable of the lines has no values of the points).
    if (TXVar_c* variable = scheme->GetVarRec(record->variableId);
        variable != nullptr && scheme->IsNodeVar(variable) == 1) {
        // The locations are locked only for this step. The smaller count is used because points
        // and values are separate blocks with their own lengths.
        int placed = 0;
        const float* xyz = GetLocations(scalar, frame, placed);
        MissWhereUnplaced(xyz, values, std::min(placed, count));
        ReleaseLocations(scalar, frame);
    }
    // Recorded after the fill, so a read that throws does not mark its block as up to date.
    ref.SetValue(GetVarUpdateTime(scalar));
    return values;
}

void TolixDiscrete::ReleaseScalarData(int scalar, int frame) {
    DataScalar* record = Scalars()[scalar];
    UnlockKey(scalarValues_, record->timeVarying ? FrameIdOf(this, frame) : 0, scalar, -2);
}

// Serves scalars and vectors alike. A field spans all frames, so the frame part of its key is 0
// and it has GetMaxPoints() places. kindMax is the key of the maxima and kindMax + 1 that of the
// minima: a vector passes 2 and uses 2 and 3.
void TolixDiscrete::MaxMinFields(int variableId, int derivedIndex, int index, int kindMax,
                                 int& maxStamp, int& minStamp, bool checkTime, double stamp,
                                 int& count, float** maximum, float** minimum) {
    count = GetMaxPoints();
    ArrayCacheRef_c refs[2] = {{&maxMinFields_, 0, index, kindMax},
                               {&maxMinFields_, 0, index, kindMax + 1}};
    float* fields[2] = {nullptr, nullptr};
    for (int m = 0; m < 2; ++m)
        if (const unsigned number = refs[m].GetData())
            fields[m] = static_cast<float*>(MLLock(kGridHandleTag, number));
    TXScheme* scheme = SchemeOf(derivedIndex);
    TXVar_c* variable = scheme->GetVarRec(variableId);
    // A variable may have more values than there are points, so the size given to ReadBounded is
    // the larger of both.
    const int64_t written =
        std::max<int64_t>(count, variable != nullptr ? variable->GetMaxSizeofVarPoints() : 0);
    int* stamps[2] = {&maxStamp, &minStamp};
    const int n = count;
    for (int m = 0; m < 2; ++m) {
        const bool fresh = *stamps[m] == generation && fields[m] != nullptr &&
                           !(checkTime && refs[m].ValueDiffers(stamp));
        if (fresh)
            continue;
        const int wantMax = m == 0 ? 1 : 0;
        fields[m] = static_cast<float*>(FillBlockHandle(
            refs[m].DataSlot(), kGridHandleTag, MLDefaultPriority,
            static_cast<size_t>(std::max(n, 1)) * sizeof(float), MLfree, [&](void* block) {
                ClearSchemeErrors(scheme);
                ReadBounded(static_cast<float*>(block), n, written, kNoValue, [&](float* out) {
                    scheme->GetVarMaxMin(variableId, wantMax, 0, TXLastIndex, 0, 0, 0, 0, out);
                });
                CheckSchemeErrors(__FILE__, __LINE__, GetNameText(), scheme);
            }));
        if (checkTime)
            refs[m].SetValue(stamp);
        *stamps[m] = generation;
    }
    // Both fields are prepared even if the caller passes null for one, which is why the release
    // functions unlock both.
    if (maximum)
        *maximum = fields[0];
    if (minimum)
        *minimum = fields[1];
}

void TolixDiscrete::GetScalarMaxMinFields(int scalar, int& count, float** maximum,
                                          float** minimum) {
    DataScalar* record = Scalars()[scalar];
    const double stamp = GetVarUpdateTime(scalar);
    MaxMinFields(record->variableId, record->derivedIndex, scalar, kMaxima, scalarMaxStamp_,
                 scalarMinStamp_, true, stamp, count, maximum, minimum);
}

void TolixDiscrete::ReleaseScalarMaxMinFields(int scalar) {
    UnlockKey(maxMinFields_, 0, scalar, kMaxima);
    UnlockKey(maxMinFields_, 0, scalar, kMaxima + 1);
}

void TolixDiscrete::GetVectorMaxMinFields(int vector, int& count, float** maximum,
                                          float** minimum) {
    DataVector* record = Vectors()[vector];
    MaxMinFields(record->variableId, record->derivedIndex, vector, kVectorMaxima, vectorMaxStamp_,
                 vectorMinStamp_, false, 0.0, count, maximum, minimum);
}

void TolixDiscrete::ReleaseVectorMaxMinFields(int vector) {
    UnlockKey(maxMinFields_, 0, vector, kVectorMaxima);
    UnlockKey(maxMinFields_, 0, vector, kVectorMaxima + 1);
}

// ---- Lines and tags --------------------------------------------------------------------------

DataLineRecord* TolixDiscrete::GetLineData(int frame) {
    // Null means that the data set has no lines at all; a frame that merely has none gives a
    // record with count 0.
    if (!linesExist_)
        return nullptr;
    const FrameId id = CacheFrameId(this, linesVary_, frame);
    ArrayCacheRef_c ref(&lines_, id, -2, -2);
    if (const unsigned number = ref.GetData())
        if (void* held = MLLock(kGridHandleTag, number))
            return static_cast<DataLineRecord*>(held);
    TXDiscrete* scheme = Points();
    const int points = PointsOfFrame(frame);
    auto* record = static_cast<DataLineRecord*>(FillBlockHandle(
        ref.DataSlot(), kGridHandleTag, MLDefaultPriority, sizeof(DataLineRecord),
        ReleaseLineRecord, [&](void* block) {
            auto* lines = static_cast<DataLineRecord*>(block);
            ClearSchemeErrors(scheme);
            ReadFrameFor(scheme, frame, linesVary_);
            const int32_t count = scheme->GetNumLines(frame);
            if (count < 0) {
                char text[96];
                std::snprintf(text, sizeof text, "The line count of frame %d cannot be read",
                              frame);
                ThrowSchemeError(__FILE__, __LINE__, GetNameText(), scheme, text);
            }
            // Line l has its two node numbers at 2l and 2l + 1. A failed read sets them all to -1,
            // and the loop below then drops every line, so the frame comes out without lines
            // instead of raising an error.
            std::vector<int32_t> pairs(2 * static_cast<size_t>(count), -1);
            if (count > 0 && scheme->GetLineNodeIDs(0, count - 1, pairs.data()) == -1)
                std::fill(pairs.begin(), pairs.end(), -1);
            ClearSchemeErrors(scheme);
            lines->firstNodes = Allocate<int32_t>(count);
            lines->secondNodes = Allocate<int32_t>(count);
            int kept = 0;
            for (int32_t l = 0; l < count; ++l) {
                const int32_t a = pairs[2 * static_cast<size_t>(l)];
                const int32_t b = pairs[2 * static_cast<size_t>(l) + 1];
                // With 5 points, the pairs 0-1, 4-5 and 2-3 keep the first and third, since 5 is
                // outside 0 to 4. The third moves to place 1, so the kept lines lie without gaps.
                if (a < 0 || a >= points || b < 0 || b >= points)
                    continue;
                lines->firstNodes[kept] = a;
                lines->secondNodes[kept] = b;
                ++kept;
            }
            lines->count = kept;
            if (kept < count)
                msgprintf(0, 0,
                          "%s: %d of %d lines of data set '%s' in frame %d join points outside "
                          "its %d points and are left out\n",
                          ServerName(), static_cast<int>(count) - kept, static_cast<int>(count),
                          GetNameText(), frame, points);
        }));
    return record;
}

// Without lines the getter locked nothing, so there is nothing to unlock.
void TolixDiscrete::ReleaseLineData(int frame) {
    if (linesExist_)
        UnlockKey(lines_, linesVary_ ? FrameIdOf(this, frame) : 0, -2, -2);
}

DataTagRecord* TolixDiscrete::GetTagData(int frame) {
    if (!tagsExist_)
        return nullptr;
    const FrameId id = CacheFrameId(this, tagsVary_, frame);
    ArrayCacheRef_c ref(&tags_, id, -2, -2);
    if (const unsigned number = ref.GetData())
        if (void* held = MLLock(kGridHandleTag, number))
            return static_cast<DataTagRecord*>(held);
    TXDiscrete* scheme = Points();
    const int points = PointsOfFrame(frame);
    // A text takes exactly width characters with no byte added for an end mark, so a reader must
    // use width to bound it. With width 0 the record has node numbers only.
    const int width = longestTag_ > 0 ? longestTag_ : 0;
    auto* record = static_cast<DataTagRecord*>(FillBlockHandle(
        ref.DataSlot(), kGridHandleTag, MLDefaultPriority, sizeof(DataTagRecord), ReleaseTagRecord,
        [&](void* block) {
            auto* tags = static_cast<DataTagRecord*>(block);
            ClearSchemeErrors(scheme);
            ReadFrameFor(scheme, frame, tagsVary_);
            const int32_t count = scheme->GetNumTags(frame);
            if (count < 0) {
                char text[96];
                std::snprintf(text, sizeof text, "The tag count of frame %d cannot be read", frame);
                ThrowSchemeError(__FILE__, __LINE__, GetNameText(), scheme, text);
            }
            std::vector<int32_t> ids(static_cast<size_t>(count), -1);
            std::vector<char> texts(static_cast<size_t>(count) * width, '\0');
            // The two failures end differently: node numbers of -1 drop every tag, while blanked
            // texts leave the tags in place with nothing to show.
            if (count > 0 && scheme->GetTagNodeIDs(0, count - 1, ids.data()) == -1)
                std::fill(ids.begin(), ids.end(), -1);
            if (count > 0 && width > 0 &&
                scheme->GetVar(tagVarId_, 0, count - 1, 0, width - 1, texts.data()) == -1)
                std::fill(texts.begin(), texts.end(), '\0');
            // The fallbacks above have dealt with both failures, so their errors must not linger
            // for a later check to raise.
            ClearSchemeErrors(scheme);
            tags->width = width;
            tags->texts = Allocate<char>(static_cast<int64_t>(count) * width);
            tags->nodeIds = Allocate<int32_t>(count);
            int kept = 0;
            for (int32_t t = 0; t < count; ++t) {
                const int32_t node = ids[static_cast<size_t>(t)];
                if (node < 0 || node >= points)
                    continue;
                tags->nodeIds[kept] = node;
                // A text moves together with its node number. With width 8, the third kept tag is
                // written at byte 2 * 8 = 16, wherever it stood in the file.
                if (width > 0)
                    std::memcpy(tags->texts + static_cast<size_t>(kept) * width,
                                texts.data() + static_cast<size_t>(t) * width,
                                static_cast<size_t>(width));
                ++kept;
            }
            tags->count = kept;
            // Reported once per read, since a cached record returns before this point.
            if (kept < count)
                msgprintf(0, 0,
                          "%s: %d of %d tags of data set '%s' in frame %d name points outside "
                          "its %d points and are left out\n",
                          ServerName(), static_cast<int>(count) - kept, static_cast<int>(count),
                          GetNameText(), frame, points);
        }));
    return record;
}

// tagsVary_ picks the same key as in GetTagData; under another key the record would stay locked.
void TolixDiscrete::ReleaseTagData(int frame) {
    if (tagsExist_)
        UnlockKey(tags_, tagsVary_ ? FrameIdOf(this, frame) : 0, -2, -2);
}
