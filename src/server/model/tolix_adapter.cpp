#include "server/tolix_adapter.h"

#include "server/coordinate_systems.h"
#include "server/data_set.h"
#include "server/derived_jobs.h"
#include "server/frame_list.h"
#include "server/message_output.h"
#include "server/program_name.h"
#include "server/server_errors.h"
#include "server/server_link.h"
#include "server/server_state.h"

#include "ssclib/debug_log.h"
#include "ssclib/nanq.h"
#include "ssclib/ss_error.h"

#include "ssclib/angles.h"
#include "tolix/coordinate_limit.h"
#include "tolix/scheme.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {} // namespace

TolixAdapter_c::~TolixAdapter_c() {
    for (int i = 0; i < derivedSchemes.Count(); ++i) {
        TXScheme* derived = derivedSchemes[i];
        derivedSchemes[i] = nullptr;
        if (derived != nullptr)
            DerivedForgetScheme(derived);
    }
    derivedSchemes.Clear();
}

TXScheme* TolixAdapter_c::SchemeOf(int derivedIndex) {
    if (derivedIndex < 0)
        return schemeRef.scheme;
    return derivedSchemes[derivedIndex];
}

int TolixAdapter_c::RunStartedOver() const {
    if (newRunWaiting)
        return 1;
    return Scheme() != nullptr && Scheme()->GetRunRestarts() != runRestartsTaken ? 1 : 0;
}

namespace {

// The times of every frame of the scheme's run; none while it has no frame or a time is not
// written yet.
std::vector<double> RunTimes(TXScheme* scheme) {
    try {
        if (TolixSchemeRef_c::GetFrameCount(scheme) > 0)
            return TolixSchemeRef_c::GetTimeChart(scheme);
    } catch (ErrData_BadTimeChart&) {
    }
    return {};
}

} // namespace

void TolixAdapter_c::RenewFrames(DataSet* dataSet, const std::vector<double>& times) {
    ForgetCachedArrays();
    ++generation;
    // Every frame gets a new id, whatever its time: what is kept under the old ids holds the
    // old run's values.  Without times the list keeps its own, of which nothing can be read.
    FrameList_c* frames = dataSet->GetFrameList();
    try {
        if (frames != nullptr)
            frames->Renew(static_cast<int>(times.size()), times.empty() ? nullptr : times.data(),
                          dataSet->GetNameText());
    } catch (ssError&) {
        ssDebugPrintf("Data set %s: its frames cannot be renewed", dataSet->GetNameText());
    }
}

void TolixAdapter_c::TakeNewRun(DataSet* dataSet) {
    TXScheme* scheme = Scheme();
    const bool anotherRun = scheme->GetRunRestarts() != runRestartsTaken;
    runRestartsTaken = scheme->GetRunRestarts();
    const char* refusal = scheme->GetNewRunRefusal();
    if (anotherRun && refusal[0] != '\0') {
        newRunWaiting = false;
        RenewFrames(dataSet, {});
        char text[600];
        std::snprintf(text, sizeof text, "Data set %.64s cannot be followed: %.400s\n",
                      dataSet->GetNameText(), refusal);
        TellUser(text);
        return;
    }
    // Nothing read of the old run is drawn again from the moment a new run is seen, whether or
    // not it has a frame yet; the list takes the new run's times once they are all written.
    const std::vector<double> times = RunTimes(scheme);
    if (anotherRun || !times.empty())
        RenewFrames(dataSet, times);
    newRunWaiting = times.empty();
    // Told once the list holds the new run's times: the user never reads the old run's times
    // under the message.
    if (newRunWaiting)
        return;
    char text[600];
    std::snprintf(text, sizeof text,
                  "Data set %.64s was started over: its frames are those of the new run\n",
                  dataSet->GetNameText());
    TellUser(text);
}

void TolixAdapter_c::TellUser(const char* text) {
    puprintf(0, 0, kServerPopupFailure, "%s", text);
    // A stand-alone run's pop-ups reach only its log: the user reads it on the error stream.
    if (StandAloneMode()) {
        const char* program = ServerProgramName();
        std::fprintf(stderr, "%s: %s", program != nullptr ? program : "", text);
        std::fflush(stderr);
    }
}

void TolixAdapter_c::SyncFramesOf(DataSet* dataSet) {
    FrameList_c* frames = dataSet->GetFrameList();
    TXScheme* scheme = Scheme();
    if (RunStartedOver()) {
        TakeNewRun(dataSet);
        // While the new run's times are not all written the list keeps its own.
        if (newRunWaiting)
            return;
    }
    const int count = TolixSchemeRef_c::GetFrameCount(scheme);
    if (frames == nullptr || frames->GetNumFrames() == count)
        return;
    try {
        // A running model only adds frames: while the list's times are the
        // scheme's first ones, only the new times are handed over, so that a
        // frame costs the same however many came before it.
        const TimeChart_c* chart = frames->GetChart();
        const int known = frames->GetNumFrames();
        if (chart != nullptr && known > 0 && known < count &&
            scheme->GetTime(0, nullptr) == chart->GetFirst() &&
            scheme->GetTime(known - 1, nullptr) == chart->GetLast()) {
            const std::vector<double> added = TolixSchemeRef_c::GetTimeChart(scheme, known);
            if (frames->AppendTimes(static_cast<int>(added.size()), added.data(),
                                    dataSet->GetNameText())) {
                ++generation;
                return;
            }
        }
        const std::vector<double> times = TolixSchemeRef_c::GetTimeChart(scheme);
        if (times.empty())
            return;
        frames->SetTimes(static_cast<int>(times.size()), times.data(), dataSet->GetNameText());
    } catch (ErrData_BadTimeChart&) {
        ssDebugPrintf("Data set %s: its frame times are not complete yet", dataSet->GetNameText());
        return;
    }
    ++generation;
}

double TolixAdapter_c::UpdateTimeOf(DataSet* dataSet, int variableId, int derivedIndex) {
    TXScheme* scheme = SchemeOf(derivedIndex);
    FrameList_c* frames = dataSet->GetFrameList();
    const int index = frames ? frames->GetCurrentIndex() : -1;
    return scheme->GetVarUpdateTime(variableId, index);
}

int TolixAdapter_c::ModelRunning(DataSet* dataSet) {
    const int flag = Scheme()->GetModelRunning();
    if (Server().debugFlags != 0)
        std::printf("%s ModelRunningFlag = %d \n", dataSet->GetNameText(), flag);
    return flag == 1 ? 1 : 0;
}

TolixAdapter_c* TolixAdapterOf(DataSet* dataSet) {
    return dynamic_cast<TolixAdapter_c*>(dataSet);
}

FrameId FrameIdOf(DataSet* dataSet, int frame) {
    FrameId id = -1;
    if (FrameList_c* frames = dataSet->GetFrameList())
        frames->GetFrameId(&id, frame);
    return id;
}

FrameId CacheFrameId(DataSet* dataSet, bool varies, int& frame) {
    if (varies)
        return FrameIdOf(dataSet, frame);
    frame = 0;
    return 0;
}

void ReadFrameFor(TXScheme* scheme, int frame, bool varies) {
    if (scheme->ReadFrame(frame, 2) == -1 && !varies)
        ClearSchemeErrors(scheme);
}

void UnlockKey(ArrayCache_c& cache, int frameId, int index, int kind) {
    ArrayCacheRef_c ref(&cache, frameId, index, kind);
    if (const unsigned number = ref.GetData())
        MLUnlock(number);
}

CubeBounds PointsToCube(float* xyz, int64_t count, bool geographic, Coord_c* coord,
                        DataExtent& extent) {
    CubeBounds bounds;
    for (int64_t n = 0; n < count; ++n) {
        float* point = xyz + 3 * n;
        // A point with a coordinate that is missing (the fill value, NaN) or past the
        // coordinate limit is missing: it has no place in the cube, and takes no part in the
        // extent.
        if (!TXIsPlaceableCoordinate(point[0]) || !TXIsPlaceableCoordinate(point[1]) ||
            !TXIsPlaceableCoordinate(point[2])) {
            point[0] = point[1] = point[2] = NANQ_c::Nan();
            continue;
        }
        extent.Widen(point[0], point[1], point[2]);
        double x = point[0], y = point[1], z = point[2];
        if (geographic) {
            x *= kRadiansPerDegree;
            y *= kRadiansPerDegree;
        }
        double cx = x, cy = y, cz = z;
        if (coord)
            coord->DataToCube(x, y, z, cx, cy, cz);
        point[0] = static_cast<float>(cx);
        point[1] = static_cast<float>(cy);
        point[2] = static_cast<float>(cz);
        // Only real points widen the displayed bounds.
        if (std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(point[2]))
            bounds.Widen(point[0], point[1], point[2]);
    }
    return bounds;
}

void MissWhereUnplaced(const float* xyz, float* values, int64_t count) {
    for (int64_t n = 0; n < count; ++n) {
        const float* point = xyz + 3 * n;
        if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2]))
            values[n] = NANQ_c::Fill.f;
    }
}

void MakeExtentAbsolute(DataExtent& extent, Coord_c* coord, bool geographic) {
    double ox = 0.0, oy = 0.0, oz = 0.0;
    if (coord)
        coord->GetOffsets(ox, oy, oz);
    extent.MakeAbsolute(ox, oy, oz, geographic ? 1 : 0);
}

HeldLock::HeldLock(ArrayCache_c* cache, int frameId, int index, int kind, int tag)
    : ref_(cache, frameId, index, kind) {
    const unsigned number = ref_.GetData();
    if (number != 0) {
        // A committed handle is locked even when its contents were purged.
        contents_ = MLLock(tag, number);
        locked_ = number;
    }
}

HeldLock::~HeldLock() {
    if (locked_ != 0)
        MLUnlock(locked_);
}
