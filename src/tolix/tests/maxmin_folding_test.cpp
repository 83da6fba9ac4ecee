// A writer's max/min records and globals are those of the frames as the
// files hold them when each frame ends, however the frame was written: in
// one write of its whole extent, in pieces, written twice, with missing
// values, packed, written again later, or after the data file was closed and
// opened again for writing.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "frame_fixture.h"

namespace {

constexpr float Fill = 9.96921e36f;

struct MaxMinFolding : FrameFixture {
    // The extremes expected of one variable, folded from its stored frames.
    struct Expected {
        std::vector<float> maxima = std::vector<float>(NX * NY, -Fill);
        std::vector<float> minima = std::vector<float>(NX * NY, Fill);
        float high = -Fill;
        float low = Fill;
    };

    // Values of frame `frame` of a variable as the data file holds them.
    static std::vector<float> stored(TXScheme* scheme, const char* name, int frame) {
        std::vector<float> values(NX * NY);
        EXPECT_EQ(scheme->ReadFrame(frame, 2), 1) << latestMessage(scheme->err);
        EXPECT_EQ(
            scheme->GetVarAsScalar(scheme->GetVarID(name, ~0u), 0, -9, 0, -9, 0, 0, values.data()),
            1)
            << latestMessage(scheme->err);
        return values;
    }

    static void fold(Expected& e, const std::vector<float>& values) {
        for (size_t i = 0; i < values.size(); ++i) {
            const float v = values[i];
            if (std::isnan(v) || std::fabs(static_cast<double>(v)) >= 9.95e36)
                continue;
            e.maxima[i] = std::max(e.maxima[i], v);
            e.minima[i] = std::min(e.minima[i], v);
            e.high = std::max(e.high, v);
            e.low = std::min(e.low, v);
        }
    }

    static void expectExtremes(TXScheme* scheme, const char* name, const Expected& e,
                               const std::string& when) {
        const int ncid = scheme->GetMaxMinFileID();
        ASSERT_GE(ncid, 0) << when;
        float high = 0.0f, low = 0.0f;
        ASSERT_EQ(nc_get_att_float(ncid, NC_GLOBAL,
                                   (std::string("Global-") + name + "-max").c_str(), &high),
                  NC_NOERR);
        ASSERT_EQ(nc_get_att_float(ncid, NC_GLOBAL,
                                   (std::string("Global-") + name + "-min").c_str(), &low),
                  NC_NOERR);
        EXPECT_EQ(high, e.high) << name << " " << when;
        EXPECT_EQ(low, e.low) << name << " " << when;
        int maxVar = -1, minVar = -1;
        ASSERT_EQ(nc_inq_varid(ncid, (std::string(name) + "-max").c_str(), &maxVar), NC_NOERR);
        ASSERT_EQ(nc_inq_varid(ncid, (std::string(name) + "-min").c_str(), &minVar), NC_NOERR);
        std::vector<float> maxima(NX * NY), minima(NX * NY);
        ASSERT_EQ(nc_get_var_float(ncid, maxVar, maxima.data()), NC_NOERR);
        ASSERT_EQ(nc_get_var_float(ncid, minVar, minima.data()), NC_NOERR);
        EXPECT_EQ(maxima, e.maxima) << name << " " << when;
        EXPECT_EQ(minima, e.minima) << name << " " << when;
    }
};

// The temperature of a frame, shifted so that some points reach new extremes.
std::vector<float> temps(int frame, float shift) {
    std::vector<float> t = field(temperature, frame);
    for (float& v : t)
        v += shift;
    return t;
}

TEST_F(MaxMinFolding, ExtremesAreThoseOfTheFramesAsStored) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    using Write = std::function<void(TXGrid*, int)>;
    auto whole = [](TXGrid* g, const std::vector<float>& t) {
        ASSERT_EQ(g->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, t.data()), 1);
    };
    const struct {
        const char* name;
        Write write;
    } frames[] = {
        {"whole", [&](TXGrid* g, int f) { whole(g, temps(f, 0.0f)); }},
        {"whole again", [&](TXGrid* g, int f) { whole(g, temps(f, 3.0f)); }},
        {"written twice, the first higher",
         [&](TXGrid* g, int f) {
             whole(g, temps(f, 40.0f));
             whole(g, temps(f, -2.0f));
         }},
        {"whole, then points overwritten",
         [&](TXGrid* g, int f) {
             whole(g, temps(f, 60.0f));
             ASSERT_EQ(g->WriteScalarPoint("Temp", 3, 2, 0, 200.0f), 1);
             ASSERT_EQ(g->WriteScalarArray("Temp", 0, -9, 4, 4, 0, 0, temps(f, -80.0f).data()), 1);
         }},
        {"in rows",
         [&](TXGrid* g, int f) {
             const std::vector<float> t = temps(f, 5.0f);
             for (int j = 0; j < NY; ++j)
                 ASSERT_EQ(g->WriteScalarArray("Temp", 0, -9, j, j, 0, 0, t.data() + j * NX), 1);
         }},
        {"missing and not a number",
         [&](TXGrid* g, int f) {
             std::vector<float> t = temps(f, 8.0f);
             t[0] = Fill;
             t[7] = std::numeric_limits<float>::quiet_NaN();
             t[20] = -Fill;
             whole(g, t);
         }},
        {"not written", [](TXGrid*, int) {}},
        {"whole after", [&](TXGrid* g, int f) { whole(g, temps(f, 9.0f)); }},
    };
    Expected temp;
    float humidityHigh = -Fill, humidityLow = Fill;
    int f = 0;
    auto endFrame = [&](TXGrid* g, int frame) {
        ASSERT_EQ(g->SetTimeStamp(3600.0 * (frame + 1)), 1);
        ASSERT_EQ(g->EndCurrentFrame(), 1) << latestMessage(g->err);
        fold(temp, stored(g, "Temp", frame));
        for (const float v : stored(g, "Humidity", frame)) {
            humidityHigh = std::max(humidityHigh, v);
            humidityLow = std::min(humidityLow, v);
        }
    };
    for (const auto& frame : frames) {
        ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
        frame.write(grid, f);
        std::vector<float> h(NX * NY);
        for (size_t k = 0; k < h.size(); ++k)
            h[k] = static_cast<float>((k * 7 + static_cast<size_t>(f) * 13) % 100);
        ASSERT_EQ(grid->WriteScalarArray("Humidity", 0, -9, 0, -9, 0, 0, h.data()), 1);
        endFrame(grid, f);
        expectExtremes(grid, "Temp", temp, frame.name);
        // The packed humidity keeps packed records; its globals are values.
        float high = 0.0f, low = 0.0f;
        EXPECT_EQ(grid->GetGlobalMaxMin("Humidity", &high, &low), 1);
        EXPECT_NEAR(high, humidityHigh, 0.01f) << frame.name;
        EXPECT_NEAR(low, humidityLow, 0.01f) << frame.name;
        ++f;
    }

    // An old frame written again, higher: its new values join the extremes.
    ASSERT_EQ(grid->StartFrameWrite(2), 1) << latestMessage(grid->err);
    whole(grid, temps(2, 90.0f));
    endFrame(grid, 2);
    expectExtremes(grid, "Temp", temp, "old frame written again");

    // The data file closed and opened again for writing: the frames that
    // follow fold into the records the file holds.
    ASSERT_EQ(grid->EndModelling(), 1);
    dataSet.reset();
    dataSet = std::make_unique<TXDataSet>(header.c_str(), 1);
    auto* reopened = dynamic_cast<TXGrid*>(dataSet->OpenScheme("Field", 1));
    ASSERT_NE(reopened, nullptr) << latestMessage(dataSet->err);
    for (const float shift : {100.0f, -100.0f, 120.0f}) {
        ASSERT_EQ(reopened->StartFrameWrite(f, 0), 1) << latestMessage(reopened->err);
        whole(reopened, temps(f, shift));
        endFrame(reopened, f);
        expectExtremes(reopened, "Temp", temp, "after reopening");
        ++f;
    }
}

} // namespace
