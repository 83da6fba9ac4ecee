// Counts and coordinates that a data file may hold but no data set can use:
// a layer count or a point count of -1 refuses the data set (or the frame)
// with a scheme error, and points stored as fill values never widen the
// displayed bounds.

#include "tolix_fixture.h"

#include "server/coordinate_systems.h"
#include "server/server_errors.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace adapter_test;

class TolixCounts : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        ModelServices().createPointSet = [](const CreateObjectCmd&, int) -> AnalObject_c* {
            return nullptr;
        };
    }

    // The pop-ups and whether the file was announced as loaded.
    struct LoadReport {
        int loaded = -1;
        std::vector<std::string> popups;
    };
    LoadReport Report() {
        LoadReport report;
        const std::vector<MsgFrame_c> frames = BackMessages();
        for (const FileLoadedMsg& message : Of<FileLoadedMsg>(frames))
            report.loaded = message.loaded;
        for (const PopupMsg& popup : Of<PopupMsg>(frames))
            report.popups.push_back(popup.text);
        return report;
    }
    static bool Said(const LoadReport& report, const std::string& text) {
        for (const std::string& popup : report.popups)
            if (popup.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::unique_ptr<TolixWriter> writer_;
};

TEST_F(TolixCounts, AMeshWhoseLayerCountReadsMinusOneIsNotLoaded) {
    writer_ = std::make_unique<TolixWriter>(DataPath("Model"));
    txTIN_c* tin = writer_->Lagoon("Deep", "Lakes", 3);
    const std::string base = writer_->BaseFile(tin);
    writer_->Close();
    RunPython("import netCDF4, numpy\nnc = netCDF4.Dataset('" + base +
              "', 'a')\nnc.setncattr('NumberofTINLayers', numpy.int32(-1))\nnc.close()\n");
    BackMessages();
    EXPECT_EQ(LoadTolix(writer_->Header(), 9), nullptr);
    const LoadReport report = Report();
    EXPECT_EQ(report.loaded, 0);
    EXPECT_TRUE(Said(report, "Deep")) << "the pop-up names the data set";
    EXPECT_EQ(DataSet::All().Count(), 0);
}

TEST_F(TolixCounts, APointCountOfMinusOneRefusesTheDataSet) {
    writer_ = std::make_unique<TolixWriter>(DataPath("Model"));
    writer_->Stations("Stations", "Surface");
    writer_->Close();
    // The header keeps each scheme's point count of every frame: frame 1's
    // becomes -1.
    RunPython("import netCDF4\nnc = netCDF4.Dataset('" + writer_->Header() +
              "', 'a')\nfound = [v for v in nc.variables if v.endswith('--NumXPoints')]\n"
              "assert found, list(nc.variables)\nfor v in found:\n    nc[v][1] = -1\nnc.close()\n");
    BackMessages();
    EXPECT_EQ(LoadTolix(writer_->Header(), 10), nullptr);
    const LoadReport report = Report();
    EXPECT_EQ(report.loaded, 0);
    EXPECT_TRUE(Said(report, "Stations"));
    EXPECT_EQ(DataSet::All().Count(), 0);
}

TEST_F(TolixCounts, PointsStoredAsFillValuesDoNotWidenTheDisplayedBounds) {
    constexpr int kBuoys = 5;
    const float fill = 9.96921e36f;
    float x[kBuoys] = {100.0f, fill, 300.0f, NAN, 50.0f};
    float y[kBuoys] = {10.0f, 20.0f, fill, 40.0f, 5.0f};
    float z[kBuoys] = {0.0f, 1.0f, 2.0f, 3.0f, -fill};
    writer_ = std::make_unique<TolixWriter>(DataPath("Model"));
    char file[64] = "Buoys";
    auto* buoys = dynamic_cast<TXDiscrete*>(
        writer_->Set().CreateDiscrete("Buoys", file, "Sea", kBuoys, "Test source", "Test"));
    ASSERT_NE(buoys, nullptr);
    ASSERT_EQ(buoys->ConfigureLocations(0, 1, "meters"), 1);
    ASSERT_GE(buoys->DefineScalar("Level", nullptr, "m", nullptr, 1), 0);
    ASSERT_EQ(buoys->EndDefine(), 1);
    ASSERT_EQ(buoys->SetXYZLocations(0, kBuoys - 1, x, y, z), 1);
    ASSERT_EQ(buoys->StartFrameWrite(-1), 1);
    buoys->SetTimeStamp(FrameTime(0));
    float level[kBuoys] = {1, 2, 3, 4, 5};
    ASSERT_EQ(buoys->WriteScalarArray("Level", 0, kBuoys - 1, level), 1);
    ASSERT_EQ(buoys->EndCurrentFrame(), 1);
    writer_->Close();
    ASSERT_NE(LoadTolix(writer_->Header()), nullptr);
    auto* set = FindSet<TolixDiscrete>("Buoys");
    ASSERT_NE(set, nullptr);
    int count = 0;
    ASSERT_NE(set->GetLocations(0, 0, count), nullptr);
    set->ReleaseLocations(0, 0);
    EXPECT_EQ(count, kBuoys);

    // Every buoy but the first has a coordinate stored as a fill value (or
    // NaN): the bounds are those of the first alone.
    float xmax = 0, xmin = 0, ymax = 0, ymin = 0, zmax = 0, zmin = 0;
    set->GetBounds(xmax, xmin, ymax, ymin, zmax, zmin);
    Coord_c* coord = set->GetCoordSystem();
    ASSERT_NE(coord, nullptr);
    double cx = 0, cy = 0, cz = 0;
    coord->DataToCube(100.0, 10.0, 0.0, cx, cy, cz);
    for (float bound : {xmax, xmin, ymax, ymin, zmax, zmin})
        EXPECT_TRUE(std::isfinite(bound) && std::fabs(bound) < 1e6f) << bound;
    EXPECT_FLOAT_EQ(xmax, static_cast<float>(cx));
    EXPECT_FLOAT_EQ(xmin, static_cast<float>(cx));
    EXPECT_FLOAT_EQ(ymax, static_cast<float>(cy));
    EXPECT_FLOAT_EQ(zmin, static_cast<float>(cz));
}

} // namespace
