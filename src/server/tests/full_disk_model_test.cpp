// A data file that a model wrote through the C entry points onto a disk that filled up (a small
// tmpfs of the test's own): the frame it could not write was written again once the model freed
// room, and the server loads the data set with every frame at its time.

#include "tolix_fixture.h"

#include "server/frame_list.h"

#include "tolix/tolixc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace adapter_test;

// Large enough that netCDF writes each scalar into the file as it is given.
constexpr int32_t kFullNX = 160, kFullNY = 128, kFullPoints = kFullNX * kFullNY;

double FullDiskTime(int frame) {
    return 1.0e9 + 3600.0 * frame;
}

std::vector<float> FullDiskValues(int scalar, int frame) {
    std::vector<float> values(kFullPoints);
    for (int p = 0; p < kFullPoints; ++p)
        values[static_cast<size_t>(p)] =
            10.0f * static_cast<float>(scalar * 100 + frame) + 0.25f * static_cast<float>(p % 64);
    return values;
}

class FullDiskModel : public AdapterTest {};

TEST_F(FullDiskModel, FrameWrittenAgainAfterTheDiskFilledLoadsWithEveryTime) {
    quor_test::SmallFileSystem small(2 << 20);
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string ballast = small.file("ballast");
    std::ofstream(ballast, std::ios::binary) << std::string(768 * 1024, 'b');

    // The model: a grid of two scalars on fixed locations.
    int set = -1, grid = -1;
    ASSERT_EQ(mCreateDataFile(small.file("Model").c_str(), "Test Lab", 1, &set), 1) << mGetError();
    ASSERT_EQ(mCreateGrid2(set, "Weather", nullptr, "Atmosphere", kFullNX, kFullNY, 1,
                           "Test source", "Test model", &grid),
              1)
        << mGetError();
    ASSERT_EQ(mConfigureLocations(grid, TX_FIXED_LOCATIONS, TX_STANDARD_CARTESIAN, "meters"), 1);
    const char* const scalars[2] = {"Temperature", "Pressure"};
    for (const char* scalar : scalars)
        ASSERT_GE(mDefineScalar(grid, scalar, scalar, "K", "", 1), 0) << mGetError();
    ASSERT_EQ(mEndDefineMode(grid), 1) << mGetError();
    std::vector<float> x(kFullPoints), y(kFullPoints), z(kFullPoints, 0.0f);
    for (int p = 0; p < kFullPoints; ++p) {
        x[static_cast<size_t>(p)] = 100.0f * static_cast<float>(p % kFullNX);
        y[static_cast<size_t>(p)] = 100.0f * static_cast<float>(p / kFullNX);
    }
    ASSERT_EQ(
        mSetXYZLocations(grid, 0, kFullNX - 1, 0, kFullNY - 1, 0, 0, x.data(), y.data(), z.data()),
        1)
        << mGetError();

    // Frame after frame until the disk is full; the frame that fails is given up, room is
    // freed, and the model writes that frame again and two more.
    int frame = 0, failedAt = -1;
    while (failedAt < 0 || frame < failedAt + 3) {
        ASSERT_LT(frame, 100) << "the disk never filled";
        bool written = mStartFrameW(grid) == 1;
        for (int s = 0; s < 2 && written; ++s)
            written = mWriteScalarArray(grid, scalars[s], 0, kFullNX - 1, 0, kFullNY - 1, 0, 0,
                                        FullDiskValues(s, frame).data()) == 1;
        written = written && mSetTimeStamp(grid, FullDiskTime(frame)) == 1 &&
                  mEndCurrentFrameW(grid) == 1;
        if (written) {
            ++frame;
            continue;
        }
        ASSERT_LT(failedAt, 0) << "a second failure: " << mGetError();
        failedAt = frame;
        std::filesystem::remove(ballast);
    }
    EXPECT_EQ(mCloseScheme(grid), 1) << mGetError();
    EXPECT_EQ(mCloseDataFile(set), 1) << mGetError();

    TolixDataFile* file = LoadTolix(small.file("Model.TLX"));
    ASSERT_NE(file, nullptr) << testing::PrintToString(Popups(BackMessages()));
    auto* weather = FindSet<TolixGrid>("Weather");
    ASSERT_NE(weather, nullptr);
    FrameList_c* frames = weather->GetFrameList();
    ASSERT_EQ(frames->GetNumFrames(), frame);
    std::vector<double> times;
    for (int f = 0; f < frame; ++f)
        times.push_back(FullDiskTime(f));
    EXPECT_EQ(static_cast<const ListTimeChart_c*>(frames->GetChart())->GetTimes(), times);
    // The frame written again holds its own values.
    const int temperature = weather->FindScalarIndex("Temperature");
    DataContainXD_c* values = weather->GetScalarData(temperature, failedAt);
    ASSERT_NE(values, nullptr);
    ASSERT_NE(values->Values(), nullptr);
    const std::vector<float> written = FullDiskValues(0, failedAt);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), values->Values()));
    weather->ReleaseScalarData(temperature, failedAt);
    // The data goes before its file system.
    EndScene();
}

} // namespace
