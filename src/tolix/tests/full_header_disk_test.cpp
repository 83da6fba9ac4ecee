// A model whose header lies on a small disk of its own (a tmpfs of the test's) that another
// process fills and frees again and again, its data files elsewhere: a frame the header cannot
// take is not published and says why, the model goes on, writes it again once there is room, and
// every frame it publishes is exact; nothing is printed on the standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "flat_functions_fixture.h"
#include "model_frames.h"

namespace {

using FullHeaderDisk = FlatFunctionsFixture;

TEST_F(FullHeaderDisk, FramesTheFullHeaderDiskRefusedAreWrittenOnceThereIsRoom) {
    quor_test::SmallFileSystem small(1 << 20);
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs can be mounted here";
    model_frames::Model model;
    model.Create(small.file("Run"), 0.0f, model_frames::kSmallGrid, path("Run"));
    const std::string lockFile = small.file("Run.TLX.LOCK");
    testing::internal::CaptureStdout();
    int frame = 0;
    for (int fill = 0; fill < 3; ++fill) {
        SCOPED_TRACE("disk filled " + std::to_string(fill + 1) + " times");
        small.Fill();
        // The header grows by a row of its tables a frame: the frames go on until one needs room.
        std::string failed;
        while (failed.empty()) {
            ASSERT_LT(frame, 2000) << "the header never found its disk full";
            failed = model.WriteFrame(frame);
            if (failed.empty())
                ++frame;
        }
        EXPECT_EQ(failed, "mEndCurrentFrameW");
        // Tried again while the disk is still full, and again once it has room.
        for (const bool room : {false, true}) {
            SCOPED_TRACE(room ? "room freed" : "still full");
            const std::string why = latestMessage(model.Scheme()->err);
            EXPECT_EQ(why.rfind("Frame " + std::to_string(frame) +
                                    " not published: Unable to Update Tolix File Info (",
                                0),
                      0u)
                << why;
            EXPECT_TRUE(why.ends_with("/Run.TLX: No space left on device)")) << why;
            model.Scheme()->err.KillErr(TXAllErrors);
            EXPECT_EQ(mGetNumFrames(model.grid), frame);
            EXPECT_EQ(model_frames::ReaderFrames(model), frame);
            EXPECT_FALSE(std::filesystem::exists(lockFile));
            if (room) {
                small.MakeWritable();
                ASSERT_EQ(model.WriteFrame(frame), "") << mGetError();
                ++frame;
            } else {
                EXPECT_EQ(model.WriteFrame(frame), "mEndCurrentFrameW");
            }
        }
        EXPECT_EQ(model_frames::ReaderFrames(model), frame);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(mEndModelling(model.grid), 1) << mGetError();
    model.Close();
    EXPECT_FALSE(std::filesystem::exists(lockFile));
    model_frames::ExpectPublished(model, frame);
}

} // namespace
