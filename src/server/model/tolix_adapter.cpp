#include "server/tolix_adapter.h"

#include "server/data_set.h"
#include "server/derived_jobs.h"
#include "server/frame_list.h"
#include "server/server_errors.h"
#include "server/server_state.h"

#include "ssclib/debug_log.h"

#include "tolix/scheme.h"

#include <cstdio>
#include <vector>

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

void TolixAdapter_c::SyncFramesOf(DataSet* dataSet) {
    FrameList_c* frames = dataSet->GetFrameList();
    TXScheme* scheme = Scheme();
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
