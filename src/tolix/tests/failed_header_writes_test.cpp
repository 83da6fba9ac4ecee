// A model whose header file cannot take a frame's end: every write into the header as the frame
// ends is refused in turn, once, whole or cut short as on a disk that fills in the middle of it.
// The frame is not published, the model goes on and writes it again, nothing is printed on the
// standard output, and every frame published is exact. This program puts its own write in front
// of the C library's; a test arms it for the header's writes.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>

#include "flat_functions_fixture.h"
#include "model_frames.h"

namespace {

// How the write armed for is refused: whole (nothing written), or cut short where it makes the
// file longer (half of it written, the rest refused, as a disk that fills in the middle of a write
// does; a write in place needs no room and is refused whole).
enum class Refusal { Whole, CutShort };

struct Armed {
    std::string file; // the end of the refused file's name; empty while disarmed
    int passing = 0;  // writes into the file let through before the refused one
    Refusal refusal = Refusal::Whole;
    bool refused = false; // the refusal has come
    bool restCut = false; // a cut write's rest is still to be refused
};
Armed armed;

bool IsArmedFile(int fd) {
    if (armed.file.empty())
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    const std::string name(target, static_cast<size_t>(n));
    return name.size() >= armed.file.size() &&
           name.compare(name.size() - armed.file.size(), armed.file.size(), armed.file) == 0;
}

} // namespace

extern "C" ssize_t write(int fd, const void* data, size_t count) {
    static const auto next =
        reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(::dlsym(RTLD_NEXT, "write"));
    if (!armed.refused || armed.restCut) {
        if (IsArmedFile(fd)) {
            if (armed.restCut) {
                armed.restCut = false;
                errno = ENOSPC;
                return -1;
            }
            if (armed.passing-- <= 0) {
                armed.refused = true;
                struct stat status = {};
                const off_t at = ::lseek(fd, 0, SEEK_CUR);
                if (armed.refusal == Refusal::CutShort && count > 1 && ::fstat(fd, &status) == 0 &&
                    at + static_cast<off_t>(count) > status.st_size) {
                    armed.restCut = true;
                    return next(fd, data, count / 2);
                }
                errno = ENOSPC;
                return -1;
            }
        }
    }
    return next(fd, data, count);
}

namespace {

struct FailedHeaderWrites : FlatFunctionsFixture {
    model_frames::Model model;
    ~FailedHeaderWrites() override { armed = Armed{}; }
};

// Each write into the header as a frame ends refused in turn: the frame is told not published
// for the header's reason, readers see the frames before it, the lock file is gone, and the model
// writes the frame again and goes on.
TEST_F(FailedHeaderWrites, AFrameTheHeaderCannotTakeIsWrittenAgain) {
    for (const Refusal refusal : {Refusal::Whole, Refusal::CutShort}) {
        SCOPED_TRACE(refusal == Refusal::Whole ? "refused whole" : "cut short");
        model.Create(path("Model"), 0.0f, model_frames::kSmallGrid);
        int frame = 0;
        ASSERT_EQ(model.WriteFrame(frame++), "") << mGetError();
        testing::internal::CaptureStdout();
        int refusals = 0;
        for (int passing = 0;; ++passing) {
            SCOPED_TRACE("writes let through " + std::to_string(passing));
            ASSERT_LT(passing, 100) << "the frame end never stops writing the header";
            ASSERT_EQ(mStartFrameW(model.grid), 1) << mGetError();
            ASSERT_EQ(model.WriteValues(frame), "") << mGetError();
            ASSERT_EQ(mSetTimeStamp(model.grid, model_frames::Time(frame)), 1);
            armed = Armed{"/Model.TLX", passing, refusal};
            const int ended = mEndCurrentFrameW(model.grid);
            const bool refused = armed.refused;
            armed = Armed{};
            EXPECT_FALSE(std::filesystem::exists(path("Model.TLX.LOCK")));
            if (!refused) {
                // Every write of the frame end let through: the frame is published.
                ASSERT_EQ(ended, 1) << mGetError();
                ++frame;
                break;
            }
            if (ended == 1) {
                // A write after the frame was published.
                ++frame;
                EXPECT_EQ(mGetNumFrames(model.grid), frame);
                EXPECT_EQ(model_frames::ReaderFrames(model), frame);
                continue;
            }
            ++refusals;
            const std::string why = latestMessage(model.Scheme()->err);
            EXPECT_EQ(why.rfind("Frame " + std::to_string(frame) +
                                    " not published: Unable to Update Tolix File Info (",
                                0),
                      0u)
                << why;
            EXPECT_TRUE(why.ends_with("/Model.TLX: No space left on device)")) << why;
            // A stack holds ten errors: the model's next failure is told on an empty one.
            model.Scheme()->err.KillErr(TXAllErrors);
            EXPECT_EQ(mGetNumFrames(model.grid), frame);
            EXPECT_EQ(model_frames::ReaderFrames(model), frame);
            // Written again whole, it is published, and the next frame after it.
            ASSERT_EQ(model.WriteFrame(frame), "") << mGetError();
            ++frame;
            ASSERT_EQ(model.WriteFrame(frame), "") << mGetError();
            ++frame;
            EXPECT_EQ(model_frames::ReaderFrames(model), frame);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_GE(refusals, 5);
        EXPECT_EQ(mEndModelling(model.grid), 1) << mGetError();
        model.Close();
        model_frames::ExpectPublished(model, frame);
        for (const char* file : {"Model.TLX", "Model.1.1", "Model.1.MXM"})
            std::filesystem::remove(path(file));
    }
}

// A header that cannot take the start of the run or its end: the call fails and tells why, and the
// model writes its frames once there is room.
TEST_F(FailedHeaderWrites, TheRunsStartAndEndTellAHeaderThatCannotTakeThem) {
    model.Create(path("Model"), 0.0f, model_frames::kSmallGrid);
    testing::internal::CaptureStdout();
    armed = Armed{"/Model.TLX", 0, Refusal::CutShort};
    EXPECT_EQ(mStartFrameW(model.grid), -1);
    armed = Armed{};
    const std::string why = latestMessage(model.Scheme()->err);
    EXPECT_EQ(why.rfind("Unable to Update Tolix File Info (", 0), 0u) << why;
    EXPECT_TRUE(why.ends_with("/Model.TLX: No space left on device)")) << why;
    EXPECT_FALSE(std::filesystem::exists(path("Model.TLX.LOCK")));
    EXPECT_EQ(mGetNumFrames(model.grid), 0);
    for (int f = 0; f < 3; ++f)
        ASSERT_EQ(model.WriteFrame(f), "") << mGetError();
    EXPECT_EQ(mGetModelRunning(model.grid), 1);
    armed = Armed{"/Model.TLX", 0, Refusal::Whole};
    EXPECT_EQ(mEndModelling(model.grid), -1);
    armed = Armed{};
    EXPECT_NE(latestMessage(model.Scheme()->err).find("/Model.TLX: No space left on device)"),
              std::string::npos)
        << latestMessage(model.Scheme()->err);
    EXPECT_EQ(mEndModelling(model.grid), 1) << mGetError();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    model.Close();
    model_frames::ExpectPublished(model, 3);
}

} // namespace
