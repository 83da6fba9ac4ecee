#pragma once

// A gridded scheme written frame by frame for the tests of the write and read
// side: a 12 x 7 grid with locations, a temperature with a missing point in
// frame 1, two wind components, a packed humidity and the wind vector.

#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "scheme_fixture.h"
#include "tolix/variable.h"

inline constexpr int32_t NX = 12;
inline constexpr int32_t NY = 7;

inline float temperature(int frame, int i, int j) {
    return 280.0f + 5.0f * std::sin(0.5f * i + 0.3f * frame) + 0.25f * j - 0.5f * frame;
}
inline float windU(int frame, int i, int j) {
    return 3.0f * std::cos(0.2f * i - 0.4f * frame) + 0.1f * j;
}
inline float windV(int frame, int i, int j) {
    return -2.0f + 0.3f * i - 0.2f * j + 0.7f * frame;
}

inline std::vector<float> field(float (*f)(int, int, int), int frame) {
    std::vector<float> values(static_cast<size_t>(NX * NY));
    for (int j = 0; j < NY; ++j)
        for (int i = 0; i < NX; ++i)
            values[static_cast<size_t>(j * NX + i)] = f(frame, i, j);
    return values;
}

struct FrameFixture : SchemeFixture {
    std::string header;
    // The data set of OpenReader; it goes before the writer's.
    std::unique_ptr<TXDataSet> readerSet;

    FrameFixture() { header = HeaderOf(*dataSet); }

    // The path of a data set's header file in the file system's form.
    static std::string HeaderOf(TXDataSet& set) {
        char full[TXDataSet::DirectorySize + TXDataSet::FileNameSize] = {};
        set.GetFullCurrentPath(full);
        std::string path = full;
        for (char& c : path)
            if (c == '\\')
                c = '/';
        return path;
    }

    // The test grid opened in a second data set of the same files, as a
    // reader in another program sees it; null where it cannot be opened.
    TXScheme* OpenReader() {
        readerSet = std::make_unique<TXDataSet>(header.c_str(), 2);
        return readerSet->OpenScheme("Field", 0);
    }

    // Defines the test grid: locations, temperature with a missing point,
    // packed humidity, a two-component wind vector.
    TXGrid* Define(float maxFileKB) {
        TXGrid* grid = MakeGrid("Field", NX, NY, 1);
        if (grid == nullptr)
            return nullptr;
        EXPECT_EQ(grid->ConfigureLocations(0, 1, "meters"), 1) << latestMessage(grid->err);
        EXPECT_EQ(grid->DefineScalar("Temp", "Air temperature", "K", "", 1), 3);
        EXPECT_EQ(grid->DefineScalar("U", nullptr, "m/s", nullptr, 1), 4);
        EXPECT_EQ(grid->DefineScalar("V", nullptr, "m/s", nullptr, 1), 5);
        const int humidity = grid->DefineScalar("Humidity", nullptr, "%", nullptr, 1);
        EXPECT_EQ(grid->ConfigureVarPacking(humidity, 0.0f, 100.0f, NC_SHORT), 1);
        EXPECT_GE(grid->DefineVector("Wind", "Wind", "U", "V", nullptr), 0);
        if (maxFileKB > 0.0f)
            grid->SetMaxFileSize(maxFileKB);
        EXPECT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);
        std::vector<float> x(NX * NY), y(NX * NY), z(NX * NY, 0.0f);
        for (int j = 0; j < NY; ++j)
            for (int i = 0; i < NX; ++i) {
                x[static_cast<size_t>(j * NX + i)] = 1000.0f * i;
                y[static_cast<size_t>(j * NX + i)] = 500.0f * j;
            }
        EXPECT_EQ(grid->SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), y.data(), z.data()), 1)
            << latestMessage(grid->err);
        return grid;
    }

    static void WriteFrame(TXGrid* grid, int frame) {
        ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
        WriteFrameValues(grid, frame);
        ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    }

    // The values and time of the frame being written, as WriteFrame writes them.
    static void WriteFrameValues(TXGrid* grid, int frame) {
        std::vector<float> t = field(temperature, frame);
        if (frame == 1)
            t[5] = 9.96921e36f; // missing
        ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, t.data()), 1);
        ASSERT_EQ(grid->WriteScalarArray("U", 0, -9, 0, -9, 0, 0, field(windU, frame).data()), 1);
        ASSERT_EQ(grid->WriteScalarArray("V", 0, -9, 0, -9, 0, 0, field(windV, frame).data()), 1);
        std::vector<float> h(NX * NY);
        for (size_t k = 0; k < h.size(); ++k)
            h[k] = static_cast<float>((k * 7 + static_cast<size_t>(frame) * 13) % 100);
        ASSERT_EQ(grid->WriteScalarArray("Humidity", 0, -9, 0, -9, 0, 0, h.data()), 1);
        ASSERT_EQ(grid->SetTimeStamp(3600.0 * (frame + 1)), 1);
    }

    // Checks every frame of the scheme against what WriteFrame wrote.
    static void ExpectFrames(TXScheme* scheme, int frames) {
        ASSERT_EQ(scheme->NumFrames(), frames);
        const int temp = scheme->GetVarID("Temp", ~0u);
        ASSERT_GE(temp, 0);
        for (int f = 0; f < frames; ++f) {
            ASSERT_EQ(scheme->ReadFrame(f, 2), 1) << latestMessage(scheme->err);
            EXPECT_DOUBLE_EQ(scheme->GetTime(f, nullptr), 3600.0 * (f + 1));
            std::vector<float> got(NX * NY);
            ASSERT_EQ(scheme->GetVarAsScalar(temp, 0, -9, 0, -9, 0, 0, got.data()), 1)
                << latestMessage(scheme->err);
            std::vector<float> want = field(temperature, f);
            if (f == 1)
                want[5] = 9.96921e36f;
            EXPECT_EQ(got, want) << "frame " << f;
        }
        EXPECT_EQ(scheme->err.Is_Err(), 0) << latestMessage(scheme->err);
    }
};

// Runs body in a child process; its exit status (0 for success).
template <class Body> inline int inChild(Body body) {
    const pid_t child = fork();
    if (child == 0) {
        const int status = body();
        std::_Exit(status);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}
