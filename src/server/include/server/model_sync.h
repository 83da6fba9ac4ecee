#pragma once

#include <cstdint>

// The model synchronisation registry. A data set that a running model may
// still be writing is registered when its frame list is made. Before the time
// line takes a step, the registry brings the data sets that stand at the edge
// of their frames up to date with their files; with model synchronisation
// switched on it also tells the animation to hold at that edge while the
// model runs.

class DataSet;

// What the registry asks of a data set's frame list.
class ModelSyncFrameList {
public:
    virtual ~ModelSyncFrameList() = default;
    // Nonzero while the frame list has users.
    virtual int IsInUseNow() = 0;
    // Where the current time stands: 0 the first frame, 1 the last frame,
    // 2 the only frame; other values elsewhere or no frames.
    virtual int GetTimeState() = 0;
};

// What the registry asks of the data file that holds a data set.
class ModelSyncDataFile {
public:
    virtual ~ModelSyncDataFile() = default;
    // Brings the data set's frames up to date with its file.
    virtual void SyncDataSet(DataSet* dataSet) = 0;
    // Nonzero while the model that writes the data set runs.
    virtual int IsModelRunning(DataSet* dataSet) = 0;
};

// Step kinds of ModelSyncCheck.
enum ModelSyncStep {
    ModelSyncBackward = 0,
    ModelSyncJump = 1,
    ModelSyncForward = 2,
};

// The registration of one data set; the data set owns it, and destroying it
// removes the entry. A registration that could not be entered removes
// nothing.
class MSregisterModelData {
public:
    MSregisterModelData(ModelSyncFrameList* frameList, ModelSyncDataFile* dataFile,
                        DataSet* dataSet);
    ~MSregisterModelData();
    MSregisterModelData(const MSregisterModelData&) = delete;
    MSregisterModelData& operator=(const MSregisterModelData&) = delete;

    uint32_t Id() const { return id_; }

private:
    uint32_t id_ = 0;
};

// One entry of the registry.
struct ModelSyncEntry {
    uint32_t id = 0;
    ModelSyncFrameList* frameList = nullptr;
    ModelSyncDataFile* dataFile = nullptr;
    DataSet* dataSet = nullptr;
};

// The switch (0 off at start).
int GetModelSync();
void SetModelSync(int on);

// The check before a step of the time line; nonzero: hold the animation.
int ModelSyncCheck(int stepKind);

// Registry operations.
int AddModelData(const ModelSyncEntry& entry);
void RemoveModelData(uint32_t id);
ModelSyncEntry* FindModelData(uint32_t id);
// -1, 0 or 1, comparing ids as unsigned numbers.
int CompareModelIds(const void* a, const void* b);

// The registry's state, for inspection.
int ModelSyncCount();
int ModelSyncCapacity();
const ModelSyncEntry* ModelSyncEntries();
