// Opening the schemes of a data file: many schemes open at once in one
// process, each read back whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "scheme_fixture.h"
#include "tolix/grid.h"

namespace {

using SchemeOpening = SchemeFixture;

float value(int scheme, int point) {
    return 100.0f * static_cast<float>(scheme) + static_cast<float>(point);
}

// netCDF numbers its open files in steps of 65,536, so a process with many
// schemes open holds file ids far above a million: every one is valid.
TEST_F(SchemeOpening, ThirtySchemesAreOpenAtOnce) {
    constexpr int Schemes = 30;
    for (int s = 0; s < Schemes; ++s) {
        const std::string name = "g" + std::to_string(s);
        TXGrid* grid = MakeGrid(name.c_str(), 3, 2, 1);
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->DefineScalar("T", nullptr, "K", nullptr, 1), 3);
        ASSERT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);
        ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
        std::vector<float> values(6);
        for (int p = 0; p < 6; ++p)
            values[static_cast<size_t>(p)] = value(s, p);
        ASSERT_EQ(grid->WriteScalarArray("T", 0, -9, 0, -9, 0, 0, values.data()), 1);
        ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    }
    dataSet.reset();

    TXDataSet reader(path("Model").c_str(), 0);
    ASSERT_EQ(reader.Is_Valid(), 1) << latestMessage(reader.err);
    std::vector<TXScheme*> open;
    for (int s = 0; s < Schemes; ++s) {
        TXScheme* scheme = reader.OpenScheme(s, 0);
        ASSERT_NE(scheme, nullptr) << "scheme " << s << ": " << latestMessage(reader.err);
        EXPECT_EQ(scheme->Is_Valid(), 1) << "scheme " << s;
        open.push_back(scheme);
    }
    EXPECT_GT(open.back()->GetBaseFileID(), 1000 * 1000);
    for (int s = 0; s < Schemes; ++s) {
        TXScheme* scheme = open[static_cast<size_t>(s)];
        ASSERT_EQ(scheme->ReadFrame(0, 2), 1) << latestMessage(scheme->err);
        std::vector<float> got(6);
        ASSERT_EQ(
            scheme->GetVarAsScalar(scheme->GetVarID("T", ~0u), 0, -9, 0, -9, 0, 0, got.data()), 1)
            << latestMessage(scheme->err);
        for (int p = 0; p < 6; ++p)
            EXPECT_EQ(got[static_cast<size_t>(p)], value(s, p)) << "scheme " << s;
    }
}

} // namespace
