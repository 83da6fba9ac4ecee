#pragma once

#include "server/array_cache.h"
#include "server/frame_list.h"
#include "server/interrupt_holds.h"
#include "server/memory_handles.h"
#include "server/tolix_data_file.h"

#include "ssclib/inf_array.h"

#include <cstring>
#include <memory>
#include <vector>

// What the three scheme adapters (TolixGrid, TolixTIN, TolixDiscrete) share:
// their opened scheme, the derived schemes merged into them, the generation
// that counts how often a running model gave them new frames, and the way
// they fill purgeable memory handles with what they read.

class Coord_c;
class TXScheme;
class DataSet;
struct CubeBounds;

class TolixAdapter_c {
public:
    explicit TolixAdapter_c(TXScheme* scheme) : schemeRef(scheme) {}
    // Gives every merged derived scheme back to the derived-variable jobs,
    // which close it and delete its files.
    virtual ~TolixAdapter_c();
    TolixAdapter_c(const TolixAdapter_c&) = delete;
    TolixAdapter_c& operator=(const TolixAdapter_c&) = delete;

    // The scheme that holds a variable: the adapter's own for derived index
    // -1, else that merged derived scheme (a bad index raises the list's
    // error).
    TXScheme* SchemeOf(int derivedIndex);
    TXScheme* Scheme() const { return schemeRef.scheme; }

    // When the scheme has another number of frames than the data set's frame
    // list, the list takes the scheme's times (frames whose times remain
    // keep their ids) and the generation rises. Times a writer has not
    // completed yet are left for a later look. When the scheme's data set
    // was started over (a new model run into the same files), the list takes
    // the new run's times, or keeps its own while the new run has none, with
    // new ids for every frame, and nothing read of the old run stays cached;
    // the user is told in a pop-up once the list holds the new run's times.
    void SyncFramesOf(DataSet* dataSet);
    // 1 when the scheme found its data set started over since the data set's
    // frame list last took it in, or the list still waits for the new run's
    // times.
    int RunStartedOver() const;
    // The update time of a variable at the frame the time line shows (the
    // scheme's current read frame without a frame list).
    double UpdateTimeOf(DataSet* dataSet, int variableId, int derivedIndex);
    // The running-model flag of the scheme; with the server's debug flags on,
    // it is also printed.
    int ModelRunning(DataSet* dataSet);

    // Drops every array the adapter keeps of its frames, so that each is read
    // again from the files.
    virtual void ForgetCachedArrays() {}

    TolixSchemeRef_c schemeRef;
    // Schemes of derived-variable jobs merged into the data set; a variable
    // of derived index n is read from entry n.
    ssInfArray<TXScheme*> derivedSchemes{10};
    // Raised each time new frames of a running model arrived.
    int generation = 1;
    // The scheme's count of new runs that the frame list took in.
    int runRestartsTaken = 0;

private:
    // Takes in a new run of the data set (see SyncFramesOf).
    void TakeNewRun(DataSet* dataSet);
    // New ids for every frame of the list, with the given times (its own without), and nothing
    // of the frames cached.
    void RenewFrames(DataSet* dataSet, const std::vector<double>& times);
    // A pop-up, and on the error stream in a stand-alone run.
    static void TellUser(const char* text);

    // True while the list keeps the old run's times, the new run's not all written yet: the
    // user is not told of the new run meanwhile.
    bool newRunWaiting = false;
};

// The adapter part of a data set, or null for a data set of another kind.
TolixAdapter_c* TolixAdapterOf(DataSet* dataSet);

// The id of a frame position of the data set's frame list (-1 without a list).
FrameId FrameIdOf(DataSet* dataSet, int frame);
// The cache frame id of what is read at a frame position: the frame's id when
// it varies in time, else 0 with the position taken back to frame 0.
FrameId CacheFrameId(DataSet* dataSet, bool varies, int& frame);
// Makes `frame` the scheme's read frame for a read of what it holds there. What serves every
// frame (`varies` false: locations, values or elements written once) is read whatever that frame
// holds: a frame its data file cannot give (cut short, gone) is no reason of theirs, and the data
// library reads them from a data file that holds them whole, or tells why none does.
void ReadFrameFor(TXScheme* scheme, int frame, bool varies);
// Unlocks the handle of a cache entry, when the entry has one.
void UnlockKey(ArrayCache_c& cache, int frameId, int index, int kind);

// Turns `count` points just read from a scheme (x, y, z each; degrees on a
// geographic system) into cube coordinates through `coord` (kept as read
// without one), in place. A point with a coordinate that is missing (NaN, an
// infinity, the fill value) or past the coordinate limit is missing: its cube
// coordinates become NaN. `extent` widens by every other point as read; the
// bounds returned take in every point that is not missing and is finite in
// the cube.
CubeBounds PointsToCube(float* xyz, int64_t count, bool geographic, Coord_c* coord,
                        DataExtent& extent);
// Makes the value of every missing point missing (the fill value), so that nothing drawn from
// the values reaches for the point: `xyz` holds the cube coordinates of `count` points, three
// floats each, as PointsToCube leaves them (a missing point's are NaN), and `values` one value a
// point.
void MissWhereUnplaced(const float* xyz, float* values, int64_t count);
// Adds the origins of the coordinate system (none without one) to a read's
// extent.
void MakeExtentAbsolute(DataExtent& extent, Coord_c* coord, bool geographic);

// Fills a cache entry's handle with a new container: the handle is made or
// reused inside a hold (whose end may let a waiting command in; the entry is
// then read again at the next request), the container becomes its contents,
// `read` fills it, and the handle is committed with the purge priority. The
// handle stays locked. A read that throws leaves the handle uncommitted.
template <class Container, class Read>
Container* FillHandle(unsigned* slot, int tag, int priority, Container* made, Read read) {
    std::unique_ptr<Container> owned(made);
    {
        SigHold hold;
        MLPrepareHandle(slot, tag, nullptr);
        MLSetHandleObject(*slot, owned.release());
    }
    read(made);
    MLCommitHandle(*slot);
    MLSetPurgePriority(*slot, priority);
    return made;
}

// The same for a plain block of `bytes` from the accounted memory, released
// with `release` (MLfree when null).
template <class Read>
void* FillBlockHandle(unsigned* slot, int tag, int priority, size_t bytes,
                      MLReleaseFunction release, Read read) {
    void* block = nullptr;
    {
        SigHold hold;
        block = MLHandleAlloc(slot, tag, release ? release : MLfree, bytes);
        // Zero before anything can interrupt: a release function may look at
        // the block of a handle that was never filled.
        if (block != nullptr)
            std::memset(block, 0, bytes);
    }
    read(block);
    MLCommitHandle(*slot);
    MLSetPurgePriority(*slot, priority);
    return block;
}

// Reads through `read`, which writes `written` values, into `out`, which has
// room for `room`: out is first filled with `fill`, and a read that would
// write more than the room goes through a scratch block of its own size, of
// which the first `room` values are kept.
template <class T, class Read>
void ReadBounded(T* out, int64_t room, int64_t written, T fill, Read read) {
    for (int64_t n = 0; n < room; ++n)
        out[n] = fill;
    if (written <= room) {
        read(out);
        return;
    }
    std::vector<T> scratch(static_cast<size_t>(written), fill);
    read(scratch.data());
    for (int64_t n = 0; n < room; ++n)
        out[n] = scratch[static_cast<size_t>(n)];
}

// A handle that an adapter keeps locked for its caller until the caller
// releases it or asks for the same kind again.
class HeldLock {
public:
    HeldLock(ArrayCache_c* cache, int frameId, int index, int kind, int tag);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    // The contents found locked, or null.
    void* Contents() const { return contents_; }
    unsigned* Slot() { return ref_.DataSlot(); }
    ArrayCacheRef_c& Ref() { return ref_; }
    // After the slot was filled anew (and left locked) the lock is that one.
    void Refilled(void* contents) {
        contents_ = contents;
        locked_ = *ref_.DataSlot();
    }
    // Leaves the handle locked when it goes: a handle is locked or not, so a second lock taken on
    // a handle that another holder keeps locked must not unlock it.
    void LeaveLocked() { locked_ = 0; }

private:
    ArrayCacheRef_c ref_;
    unsigned locked_ = 0;
    void* contents_ = nullptr;
};

// Handle tags of the adapters: the gridded and discrete adapters pass 7, the
// mesh adapter 12.
inline constexpr int kGridHandleTag = 7;
inline constexpr int kMeshHandleTag = 12;
