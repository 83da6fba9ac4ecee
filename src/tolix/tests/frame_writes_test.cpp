// Writing frames beyond the plain sequence: buffered writes that reach the
// file at the frame's end, values buffered between frames, and an old frame
// rewritten in place.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "frame_fixture.h"

namespace {

struct FrameWrites : FrameFixture {
    // Records the writer's base file holds so far.
    static size_t Records(TXScheme* scheme) {
        int unlimited = -1;
        size_t length = 0;
        nc_inq_unlimdim(scheme->GetBaseFileID(), &unlimited);
        nc_inq_dimlen(scheme->GetBaseFileID(), unlimited, &length);
        return length;
    }
};

TEST_F(FrameWrites, BufferedValuesReachTheFileAtTheFramesEnd) {
    TXGrid* grid = MakeGrid("Field", NX, NY, 1);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1);
    ASSERT_EQ(grid->DefineScalar("Temp", nullptr, "K", nullptr, 1), 3);
    ASSERT_EQ(grid->DefineScalar("Depth", nullptr, "m", nullptr, 0), 4); // static
    ASSERT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);
    std::vector<float> x(NX * NY), y(NX * NY), z(NX * NY, 0.0f);
    for (int p = 0; p < NX * NY; ++p) {
        x[p] = 1.0f * (p % NX);
        y[p] = 1.0f * (p / NX);
    }
    ASSERT_EQ(grid->SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), y.data(), z.data()), 1);
    EXPECT_EQ(grid->UnsetBufferedWrite(), -1); // not on
    EXPECT_EQ(grid->err.Is_Err(), 0);
    ASSERT_EQ(grid->SetBufferedWrite(), 1) << latestMessage(grid->err);
    EXPECT_EQ(grid->SetBufferedWrite(), 1);
    EXPECT_EQ(grid->IsBufferedWrite(), 1);

    for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
        // Half of the field by range, the rest point by point.
        const std::vector<float> t = field(temperature, f);
        ASSERT_EQ(grid->WriteScalarArray("Temp", 0, NX - 1, 0, 2, 0, 0, t.data()), 1)
            << latestMessage(grid->err);
        for (int j = 3; j < NY; ++j)
            for (int i = 0; i < NX; ++i)
                ASSERT_EQ(grid->WriteScalarPoint("Temp", i, j, 0, t[j * NX + i]), 1);
        ASSERT_EQ(grid->SetTimeStamp(10.0 * (f + 1)), 1);
        // Nothing is in the file yet: it holds the earlier frames only.
        EXPECT_EQ(Records(grid), static_cast<size_t>(f)) << "frame " << f;
        ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
        EXPECT_EQ(Records(grid), static_cast<size_t>(f) + 1);
        ASSERT_EQ(grid->ReadFrame(f, 2), 1);
        std::vector<float> got(NX * NY, 0.0f);
        ASSERT_EQ(grid->GetScalar("Temp", 0, -9, 0, -9, 0, 0, got.data()), 1);
        EXPECT_EQ(got, t) << "frame " << f;
    }
    // A static scalar buffered between frames reaches the base file when the
    // next frame starts.
    std::vector<float> depth(NX * NY);
    for (int p = 0; p < NX * NY; ++p)
        depth[p] = 100.0f + p;
    ASSERT_EQ(grid->WriteScalarArray("Depth", 0, -9, 0, -9, 0, 0, depth.data()), 1)
        << latestMessage(grid->err);
    ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
    ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, field(temperature, 2).data()), 1);
    ASSERT_EQ(grid->SetTimeStamp(30.0), 1);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    ASSERT_EQ(grid->UnsetBufferedWrite(), 1) << latestMessage(grid->err);
    EXPECT_EQ(grid->UnsetBufferedWrite(), -1);
    EXPECT_EQ(grid->IsBufferedWrite(), 0);
    // Unbuffered again: a write goes straight to the file.
    ASSERT_EQ(grid->StartFrameWrite(-1), 1);
    ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, field(temperature, 3).data()), 1);
    EXPECT_EQ(Records(grid), 4u);
    ASSERT_EQ(grid->SetTimeStamp(40.0), 1);
    ASSERT_EQ(grid->EndCurrentFrame(), 1);
    dataSet.reset();

    TXScheme* scheme = OpenReader();
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->NumFrames(), 4);
    std::vector<float> got(NX * NY);
    for (int f = 0; f < 4; ++f) {
        ASSERT_EQ(scheme->ReadFrame(f, 2), 1);
        ASSERT_EQ(scheme->GetScalar("Temp", 0, -9, 0, -9, 0, 0, got.data()), 1);
        EXPECT_EQ(got, field(temperature, f)) << f;
    }
    ASSERT_EQ(scheme->GetScalar("Depth", 0, -9, 0, -9, 0, 0, got.data()), 1);
    EXPECT_EQ(got, depth);
    EXPECT_EQ(scheme->err.Is_Err(), 0) << latestMessage(scheme->err);
}

TEST_F(FrameWrites, OldFrameRewrittenInPlace) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    for (int f = 0; f < 3; ++f)
        WriteFrame(grid, f);
    float oldHigh = 0.0f, oldLow = 0.0f;
    ASSERT_EQ(grid->GetGlobalMaxMin("Temp", &oldHigh, &oldLow), 1);

    // Frame 1 gets new temperatures, warmer than anything before.
    std::vector<float> warmer = field(temperature, 1);
    for (float& v : warmer)
        v += 100.0f;
    ASSERT_EQ(grid->StartFrameWrite(1), 1) << latestMessage(grid->err);
    EXPECT_EQ(grid->GetCurrentWriteFrame(), 1);
    ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, warmer.data()), 1)
        << latestMessage(grid->err);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    EXPECT_EQ(grid->NumFrames(), 3);
    float high = 0.0f, low = 0.0f;
    ASSERT_EQ(grid->GetGlobalMaxMin("Temp", &high, &low), 1);
    EXPECT_FLOAT_EQ(high, *std::max_element(warmer.begin(), warmer.end()));
    EXPECT_FLOAT_EQ(low, oldLow);
    // A frame after the last one appends.
    ASSERT_EQ(grid->StartFrameWrite(grid->NumFrames()), 1);
    EXPECT_EQ(grid->GetCurrentWriteFrame(), 3);
    ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, field(temperature, 3).data()), 1);
    ASSERT_EQ(grid->SetTimeStamp(3600.0 * 4), 1);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    EXPECT_EQ(grid->err.Is_Err(), 0) << latestMessage(grid->err);
    dataSet.reset();

    const std::string dump = quor_test::runCommand("ncdump -h '" + header + "'").output;
    EXPECT_NE(dump.find("Scheme-0:TotalFrames = 4"), std::string::npos) << dump;
    TXScheme* scheme = OpenReader();
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->NumFrames(), 4);
    std::vector<float> got(NX * NY);
    for (int f = 0; f < 4; ++f) {
        ASSERT_EQ(scheme->ReadFrame(f, 2), 1);
        EXPECT_DOUBLE_EQ(scheme->GetTime(), 3600.0 * (f + 1));
        ASSERT_EQ(scheme->GetScalar("Temp", 0, -9, 0, -9, 0, 0, got.data()), 1);
        std::vector<float> want = f == 1 ? warmer : field(temperature, f);
        EXPECT_EQ(got, want) << f;
        // The wind of the rewritten frame stays as it was.
        ASSERT_EQ(scheme->GetScalar("U", 0, -9, 0, -9, 0, 0, got.data()), 1);
        if (f < 3) {
            EXPECT_EQ(got, field(windU, f)) << f;
        }
    }
}

// A point's values of a variable with a further dimension: every element
// asked for is written, on schemes of one, two and three point dimensions.
TEST_F(FrameWrites, VarPointWritesEveryElementOfOnePoint) {
    struct Case {
        const char* name;
        int32_t nx, ny, nz;
        bool discrete;
    } cases[] = {{"Plane", 3, 2, 1, false}, {"Block", 3, 2, 2, false}, {"Wells", 6, 1, 1, true}};
    for (const Case& c : cases) {
        TXScheme* scheme = c.discrete ? static_cast<TXScheme*>(MakeDiscrete(c.name, c.nx))
                                      : MakeGrid(c.name, c.nx, c.ny, c.nz);
        ASSERT_NE(scheme, nullptr) << c.name;
        ASSERT_EQ(c.discrete ? scheme->ConfigureLocations(0, 2, nullptr)
                             : scheme->ConfigureLocations(0, 1, "meters"),
                  1)
            << c.name;
        const int id = scheme->DefineVariable("Samples", nullptr, NC_SHORT, 4, 1, 1);
        ASSERT_GE(id, 0) << c.name << ": " << latestMessage(scheme->err);
        ASSERT_EQ(scheme->EndDefine(), 1) << c.name << ": " << latestMessage(scheme->err);
        ASSERT_EQ(scheme->StartFrameWrite(0), 1) << c.name;
        const short four[4] = {11, 12, 13, 14}, two[2] = {21, 22};
        const int32_t k = c.nz - 1, j = c.ny - 1;
        ASSERT_EQ(scheme->WriteVarPoint("Samples", 2, j, k, 4, four), 1)
            << c.name << ": " << latestMessage(scheme->err);
        ASSERT_EQ(scheme->WriteVarPoint(id, 0, 0, 0, 2, two), 1) << c.name;
        ASSERT_EQ(scheme->EndCurrentFrame(), 1) << c.name << ": " << latestMessage(scheme->err);

        // The base file as netCDF reads it: (frame, [z, y,] x, element).
        const int points = c.nx * c.ny * c.nz;
        std::vector<short> stored(static_cast<size_t>(points) * 4, -1);
        int varid = -1;
        ASSERT_EQ(nc_inq_varid(scheme->GetBaseFileID(), "Samples", &varid), NC_NOERR);
        ASSERT_EQ(nc_get_var_short(scheme->GetBaseFileID(), varid, stored.data()), NC_NOERR);
        const size_t at = static_cast<size_t>(((k * c.ny + j) * c.nx + 2) * 4);
        EXPECT_EQ(std::vector<short>(stored.begin() + at, stored.begin() + at + 4),
                  std::vector<short>(four, four + 4))
            << c.name;
        EXPECT_EQ(std::vector<short>(stored.begin(), stored.begin() + 2),
                  std::vector<short>(two, two + 2))
            << c.name;
    }
}

// Space that cannot be booked on a path (another process holds the data
// set's lock) fails the booking with its reason, and a frame that needs it
// does not start.
TEST_F(FrameWrites, PathSpaceThatCannotBeBookedIsReported) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    const float before = dataSet->GetPathSizeUsed(0);
    const std::string lock = header + ".LOCK";
    auto holder = std::make_unique<LiveLockHolder>(lock); // held by a process that runs
    ASSERT_TRUE(holder->held);
    grid->err.KillErr(-9);
    EXPECT_EQ(grid->UpdatePathSize(0, 4.0f), -1);
    EXPECT_EQ(latestMessage(grid->err),
              "Unable to Lock File: " + std::filesystem::path(header).filename().string() +
                  " is locked by process " + std::to_string(::getpid()) + " (tolix_tests)");
    EXPECT_EQ(grid->StartFrameWrite(-1), -1);
    EXPECT_EQ(grid->NumFrames(), 1);

    holder.reset();
    std::filesystem::remove(lock);
    grid->err.KillErr(-9);
    ASSERT_EQ(grid->UpdatePathSize(0, 4.0f), 1) << latestMessage(grid->err);
    EXPECT_FLOAT_EQ(dataSet->GetPathSizeUsed(0), before + 4.0f);
    WriteFrame(grid, 1);
    EXPECT_EQ(grid->NumFrames(), 2);
}

} // namespace
