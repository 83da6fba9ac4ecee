// Two writers of one data file, each with a data set of its own (as two
// programs would have), taking turns: each keeps what the other changed in
// the header between its own turns, whether that changed the header's
// definitions, its fixed tables or only rows of the per-frame tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_fixture.h"

namespace {

using SharedHeader = FrameFixture;

// A second writer's grid with one scalar.
TXGrid* defineOther(TXDataSet& set, const char* name) {
    char file[32];
    std::snprintf(file, sizeof file, "%s", name);
    auto* grid = dynamic_cast<TXGrid*>(set.CreateGrid(name, file, "Atmosphere", 4, 3, 1, "s", "m"));
    if (grid == nullptr)
        return nullptr;
    grid->ConfigureLocations(0, 1, "meters");
    grid->DefineScalar("Level", nullptr, nullptr, nullptr, 1);
    return grid->EndDefine() == 1 ? grid : nullptr;
}

bool writeOther(TXGrid* grid, int frame) {
    std::vector<float> values(12, static_cast<float>(frame));
    return grid->StartFrameWrite(-1) == 1 &&
           grid->WriteScalarArray("Level", 0, -9, 0, -9, 0, 0, values.data()) == 1 &&
           grid->SetTimeStamp(100.0 * (frame + 1)) == 1 && grid->EndCurrentFrame() == 1;
}

TEST_F(SharedHeader, WritersTakingTurnsKeepEachOthersChanges) {
    TXGrid* field = Define(0.0f);
    ASSERT_NE(field, nullptr);
    WriteFrame(field, 0);

    // One data set writes the data file at a time: the one whose turn it is
    // holds it, and the other reads it meanwhile.
    const auto turnOf = [](TXDataSet& writer, TXDataSet& waiting) {
        ASSERT_GE(waiting.ReOpenDS(0), 0) << latestMessage(waiting.err);
        ASSERT_GE(writer.ReOpenDS(1), 0) << latestMessage(writer.err);
    };
    ASSERT_GE(dataSet->ReOpenDS(0), 0);
    TXDataSet other(header.c_str(), 1);
    ASSERT_EQ(other.Is_Valid(), 1) << latestMessage(other.err);
    TXGrid* level = defineOther(other, "Level");
    ASSERT_NE(level, nullptr) << latestMessage(other.err);
    ASSERT_TRUE(writeOther(level, 0)) << latestMessage(level->err);
    ASSERT_TRUE(writeOther(level, 1)) << latestMessage(level->err);
    turnOf(*dataSet, other);
    WriteFrame(field, 1);

    // Only rows of the per-frame tables change, in records that both
    // writers' frames share: each corrects times of frames written before.
    ASSERT_EQ(field->ReSetTimeStamp(1, 3600.0 * 2 - 10.0), 1) << latestMessage(field->err);
    turnOf(other, *dataSet);
    ASSERT_EQ(level->ReSetTimeStamp(0, 50.0), 1) << latestMessage(level->err);
    turnOf(*dataSet, other);
    ASSERT_EQ(field->ReSetTimeStamp(1, 3600.0 * 2), 1) << latestMessage(field->err);
    turnOf(other, *dataSet);
    ASSERT_EQ(level->ReSetTimeStamp(1, 150.0), 1) << latestMessage(level->err);
    turnOf(*dataSet, other);
    ASSERT_EQ(field->ReSetTimeStamp(0, 3600.0), 1) << latestMessage(field->err);
    WriteFrame(field, 2);

    // The definitions change: each adds a scheme and a path in turn.
    std::filesystem::create_directory(path("first"));
    std::filesystem::create_directory(path("second"));
    turnOf(other, *dataSet);
    ASSERT_NE(defineOther(other, "Third"), nullptr) << latestMessage(other.err);
    ASSERT_EQ(other.AddPath(path("second").c_str()), 1) << latestMessage(other.err);
    turnOf(*dataSet, other);
    ASSERT_NE(MakeGrid("Fourth", 2, 2, 1), nullptr);
    EXPECT_EQ(dataSet->GetNumSchemes(), 4);
    ASSERT_EQ(dataSet->AddPath(path("first").c_str()), 2) << latestMessage(dataSet->err);
    WriteFrame(field, 3);
    turnOf(other, *dataSet);
    ASSERT_TRUE(writeOther(level, 2)) << latestMessage(level->err);

    TXDataSet reader(header.c_str(), 2);
    ASSERT_EQ(reader.Is_Valid(), 1);
    EXPECT_EQ(reader.GetNumSchemes(), 4);
    EXPECT_EQ(reader.GetNumPaths(), 3);
    const char* const names[] = {"Field", "Level", "Third", "Fourth"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(reader.GetSchemeName(i), names[i]);
    TXScheme* readField = reader.OpenScheme("Field", 0);
    TXScheme* readLevel = reader.OpenScheme("Level", 0);
    ASSERT_NE(readField, nullptr);
    ASSERT_NE(readLevel, nullptr);
    ExpectFrames(readField, 4);
    ASSERT_EQ(readLevel->NumFrames(), 3);
    EXPECT_EQ(readLevel->GetTime(0, nullptr), 50.0);
    EXPECT_EQ(readLevel->GetTime(1, nullptr), 150.0);
    EXPECT_EQ(readLevel->GetTime(2, nullptr), 300.0);
}

} // namespace
