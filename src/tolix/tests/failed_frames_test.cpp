// A model whose frame cannot be written, on a disk that fills up (a small tmpfs of the test's
// own): the frame is never published, the count readers and the writer get is that of the
// published frames, and once room is freed the model writes that frame again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "flat_functions_fixture.h"
#include "model_frames.h"

namespace {

using FailedFrames = FlatFunctionsFixture;

// The model fills the disk with its own frames; the frame that finds no room fails in the
// middle of its values, and the model, as the one that met it did, leaves the frame as it is,
// frees room (a file of its own) and starts the next frame.
TEST_F(FailedFrames, FrameThatFoundTheDiskFullIsWrittenAgainOnceThereIsRoom) {
    quor_test::SmallFileSystem small(2 << 20);
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string ballast = small.file("ballast");
    std::ofstream(ballast, std::ios::binary) << std::string(768 * 1024, 'b');

    model_frames::Model model;
    model.Create(small.file("Model"));
    int written = 0;
    int failedAt = -1;
    std::string failedCall, failure;
    while (failedAt < 0 || written < failedAt + 3) {
        ASSERT_LT(written, 100) << "the disk never filled";
        const int before = mGetNumFrames(model.grid);
        ASSERT_EQ(before, written);
        if (const std::string failed = model.WriteFrame(written); !failed.empty()) {
            ASSERT_LT(failedAt, 0) << "a second failure: " << failed << " - " << mGetError();
            failedAt = written;
            failedCall = failed;
            failure = latestMessage(model.Scheme()->err);
            // The failed frame is not counted, before room is freed and after.
            EXPECT_EQ(mGetNumFrames(model.grid), written);
            std::filesystem::remove(ballast);
            ASSERT_EQ(mStartFrameW(model.grid), 1) << mGetError();
            EXPECT_EQ(mGetNumFrames(model.grid), written);
            ASSERT_EQ(model.WriteValues(written), "") << mGetError();
            ASSERT_EQ(mSetTimeStamp(model.grid, model_frames::Time(written)), 1);
            ASSERT_EQ(mEndCurrentFrameW(model.grid), 1) << mGetError();
        }
        ++written;
        EXPECT_EQ(mGetNumFrames(model.grid), written);
    }
    EXPECT_EQ(failedCall, "mWriteScalarArray");
    EXPECT_NE(failure.find("No space left on device"), std::string::npos) << failure;
    EXPECT_EQ(mEndModelling(model.grid), 1) << mGetError();
    model.Close();
    model_frames::ExpectPublished(model, written);
}

// A model whose data files lie on a small disk that another program fills up, leaving room for
// none, part or all of a frame, and frees again, again and again: the frame that finds no room is
// not published, for the reason told, and the model writes it again once there is room. Every
// frame published holds its own time and values, as the library and Python's netCDF4 read them:
// nothing that a write that failed left behind reaches a later frame.
TEST_F(FailedFrames, FramesWrittenAgainAfterTheDiskFilledUpHoldTheirOwnValues) {
    quor_test::SmallFileSystem small(4 << 20);
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    model_frames::Model model;
    // 40,000 bytes of each scalar: a frame's values lie across netCDF's pages of the file.
    model.Create(path("Model"), 0.0f, {100, 100}, small.file("Model"));
    // The frames whose values each published frame holds: a frame that may meet the full disk
    // is given values beyond those of every frame published before it, so that the max/min file
    // (with the data files) shows whether any of a frame taken back went into it.
    std::vector<int> sources;
    auto writeFrame = [&](int values) {
        const int frame = static_cast<int>(sources.size());
        if (mStartFrameW(model.grid) != 1)
            return std::string("mStartFrameW");
        if (std::string failed = model.WriteValues(values); !failed.empty())
            return failed;
        if (mSetTimeStamp(model.grid, model_frames::Time(frame)) != 1)
            return std::string("mSetTimeStamp");
        if (mEndCurrentFrameW(model.grid) != 1)
            return std::string("mEndCurrentFrameW");
        sources.push_back(values);
        return std::string();
    };
    // From no room to a frame and a half, a page at a time: the disk fills up at every place of a
    // frame.
    for (size_t room = 0; room <= 30 * 4096; room += 4096) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        small.LeaveRoom(room);
        std::string failed;
        for (int written = 0; (failed = writeFrame(500 + static_cast<int>(sources.size()))).empty();
             ++written)
            ASSERT_LT(written, 3) << "the disk never filled up";
        const int frames = static_cast<int>(sources.size());
        EXPECT_TRUE(failed == "mWriteScalarArray" || failed == "mEndCurrentFrameW") << failed;
        EXPECT_EQ(mGetNumFrames(model.grid), frames);
        const std::string why = latestMessage(model.Scheme()->err);
        EXPECT_NE(why.find(small.file("Model.1.1") + ": No space left on device)"),
                  std::string::npos)
            << why;
        if (failed == "mEndCurrentFrameW") {
            EXPECT_EQ(why.rfind("Frame " + std::to_string(frames) + " not published: ", 0), 0u)
                << why;
        }
        // The model keeps the error stack short, as a reader of its latest entry does.
        model.Scheme()->err.KillErr(TXAllErrors);
        if (frames > 0)
            model_frames::ExpectExtremes(model, sources, false);
        small.MakeWritable();
        ASSERT_EQ(writeFrame(frames), "") << mGetError();
        EXPECT_EQ(mGetNumFrames(model.grid), frames + 1);
    }
    EXPECT_EQ(mEndModelling(model.grid), 1) << mGetError();
    model.Close();
    model_frames::ExpectPublished(model, static_cast<int>(sources.size()), sources);
    model_frames::ExpectExtremes(model, sources);
}

// While a new frame is written, the count is that of the frames a reader is given, and the time
// chart holds as many times; the frame counts once it ends.
TEST_F(FailedFrames, FrameBeingWrittenIsCountedOnceItEnds) {
    model_frames::Model model;
    model.Create(path("Model"));
    for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(mStartFrameW(model.grid), 1) << mGetError();
        EXPECT_EQ(mGetNumFrames(model.grid), f);
        EXPECT_EQ(mGetTimeChartSize(model.grid), f);
        ASSERT_EQ(model.WriteValues(f), "") << mGetError();
        ASSERT_EQ(mSetTimeStamp(model.grid, model_frames::Time(f)), 1);
        std::vector<double> chart(4, -7.0);
        EXPECT_EQ(mGetTimeChart(model.grid, chart.data()), f > 0 ? 1 : -1);
        EXPECT_EQ(chart[static_cast<size_t>(f)], -7.0);
        ASSERT_EQ(mEndCurrentFrameW(model.grid), 1) << mGetError();
        EXPECT_EQ(mGetNumFrames(model.grid), f + 1);
        ASSERT_EQ(mGetTimeChart(model.grid, chart.data()), 1);
        EXPECT_EQ(chart[static_cast<size_t>(f)], model_frames::Time(f));
    }
    // A frame written again is counted all along.
    ASSERT_EQ(mStartFrameWF(model.grid, 0), 1) << mGetError();
    EXPECT_EQ(mGetNumFrames(model.grid), 2);
    ASSERT_EQ(mEndCurrentFrameW(model.grid), 1) << mGetError();
    EXPECT_EQ(mGetNumFrames(model.grid), 2);
    model.Close();
    model_frames::ExpectPublished(model, 2);
}

} // namespace
