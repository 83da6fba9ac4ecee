#pragma once

// The max/min store of one scheme: the max/min file (".MXM") with each
// scalar's and vector's global extremes as float attributes and their
// per-point records "%s-max" and "%s-min"; the extremes a writer folds in as
// a frame's values are written, so that ending the frame reads nothing back;
// and the running extremes of the virtual variables, kept in memory.
//
// The scheme owns one store.  The store works on the scheme's variables,
// frame tables and files (its file id, place and mode are the scheme's, as
// the file table and the header entry keep them), and reports through the
// scheme's error stack.  Results are 1, or -1 with the failure pushed.

#include <cstdint>
#include <vector>

#include "tolix/variable.h"

class TXScheme;
class TXVector_c;

class TXMaxMinStore {
public:
    explicit TXMaxMinStore(TXScheme& scheme) : scheme(scheme) {}
    TXMaxMinStore(const TXMaxMinStore&) = delete;
    TXMaxMinStore& operator=(const TXMaxMinStore&) = delete;

    // ---- The file ----------------------------------------------------------
    // The file in the current (0) or older (1) layout, made anew with the
    // scheme's dimensions; a renewal makes it anew where it lay, the header's
    // note of its place and the space booked for it kept.
    int MakeFile(int olderLayout, bool renewal = false);
    // Globals and per-point records of a variable, or of all (TXAllVariables);
    // `force` gives records to variables that do not vary in time.
    int MakeRecords(int varId, int force);
    int MakeOlderRecords(int varId, int force);
    // Folds frames first..last (TXLastIndex: the latest) into the file.
    int FoldFrames(int32_t first, int32_t last, int olderLayout);
    // Makes the file anew for data whose dimensions changed: the globals and
    // the records that still fit carry over.
    int RebuildFromOldFile();
    // Folds the open frame into the file and syncs it, after making it hold
    // the published frames' extremes again where a failure left it unsure.
    int FoldOpenFrame();
    // Lets the file's netCDF handle go unwritten and makes the file anew with
    // the extremes of the published frames alone.  On failure the file is
    // made anew before the next frame's extremes go in.
    int Renew();
    // Whether the open frame's extremes went into the file.
    bool HoldsOpenFrame() const { return holdsOpenFrame; }
    // The open frame was published: its extremes are the file's for good.
    void OpenFramePublished() { holdsOpenFrame = false; }

    // ---- Per-frame updates ------------------------------------------------
    // Folds frame `frame` of a scalar, read from the open data file `ncid`
    // (or as its values were folded when written), into the file.
    int UpdateScalar(int ncid, int varId, int32_t frame, int olderLayout);
    // The same for every vector (their magnitudes) and for one.
    int UpdateVectors(int32_t frame, int olderLayout);
    int UpdateVector(int varId, int32_t frame, float* magnitudes, float* x, float* y, float* z,
                     int olderLayout);

    // ---- Values as they are written ----------------------------------------
    // Called with every write of a variable's values; fileId -1 when the write
    // failed.  A write of a new frame's whole extent is folded into the
    // frame's extremes (and the variable's held records) there and then.
    void FoldWrittenValues(TXVar_c* variable, int fileId, const long* start, const long* count,
                           const void* values);
    // A frame that failed takes its folded extremes with it.
    void DropFoldedFrames();
    // The stored extremes were reset elsewhere, or a new file was opened:
    // every variable that does not vary in time is folded in again at the next
    // update, and records held for an older file are not written.
    void ForgetFoldedStatics() { ++generation; }

    // ---- Virtual variables -------------------------------------------------
    // Widens the running extremes of the virtual scalars and vectors with
    // frames first..last.
    int FoldRuntimeFrames(int32_t first, int32_t last);

private:
    // Per variable id, the extremes of the new frame being written, folded in
    // as its values went into the file in one write of the frame's whole
    // extent; and the variable's per-point records as this writer last wrote
    // them, into which that fold goes.  Any other write of the variable in the
    // frame drops the fold and the frame's extremes come from the file.
    struct KeptExtremes {
        int32_t foldedFrame = -1;
        float frameHigh = 0.0f;
        float frameLow = 0.0f;
        bool recordsFolded = false;
        // generation + 1 while the records are held; 0 when not.
        uint32_t recordsGeneration = 0;
        std::vector<float> maxima;
        std::vector<float> minima;
    };
    static void Drop(KeptExtremes& kept);

    // What a scalar's update does, decided from the variable and what is held.
    struct ScalarPlan {
        TXVar_c* variable = nullptr;
        size_t slot = 0;
        // Per-point records are kept for it (or the older layout has them).
        bool perPoint = false;
        // It does not vary in time: folded once per file.
        bool foldOnce = false;
        // Its values were folded as they were written: nothing is read back.
        KeptExtremes* folded = nullptr;
        // Folded into this file already: nothing to do.
        bool done = false;
    };
    ScalarPlan PlanScalar(TXVar_c* variable, int varId, int32_t frame, int olderLayout);
    // The variable's stored global extremes (TXNoMaxYet and TXNoMinYet where
    // there are none), with their attribute names.
    struct Globals {
        char maxName[TXVarMaxMinNameSize];
        char minName[TXVarMaxMinNameSize];
        float high;
        float low;
    };
    void ReadGlobals(TXVar_c* variable, Globals& globals);
    int WriteGlobals(const Globals& globals);
    // The location extremes go into the header entry as well.
    void WriteLocationGlobals(int varId, const Globals& globals);
    // Writes the records held with the frame folded in.
    int WriteHeldRecords(TXVar_c* variable, KeptExtremes& kept);
    // Reads the variable's records, folds the frame's n values into them and
    // the globals, and writes them back; a writer then holds them.
    int FoldIntoRecords(const ScalarPlan& plan, int32_t frame, int olderLayout, const float* values,
                        int32_t n, bool fresh, Globals& globals);
    void HoldRecords(size_t slot, int32_t n);
    // Record ranges of a variable in the file's current layout; false when it
    // has none.
    bool RecordRanges(TXVar_c* variable, long* start, long* count);

    // Where a variable is to get records, the variable whose dimensions they
    // follow (a vector's x component) in `shape`: 1; 0 when it gets none (the
    // data set allows no records, and its record flag is cleared, or a vector
    // has no x component); -1 when the data set is not initialised.
    int RecordShape(TXVar_c* record, TXVar_c*& shape);
    // The file's dimensions of a variable's records: those of `shape` but the
    // frames', `n` of them; false when one is not in the file.
    bool RecordDims(int ncid, TXVar_c* shape, int* dims, int& n);
    // Sets "MaxMinFlag" on a scalar of the base file that has records.
    void MarkFlag(TXVar_c* record);
    // Folds frame f in, every vector and scalar.
    int FoldFrame(int32_t f, int olderLayout);
    // Whether frame f's data file `ncid` (file number `file`) holds its
    // record `internal`.
    int CheckFrame(int32_t f, int ncid, int file, int internal);
    // Makes the file anew where the data's dimensions in frame f are no
    // longer those of the file.
    int FitDimensions(int32_t f);
    // Record ranges of a variable in the older layout: its extent in a frame,
    // grown into the records' unlimited dimension when needed.
    int OlderRecordRanges(TXVar_c* shape, TXVar_c* owner, int32_t frame, long* start, long* count);

    // Reads the values of frame `frame` of a variable from an open file over
    // its whole extent into a float buffer; the number of values, or -1.
    int32_t ReadFrameValues(int ncid, TXVar_c* variable, int32_t frame, std::vector<float>& out);
    // The x, y and z components of a vector whose frame `frame` is read; 1,
    // or -1 for a frame out of range or a vector without x or y component.
    int VectorComponents(TXVector_c* vector, int32_t frame, TXVar_c* components[3]);
    // Reads frame `frame` of the components (null ones left out) into x, y
    // and z and their magnitudes into `magnitudes`, `n` points; 1 or -1.
    int ReadVectorMagnitudes(TXVar_c* const components[3], int32_t frame, float* magnitudes,
                             float* x, float* y, float* z, int32_t& n);
    // The running extremes of a virtual scalar, and of the virtual vectors.
    int RuntimeScalar(int ncid, int varId, int32_t frame);
    int RuntimeVectors(int32_t frame);
    int RuntimeVector(int varId, int32_t frame, float* magnitudes, float* x, float* y, float* z);

    TXScheme& scheme;
    // Whether the file may hold extremes of a frame that was not published:
    // set as an open frame's extremes go in, and until a renewal succeeds.
    bool unsure = false;
    bool holdsOpenFrame = false;
    std::vector<KeptExtremes> keptExtremes;
    // Scratch of the updates, kept from frame to frame.
    std::vector<float> scratch[3];
    // Per variable id: the generation (plus one) whose globals hold the values
    // of a variable that does not vary in time; 0 when they must be folded in
    // again.  A write of the variable or a new file makes them fold again.
    std::vector<uint32_t> staticFolds;
    uint32_t generation = 0;
};
