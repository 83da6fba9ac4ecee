// Readers of a header that a writer changes: a reader that opens or syncs while the writer is
// half way through rewriting the header under its lock never takes what it read for a damaged
// file, and a reader that cannot follow says why on the data set's own stack.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "frame_fixture.h"
#include "tolix/file_lock.h"
#include "tolix/grid.h"
#include "tolix/tolixc.h"

namespace {

// The count of records of a classic netCDF file (its header's bytes 4 to 7), as the file holds
// it; the data set writes the first or second classic format, where the count takes 4 bytes.
std::string recordCount(const std::string& file) {
    const std::string bytes = fileBytes(file);
    EXPECT_GE(bytes.size(), 8u);
    EXPECT_TRUE(bytes.compare(0, 3, "CDF") == 0 && (bytes[3] == 1 || bytes[3] == 2));
    return bytes.substr(4, 4);
}

void writeRecordCount(const std::string& file, const std::string& count) {
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, count.data(), 4, 4), 4);
    ::close(fd);
}

// A writer that has written frames 0 and 1, a follower that opened the data file then, and the
// header half rewritten for frame 2 while the writer holds the lock: it is rewritten from its
// first bytes on, so a reader that reads it half way sees the old count of records beside the
// new frame count (as Half puts it), which no whole header holds.
struct HalfRewritten : FrameFixture {
    TXGrid* grid = nullptr;
    TXScheme* follower = nullptr;
    std::string before;
    std::string after;

    void SetUp() override {
        grid = Define(0.0f);
        ASSERT_NE(grid, nullptr);
        WriteFrame(grid, 0);
        WriteFrame(grid, 1);
        follower = OpenReader();
        ASSERT_NE(follower, nullptr) << latestMessage(readerSet->err);
        ASSERT_EQ(follower->NumFrames(), 2);
        before = recordCount(header);
        WriteFrame(grid, 2);
        after = recordCount(header);
        ASSERT_NE(before, after);
    }
    void Half() { writeRecordCount(header, before); }
    void Whole() { writeRecordCount(header, after); }
};

using ReaderOpening = HalfRewritten;
using ReaderSyncing = HalfRewritten;

// A reader that opens the data file while the writer holds the lock on a header half rewritten
// is told that another process is writing it, not that the file is damaged; once the writer is
// done the file opens as it is.
TEST_F(ReaderOpening, AHeaderHalfRewrittenUnderTheLockIsNotTakenForDamaged) {
    {
        TXDataSetLockGuard writing(dataSet.get());
        ASSERT_TRUE(writing.Held());
        Half();
        // As the graphics server opens it: the scheme object is its own, which keeps the
        // reason of a scheme that cannot be opened.
        TXDataSet opening(header.c_str(), 2);
        TXGrid field;
        const int opened = opening.Is_Valid() == 1 ? opening.OpenScheme(0, &field, 0) : -1;
        const std::string told =
            tolix_test::allMessages(opening.err) + tolix_test::allMessages(field.err);
        EXPECT_EQ(opened, -1);
        EXPECT_NE(told.find("another process is writing the data file and holds its lock file"),
                  std::string::npos)
            << told;
        // The lock was kept through the reader's wait: who keeps it is the latest error.
        EXPECT_EQ(latestMessage(opening.err).rfind("Unable to Lock File: ", 0), 0u) << told;
        EXPECT_EQ(told.find("more than"), std::string::npos) << told;
        EXPECT_EQ(told.find("damaged"), std::string::npos) << told;
        Whole();
    }
    TXDataSet opening(header.c_str(), 2);
    TXScheme* opened = opening.OpenScheme("Field", 0);
    ASSERT_NE(opened, nullptr) << latestMessage(opening.err);
    ExpectFrames(opened, 3);
}

// A follower that syncs then fails with the reason on its data set's stack (where the caller of
// Sync reads it), naming the writer's lock and, latest, who keeps it; the scheme's own stack
// stays clear, so that its next read is no failure.  Once the writer is done the follower takes
// the frame in.
TEST_F(ReaderSyncing, AHeaderHalfRewrittenUnderTheLockIsToldWithItsReason) {
    {
        TXDataSetLockGuard writing(dataSet.get());
        ASSERT_TRUE(writing.Held());
        Half();
        EXPECT_EQ(readerSet->Sync(), -1);
        const std::string reason = tolix_test::allMessages(readerSet->err);
        EXPECT_NE(reason.find("holds its lock file"), std::string::npos) << reason;
        EXPECT_EQ(latestMessage(readerSet->err).rfind("Unable to Lock File: ", 0), 0u) << reason;
        EXPECT_EQ(follower->err.Is_Err(), 0) << latestMessage(follower->err);
        EXPECT_EQ(follower->NumFrames(), 2);
        readerSet->err.KillErr(-9);
        Whole();
    }
    ASSERT_EQ(readerSet->Sync(), 1) << latestMessage(readerSet->err);
    ExpectFrames(follower, 3);
}

// A Sync that fails for a reason of the file (a data file gone) names the scheme and the
// reason on the data set's stack; the scheme's own stack stays as it was.
TEST_F(ReaderSyncing, AFailedSyncTellsItsReasonOnTheDataSet) {
    const std::string base = BaseFile(grid);
    ASSERT_EQ(::rename(base.c_str(), (base + ".away").c_str()), 0);
    EXPECT_EQ(readerSet->Sync(), -1);
    ASSERT_EQ(::rename((base + ".away").c_str(), base.c_str()), 0);
    const std::string reason = latestMessage(readerSet->err);
    EXPECT_NE(reason.find("Scheme Field: "), std::string::npos) << reason;
    EXPECT_NE(reason.find(base.substr(base.rfind('/') + 1)), std::string::npos) << reason;
    // So does the latest error text of the process, which the flat interface's mSync gives.
    EXPECT_NE(std::string(mGetError()).find("Scheme Field: Unable to"), std::string::npos)
        << mGetError();
    EXPECT_EQ(follower->err.Is_Err(), 0) << latestMessage(follower->err);
    readerSet->err.KillErr(-9);
    ASSERT_EQ(readerSet->Sync(), 1) << latestMessage(readerSet->err);
    ExpectFrames(follower, 3);
}

} // namespace
