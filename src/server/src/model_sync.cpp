/*
 * Keeps a registry of data sets and, when the animation steps, has their data files sync the ones
 * whose frame list stands in the matching state. A handle enters its data set on construction and
 * takes it out on destruction. The registry is one array kept sorted by id, because lookups search
 * it by halves. ModelSyncCheck walks that array and returns 1 when a running model is to hold the
 * step. Entries borrow their pointers, so the frame list, data file and data set must stay alive
 * as long as the handle.
 */
#include "server/model_sync.h"

#include "server/interrupt_holds.h"
#include "server/memory_manager.h"
#include "server/message_output.h"
#include "server/program_name.h"

#include "ssclib/ss_error.h"

#include <cstdlib>

namespace {

int modelSync = 0;
// The registry lives for the whole run; it is never freed.
ModelSyncEntry* entries = nullptr;
int entryCount = 0;
int entryCapacity = 0;
uint32_t idCounter = 0;

const char* Name() {
    const char* name = ServerProgramName();
    return name ? name : "";
}

void SortEntries() {
    if (entryCount > 1)
        std::qsort(entries, static_cast<size_t>(entryCount), sizeof(ModelSyncEntry),
                   CompareModelIds);
}

} // namespace

// Compares instead of subtracting: 3000000000 - 1 converted to a 32-bit int is negative and would
// sort the larger id first. The sort and the search must share this order.
int CompareModelIds(const void* a, const void* b) {
    const uint32_t left = static_cast<const ModelSyncEntry*>(a)->id;
    const uint32_t right = static_cast<const ModelSyncEntry*>(b)->id;
    return left < right ? -1 : (left > right ? 1 : 0);
}

int AddModelData(const ModelSyncEntry& entry) {
    try {
        // The array grows by one slot, and only when no slot is spare. Count and capacity change
        // after the reallocation, so a throw leaves both as they were and the caller gets 0.
        if (entryCapacity < entryCount + 1) {
            const size_t size = sizeof(ModelSyncEntry) * static_cast<size_t>(entryCount + 1);
            entries = static_cast<ModelSyncEntry*>(MLrealloc(entries, size, "modelsync", 213));
            entryCapacity = entryCount + 1;
        }
    } catch (ssError& error) {
        error.Report();
        msgprintf(0, 0, "%s: AddModelData: Unable to allocate memory\n", Name());
        return 0;
    }
    entries[entryCount] = entry;
    ++entryCount;
    SortEntries();
    return 1;
}

// Ids are counted up from 1, so 0 stands for no entry. The result points into the array: a later
// add or remove may move or reorder what it points to.
ModelSyncEntry* FindModelData(uint32_t id) {
    if (id == 0 || entries == nullptr)
        return nullptr;
    ModelSyncEntry key;
    key.id = id;
    return static_cast<ModelSyncEntry*>(std::bsearch(&key, entries, static_cast<size_t>(entryCount),
                                                     sizeof(ModelSyncEntry), CompareModelIds));
}

// With ids 3, 5 and 8, removing 5 sorts the array to 3, 8, UINT32_MAX and the count drops to 2.
// The capacity stays 3, so the next add reuses the last slot without allocating. An unknown id
// changes nothing.
void RemoveModelData(uint32_t id) {
    ModelSyncEntry* entry = FindModelData(id);
    if (entry == nullptr)
        return;
    // The largest id sorts last, where the count no longer reaches.
    entry->id = UINT32_MAX;
    SortEntries();
    --entryCount;
}

MSregisterModelData::MSregisterModelData(ModelSyncFrameList* frameList, ModelSyncDataFile* dataFile,
                                         DataSet* dataSet) {
    SigHold hold;
    id_ = ++idCounter;
    ModelSyncEntry entry;
    entry.id = id_;
    entry.frameList = frameList;
    entry.dataFile = dataFile;
    entry.dataSet = dataSet;
    // The id stays with the handle either way; one that was never entered
    // is not found when the handle goes.
    if (!AddModelData(entry))
        msgprintf(0, 0, "%s: MSregisterModelData: Unable to add model data to list\n", Name());
}

MSregisterModelData::~MSregisterModelData() {
    SigHoldQuiet hold;
    RemoveModelData(id_);
}

int GetModelSync() {
    return modelSync;
}

void SetModelSync(int on) {
    SigHold hold;
    modelSync = on;
}

int ModelSyncCheck(int stepKind) {
    SigHold hold;
    int result = 0;
    for (int i = 0; i < entryCount; ++i) {
        const ModelSyncEntry entry = entries[i];
        if (entry.frameList == nullptr || !entry.frameList->IsInUseNow())
            continue;
        const int state = entry.frameList->GetTimeState();
        // Only a step that runs this test can set the result; jumps and state 2 sync without
        // holding. With modelSync off the data file is not even asked. The test comes before the
        // sync, so it sees the model as it was before new data is taken in.
        const auto runningTest = [&] {
            if (modelSync && entry.dataFile->IsModelRunning(entry.dataSet))
                result = 1;
        };
        if (state == 0) {
            if (stepKind == ModelSyncBackward) {
                runningTest();
                entry.dataFile->SyncDataSet(entry.dataSet);
            } else if (stepKind == ModelSyncJump) {
                entry.dataFile->SyncDataSet(entry.dataSet);
            }
        } else if (state == 1) {
            if (stepKind == ModelSyncForward) {
                runningTest();
                entry.dataFile->SyncDataSet(entry.dataSet);
            } else if (stepKind == ModelSyncJump) {
                entry.dataFile->SyncDataSet(entry.dataSet);
            }
        } else if (state == 2) {
            // The only frame is the first and the last at once: a data set loaded with one frame
            // takes in what its model publishes before any step, as one at either end does. It
            // does not hold the animation.
            if (stepKind == ModelSyncForward || stepKind == ModelSyncBackward ||
                stepKind == ModelSyncJump ||
                (modelSync && entry.dataFile->IsModelRunning(entry.dataSet)))
                entry.dataFile->SyncDataSet(entry.dataSet);
        }
    }
    return result;
}

int ModelSyncCount() {
    return entryCount;
}

int ModelSyncCapacity() {
    return entryCapacity;
}

const ModelSyncEntry* ModelSyncEntries() {
    return entries;
}
