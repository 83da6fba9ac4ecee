// A frame in which a write into its data file failed is never published: the next start, the
// frame's end, the end of the run or the closing of the scheme take it back, and the model writes
// it again. This program puts its own write and pwrite in front of the C library's; a test arms
// them to refuse, as a full disk does, the writes into one file of the data set, or into all its
// data files, from a write of its choice on, that write taking part of its bytes first if it
// likes.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "flat_functions_fixture.h"
#include "model_frames.h"
#include "tolix/scheme.h"

namespace {

// The file whose writes fail, by the end of its name, or, for a name that ends in a dot
// ("/Model.1."), every file whose name ends in it and a number; empty while disarmed.
std::string refusedFile;
// Writes into the file that still go through before one is refused; the bytes that the first
// refused write takes before it fails (as the system does when a disk fills up part way through
// it: the write returns a short count, and netCDF's next write for the rest fails), below 0 all
// but as many; and the writes refused so far.
int writesBeforeRefusal = 0;
long bytesTakenByRefusal = 0;
int refusedWrites = 0;
// Writes that fail before the writes go through again (another program frees room at once); below
// 0, every write fails.
int failuresLeft = -1;

bool IsRefused(int fd) {
    if (refusedFile.empty())
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return false;
    const std::string name(target, static_cast<size_t>(n));
    if (refusedFile.back() != '.')
        return name.size() >= refusedFile.size() &&
               name.compare(name.size() - refusedFile.size(), refusedFile.size(), refusedFile) == 0;
    const size_t at = name.rfind(refusedFile);
    return at != std::string::npos && at + refusedFile.size() < name.size() &&
           std::all_of(name.begin() + static_cast<long>(at + refusedFile.size()), name.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Arms the refusal of the writes into `file` from the one after `passing` writes on, the first
// taking `taken` bytes (below 0: all but as many) before it fails, for `failures` failures (below
// 0: for good).
void RefuseWrites(const std::string& file, int passing = 0, long taken = 0, int failures = -1) {
    refusedFile = file;
    writesBeforeRefusal = passing;
    bytesTakenByRefusal = taken;
    refusedWrites = 0;
    failuresLeft = failures;
}

} // namespace

namespace {

// A write of `count` bytes into `fd`, done by `next` with the bytes it is given, or refused.
template <typename Write> ssize_t WriteOrRefuse(int fd, size_t count, Write next) {
    if (IsRefused(fd)) {
        if (writesBeforeRefusal > 0) {
            --writesBeforeRefusal;
            return next(count);
        }
        if (failuresLeft == 0)
            return next(count);
        const long asked = std::exchange(bytesTakenByRefusal, 0);
        const size_t taken = asked >= 0 ? static_cast<size_t>(asked)
                             : count > static_cast<size_t>(-asked)
                                 ? count - static_cast<size_t>(-asked)
                                 : 0;
        ++refusedWrites;
        if (taken > 0 && taken < count)
            return next(taken);
        if (failuresLeft > 0)
            --failuresLeft;
        errno = ENOSPC;
        return -1;
    }
    return next(count);
}

template <typename Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" ssize_t write(int fd, const void* data, size_t count) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
    return WriteOrRefuse(fd, count, [&](size_t bytes) { return next(fd, data, bytes); });
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t count, off_t at) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return WriteOrRefuse(fd, count, [&](size_t bytes) { return next(fd, data, bytes, at); });
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t count, off_t at) {
    static const auto next = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    return WriteOrRefuse(fd, count, [&](size_t bytes) { return next(fd, data, bytes, at); });
}

namespace {

using model_frames::kScalars;

struct FailedFrameWrites : FlatFunctionsFixture {
    model_frames::Model model;
    ~FailedFrameWrites() override { RefuseWrites(""); }

    // The model with `frames` frames published.
    void Start(int frames, float maxFileKB = 0.0f,
               model_frames::GridSize size = model_frames::kLargeGrid) {
        model.Create(path("Model"), maxFileKB, size);
        for (int f = 0; f < frames; ++f)
            ASSERT_EQ(model.WriteFrame(f), "") << mGetError();
    }
    // Starts the next frame and writes its first scalar while the file given refuses writes
    // (the frame's data file when none is given): the write fails.
    void FailFrame(int frame, const std::string& file = "/Model.1.1") {
        ASSERT_EQ(mStartFrameW(model.grid), 1) << mGetError();
        RefuseWrites(file);
        EXPECT_EQ(model.WriteValues(frame), "mWriteScalarArray");
        RefuseWrites("");
        EXPECT_NE(std::string(mGetError()).find("Write Failed for Var:Temperature ("),
                  std::string::npos)
            << mGetError();
    }
    // Writes a frame whole into the open frame and ends it.
    void Finish(int frame) const {
        ASSERT_EQ(model.WriteValues(frame), "") << mGetError();
        ASSERT_EQ(mSetTimeStamp(model.grid, model_frames::Time(frame)), 1) << mGetError();
        ASSERT_EQ(mEndCurrentFrameW(model.grid), 1) << mGetError();
    }
    TXScheme* Scheme() const { return model.Scheme(); }
    // Closes the model and removes its files, for the next case.
    void Remove() {
        model.Close();
        for (const auto& entry : std::filesystem::directory_iterator(path("")))
            if (entry.path().filename().string().starts_with("Model."))
                std::filesystem::remove(entry.path());
    }
    // Expects the scalar "Depth" of the model's first data file to hold `depth`, as the library and
    // Python's netCDF4 read it.
    void ExpectDepth(const std::vector<float>& depth) const {
        int set = -1, grid = -1;
        ASSERT_EQ(mOpenDataFile(model.header.c_str(), 0, &set), 1) << mGetError();
        ASSERT_EQ(mOpenScheme(set, "Weather", &grid), 1) << mGetError();
        ASSERT_EQ(mSetReadFrame(grid, 0), 1) << mGetError();
        std::vector<float> got(depth.size());
        ASSERT_EQ(
            mGetScalar(grid, "Depth", 0, model.size.nx - 1, 0, model.size.ny - 1, 0, 0, got.data()),
            1)
            << mGetError();
        EXPECT_EQ(got, depth);
        mCloseScheme(grid);
        mCloseDataFile(set);
        std::string expected;
        for (const float value : depth)
            expected += (expected.empty() ? "" : " ") + std::to_string(value);
        const auto read = quor_test::runCommand(
            quor_test::python() + " -c \"import netCDF4\nd = netCDF4.Dataset('" + model.dataFiles +
            ".1.1')\nprint(' '.join('%f' % v for v in d.variables['Depth'][:].ravel()))\" 2>&1");
        EXPECT_EQ(read.output, expected + "\n");
    }
    // Expects published frame `frame` of the model's data file to hold, through a reader of
    // the library beside the writer, the values of frame `values`, or, with `newValues` of 0 or
    // more, of each value either that or the one of frame `newValues`.
    void ExpectFrameHolds(int frame, int values, int newValues = -1) const {
        int set = -1, grid = -1;
        ASSERT_EQ(mOpenDataFile(model.header.c_str(), 0, &set), 1) << mGetError();
        ASSERT_EQ(mOpenScheme(set, "Weather", &grid), 1) << mGetError();
        ASSERT_EQ(mSetReadFrame(grid, frame), 1) << mGetError();
        for (int s = 0; s < 2; ++s) {
            std::vector<float> got(static_cast<size_t>(model.size.Points()));
            ASSERT_EQ(mGetScalar(grid, kScalars[s], 0, model.size.nx - 1, 0, model.size.ny - 1, 0,
                                 0, got.data()),
                      1)
                << mGetError();
            const std::vector<float> old = model_frames::Values(s, values, model.size);
            if (newValues < 0) {
                EXPECT_EQ(got, old) << kScalars[s] << " of frame " << frame;
                continue;
            }
            const std::vector<float> now = model_frames::Values(s, newValues, model.size);
            for (size_t p = 0; p < got.size(); ++p)
                if (got[p] != old[p] && got[p] != now[p]) {
                    ADD_FAILURE() << kScalars[s] << " of frame " << frame << " at " << p
                                  << " holds " << got[p];
                    break;
                }
        }
        mCloseScheme(grid);
        mCloseDataFile(set);
    }
};

// Every way a frame in which a write failed comes to its end: none publishes it.
TEST_F(FailedFrameWrites, NoEndPublishesTheFrame) {
    const struct {
        const char* end;
        int frames; // published at the end
    } cases[] = {
        {"mEndCurrentFrameW", 2}, {"mStartFrameW", 4}, {"mEndModelling", 2}, {"mCloseScheme", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        Start(2);
        const float fileSize = Scheme()->GetCurrentFileSize();
        FailFrame(2);
        EXPECT_EQ(mGetNumFrames(model.grid), 2);
        const std::string end = c.end;
        if (end == "mEndCurrentFrameW") {
            EXPECT_EQ(mEndCurrentFrameW(model.grid), -1);
            // The size of the data file the frames go into is what it was.
            EXPECT_EQ(Scheme()->GetCurrentFileSize(), fileSize);
            EXPECT_EQ(
                std::string(mGetError()).rfind("NetCDF Write Error - Frame 2 not published: ", 0),
                0u)
                << mGetError();
            // Why: the write that failed, with the file and the system's reason.
            const std::string why = latestMessage(Scheme()->err);
            EXPECT_EQ(why.rfind("Frame 2 not published: Write Failed for Var:Temperature (/", 0),
                      0u)
                << why;
            EXPECT_TRUE(why.ends_with("/Model.1.1: No space left on device)")) << why;
            // Ended: values need a frame started again.
            EXPECT_EQ(model.WriteScalar(0, 2), -1);
        } else if (end == "mStartFrameW") {
            // The frame is started again under its number and written whole.
            ASSERT_EQ(mStartFrameW(model.grid), 1) << mGetError();
            EXPECT_EQ(mGetNumFrames(model.grid), 2);
            Finish(2);
            ASSERT_EQ(model.WriteFrame(3), "") << mGetError();
        } else if (end == "mEndModelling") {
            EXPECT_EQ(mEndModelling(model.grid), 1) << mGetError();
            EXPECT_EQ(mGetModelRunning(model.grid), 0);
        }
        EXPECT_EQ(mGetNumFrames(model.grid), c.frames);
        model.Close();
        model_frames::ExpectPublished(model, c.frames);
        Remove();
    }
}

// The values, the time stamp and buffered values reach the data file in different calls, and
// netCDF puts what it holds of a frame into the file when the file is synced; whichever of them
// fails, the frame is taken back, for the reason told, and written again.
TEST_F(FailedFrameWrites, FrameIsWrittenAgainWhicheverWriteFailed) {
    const struct {
        const char* what;
        model_frames::GridSize size;
        bool buffered;
        int failing; // the scalar whose write fails; 2: none, the frame's end fails
        const char* reason;
    } cases[] = {
        {"first values", model_frames::kLargeGrid, false, 0, "Write Failed for Var:Temperature ("},
        {"second values", model_frames::kLargeGrid, false, 1, "Write Failed for Var:Pressure ("},
        {"the time stamp", model_frames::kLargeGrid, false, 2, "Write Failed ("},
        {"the sync of the data file", model_frames::kSmallGrid, false, 2, "Unable to sync file ("},
        // Held until the frame ends; the frame's record is filled first, as the time stamp
        // goes in.
        {"buffered values", model_frames::kLargeGrid, true, 2, "Write Failed ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start(0, 0.0f, c.size);
        if (c.buffered) {
            ASSERT_EQ(Scheme()->SetBufferedWrite(), 1);
        }
        for (int f = 0; f < 2; ++f)
            ASSERT_EQ(model.WriteFrame(f), "") << mGetError();
        ASSERT_EQ(mStartFrameW(model.grid), 1) << mGetError();
        // The scalars before the failing one are written while there is room.
        for (int s = 0; s < c.failing; ++s)
            ASSERT_EQ(model.WriteScalar(s, 2), 1) << mGetError();
        RefuseWrites("/Model.1.1");
        std::string why;
        if (c.failing < 2) {
            EXPECT_EQ(model.WriteValues(2, c.failing), "mWriteScalarArray");
            why = latestMessage(Scheme()->err);
        } else {
            ASSERT_EQ(mSetTimeStamp(model.grid, model_frames::Time(2)), 1);
            EXPECT_EQ(mEndCurrentFrameW(model.grid), -1);
            why = latestMessage(Scheme()->err);
            EXPECT_EQ(why.rfind("Frame 2 not published: ", 0), 0u) << why;
            why.erase(0, why.find(": ") + 2);
        }
        RefuseWrites("");
        EXPECT_EQ(why.rfind(c.reason, 0), 0u) << why;
        EXPECT_TRUE(why.ends_with("/Model.1.1: No space left on device)")) << why;
        EXPECT_EQ(mGetNumFrames(model.grid), 2);
        ASSERT_EQ(model.WriteFrame(2), "") << mGetError();
        ASSERT_EQ(model.WriteFrame(3), "") << mGetError();
        EXPECT_EQ(Scheme()->IsBufferedWrite(), c.buffered ? 1 : 0);
        model.Close();
        model_frames::ExpectPublished(model, 4);
        Remove();
    }
}

// A frame whose writes into its data files are refused from any of them on, the first taking part
// of its bytes or none, as a disk that fills up refuses them: the frame is not published and the
// model writes it again. Every frame published holds the values written for it: nothing the
// refused writes left behind, in the file or in what netCDF kept of it, reaches a later frame.
TEST_F(FailedFrameWrites, FramesWrittenAgainAfterAWriteFailedAtAnyStepHoldTheirOwnValues) {
    // 40,000 bytes of each scalar: a frame's values lie across netCDF's pages of the file.
    constexpr model_frames::GridSize grid{100, 100};
    const struct {
        const char* what;
        model_frames::GridSize size;
        long taken;      // bytes that the first refused write takes
        float maxFileKB; // above 0: a data file for each frame
        bool buffered;
        int failures; // below 0: the writes fail until the model is told
    } cases[] = {
        {"refused whole", grid, 0, 0.0f, false, -1},
        {"taken in part", grid, 4096, 0.0f, false, -1},
        {"taken to the middle of a value", grid, 1001, 0.0f, false, -1},
        {"room freed at once", grid, 4096, 0.0f, false, 1},
        {"a small frame", model_frames::kSmallGrid, 100, 0.0f, false, -1},
        {"values held until the frame's end", grid, 4096, 0.0f, true, -1},
        {"a data file for each frame", grid, 4096, 100.0f, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model.Create(path("Model"), c.maxFileKB, c.size);
        if (c.buffered) {
            ASSERT_EQ(Scheme()->SetBufferedWrite(), 1);
        }
        ASSERT_EQ(model.WriteFrame(0), "") << mGetError();
        int frames = 1;
        for (int step = 0;; ++step) {
            SCOPED_TRACE("refused from write " + std::to_string(step) + ", frame " +
                         std::to_string(frames));
            ASSERT_LT(step, 200) << "the frame's writes never end";
            RefuseWrites("/Model.1.", step, c.taken, c.failures);
            const std::string failed = model.WriteFrame(frames);
            const int refused = refusedWrites;
            RefuseWrites("");
            if (refused == 0) {
                // The frame took fewer writes: every step of it has failed once.
                ASSERT_EQ(failed, "") << mGetError();
                ++frames;
                break;
            }
            if (failed.empty()) {
                // Refused once the frame was published (the base file's count of frames, which
                // readers follow, went in with the next frame).
                ASSERT_EQ(mGetNumFrames(model.grid), frames + 1);
                ++frames;
                continue;
            }
            EXPECT_EQ(mGetNumFrames(model.grid), frames);
            // The reason, once: that of the write that failed.
            const std::string why = latestMessage(Scheme()->err);
            const size_t reason = why.find("No space left on device");
            EXPECT_NE(reason, std::string::npos) << why;
            EXPECT_EQ(why.find("No space left on device", reason + 1), std::string::npos) << why;
            Scheme()->err.KillErr(TXAllErrors);
            ASSERT_EQ(model.WriteFrame(frames), "") << mGetError();
            ++frames;
        }
        model.Close();
        model_frames::ExpectPublished(model, frames);
        Remove();
    }
}

// The max/min file lies with the data files. A frame end whose writes into it are refused from
// any of them on, the first taking part of its bytes, fails the frame with the file and the
// reason; the model writes the frame again, and the max/min file holds the extremes of the frames
// published alone: none of the values of the attempts that failed, each beyond those of every
// frame published (above them all, or below).
TEST_F(FailedFrameWrites, MaxMinFileHoldsThePublishedFramesExtremesAfterAWriteFailedAtAnyStep) {
    // The writes fail until the model is told, or once (another program frees room at once).
    for (const int failures : {-1, 1}) {
        SCOPED_TRACE(failures < 0 ? "failing on" : "failing once");
        model.Create(path("Model"), 0.0f, {100, 100});
        ASSERT_EQ(model.WriteFrame(0), "") << mGetError();
        // The frames whose values each published frame holds.
        std::vector<int> sources = {0};
        for (int step = 0;; ++step) {
            const int frame = static_cast<int>(sources.size());
            SCOPED_TRACE("refused from write " + std::to_string(step) + ", frame " +
                         std::to_string(frame));
            ASSERT_LT(step, 200) << "the frame's writes never end";
            ASSERT_EQ(mStartFrameW(model.grid), 1) << mGetError();
            const int attempt = step % 2 == 0 ? 200 - frame : -100 + frame;
            ASSERT_EQ(model.WriteValues(attempt), "") << mGetError();
            ASSERT_EQ(mSetTimeStamp(model.grid, model_frames::Time(frame)), 1);
            RefuseWrites("/Model.1.MXM", step, 4096, failures);
            const int ended = mEndCurrentFrameW(model.grid);
            const int refused = refusedWrites;
            RefuseWrites("");
            if (ended == 1) {
                sources.push_back(attempt);
                if (refused == 0)
                    break;
                continue;
            }
            EXPECT_GT(refused, 0);
            EXPECT_EQ(mGetNumFrames(model.grid), frame);
            const std::string why = latestMessage(Scheme()->err);
            EXPECT_EQ(why.rfind("Frame " + std::to_string(frame) + " not published: ", 0), 0u)
                << why;
            EXPECT_TRUE(why.ends_with("/Model.1.MXM: No space left on device)")) << why;
            Scheme()->err.KillErr(TXAllErrors);
            // Taken back: written again, it is published.
            ASSERT_EQ(model.WriteFrame(frame), "") << mGetError();
            sources.push_back(frame);
        }
        const int frames = static_cast<int>(sources.size());
        model.Close();
        // The frames' times are their own; their values those of the attempts published.
        model_frames::ExpectPublished(model, frames, sources);
        model_frames::ExpectExtremes(model, sources);
        Remove();
    }
}

// An earlier frame written again whose writes into its data file are refused from any of them
// on keeps its time and its place; of its values each is the one it was published with or the new
// one, and the frames beside it keep theirs. Written again whole, it holds the new values.
TEST_F(FailedFrameWrites, EarlierFrameWrittenAgainAfterAWriteFailedAtAnyStepHoldsItsNewValues) {
    // The writes fail until the model is told, or once (another program frees room at once).
    for (const int failures : {-1, 1}) {
        SCOPED_TRACE(failures < 0 ? "failing on" : "failing once");
        model.Create(path("Model"), 0.0f, {100, 100});
        for (int f = 0; f < 4; ++f)
            ASSERT_EQ(model.WriteFrame(f), "") << mGetError();
        for (int step = 0;; ++step) {
            SCOPED_TRACE("refused from write " + std::to_string(step));
            ASSERT_LT(step, 200) << "the frame's writes never end";
            ASSERT_EQ(mStartFrameWF(model.grid, 1), 1) << mGetError();
            // Whole pages, as a file system takes them: no value is cut.
            RefuseWrites("/Model.1.1", step, 4096, failures);
            const bool written = model.WriteValues(7).empty() &&
                                 mSetTimeStamp(model.grid, model_frames::Time(1)) == 1 &&
                                 mEndCurrentFrameW(model.grid) == 1;
            const int refused = refusedWrites;
            RefuseWrites("");
            EXPECT_EQ(mGetNumFrames(model.grid), 4);
            if (refused == 0) {
                ASSERT_TRUE(written) << mGetError();
                break;
            }
            Scheme()->err.KillErr(TXAllErrors);
            if (!written) {
                for (const int f : {0, 2, 3})
                    ExpectFrameHolds(f, f);
                ExpectFrameHolds(1, 1, 7);
            }
        }
        model.Close();
        model_frames::ExpectPublished(model, 4, {0, 7, 2, 3});
        Remove();
    }
}

// A frame whose values and count of records went into its data file in part before the sync of
// the file failed is taken back; while the file's count of records cannot be taken back from the
// frame's record, no frame starts in the file, and the start tells why. Once it can, the frame is
// written again and holds its own values.
TEST_F(FailedFrameWrites, NoFrameStartsWhereTheCountOfAFailedRecordCannotBeTakenBack) {
    Start(2, 0.0f, model_frames::kSmallGrid);
    ASSERT_EQ(mStartFrameW(model.grid), 1) << mGetError();
    ASSERT_EQ(model.WriteValues(2), "") << mGetError();
    ASSERT_EQ(mSetTimeStamp(model.grid, model_frames::Time(2)), 1);
    // The frame, the header and the count of records share netCDF's first page of the file: the
    // sync takes the header and the count (at byte 4), and the file refuses the rest, and the
    // taking back of the count too.
    RefuseWrites("/Model.1.1", 0, 100);
    EXPECT_EQ(mEndCurrentFrameW(model.grid), -1);
    EXPECT_EQ(mGetNumFrames(model.grid), 2);
    EXPECT_EQ(mStartFrameW(model.grid), -1);
    const std::string why = latestMessage(Scheme()->err);
    EXPECT_EQ(why.rfind("Frame 2 not started: the records of /", 0), 0u) << why;
    EXPECT_TRUE(why.ends_with("/Model.1.1 cannot be counted back to 2, before a record that a "
                              "failed write began (No space left on device)"))
        << why;
    EXPECT_EQ(mGetNumFrames(model.grid), 2);
    RefuseWrites("");
    ASSERT_EQ(model.WriteFrame(2), "") << mGetError();
    ASSERT_EQ(model.WriteFrame(3), "") << mGetError();
    model.Close();
    model_frames::ExpectPublished(model, 4);
}

// What a model writes into its data file outside a frame (a scalar that does not vary in time)
// is in the file when the write returns, or the write fails and says why, and the model writes it
// again. A frame that fails after it then takes back nothing of it.
TEST_F(FailedFrameWrites, ValuesWrittenOutsideAFrameAreInTheFileWhenTheirWriteReturns) {
    model.withDepth = true;
    Start(2, 0.0f, model_frames::kSmallGrid);
    const int32_t nx = model.size.nx, ny = model.size.ny;
    const std::vector<float> depth = model_frames::Values(1, 50, model.size);
    auto writeDepth = [&]() {
        return mWriteScalarArray(model.grid, "Depth", 0, nx - 1, 0, ny - 1, 0, 0, depth.data());
    };
    // netCDF would hold the values until the file is synced.
    RefuseWrites("/Model.1.1", 0, 4096);
    EXPECT_EQ(writeDepth(), -1);
    RefuseWrites("");
    const std::string why = latestMessage(Scheme()->err);
    EXPECT_EQ(why.rfind("Write Failed for Var:Depth (/", 0), 0u) << why;
    EXPECT_TRUE(why.ends_with("/Model.1.1: No space left on device)")) << why;
    ASSERT_EQ(writeDepth(), 1) << mGetError();
    ASSERT_EQ(mStartFrameW(model.grid), 1) << mGetError();
    RefuseWrites("/Model.1.1", 0, 4096);
    model.WriteValues(2);
    mSetTimeStamp(model.grid, model_frames::Time(2));
    EXPECT_EQ(mEndCurrentFrameW(model.grid), -1);
    RefuseWrites("");
    ASSERT_EQ(model.WriteFrame(2), "") << mGetError();
    model.Close();
    model_frames::ExpectPublished(model, 3);
    ExpectDepth(depth);
}

// A scalar that does not vary in time, written outside a frame, whose write into the data file is
// refused from any of its writes on, the first taking part of its bytes, is written again whole:
// its values and those of the frames are exact.
TEST_F(FailedFrameWrites, ValuesWrittenOutsideAFrameWhoseWriteFailedAreWrittenAgainWhole) {
    model.withDepth = true;
    // 80 KB of each scalar: the write goes out through netCDF's pages as it is made.
    Start(2, 0.0f, model_frames::kLargeGrid);
    const int32_t nx = model.size.nx, ny = model.size.ny;
    int steps = 0;
    for (int step = 0;; ++step) {
        SCOPED_TRACE("refused from write " + std::to_string(step));
        ASSERT_LT(step, 200) << "the value's writes never end";
        steps = step;
        const std::vector<float> depth = model_frames::Values(1, 50 + step, model.size);
        auto writeDepth = [&]() {
            return mWriteScalarArray(model.grid, "Depth", 0, nx - 1, 0, ny - 1, 0, 0, depth.data());
        };
        RefuseWrites("/Model.1.1", step, 4096);
        const int written = writeDepth();
        const int refused = refusedWrites;
        RefuseWrites("");
        if (refused == 0) {
            ASSERT_EQ(written, 1) << mGetError();
            break;
        }
        EXPECT_EQ(written, -1);
        ASSERT_EQ(writeDepth(), 1) << mGetError();
        Scheme()->err.KillErr(TXAllErrors);
    }
    for (int f = 2; f < 4; ++f)
        ASSERT_EQ(model.WriteFrame(f), "") << mGetError();
    model.Close();
    model_frames::ExpectPublished(model, 4);
    ExpectDepth(model_frames::Values(1, 50 + steps, model.size));
}

// A frame written again without a value that it had when its write failed holds none of the
// failed write's values: its record is filled afresh, as that of a frame that never had the value.
TEST_F(FailedFrameWrites, FrameWrittenAgainWithoutAValueHoldsNoneOfTheFailedWrite) {
    Start(2, 0.0f, model_frames::kSmallGrid);
    ASSERT_EQ(mStartFrameW(model.grid), 1) << mGetError();
    ASSERT_EQ(model.WriteValues(7), "") << mGetError();
    ASSERT_EQ(mSetTimeStamp(model.grid, model_frames::Time(2)), 1);
    // The frame, the header and the count of records share netCDF's first page of the file: the
    // sync takes all of it but its last byte, and the file refuses the rest.
    RefuseWrites("/Model.1.1", 0, -1);
    EXPECT_EQ(mEndCurrentFrameW(model.grid), -1);
    RefuseWrites("");
    // Frame 2 written again, and frame 3, without their pressure.
    for (int f = 2; f < 4; ++f) {
        ASSERT_EQ(mStartFrameW(model.grid), 1) << mGetError();
        ASSERT_EQ(model.WriteScalar(0, f), 1) << mGetError();
        ASSERT_EQ(mSetTimeStamp(model.grid, model_frames::Time(f)), 1);
        ASSERT_EQ(mEndCurrentFrameW(model.grid), 1) << mGetError();
    }
    model.Close();
    int set = -1, grid = -1;
    ASSERT_EQ(mOpenDataFile(model.header.c_str(), 0, &set), 1) << mGetError();
    ASSERT_EQ(mOpenScheme(set, "Weather", &grid), 1) << mGetError();
    std::vector<float> pressure[2];
    for (int f = 2; f < 4; ++f) {
        ASSERT_EQ(mSetReadFrame(grid, f), 1) << mGetError();
        std::vector<float>& got = pressure[f - 2];
        got.resize(static_cast<size_t>(model.size.Points()));
        ASSERT_EQ(mGetScalar(grid, kScalars[1], 0, model.size.nx - 1, 0, model.size.ny - 1, 0, 0,
                             got.data()),
                  1)
            << mGetError();
    }
    mCloseScheme(grid);
    mCloseDataFile(set);
    EXPECT_EQ(pressure[0], pressure[1]);
    EXPECT_NE(pressure[0][0], model_frames::Value(1, 7, 0));
    // Python's netCDF4 finds the same in the data file: the fill value of the variable.
    const auto read = quor_test::runCommand(
        quor_test::python() + " -c \"import netCDF4, numpy\nd = netCDF4.Dataset('" +
        model.dataFiles +
        ".1.1')\nd.set_auto_mask(False)\np = d.variables['Pressure']\n"
        "print([bool(numpy.all(p[f] == p._FillValue)) for f in range(4)])\" 2>&1");
    EXPECT_EQ(read.output, "[False, False, True, True]\n");
}

// The time of an earlier frame set again (mReSetTimeStamp), whose write into the frame's data file
// is refused from any of its writes on, stays the one the frame had, for the writer and for
// readers; set again once there is room, it is the new one. The frames keep their values.
TEST_F(FailedFrameWrites, TimeOfAnEarlierFrameSetAgainAfterAWriteFailedAtAnyStep) {
    Start(4, 0.0f, {100, 100});
    const double later = model_frames::Time(1) + 1.0;
    for (int step = 0;; ++step) {
        SCOPED_TRACE("refused from write " + std::to_string(step));
        ASSERT_LT(step, 200) << "the time's writes never end";
        RefuseWrites("/Model.1.1", step, 4096);
        const int set = mReSetTimeStamp(model.grid, 1, later);
        const int refused = refusedWrites;
        RefuseWrites("");
        double time = 0.0;
        ASSERT_EQ(mGetTimeStampF(model.grid, 1, &time), 1) << mGetError();
        if (refused == 0) {
            ASSERT_EQ(set, 1) << mGetError();
            EXPECT_EQ(time, later);
            break;
        }
        EXPECT_EQ(set, -1);
        EXPECT_EQ(time, model_frames::Time(1));
        Scheme()->err.KillErr(TXAllErrors);
    }
    model.Close();
    int set = -1, grid = -1;
    ASSERT_EQ(mOpenDataFile(model.header.c_str(), 0, &set), 1) << mGetError();
    ASSERT_EQ(mOpenScheme(set, "Weather", &grid), 1) << mGetError();
    double time = 0.0;
    ASSERT_EQ(mGetTimeStampF(grid, 1, &time), 1) << mGetError();
    EXPECT_EQ(time, later);
    mCloseScheme(grid);
    mCloseDataFile(set);
    model_frames::ExpectValuesThroughNetCDF4(model, 4);
    for (int f = 0; f < 4; ++f)
        ExpectFrameHolds(f, f);
}

// The time of an earlier frame set again while a new frame is open, whose write fails as netCDF
// puts the open frame's values into the data file: the time stays as it was, the open frame is not
// published, and written again it holds its own values.
TEST_F(FailedFrameWrites, FrameOpenWhileAWriteOfAnEarlierTimeFailedIsNotPublished) {
    Start(4, 0.0f, {100, 100});
    ASSERT_EQ(mStartFrameW(model.grid), 1) << mGetError();
    ASSERT_EQ(model.WriteValues(4), "") << mGetError();
    RefuseWrites("/Model.1.1", 0, 4096);
    EXPECT_EQ(mReSetTimeStamp(model.grid, 1, model_frames::Time(1) + 1.0), -1);
    RefuseWrites("");
    ASSERT_EQ(mSetTimeStamp(model.grid, model_frames::Time(4)), 1);
    EXPECT_EQ(mEndCurrentFrameW(model.grid), -1);
    const std::string why = latestMessage(Scheme()->err);
    EXPECT_EQ(why.rfind("Frame 4 not published: Write Failed (/", 0), 0u) << why;
    EXPECT_TRUE(why.ends_with("/Model.1.1: No space left on device)")) << why;
    ASSERT_EQ(model.WriteFrame(4), "") << mGetError();
    model.Close();
    model_frames::ExpectPublished(model, 5);
}

// A write refused for its arguments puts nothing into the file: the frame is published.
TEST_F(FailedFrameWrites, WriteRefusedForItsArgumentsLeavesTheFrameGood) {
    Start(1);
    ASSERT_EQ(mStartFrameW(model.grid), 1) << mGetError();
    const int32_t nx = model.size.nx, ny = model.size.ny;
    const std::vector<float> values = model_frames::Values(0, 1);
    EXPECT_EQ(mWriteScalarArray(model.grid, "Humidity", 0, nx - 1, 0, ny - 1, 0, 0, values.data()),
              -1);
    EXPECT_EQ(mWriteScalarArrayI(model.grid, 99, 0, nx - 1, 0, ny - 1, 0, 0, values.data()), -1);
    EXPECT_EQ(mWriteScalarArray(model.grid, kScalars[0], 0, nx, 0, ny - 1, 0, 0, values.data()),
              -1);
    EXPECT_EQ(mWriteScalarArray(model.grid, kScalars[0], 5, 2, 0, ny - 1, 0, 0, values.data()), -1);
    ASSERT_EQ(model.WriteValues(1), "") << mGetError();
    ASSERT_EQ(mSetTimeStamp(model.grid, model_frames::Time(1)), 1);
    EXPECT_EQ(mEndCurrentFrameW(model.grid), 1) << mGetError();
    model.Close();
    model_frames::ExpectPublished(model, 2);
}

// A frame that began a data file of its own takes the file back, and the space it booked in its
// path and the size of the file frames are added to, as a frame whose start failed does; written
// again, it makes the file anew.
TEST_F(FailedFrameWrites, DataFileBegunForTheFrameIsTakenBack) {
    Start(2, 1.0f); // a data file for every frame
    const float used = mGetPathSizeUsed(model.set, 0);
    const float fileSize = Scheme()->GetCurrentFileSize();
    FailFrame(2, "/Model.1.3");
    EXPECT_TRUE(std::filesystem::exists(path("Model.1.3")));
    const float booked = mGetPathSizeUsed(model.set, 0);
    EXPECT_GT(booked, used);
    EXPECT_EQ(mEndCurrentFrameW(model.grid), -1);
    EXPECT_FALSE(std::filesystem::exists(path("Model.1.3")));
    EXPECT_EQ(mGetPathSizeUsed(model.set, 0), used);
    EXPECT_EQ(Scheme()->GetCurrentFileSize(), fileSize);
    const std::string header =
        quor_test::runCommand("ncdump -v PathSpaceUsed '" + model.header + "' 2>&1").output;
    EXPECT_NE(header.find("Scheme-0:TotalFiles = 2s"), std::string::npos) << header;
    EXPECT_NE(header.find("PathSpaceUsed = " + std::to_string(static_cast<int>(used))),
              std::string::npos)
        << header;
    ASSERT_EQ(model.WriteFrame(2), "") << mGetError();
    EXPECT_TRUE(std::filesystem::exists(path("Model.1.3")));
    EXPECT_EQ(mGetPathSizeUsed(model.set, 0), booked);
    model.Close();
    model_frames::ExpectPublished(model, 3);
}

// Values held before the first frame go to it as it starts; a start whose writing of them failed
// leaves no frame open and the values held, and the next start writes them.
TEST_F(FailedFrameWrites, ValuesHeldForTheFirstFrameOutliveAStartThatFailed) {
    model.Create(path("Model"));
    ASSERT_EQ(Scheme()->SetBufferedWrite(), 1);
    ASSERT_EQ(model.WriteValues(0), "") << mGetError();
    RefuseWrites("/Model.1.1");
    EXPECT_EQ(mStartFrameW(model.grid), -1);
    RefuseWrites("");
    EXPECT_EQ(Scheme()->GetCurrentWriteFrame(), -1);
    EXPECT_EQ(mGetNumFrames(model.grid), 0);
    ASSERT_EQ(mStartFrameW(model.grid), 1) << mGetError();
    ASSERT_EQ(mSetTimeStamp(model.grid, model_frames::Time(0)), 1);
    ASSERT_EQ(mEndCurrentFrameW(model.grid), 1) << mGetError();
    ASSERT_EQ(model.WriteFrame(1), "") << mGetError();
    model.Close();
    model_frames::ExpectPublished(model, 2);
}

// Held values of a scalar that does not vary in time go to the base data file as the next frame
// starts; the start of an earlier frame whose writing of them failed leaves no frame open, and the
// next start writes them.
TEST_F(FailedFrameWrites, StartOfAnEarlierFrameWhoseHeldValuesFailedLeavesNoFrameOpen) {
    model.withDepth = true;
    model.Create(path("Model"));
    ASSERT_EQ(Scheme()->SetBufferedWrite(), 1);
    for (int f = 0; f < 2; ++f)
        ASSERT_EQ(model.WriteFrame(f), "") << mGetError();
    const std::vector<float> depth = model_frames::Values(1, 50);
    ASSERT_EQ(mWriteScalarArray(model.grid, "Depth", 0, model.size.nx - 1, 0, model.size.ny - 1, 0,
                                0, depth.data()),
              1)
        << mGetError();
    RefuseWrites("/Model.1.1");
    EXPECT_EQ(mStartFrameWF(model.grid, 0), -1);
    RefuseWrites("");
    EXPECT_EQ(Scheme()->GetCurrentWriteFrame(), -1);
    ASSERT_EQ(model.WriteFrame(2), "") << mGetError();
    model.Close();
    model_frames::ExpectPublished(model, 3);
    int set = -1, grid = -1;
    ASSERT_EQ(mOpenDataFile(model.header.c_str(), 0, &set), 1) << mGetError();
    ASSERT_EQ(mOpenScheme(set, "Weather", &grid), 1) << mGetError();
    ASSERT_EQ(mSetReadFrame(grid, 2), 1) << mGetError();
    std::vector<float> got(depth.size());
    ASSERT_EQ(
        mGetScalar(grid, "Depth", 0, model.size.nx - 1, 0, model.size.ny - 1, 0, 0, got.data()), 1)
        << mGetError();
    EXPECT_EQ(got, depth);
    mCloseScheme(grid);
    mCloseDataFile(set);
}

// The values of a dropped frame that went into its data file before another write failed are
// not in the max/min records: written again without them, the frame's file holds none.
TEST_F(FailedFrameWrites, ExtremesOfADroppedFrameAreNotKept) {
    Start(2, 1.0f); // a data file for every frame
    ASSERT_EQ(mStartFrameW(model.grid), 1) << mGetError();
    ASSERT_EQ(model.WriteScalar(0, 90), 1) << mGetError();
    RefuseWrites("/Model.1.3");
    EXPECT_EQ(model.WriteScalar(1, 2), -1);
    RefuseWrites("");
    EXPECT_EQ(mEndCurrentFrameW(model.grid), -1);
    // Written again without its temperature.
    ASSERT_EQ(mStartFrameW(model.grid), 1) << mGetError();
    ASSERT_EQ(model.WriteScalar(1, 2), 1) << mGetError();
    ASSERT_EQ(mSetTimeStamp(model.grid, model_frames::Time(2)), 1);
    ASSERT_EQ(mEndCurrentFrameW(model.grid), 1) << mGetError();
    model.Close();

    int set = -1, grid = -1;
    ASSERT_EQ(mOpenDataFile(model.header.c_str(), 0, &set), 1) << mGetError();
    ASSERT_EQ(mOpenScheme(set, "Weather", &grid), 1) << mGetError();
    EXPECT_EQ(mGetNumFrames(grid), 3);
    float max = 0.0f, min = 0.0f;
    ASSERT_EQ(mGetScGlobalMaxMin(grid, kScalars[0], &max, &min), 1) << mGetError();
    EXPECT_EQ(max, model_frames::Value(0, 1, 63));
    EXPECT_EQ(min, model_frames::Value(0, 0, 0));
    ASSERT_EQ(mGetScGlobalMaxMin(grid, kScalars[1], &max, &min), 1) << mGetError();
    EXPECT_EQ(max, model_frames::Value(1, 2, 63));
    mCloseScheme(grid);
    mCloseDataFile(set);
}

// An old frame whose rewrite failed stays as it was published: its time, its place in the header
// and the count; the values whose writes reached the file are the new ones (none when they are
// held until the frame's end). Buffered writing stays on for the frames after it.
TEST_F(FailedFrameWrites, OldFrameWhoseRewriteFailedKeepsItsPublishedState) {
    for (const bool buffered : {false, true}) {
        SCOPED_TRACE(buffered ? "buffered" : "written at once");
        model.Create(path("Model"));
        if (buffered) {
            ASSERT_EQ(Scheme()->SetBufferedWrite(), 1);
        }
        for (int f = 0; f < 3; ++f)
            ASSERT_EQ(model.WriteFrame(f), "") << mGetError();
        ASSERT_EQ(mStartFrameWF(model.grid, 1), 1) << mGetError();
        EXPECT_EQ(mGetNumFrames(model.grid), 3);
        ASSERT_EQ(model.WriteScalar(1, 7), 1) << mGetError();
        ASSERT_EQ(mSetTimeStamp(model.grid, 99999.0), 1);
        RefuseWrites("/Model.1.1");
        EXPECT_EQ(model.WriteScalar(0, 7), buffered ? 1 : -1);
        EXPECT_EQ(mEndCurrentFrameW(model.grid), -1);
        RefuseWrites("");
        const std::string why = latestMessage(Scheme()->err);
        // netCDF writes out what it holds of one variable as the next comes in: the write that
        // fails may be that of the variable after.
        EXPECT_EQ(why.rfind("Frame 1 not written again: Write Failed for Var:", 0), 0u) << why;
        EXPECT_EQ(mGetNumFrames(model.grid), 3);
        double time = 0.0;
        EXPECT_EQ(mGetTimeStampF(model.grid, 1, &time), 1);
        EXPECT_EQ(time, model_frames::Time(1));
        // The next frame is the one after the last frame ended.
        ASSERT_EQ(model.WriteFrame(3), "") << mGetError();
        EXPECT_EQ(Scheme()->IsBufferedWrite(), buffered ? 1 : 0);
        EXPECT_EQ(mGetNumFrames(model.grid), 4);
        model.Close();

        int set = -1, grid = -1;
        ASSERT_EQ(mOpenDataFile(model.header.c_str(), 0, &set), 1) << mGetError();
        ASSERT_EQ(mOpenScheme(set, "Weather", &grid), 1) << mGetError();
        EXPECT_EQ(mGetNumFrames(grid), 4);
        for (int f = 0; f < 4; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            ASSERT_EQ(mSetReadFrame(grid, f), 1) << mGetError();
            EXPECT_EQ(mGetTimeStampF(grid, f, &time), 1);
            EXPECT_EQ(time, model_frames::Time(f));
            for (int s = 0; s < 2; ++s) {
                std::vector<float> got(static_cast<size_t>(model.size.Points()));
                ASSERT_EQ(mGetScalar(grid, kScalars[s], 0, model.size.nx - 1, 0, model.size.ny - 1,
                                     0, 0, got.data()),
                          1);
                if (f != 1) {
                    EXPECT_EQ(got, model_frames::Values(s, f)) << kScalars[s];
                    continue;
                }
                // Frame 1 holds, of each value, the one it was published with or the new one
                // (none new when they are held until the frame's end).
                const std::vector<float> old = model_frames::Values(s, 1);
                const std::vector<float> now = model_frames::Values(s, 7);
                for (size_t p = 0; p < got.size(); ++p)
                    if (got[p] != old[p] && (buffered || got[p] != now[p])) {
                        ADD_FAILURE() << kScalars[s] << " at " << p << " holds " << got[p];
                        break;
                    }
            }
        }
        mCloseScheme(grid);
        mCloseDataFile(set);
        Remove();
    }
}

} // namespace
