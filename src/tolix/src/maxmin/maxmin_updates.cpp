// Folding one frame into the extremes of a variable: the stored extremes of
// the max/min file (global attributes and per-point records) and the
// running extremes of virtual variables kept in memory.  Vectors enter with
// the magnitude of their components.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "maxmin/maxmin_file.h"
#include "maxmin/maxmin_store.h"
#include "ssclib/nanq.h"
#include "tolix/data_set.h"
#include "tolix/markers.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/scheme.h"
#include "tolix/suppress_options.h"
#include "tolix/typed_variables.h"
#include "tolix/variable.h"
#include "tolix/virtual_variables.h"

namespace {

// A value that takes part in an extreme: valid for its variable and not a
// missing-value marker.
bool counts(TXVar_c* variable, float v) {
    // Both tests are needed: a missing-value marker is refused even where the variable's own test
    // would let it pass.
    return variable->IsValueValid(&v) == 1 && !NANQ_c::IsMissing(v);
}

// Magnitudes of up to three components; a point with a missing component
// gets the fill value.
void magnitudes(int32_t n, TXVar_c* const components[3], const float* const values[3], float* out) {
    // A null component adds nothing, so x 3 and y 4 without a z give 5.
    for (int32_t i = 0; i < n; ++i) {
        // Squares are summed in long double because that of a large float would overflow: 1e30
        // squared is 1e60, while a float ends near 3.4e38.
        long double sum = 0.0L;
        bool valid = true;
        for (int c = 0; c < 3; ++c) {
            if (components[c] == nullptr)
                continue;
            const float v = values[c][i];
            // The loop runs on after a missing component; the sum is then discarded in favour of
            // the fill value.
            if (std::isnan(v) || !counts(components[c], v))
                valid = false;
            sum += static_cast<long double>(v) * v;
        }
        out[i] = valid ? static_cast<float>(std::sqrt(sum)) : NANQ_c::Fill.f;
    }
}

// Tests values for taking part in an extreme: the float variables' own test
// inline, any other variable through its test.
class ValueTest {
public:
    explicit ValueTest(TXVar_c* variable) : variable(variable) {
        // The float variables share their test; none of their kinds has a
        // test of its own.
        if (const auto* typed = dynamic_cast<const TXFloatVar_c*>(variable)) {
            low = typed->GetValidMin();
            high = typed->GetValidMax();
            fill = typed->GetFill();
            plainFloat = true;
        }
    }
    bool operator()(float v) const {
        return plainFloat ? Plain(v, low, high, fill) : counts(variable, v);
    }
    // Without branches, so that loops over many values run in vector steps.
    // A value equal to the variable's declared fill is missing, as is one
    // outside its valid range.
    static bool Plain(float v, float low, float high, float fill) {
        // Each comparison gives 0 or 1 and & evaluates them all. Comparing v with itself fails for
        // NaN alone. Both limits are inclusive: with a range of 0 to 100, a value of 100 counts
        // and 120 does not.
        return static_cast<bool>(
            static_cast<int>(v == v) & static_cast<int>(low <= v) & static_cast<int>(v <= high) &
            static_cast<int>(v < NANQ_c::Fill.f) & static_cast<int>(v != fill) &
            static_cast<int>(!NANQ_c::IsMissing(v)));
    }
    float Low() const { return low; }
    float High() const { return high; }
    float Fill() const { return fill; }
    bool IsPlain() const { return plainFloat; }

private:
    TXVar_c* variable;
    float low = 0.0f;
    float high = 0.0f;
    float fill = NANQ_c::Fill.f;
    bool plainFloat = false;
};

// Runs `body` with the value test as a callable that the loops inline.
template <class Body> void withTest(const ValueTest& test, Body body) {
    // The body is a generic lambda compiled once for each test, which gives plain float variables
    // a loop free of virtual calls. It runs before withTest returns, so a temporary ValueTest
    // lives long enough for the reference taken below.
    if (test.IsPlain()) {
        // The range is copied, so that no write of the loops may touch it.
        const float low = test.Low(), high = test.High(), fill = test.Fill();
        body([low, high, fill](float v) { return ValueTest::Plain(v, low, high, fill); });
    } else {
        body([&test](float v) { return test(v); });
    }
}

// Widens high and low to the values of n points that count.
void widen(TXVar_c* variable, const float* values, int32_t n, float& high, float& low) {
    // Starts from the caller's extremes, so these can only grow apart: from high 5 and low 2, the
    // values 7 and 1 give 7 and 1. With no points, or none that count, both stay as they were.
    withTest(ValueTest(variable), [&](auto valid) {
        for (int32_t i = 0; i < n; ++i) {
            const float v = values[i];
            if (!valid(v))
                continue;
            high = v > high ? v : high;
            low = v < low ? v : low;
        }
    });
}

// Folds n values into per-point records and the running extremes: every
// value that counts widens the extremes; a point's record takes it when it
// lies beyond the record or the record holds none (or all are taken as
// holding none, `fresh`).
void foldRecords(TXVar_c* variable, const float* __restrict values, int32_t n, bool fresh,
                 float* __restrict pointMax, float* __restrict pointMin, float& high, float& low) {
    // A point's maximum and minimum are decided separately. With both at 4, a value of 6 raises
    // the maximum to 6 and leaves the minimum at 4. A value that does not count leaves both alone,
    // even when fresh is set.
    withTest(ValueTest(variable), [&](auto valid) {
        const int all = fresh ? 1 : 0;
        for (int32_t i = 0; i < n; ++i) {
            const float v = values[i];
            const int counted = valid(v) ? 1 : 0;
            // Both old values are read before either is written. The __restrict pointers promise
            // that the three arrays do not overlap, so callers must pass separate buffers.
            const float oldMax = pointMax[i];
            const float oldMin = pointMin[i];
            const int beyondMax = all | (valid(oldMax) ? 0 : 1) | (v > oldMax ? 1 : 0);
            const int beyondMin = all | (valid(oldMin) ? 0 : 1) | (v < oldMin ? 1 : 0);
            pointMax[i] = (counted & beyondMax) != 0 ? v : oldMax;
            pointMin[i] = (counted & beyondMin) != 0 ? v : oldMin;
        }
    });
    // The overall extremes come from a second pass over the values, independent of what the point
    // records took.
    widen(variable, values, n, high, low);
}

} // namespace

// The frame's high and low may stay behind, since they are read only while foldedFrame names the
// frame.
void TXMaxMinStore::Drop(KeptExtremes& kept) {
    kept.foldedFrame = -1;
    kept.recordsFolded = false;
    kept.recordsGeneration = 0;
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    std::vector<float>().swap(kept.maxima);
    std::vector<float>().swap(kept.minima);
}

// Slots that hold records without a fold are kept: these still equal what was last written to the
// file, whereas folded ones already contain the failed frame.
void TXMaxMinStore::DropFoldedFrames() {
    for (KeptExtremes& held : keptExtremes)
        if (held.foldedFrame >= 0)
            Drop(held);
}

// Takes a frame's extremes from memory while its values are at hand; UpdateScalar picks them up
// later. Wherever this returns without a fold, nothing is lost, because the update then reads the
// frame back from the data file.
void TXMaxMinStore::FoldWrittenValues(TXVar_c* variable, int fileId, const long* start,
                                      const long* count, const void* values) {
    const int id = variable != nullptr ? variable->GetVarID() : -1;
    if (id < 0)
        return;
    const size_t slot = static_cast<size_t>(id);
    // Done ahead of all the other tests, so that even a failed write makes a variable that does
    // not vary in time fold again.
    if (slot < staticFolds.size())
        staticFolds[slot] = 0;
    // A failed write has nothing to drop for a variable without a slot, so no slot is made for it.
    if (slot >= keptExtremes.size()) {
        if (fileId < 0)
            return;
        keptExtremes.resize(slot + 1);
    }
    KeptExtremes& kept = keptExtremes[slot];
    // A second write of the frame, or a fold of a frame that never ended:
    // the held records no longer are the file's.
    if (kept.foldedFrame >= 0) {
        Drop(kept);
        return;
    }
    // Folded only where the file then holds exactly these floats for a new
    // frame whose extremes are brought up to date when it ends.
    if (fileId < 0 || fileId != scheme.writeFileID || scheme.writeFrame < 0 ||
        scheme.writeFrame != scheme.totalFrames - 1 ||
        (scheme.maxMinMode != 0 && scheme.maxMinMode != 4) || scheme.maxMinFileID < 0 ||
        values == nullptr || variable->IsScalar() == 0 || variable->IsTimeVar() != 1 ||
        variable->HasScaleOffset() != 0 || dynamic_cast<TXFloatVar_c*>(variable) == nullptr ||
        variable->ShouldDoRuntimeMaxMins() == 1)
        return;
    // The ranges of a whole frame are worked out here and compared with those of the write; a
    // write of part of the frame cannot give its extremes.
    long fullStart[TXVar_c::MaxDims] = {};
    long fullCount[TXVar_c::MaxDims] = {};
    // The first entry pins the frame's record within its file, and 0 to -1 asks for the full
    // extent of each other axis.
    int32_t from[5] = {scheme.writeInternalFrame, 0, 0, 0, 0};
    int32_t to[5] = {scheme.writeInternalFrame, -1, -1, -1, -1};
    if (variable->ConfigureWrite(scheme.writeFrame, from, to, fullStart, fullCount) != 1)
        return;
    // Counted in 64 bits so that the product of the extents does not overflow. A frame of 10 by 20
    // points with a frame count of 1 gives 200, which must equal the variable's own number of
    // points.
    int64_t points = 1;
    for (int i = 0; i < variable->GetNumDims(); ++i) {
        if (start[i] != fullStart[i] || count[i] != fullCount[i])
            return;
        points *= fullCount[i];
    }
    const int32_t n = variable->GetSizeofVarFramePoints(scheme.writeFrame);
    if (n < 0 || points != n)
        return;
    // Per-point records are folded into only while they are held.
    const bool perPoint = variable->GetMaxMinRecordType() == TXMaxMinPerPoint;
    // The mark must be that of the present file and both arrays must have exactly n entries. The
    // loop in foldRecords relies on that size, as it does no bounds check.
    const bool records = perPoint && kept.recordsGeneration == generation + 1 &&
                         kept.maxima.size() == static_cast<size_t>(n) &&
                         kept.minima.size() == static_cast<size_t>(n);
    if (perPoint && !records)
        return;

    const auto* floats = static_cast<const float*>(values);
    // The frame's extremes start from the marks for no value and not from the stored ones;
    // UpdateScalar merges the two. A frame without a value that counts hands the marks on.
    float high = TXNoMaxYet;
    float low = TXNoMinYet;
    if (records) {
        // Until a value has been seen the records hold only their fill
        // values.
        char maxName[TXVarMaxMinNameSize];
        variable->GetGlobalMaxVarName(maxName);
        float stored = TXNoMaxYet;
        txmaxmin::readGlobal(scheme.maxMinFileID, maxName, stored);
        const bool fresh = TXNoExtremeSeen(stored);
        // The records change in memory here and reach the file in WriteHeldRecords. Until then
        // they are ahead of it, which is why a dropped fold takes them along.
        foldRecords(variable, floats, n, fresh, kept.maxima.data(), kept.minima.data(), high, low);
    } else {
        widen(variable, floats, n, high, low);
    }
    // Set after the fold is complete, since this number is what announces the entry as usable.
    kept.foldedFrame = scheme.writeFrame;
    kept.frameHigh = high;
    kept.frameLow = low;
    kept.recordsFolded = records;
}

// The returned count is the number of values to use; the buffer itself is one longer, so it has an
// element even for a frame without points. On -1 its contents mean nothing.
int32_t TXMaxMinStore::ReadFrameValues(int ncid, TXVar_c* variable, int32_t frame,
                                       std::vector<float>& out) {
    const int32_t n = variable->GetSizeofVarFramePoints(frame);
    if (n < 0)
        return -1;
    out.resize(static_cast<size_t>(n) + 1);
    // Frame 0 is taken as record 0 without a lookup. Other frames are translated to their record
    // within the data file, which differs from the frame number once frames are spread over
    // several files.
    int32_t from[5] = {frame > 0 ? scheme.GetInternalFrameNo(frame) : 0, 0, 0, 0, 0};
    int32_t to[5] = {from[0], -1, -1, -1, -1};
    long start[TXVar_c::MaxDims] = {};
    long count[TXVar_c::MaxDims] = {};
    if (variable->ConfigureWrite(frame, from, to, start, count) != 1)
        return -1;
    if (variable->NetCDFReadVar(ncid, variable->GetnetCDFVarID(), 0, start, count, out.data()) ==
        -1)
        return -1;
    return n;
}

// The z component may come back null, which the callers take as a vector of two components. A
// missing x is reported with the vector's name; a missing y gives a bare -1.
int TXMaxMinStore::VectorComponents(TXVector_c* vector, int32_t frame, TXVar_c* components[3]) {
    if (frame < 0 || static_cast<size_t>(frame) >= scheme.frameFileNumbers.size()) {
        std::snprintf(scheme.messageText, sizeof scheme.messageText, "Invalid Frame %d : %s",
                      static_cast<int>(frame), "Attempted to access a non existent entry");
        return scheme.ErrorHandler(scheme.messageText, "scheme3", __LINE__, TXGeneralError);
    }
    components[0] = vector->GetXComponent();
    components[1] = vector->GetYComponent();
    components[2] = vector->GetZComponent();
    if (components[0] == nullptr) {
        std::snprintf(scheme.messageText, sizeof scheme.messageText, "Vector Info Invalid %s",
                      vector->GetVarName());
        return scheme.ErrorHandler(scheme.messageText, "scheme3", __LINE__, TXNetCDFReadError);
    }
    if (components[1] == nullptr)
        return -1;
    return 1;
}

// One range, worked out from the x component, serves the reads of all components, and n is taken
// from x too. The buffers must therefore hold at least the points of x in this frame.
int TXMaxMinStore::ReadVectorMagnitudes(TXVar_c* const components[3], int32_t frame,
                                        float* magnitudesOut, float* x, float* y, float* z,
                                        int32_t& n) {
    float* buffers[3] = {x, y, z};
    long start[TXVar_c::MaxDims] = {};
    long count[TXVar_c::MaxDims] = {};
    // Components may be scalars of a derived scheme's parent, whose files
    // break its frames elsewhere: the record comes from the components' own scheme.
    TXScheme* owner = components[0]->GetScheme() != nullptr ? components[0]->GetScheme() : &scheme;
    int32_t from[5] = {frame > 0 ? owner->GetInternalFrameNo(frame) : 0, 0, 0, 0, 0};
    int32_t to[5] = {from[0], -1, -1, -1, -1};
    if (components[0]->ConfigureWrite(frame, from, to, start, count) != 1)
        return -1;
    for (int c = 0; c < 3; ++c) {
        // The buffer of a null component is left as it was; magnitudes passes over the same
        // component, so old contents do not enter the sum.
        if (components[c] == nullptr)
            continue;
        if (components[c]->NetCDFReadVarF(frame, 0, start, count, buffers[c]) == -1)
            return -1;
    }
    n = components[0]->GetSizeofVarFramePoints(frame);
    const float* values[3] = {x, y, z};
    magnitudes(n, components, values, magnitudesOut);
    return 1;
}

// Settles which of three ways an update goes: nothing to do, use of the extremes folded at the
// write, or a read from the data file. It also has an effect of its own, as a fold that does not
// fit this update is dropped.
TXMaxMinStore::ScalarPlan TXMaxMinStore::PlanScalar(TXVar_c* variable, int varId, int32_t frame,
                                                    int olderLayout) {
    ScalarPlan plan;
    plan.variable = variable;
    plan.slot = static_cast<size_t>(varId);
    // A scalar of the older layout counts as having point records if it varies in time and carries
    // the record flag, whatever its record type says.
    const bool olderRecords =
        olderLayout == 1 && variable->IsTimeVar() == 1 && variable->HasMaxMinRecord() == 1;
    plan.perPoint = variable->GetMaxMinRecordType() == TXMaxMinPerPoint || olderRecords;
    // Values that do not vary in time and were folded into this file's
    // globals since they were last written change nothing.
    plan.foldOnce = !plan.perPoint && olderLayout == 0 && variable->IsTimeVar() == 0;
    // The mark is the generation plus one, so the 0 of a new or reset slot matches no generation.
    // Under generation 2 a mark of 3 means done, and once a new file raises it to 3 the same mark
    // is stale.
    if (plan.foldOnce && plan.slot < staticFolds.size() &&
        staticFolds[plan.slot] == generation + 1) {
        plan.done = true;
        return plan;
    }
    // This points into keptExtremes and would dangle if the vector grew. HoldRecords may grow it,
    // but is reached only on the path that reads values back, where plan.folded is null.
    KeptExtremes* kept = plan.slot < keptExtremes.size() ? &keptExtremes[plan.slot] : nullptr;
    if (kept == nullptr)
        return plan;
    // The frame's values as they were written, folded in then: nothing is
    // read back.  Records are used only while they are this file's.
    const bool folded =
        kept->foldedFrame == frame && frame >= 0 && olderLayout == 0 &&
        (!plan.perPoint || (kept->recordsFolded && kept->recordsGeneration == generation + 1));
    // With no fold pending in the current layout, the held records are left in place; the read
    // that follows replaces them.
    if (folded)
        plan.folded = kept;
    else if (kept->foldedFrame >= 0 || olderLayout == 1)
        Drop(*kept);
    return plan;
}

void TXMaxMinStore::ReadGlobals(TXVar_c* variable, Globals& globals) {
    variable->GetGlobalMaxVarName(globals.maxName);
    variable->GetGlobalMinVarName(globals.minName);
    // Set before the reads, so that a variable with no stored extremes starts from the marks for
    // no value, against which any real value is an extreme.
    globals.high = TXNoMaxYet;
    globals.low = TXNoMinYet;
    txmaxmin::readGlobal(scheme.maxMinFileID, globals.maxName, globals.high);
    txmaxmin::readGlobal(scheme.maxMinFileID, globals.minName, globals.low);
}

// The maximum goes first and a failure there skips the minimum. Either failure is reported once,
// under the scheme's own error.
int TXMaxMinStore::WriteGlobals(const Globals& globals) {
    SuppressOptions_c quiet(&ncopts, nullptr);
    if (TXWriteAttribute(scheme.maxMinFileID, NC_GLOBAL, globals.maxName, NC_FLOAT, 1,
                         &globals.high) == -1 ||
        TXWriteAttribute(scheme.maxMinFileID, NC_GLOBAL, globals.minName, NC_FLOAT, 1,
                         &globals.low) == -1)
        return scheme.ErrorHandler("MaxMin Write Failed", "scheme3", __LINE__, TXNetCDFWriteError);
    return 1;
}

// Applies to the x, y and z location variables of a scheme with a header entry in a data set that
// is not floating. Nothing is returned, so a failure here does not fail the update.
void TXMaxMinStore::WriteLocationGlobals(int varId, const Globals& globals) {
    if ((varId != scheme.xLocID && varId != scheme.yLocID && varId != scheme.zLocID) ||
        scheme.dataSet == nullptr || scheme.dataSet->IsFloating() != 0 || scheme.entryID < 0)
        return;
    SuppressOptions_c quiet(&ncopts, &ncerr);
    const int header = scheme.headerFileID;
    auto write = [&]() {
        return TXWriteAttribute(header, scheme.entryID, globals.maxName, NC_FLOAT, 1,
                                &globals.high) != -1 &&
               TXWriteAttribute(header, scheme.entryID, globals.minName, NC_FLOAT, 1,
                                &globals.low) != -1;
    };
    // The first try succeeds where the attributes exist already. If it fails, they are written
    // again in define mode, which netCDF requires for adding new ones.
    if (!write() && TXDefineToggle(1, header) != -1) {
        write();
        TXDefineToggle(0, header);
    }
}

// Record ids are looked up in the file only when one of them is not yet known. The range covers
// the full extent of every axis, as each end is given as -1.
bool TXMaxMinStore::RecordRanges(TXVar_c* variable, long* start, long* count) {
    if (variable->GetMaxID() < 0 || variable->GetMinID() < 0)
        scheme.ReadMaxMinIDs(variable);
    return variable->GetMaxID() >= 0 && variable->GetMinID() >= 0 &&
           variable->ConfigureMaxMin(0, 0, -1, 0, -1, 0, -1, 0, -1, start, count) == 1;
}

// Saves the usual read before the write, since the records in memory already include both the
// file's values and the new frame.
int TXMaxMinStore::WriteHeldRecords(TXVar_c* variable, KeptExtremes& held) {
    long start[TXVar_c::MaxDims] = {};
    long count[TXVar_c::MaxDims] = {};
    const int file = scheme.maxMinFileID;
    // The chain stops at the first failure, so the maxima may be in the file without the minima.
    // Dropping the held copy then makes the next update read what the file really has.
    const bool written = RecordRanges(variable, start, count) &&
                         variable->NetCDFWriteVar(file, variable->GetMaxID(), 1, start, count,
                                                  held.maxima.data()) != -1 &&
                         variable->NetCDFWriteVar(file, variable->GetMinID(), 1, start, count,
                                                  held.minima.data()) != -1;
    if (!written) {
        Drop(held);
        // A write that failed told why, naming the file.
        if (variable->GetMaxID() >= 0 && variable->GetMinID() >= 0)
            return -1;
        std::snprintf(scheme.messageText, sizeof scheme.messageText, "Unable to write MaxMins - %s",
                      variable->GetVarName());
        return scheme.ErrorHandler(scheme.messageText, "scheme3", __LINE__, TXGeneralError);
    }
    // The fold is used up, but the records and their generation mark stay, so the next frame can
    // be folded into them as it is written.
    held.foldedFrame = -1;
    held.recordsFolded = false;
    return 1;
}

// The slow path, a read, a fold and a write over the same range. The globals are widened in the
// caller's copy only; UpdateScalar stores them once this has succeeded.
int TXMaxMinStore::FoldIntoRecords(const ScalarPlan& plan, int32_t frame, int olderLayout,
                                   const float* values, int32_t n, bool fresh, Globals& globals) {
    TXVar_c* variable = plan.variable;
    const int file = scheme.maxMinFileID;
    long start[TXVar_c::MaxDims] = {};
    long count[TXVar_c::MaxDims] = {};
    if (variable->GetMaxID() < 0 || variable->GetMinID() < 0)
        scheme.ReadMaxMinIDs(variable);
    // In the current layout RecordRanges also fills start and count. In the older one it is not
    // called, and OlderRecordRanges does so below.
    if (variable->GetMaxID() < 0 || variable->GetMinID() < 0 ||
        (olderLayout != 1 && !RecordRanges(variable, start, count))) {
        std::snprintf(scheme.messageText, sizeof scheme.messageText,
                      "Unable to Update MaxMins for %s", variable->GetVarName());
        return scheme.ErrorHandler(scheme.messageText, "scheme3", __LINE__, TXNetCDFReadError);
    }
    // In the older layout the records follow this frame's points.
    if (olderLayout == 1 && OlderRecordRanges(variable, variable, frame, start, count) == -1)
        return -1;
    // The first scratch buffer must not be used here: it holds the frame's values, to which the
    // values argument points.
    std::vector<float>& maxima = scratch[1];
    std::vector<float>& minima = scratch[2];
    maxima.resize(static_cast<size_t>(n) + 1);
    minima.resize(static_cast<size_t>(n) + 1);
    if (variable->NetCDFReadVar(file, variable->GetMaxID(), 1, start, count, maxima.data()) == -1 ||
        variable->NetCDFReadVar(file, variable->GetMinID(), 1, start, count, minima.data()) == -1) {
        std::snprintf(scheme.messageText, sizeof scheme.messageText, "Unable to read MaxMin - %s",
                      variable->GetVarName());
        return scheme.ErrorHandler(scheme.messageText, "scheme3", __LINE__, TXNetCDFReadError);
    }
    foldRecords(variable, values, n, fresh, maxima.data(), minima.data(), globals.high,
                globals.low);
    // A write that failed told why, naming the file.
    if (variable->NetCDFWriteVar(file, variable->GetMaxID(), 1, start, count, maxima.data()) ==
            -1 ||
        variable->NetCDFWriteVar(file, variable->GetMinID(), 1, start, count, minima.data()) == -1)
        return -1;
    // A writer holds the records it wrote, for the next frame to be folded
    // into as it is written.
    if (olderLayout == 0 && scheme.openedForWriting == 1 && variable->IsTimeVar() == 1 &&
        variable->HasScaleOffset() == 0 && dynamic_cast<TXFloatVar_c*>(variable) != nullptr)
        HoldRecords(plan.slot, n);
    return 1;
}

// Must follow the write of the records, because holding them states that memory and file agree.
void TXMaxMinStore::HoldRecords(size_t slot, int32_t n) {
    if (slot >= keptExtremes.size())
        keptExtremes.resize(slot + 1);
    KeptExtremes& hold = keptExtremes[slot];
    std::vector<float>& maxima = scratch[1];
    std::vector<float>& minima = scratch[2];
    // Cut from n + 1 to n entries, as FoldWrittenValues accepts held records only when their size
    // is exactly n.
    maxima.resize(static_cast<size_t>(n));
    minima.resize(static_cast<size_t>(n));
    // The swap hands the records over without a copy and leaves the slot's earlier buffers as
    // scratch for the next update.
    std::swap(hold.maxima, maxima);
    std::swap(hold.minima, minima);
    hold.recordsGeneration = generation + 1;
    hold.foldedFrame = -1;
    hold.recordsFolded = false;
}

// PlanScalar decides where the frame's extremes come from, and both sources end in the same write
// of the globals. The frame's data file must be open as ncid unless the values were folded at
// their write.
int TXMaxMinStore::UpdateScalar(int ncid, int varId, int32_t frame, int olderLayout) {
    TXVar_c* variable = varId >= 0 && varId < scheme.GetNumVars()
                            ? scheme.variables[static_cast<size_t>(varId)].get()
                            : nullptr;
    if (variable == nullptr)
        return -1;
    if (scheme.maxMinFileID < 0)
        return scheme.ErrorHandler("No MaxMin File", "scheme3", __LINE__, TXNoSuchFileOrPath);
    if (variable->GetnetCDFVarID() < 0)
        return -1;
    const ScalarPlan plan = PlanScalar(variable, varId, frame, olderLayout);
    if (plan.done)
        return 1;
    std::vector<float>& readBack = scratch[0];
    // With a fold at hand the count is not needed for reading, and the data file is not touched.
    const int32_t n = plan.folded != nullptr ? variable->GetSizeofVarFramePoints(frame)
                                             : ReadFrameValues(ncid, variable, frame, readBack);
    // A frame whose values cannot be read leaves the extremes as they were, and says so.
    if (plan.folded == nullptr && n < 0) {
        std::snprintf(scheme.messageText, sizeof scheme.messageText,
                      "Unable to Update MaxMins: %s - %s", variable->GetVarName(), "read failed");
        return scheme.ErrorHandler(scheme.messageText, "scheme3", __LINE__, TXNetCDFReadError);
    }
    Globals globals;
    ReadGlobals(variable, globals);
    // Until a value has been seen the records hold only their fill values.
    const bool fresh = TXNoExtremeSeen(globals.high);
    int result = 1;
    if (plan.folded != nullptr) {
        const KeptExtremes& folded = *plan.folded;
        // Stored extremes of 5 and 1 with a frame of 7 and 2 become 7 and 1. A frame that held no
        // value brings the marks, which change neither side.
        globals.high = folded.frameHigh > globals.high ? folded.frameHigh : globals.high;
        globals.low = folded.frameLow < globals.low ? folded.frameLow : globals.low;
        if (plan.perPoint)
            result = WriteHeldRecords(variable, *plan.folded);
        else
            plan.folded->foldedFrame = -1;
    } else if (plan.perPoint) {
        result = FoldIntoRecords(plan, frame, olderLayout, readBack.data(), n, fresh, globals);
    } else {
        widen(variable, readBack.data(), n, globals.high, globals.low);
    }
    // The globals are written after the records because they tell later folds that the records
    // hold real values. Were they stored first and the records then failed, fill values could be
    // taken for extremes.
    if (result == -1 || WriteGlobals(globals) == -1)
        return -1;
    WriteLocationGlobals(varId, globals);
    // Marked only after the globals went in, so a failed update is tried again. Slots added by the
    // resize hold 0, which means fold.
    if (plan.foldOnce) {
        if (plan.slot >= staticFolds.size())
            staticFolds.resize(plan.slot + 1, 0);
        staticFolds[plan.slot] = generation + 1;
    }
    return 1;
}

// One set of four buffers, for the magnitudes and the three components, serves all vectors in turn
// and is sized for the largest of them.
int TXMaxMinStore::UpdateVectors(int32_t frame, int olderLayout) {
    if (scheme.maxMinFileID < 0)
        return scheme.ErrorHandler("No MaxMin file", "scheme3", __LINE__, TXNoSuchFileOrPath);
    int32_t largest = 0;
    int vectors = 0;
    for (auto& record : scheme.variables) {
        if (!record || record->IsVector() == 0 || record->ShouldDoRuntimeMaxMins() == 1)
            continue;
        ++vectors;
        const int32_t n = record->GetMaxSizeofVarPoints();
        if (n > largest)
            largest = n;
    }
    // Without stored vectors the method ends before it allocates a buffer or opens a data file.
    if (vectors == 0)
        return 1;
    std::vector<float> buffers[4];
    for (auto& buffer : buffers)
        buffer.assign(static_cast<size_t>(largest) + 10, 0.0f);
    // This test has to come before the table is indexed just below; a negative frame fails it too,
    // as a huge index.
    if (static_cast<size_t>(frame) >= scheme.frameFileNumbers.size())
        return -1;
    // The frame's data file is opened for the components' reads.
    scheme.OpenFile(scheme.frameFileNumbers[static_cast<size_t>(frame)]);
    for (int id = 0; id < scheme.GetNumVars(); ++id) {
        TXVar_c* record = scheme.variables[static_cast<size_t>(id)].get();
        // The same filter as in the counting loop above. If this one let more vectors through, one
        // of them could be larger than the buffers.
        if (record == nullptr || record->IsVector() == 0 || record->ShouldDoRuntimeMaxMins() == 1)
            continue;
        if (UpdateVector(id, frame, buffers[0].data(), buffers[1].data(), buffers[2].data(),
                         buffers[3].data(), olderLayout) == -1)
            return -1;
    }
    return 1;
}

// The magnitudes are computed first, which leaves the x and y buffers free to take the stored
// maxima and minima. After the call they no longer hold components in that case.
int TXMaxMinStore::UpdateVector(int varId, int32_t frame, float* magnitudesOut, float* x, float* y,
                                float* z, int olderLayout) {
    auto* vector =
        varId >= 0 && varId < scheme.GetNumVars()
            ? dynamic_cast<TXVector_c*>(scheme.variables[static_cast<size_t>(varId)].get())
            : nullptr;
    if (vector == nullptr)
        return -1;
    TXVar_c* components[3];
    if (VectorComponents(vector, frame, components) == -1)
        return -1;
    // A caller that passes no z buffer gets the magnitude of x and y alone.
    if (z == nullptr)
        components[2] = nullptr;
    int32_t n = 0;
    if (ReadVectorMagnitudes(components, frame, magnitudesOut, x, y, z, n) == -1)
        return -1;

    if (vector->GetMaxID() < 0 && scheme.CanVarMaxMinsExist() == 1)
        scheme.ReadMaxMinIDs(vector);
    char maxName[TXVarMaxMinNameSize];
    char minName[TXVarMaxMinNameSize];
    vector->GetGlobalMaxVarName(maxName);
    vector->GetGlobalMinVarName(minName);
    // Unlike for a scalar, both globals must be readable: a vector without them is an error and
    // does not start from the marks.
    float high = 0.0f, low = 0.0f;
    if (!txmaxmin::readGlobal(scheme.maxMinFileID, maxName, high) ||
        !txmaxmin::readGlobal(scheme.maxMinFileID, minName, low))
        return scheme.ErrorHandler("Unable to Update Vector", "scheme3", __LINE__,
                                   TXNetCDFReadError);

    const bool olderRecords =
        olderLayout == 1 && vector->GetMaxID() >= 0 && vector->GetMinID() >= 0;
    if (vector->GetMaxMinRecordType() == TXMaxMinPerPoint || olderRecords) {
        long rs[TXVar_c::MaxDims] = {};
        long rc[TXVar_c::MaxDims] = {};
        // The older layout takes its ranges from the x component's points while the records belong
        // to the vector, so both are passed.
        if (olderLayout == 1) {
            if (OlderRecordRanges(components[0], vector, frame, rs, rc) == -1)
                return -1;
        } else if (vector->ConfigureMaxMin(0, 0, -1, 0, -1, 0, -1, 0, -1, rs, rc) != 1) {
            return -1;
        }
        // The component buffers hold the records now.
        if (vector->NetCDFReadVar(scheme.maxMinFileID, vector->GetMaxID(), 1, rs, rc, x) == -1 ||
            vector->NetCDFReadVar(scheme.maxMinFileID, vector->GetMinID(), 1, rs, rc, y) == -1) {
            std::snprintf(scheme.messageText, sizeof scheme.messageText,
                          "Unable to Update Vector: %s", vector->GetVarName());
            return scheme.ErrorHandler(scheme.messageText, "scheme3", __LINE__, TXGeneralError);
        }
        // Decided once before the loop, which raises high from its first counted value on; tested
        // inside, it would treat the later points as already seen.
        const bool fresh = TXNoExtremeSeen(high);
        for (int32_t i = 0; i < n; ++i) {
            const float v = magnitudesOut[i];
            // A magnitude that is missing leaves the point's records and the globals alone.
            // Otherwise, with records of 5 and 4, a magnitude of 3 leaves the maximum at 5 and
            // lowers the minimum to 3.
            if (!counts(vector, v))
                continue;
            if (fresh || !counts(vector, x[i]) || v > x[i])
                x[i] = v;
            if (fresh || !counts(vector, y[i]) || v < y[i])
                y[i] = v;
            if (v > high)
                high = v;
            if (v < low)
                low = v;
        }
        // A write that failed told why, naming the file.
        if (vector->NetCDFWriteVar(scheme.maxMinFileID, vector->GetMaxID(), 1, rs, rc, x) == -1 ||
            vector->NetCDFWriteVar(scheme.maxMinFileID, vector->GetMinID(), 1, rs, rc, y) == -1)
            return -1;
    } else {
        widen(vector, magnitudesOut, n, high, low);
    }
    // As with scalars, the globals follow the records, so a failed record write returns before
    // they change.
    SuppressOptions_c quiet(&ncopts, nullptr);
    if (TXWriteAttribute(scheme.maxMinFileID, NC_GLOBAL, maxName, NC_FLOAT, 1, &high) == -1 ||
        TXWriteAttribute(scheme.maxMinFileID, NC_GLOBAL, minName, NC_FLOAT, 1, &low) == -1)
        return scheme.ErrorHandler("Unable to Update Vector", "scheme3", __LINE__,
                                   TXNetCDFWriteError);
    return 1;
}

// Widens only, so folding a frame twice gives the same extremes as folding it once. After a
// failure the frames already folded stay in the running extremes, and nothing is written to the
// max/min file.
int TXMaxMinStore::FoldRuntimeFrames(int32_t first, int32_t last) {
    if (!txmaxmin::clampFrameRange(scheme.totalFrames, first, last))
        return -1;
    for (int32_t f = first; f <= last; ++f) {
        if (static_cast<size_t>(f) >= scheme.frameFileNumbers.size()) {
            std::snprintf(scheme.messageText, sizeof scheme.messageText, "Invalid Frame # %d : %s",
                          static_cast<int>(f), "Attempted to access a non existent entry");
            return scheme.ErrorHandler(scheme.messageText, "scheme3", __LINE__, TXGeneralError);
        }
        const int ncid = scheme.OpenFile(scheme.frameFileNumbers[static_cast<size_t>(f)]);
        if (ncid < 0)
            return -1;
        // The vectors of a frame go first; the scalars then read from the file opened above.
        if (RuntimeVectors(f) == -1)
            return -1;
        for (int id = 0; id < scheme.GetNumVars(); ++id) {
            TXVar_c* record = scheme.variables[static_cast<size_t>(id)].get();
            if (record != nullptr && record->IsVector() == 0 &&
                record->ShouldDoRuntimeMaxMins() == 1 && RuntimeScalar(ncid, id, f) == -1)
                return -1;
        }
    }
    return 1;
}

// Same read and same widening as for a stored scalar, but the extremes are taken from and returned
// to the variable itself. It must be a TXVirtualScalar_c, as that type has the accessors for them.
int TXMaxMinStore::RuntimeScalar(int ncid, int varId, int32_t frame) {
    TXVar_c* variable = varId >= 0 && varId < scheme.GetNumVars()
                            ? scheme.variables[static_cast<size_t>(varId)].get()
                            : nullptr;
    if (variable == nullptr)
        return -1;
    auto* runtime = dynamic_cast<TXVirtualScalar_c*>(variable);
    if (variable->ShouldDoRuntimeMaxMins() != 1 || runtime == nullptr) {
        std::snprintf(scheme.messageText, sizeof scheme.messageText,
                      "Scalar: %s not configured for runtime maxmins", variable->GetVarName());
        return scheme.ErrorHandler(scheme.messageText, "scheme3", __LINE__, TXGeneralError);
    }
    if (variable->GetnetCDFVarID() < 0)
        return -1;
    std::vector<float>& readBack = scratch[0];
    const int32_t n = ReadFrameValues(ncid, variable, frame, readBack);
    // The pointer is taken after the read, because ReadFrameValues resizes the buffer and may move
    // it.
    const float* values = readBack.data();
    if (n < 0) {
        std::snprintf(scheme.messageText, sizeof scheme.messageText,
                      "Unable to Update MaxMins: %s - %s", variable->GetVarName(), "read failed");
        return scheme.ErrorHandler(scheme.messageText, "scheme3", __LINE__, TXNetCDFReadError);
    }
    // Starting from the running extremes makes the result cover earlier frames as well; they are
    // stored again even when the frame changed nothing.
    float high = runtime->GetGlobalMax();
    float low = runtime->GetGlobalMin();
    widen(variable, values, n, high, low);
    runtime->SetGlobalMax(high);
    runtime->SetGlobalMin(low);
    return 1;
}

// Does for virtual vectors what UpdateVectors does for stored ones, with the buffers made anew for
// each frame.
int TXMaxMinStore::RuntimeVectors(int32_t frame) {
    int32_t largest = 0;
    for (auto& record : scheme.variables)
        if (record && record->IsVector() == 1 && record->ShouldDoRuntimeMaxMins() != 0)
            largest = std::max(largest, record->GetMaxSizeofVarPoints());
    // Covers both no virtual vectors and virtual vectors without points; either way there is
    // nothing to fold and the result is success.
    if (largest <= 0)
        return 1;
    std::vector<float> buffers[4];
    for (auto& buffer : buffers)
        buffer.assign(static_cast<size_t>(largest) + 10, 0.0f);
    for (int id = 0; id < scheme.GetNumVars(); ++id) {
        TXVar_c* record = scheme.variables[static_cast<size_t>(id)].get();
        if (record == nullptr || record->IsVector() == 0 || record->ShouldDoRuntimeMaxMins() != 1)
            continue;
        if (RuntimeVector(id, frame, buffers[0].data(), buffers[1].data(), buffers[2].data(),
                          buffers[3].data()) == -1)
            return -1;
    }
    return 1;
}

// Shares the component lookup and the magnitude reads with UpdateVector, but has no point records,
// so the component buffers are not reused.
int TXMaxMinStore::RuntimeVector(int varId, int32_t frame, float* magnitudesOut, float* x, float* y,
                                 float* z) {
    TXVar_c* variable = varId >= 0 && varId < scheme.GetNumVars()
                            ? scheme.variables[static_cast<size_t>(varId)].get()
                            : nullptr;
    if (variable == nullptr)
        return -1;
    auto* vector = dynamic_cast<TXVirtualVector_c*>(variable);
    if (variable->ShouldDoRuntimeMaxMins() != 1 || vector == nullptr) {
        std::snprintf(scheme.messageText, sizeof scheme.messageText,
                      "Vector: %s not configured for runtime maxmins", variable->GetVarName());
        return scheme.ErrorHandler(scheme.messageText, "scheme3", __LINE__, TXGeneralError);
    }
    TXVar_c* components[3];
    if (VectorComponents(vector, frame, components) == -1)
        return -1;
    int32_t n = 0;
    if (ReadVectorMagnitudes(components, frame, magnitudesOut, x, y, z, n) == -1)
        return -1;
    float high = vector->GetGlobalMax();
    float low = vector->GetGlobalMin();
    // The vector itself supplies the value test, so its own notion of a valid value applies to the
    // magnitudes; those of the components were applied when these were computed.
    widen(vector, magnitudesOut, n, high, low);
    vector->SetGlobalMax(high);
    vector->SetGlobalMin(low);
    return 1;
}
