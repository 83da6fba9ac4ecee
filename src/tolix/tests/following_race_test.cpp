// A writer that ends a frame while a reader syncs.  The moment that matters lies between the
// reader's opening the header and its opening the base file again to read the count of frames
// the base file holds: a frame ended just then is counted by the base file but not listed by the
// header the reader opened.  This program puts its own opening of a netCDF file in front of
// netCDF's, and when armed lets the writer end a frame right before the reader opens the base
// file.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstddef>
#include <functional>
#include <string>

#include "frame_fixture.h"

namespace {

// The file (its name, without folder) whose first opening runs `beforeOpen` first.
std::string armedFile;
std::function<void()> beforeOpen;

bool named(const char* path, const std::string& file) {
    const std::string given = path != nullptr ? path : "";
    return given.size() >= file.size() &&
           given.compare(given.size() - file.size(), file.size(), file) == 0 &&
           (given.size() == file.size() || given[given.size() - file.size() - 1] == '/');
}

} // namespace

extern "C" int nc__open(const char* path, int mode, size_t* chunk, int* ncid) {
    static const auto next =
        reinterpret_cast<int (*)(const char*, int, size_t*, int*)>(dlsym(RTLD_NEXT, "nc__open"));
    if (!armedFile.empty() && named(path, armedFile)) {
        armedFile.clear();
        beforeOpen();
    }
    return next(path, mode, chunk, ncid);
}

namespace {

using FollowingRace = FrameFixture;

// The reader's Sync takes in the frames the header it opened lists, with no failure and nothing
// left on any error stack, and its next Sync the frame ended meanwhile.
TEST_F(FollowingRace, AFrameEndedWhileTheReaderSyncsIsTakenInByTheNextSync) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    WriteFrame(grid, 1);
    TXScheme* follower = OpenReader();
    ASSERT_NE(follower, nullptr) << latestMessage(readerSet->err);
    WriteFrame(grid, 2);
    bool ended = false;
    beforeOpen = [&] {
        WriteFrame(grid, 3);
        ended = true;
    };
    const std::string base = BaseFile(grid);
    armedFile = base.substr(base.rfind('/') + 1);
    EXPECT_EQ(readerSet->Sync(), 1)
        << latestMessage(readerSet->err) << latestMessage(follower->err);
    armedFile.clear();
    ASSERT_TRUE(ended);
    EXPECT_EQ(readerSet->err.Is_Err(), 0) << latestMessage(readerSet->err);
    EXPECT_EQ(follower->err.Is_Err(), 0) << latestMessage(follower->err);
    EXPECT_GE(follower->NumFrames(), 3);
    ASSERT_EQ(readerSet->Sync(), 1) << latestMessage(readerSet->err);
    ExpectFrames(follower, 4);
}

} // namespace
