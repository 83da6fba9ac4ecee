// The max/min store driven directly: frames folded into the file with
// missing values left out, a written frame's folded extremes dropped when the
// frame fails, and the file renewed from the published frames alone.  The
// file's globals and per-point records are read back with netCDF and checked
// exactly.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "maxmin/maxmin_store.h"
#include "tolix/index_markers.h"

namespace store_tests {

constexpr float Fill = 9.96921e36f;
constexpr size_t Points = static_cast<size_t>(NX * NY);

// What the store is expected to hold of one variable.
struct Extremes {
    std::vector<float> maxima = std::vector<float>(Points, -Fill);
    std::vector<float> minima = std::vector<float>(Points, Fill);
    float high = -Fill;
    float low = Fill;

    // Folds the values that count: neither missing markers nor NaN.
    void Fold(const std::vector<float>& values) {
        for (size_t i = 0; i < values.size(); ++i) {
            const float v = values[i];
            if (std::isnan(v) || std::fabs(v) >= Fill)
                continue;
            maxima[i] = std::max(maxima[i], v);
            minima[i] = std::min(minima[i], v);
            high = std::max(high, v);
            low = std::min(low, v);
        }
    }
};

// The extremes the max/min file holds of a variable.
Extremes stored(TXScheme* scheme, const std::string& name) {
    Extremes got;
    const int ncid = scheme->GetMaxMinFileID();
    EXPECT_GE(ncid, 0);
    EXPECT_EQ(nc_get_att_float(ncid, NC_GLOBAL, ("Global-" + name + "-max").c_str(), &got.high),
              NC_NOERR);
    EXPECT_EQ(nc_get_att_float(ncid, NC_GLOBAL, ("Global-" + name + "-min").c_str(), &got.low),
              NC_NOERR);
    int maxVar = -1, minVar = -1;
    EXPECT_EQ(nc_inq_varid(ncid, (name + "-max").c_str(), &maxVar), NC_NOERR);
    EXPECT_EQ(nc_inq_varid(ncid, (name + "-min").c_str(), &minVar), NC_NOERR);
    if (maxVar >= 0 && minVar >= 0) {
        EXPECT_EQ(nc_get_var_float(ncid, maxVar, got.maxima.data()), NC_NOERR);
        EXPECT_EQ(nc_get_var_float(ncid, minVar, got.minima.data()), NC_NOERR);
    }
    return got;
}

void expectSame(const Extremes& got, const Extremes& want, const std::string& when) {
    EXPECT_EQ(got.high, want.high) << when;
    EXPECT_EQ(got.low, want.low) << when;
    EXPECT_EQ(got.maxima, want.maxima) << when;
    EXPECT_EQ(got.minima, want.minima) << when;
}

// A temperature frame shifted by `shift`.
std::vector<float> temps(int frame, float shift) {
    std::vector<float> t = field(temperature, frame);
    for (float& v : t)
        v += shift;
    return t;
}

struct MaxMinStore : FrameFixture {
    TXGrid* grid = nullptr;

    void SetUp() override {
        grid = Define(0.0f);
        ASSERT_NE(grid, nullptr);
    }

    // Writes and ends a frame of temperatures; the frame's number.
    int WriteTemps(const std::vector<float>& t) {
        EXPECT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
        EXPECT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, t.data()), 1);
        const int frame = grid->NumFrames() - 1;
        EXPECT_EQ(grid->SetTimeStamp(3600.0 * (frame + 1)), 1);
        EXPECT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
        return frame;
    }

    // Puts values into the open frame's temperatures behind the library's back, as a write that
    // did not reach the file as it was handed over would leave them.
    void OverwriteOpenFrame(const std::vector<float>& t) {
        const int frame = grid->GetCurrentWriteFrame();
        const int ncid = grid->GetFileIDForFrame(frame);
        ASSERT_GE(ncid, 0);
        int var = -1;
        ASSERT_EQ(nc_inq_varid(ncid, "Temp", &var), NC_NOERR);
        const size_t start[3] = {static_cast<size_t>(grid->GetInternalFrameNo(frame)), 0, 0};
        const size_t count[3] = {1, static_cast<size_t>(NY), static_cast<size_t>(NX)};
        ASSERT_EQ(nc_put_vara_float(ncid, var, start, count, t.data()), NC_NOERR);
    }
};

TEST_F(MaxMinStore, FoldsTheStoredFramesLeavingMissingValuesOut) {
    // The frames go in unfolded; the store folds them afterwards from the data file.
    ASSERT_EQ(grid->ConfigureMaxMins(1), 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<size_t> missing;
        float marker;
    } frames[] = {
        {"the missing marker", {0, 3}, Fill},
        {"not a number", {1, 3}, nan},
        {"the negative marker", {2, 3}, -Fill},
        {"beyond the marker", {3, 40}, std::numeric_limits<float>::infinity()},
        {"nothing missing but the point never seen", {3}, Fill},
    };
    Extremes want;
    float shift = 0.0f;
    for (const auto& frame : frames) {
        std::vector<float> t = temps(static_cast<int>(&frame - frames), shift);
        for (const size_t point : frame.missing)
            t[point] = frame.marker;
        want.Fold(t);
        WriteTemps(t);
        shift = shift > 0.0f ? -shift - 4.0f : -shift + 3.0f;
    }
    TXMaxMinStore& store = grid->MaxMins();
    ASSERT_EQ(store.FoldFrames(0, TXLastIndex, 0), 1) << latestMessage(grid->err);
    const Extremes got = stored(grid, "Temp");
    expectSame(got, want, "after folding every frame");
    // A point no frame gave a value keeps the records' fill values.
    EXPECT_EQ(got.maxima[3], -Fill);
    EXPECT_EQ(got.minima[3], Fill);

    // Folding the same frames again changes nothing.
    ASSERT_EQ(store.FoldFrames(1, 3, 0), 1) << latestMessage(grid->err);
    expectSame(stored(grid, "Temp"), want, "after folding frames again");
}

TEST_F(MaxMinStore, AFailedFrameTakesItsFoldedExtremesWithIt) {
    Extremes want;
    const std::vector<float> first = temps(0, 0.0f);
    want.Fold(first);
    WriteTemps(first);
    expectSame(stored(grid, "Temp"), want, "first frame");

    // A whole frame written is folded there and then: ending the frame reads nothing back, so
    // values changed in the file afterwards do not reach the extremes.
    const std::vector<float> written = temps(1, 20.0f);
    const std::vector<float> inFile = temps(1, -30.0f);
    ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
    ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, written.data()), 1);
    OverwriteOpenFrame(inFile);
    ASSERT_EQ(grid->SetTimeStamp(7200.0), 1);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    Extremes folded = want;
    folded.Fold(written);
    expectSame(stored(grid, "Temp"), folded, "a frame folded as written");
    want = folded;

    // The same with the folded extremes dropped, as a failed frame drops them: the frame's
    // extremes are then those the file holds.
    ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
    ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, temps(2, 40.0f).data()), 1);
    const std::vector<float> kept = temps(2, -50.0f);
    OverwriteOpenFrame(kept);
    grid->MaxMins().DropFoldedFrames();
    ASSERT_EQ(grid->SetTimeStamp(10800.0), 1);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    want.Fold(kept);
    expectSame(stored(grid, "Temp"), want, "a frame whose folded extremes were dropped");

    // The next frame is folded as written again.
    const std::vector<float> next = temps(3, 2.0f);
    want.Fold(next);
    WriteTemps(next);
    expectSame(stored(grid, "Temp"), want, "the frame after");
}

TEST_F(MaxMinStore, RenewalHoldsThePublishedFramesAlone) {
    Extremes published;
    for (int f = 0; f < 3; ++f) {
        const std::vector<float> t = temps(f, 1.5f * static_cast<float>(f));
        published.Fold(t);
        WriteTemps(t);
    }
    expectSame(stored(grid, "Temp"), published, "published frames");

    // An open frame's extremes go into the file before the frame is published.
    const std::vector<float> open = temps(3, 75.0f);
    ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
    ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, open.data()), 1);
    ASSERT_EQ(grid->SetTimeStamp(4 * 3600.0), 1);
    TXMaxMinStore& store = grid->MaxMins();
    ASSERT_EQ(store.FoldOpenFrame(), 1) << latestMessage(grid->err);
    EXPECT_TRUE(store.HoldsOpenFrame());
    Extremes withOpen = published;
    withOpen.Fold(open);
    expectSame(stored(grid, "Temp"), withOpen, "with the open frame");

    // Renewed, the file holds the published frames' extremes alone, whatever it held.
    ASSERT_EQ(store.Renew(), 1) << latestMessage(grid->err);
    EXPECT_FALSE(store.HoldsOpenFrame());
    expectSame(stored(grid, "Temp"), published, "renewed");
    // The location extremes are folded in again too.
    float high = 0.0f, low = 0.0f;
    ASSERT_EQ(grid->GetGlobalMaxMin("X-Loc", &high, &low), 1) << latestMessage(grid->err);
    EXPECT_EQ(high, 1000.0f * (NX - 1));
    EXPECT_EQ(low, 0.0f);

    // The frame then ends as any other.
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    expectSame(stored(grid, "Temp"), withOpen, "the open frame published");
}

TEST_F(MaxMinStore, AFrameThatCannotBeReadIsRefusedLeavingTheExtremes) {
    Extremes want;
    for (int f = 0; f < 2; ++f) {
        const std::vector<float> t = temps(f, 2.0f * static_cast<float>(f));
        want.Fold(t);
        WriteTemps(t);
    }
    const int temp = grid->GetVarID("Temp", ~0u);
    ASSERT_GE(temp, 0);
    // A data file netCDF does not know: the frame's values cannot be read.
    EXPECT_EQ(grid->MaxMins().UpdateScalar(-1, temp, 1, 0), -1);
    EXPECT_NE(latestMessage(grid->err).find("Temp"), std::string::npos) << latestMessage(grid->err);
    expectSame(stored(grid, "Temp"), want, "after the refused frame");
}

} // namespace store_tests
