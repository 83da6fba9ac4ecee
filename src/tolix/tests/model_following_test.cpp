// A reader following a writer in the same process through the data set's
// Sync and the scheme's updates: new frames, new data files, the end of the
// model run, and nothing done when nothing changed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frame_fixture.h"

namespace {

using ModelFollowing = FrameFixture;

TEST_F(ModelFollowing, SyncTakesInNewFramesAndFilesOnce) {
    TXGrid* grid = Define(1.0f); // one data file per frame
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    WriteFrame(grid, 1);
    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->NumFrames(), 2);
    EXPECT_EQ(reader->GetModelRunning(), 1);
    ASSERT_EQ(reader->ReadFrame(1, 2), 1);

    // Nothing new: every kind of update has nothing to do.
    EXPECT_EQ(reader->SyncUpdate(), 1);
    EXPECT_EQ(reader->Update(1), 1);
    EXPECT_EQ(reader->NumFrames(), 2);

    WriteFrame(grid, 2); // a third data file
    ASSERT_EQ(readerSet->Sync(), 1) << latestMessage(readerSet->err);
    EXPECT_EQ(reader->NumFrames(), 3);
    EXPECT_EQ(reader->GetNumFiles(), 3);
    EXPECT_EQ(reader->GetCurrentReadFrame(), 1); // the current frame stays
    EXPECT_EQ(reader->SyncUpdate(), 1);          // seen already
    ExpectFrames(reader, 3);

    // Without Sync, a read past the end takes the new frame in itself.
    WriteFrame(grid, 3);
    ASSERT_EQ(reader->ReadFrame(3, 2), 1) << latestMessage(reader->err);
    EXPECT_EQ(reader->NumFrames(), 4);
    EXPECT_EQ(reader->GetNumFiles(), 4);
    EXPECT_EQ(reader->err.Is_Err(), 0) << latestMessage(reader->err);

    // The end of the run is seen by the next Sync.
    ASSERT_EQ(grid->EndModelling(), 1) << latestMessage(grid->err);
    ASSERT_EQ(readerSet->Sync(), 1);
    EXPECT_EQ(reader->GetModelRunning(), 0);
    EXPECT_EQ(reader->NumFrames(), 4);
    EXPECT_EQ(reader->Update(0), 10); // a refresh reads the tables again
    ExpectFrames(reader, 4);
}

TEST_F(ModelFollowing, UpdateFilesReopensWithoutReadingTables) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr);
    WriteFrame(grid, 1);
    ASSERT_EQ(reader->UpdateFiles(), 1) << latestMessage(reader->err);
    EXPECT_EQ(reader->NumFrames(), 1);
    EXPECT_EQ(reader->Update(1), 10);
    ExpectFrames(reader, 2);
}

// An update that fails after it has seen a new update stamp is taken up again
// by the next Sync: the reader does not wait for the writer's next frame to
// see the frame it missed.
TEST_F(ModelFollowing, FailedUpdateIsRetriedByTheNextSync) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->NumFrames(), 1);
    WriteFrame(grid, 1);

    // The base file cannot be opened for a moment.
    const std::string base = BaseFile(grid);
    const std::string away = base + ".away";
    ASSERT_EQ(std::rename(base.c_str(), away.c_str()), 0);
    EXPECT_EQ(readerSet->Sync(), -1);
    EXPECT_EQ(reader->NumFrames(), 1);
    ASSERT_EQ(std::rename(away.c_str(), base.c_str()), 0);

    reader->err.KillErr(-9);
    ASSERT_EQ(readerSet->Sync(), 1) << latestMessage(reader->err);
    EXPECT_EQ(reader->NumFrames(), 2);
    ExpectFrames(reader, 2);
    EXPECT_EQ(reader->SyncUpdate(), 1); // seen now
}

// While the writer runs, every update of a reader sees the model running:
// the run state is in the base file as well as in the header entry.
TEST_F(ModelFollowing, ReaderSeesTheModelRunningUntilItEnds) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0); // the first frame starts the run
    EXPECT_EQ(grid->GetModelRunning(), 1);
    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetModelRunning(), 1);
    for (int frame = 1; frame <= 2; ++frame) {
        WriteFrame(grid, frame);
        ASSERT_EQ(readerSet->Sync(), 1) << latestMessage(readerSet->err);
        EXPECT_EQ(reader->NumFrames(), frame + 1);
        EXPECT_EQ(reader->GetModelRunning(), 1) << "after frame " << frame;
    }
    ASSERT_EQ(grid->EndModelling(), 1) << latestMessage(grid->err);
    ASSERT_EQ(readerSet->Sync(), 1);
    EXPECT_EQ(reader->GetModelRunning(), 0);
    EXPECT_NE(ncdumpHeader(BaseFile(grid)).find(":ModelRunning = 0s ;"), std::string::npos);
}

// An update leaves the current read frame readable at once, without a new
// ReadFrame.
TEST_F(ModelFollowing, CurrentFrameStaysReadableAfterAnUpdate) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->ReadFrame(0, 2), 1) << latestMessage(reader->err);
    const int temp = reader->GetVarID("Temp", ~0u);
    ASSERT_GE(temp, 0);

    WriteFrame(grid, 1);
    ASSERT_EQ(readerSet->Sync(), 1) << latestMessage(readerSet->err);
    ASSERT_EQ(reader->NumFrames(), 2);
    EXPECT_EQ(reader->GetCurrentReadFrame(), 0);
    EXPECT_GE(reader->GetReadFileID(), 0);
    std::vector<float> got(NX * NY);
    ASSERT_EQ(reader->GetVarAsScalar(temp, 0, -9, 0, -9, 0, 0, got.data()), 1)
        << latestMessage(reader->err);
    EXPECT_EQ(got, field(temperature, 0));

    // The same after an update that re-reads the tables of every file.
    ASSERT_EQ(reader->Update(0), 10) << latestMessage(reader->err);
    ASSERT_EQ(reader->GetVarAsScalar(temp, 0, -9, 0, -9, 0, 0, got.data()), 1)
        << latestMessage(reader->err);
    EXPECT_EQ(got, field(temperature, 0));
    EXPECT_EQ(reader->err.Is_Err(), 0) << latestMessage(reader->err);
}

// A reader in another process tells from the update times which variables of
// a frame the writer wrote again, without a Sync: it reads the header as the
// writer left it, and writer and reader agree on each variable's entry.
TEST_F(ModelFollowing, VariableUpdateTimesAgreeAcrossProcesses) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    const int temp = grid->GetVarID("Temp", ~0u);
    const double first = grid->GetVarUpdateTime(temp, 0);
    ASSERT_GT(first, 1e9);
    EXPECT_EQ(grid->GetVarUpdateTime("U", 0), first);

    int toWriter[2], toReader[2];
    ASSERT_EQ(pipe(toWriter), 0);
    ASSERT_EQ(pipe(toReader), 0);
    const std::string headerPath = header;
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        int failures = 0;
        auto check = [&](bool good, const char* what) {
            if (!good) {
                std::fprintf(stderr, "reader: %s\n", what);
                ++failures;
            }
        };
        {
            TXDataSet set(headerPath.c_str(), 0);
            TXScheme* scheme = set.OpenScheme("Field", 0);
            if (scheme == nullptr)
                std::_Exit(90);
            const int t = scheme->GetVarID("Temp", ~0u);
            const int u = scheme->GetVarID("U", ~0u);
            check(scheme->ReadFrame(0, 2) == 1, "frame 0 read");
            check(scheme->GetVarUpdateTime(t, -1) == first, "Temp's time in frame 0");
            check(scheme->GetVarUpdateTime("U", 0) == first, "U's time in frame 0");
            check(scheme->IsVarRecordOld(t, first) == 1, "Temp is as read");

            char byte = 'r';
            (void)!write(toWriter[1], &byte, 1);
            double times[2] = {0.0, 0.0};
            if (read(toReader[0], times, sizeof times) != static_cast<ssize_t>(sizeof times))
                std::_Exit(91);

            // Frame 0 again: Temp was written again, U was not.
            check(scheme->ReadFrame(0, 2) == 1, "frame 0 read again");
            check(scheme->GetVarUpdateTime(t, -1) == times[0], "Temp's new time in frame 0");
            check(scheme->IsVarRecordOld(t, first) == 0, "Temp is newer than read");
            check(scheme->IsVarRecordOld(t, times[0]) == 1, "Temp is as read again");
            check(scheme->GetVarUpdateTime(u, 0) == first, "U keeps its time");
            check(scheme->IsVarRecordOld(u, 0, first) == 1, "U is as read");
            // The new frame, taken in by the read past the end.
            check(scheme->ReadFrame(1, 2) == 1, "frame 1 read");
            check(scheme->GetVarUpdateTime(t, 1) == times[1], "Temp's time in frame 1");
            check(scheme->IsVarRecordOld(t, 1, times[1]) == 1, "frame 1's Temp is as read");
            // After the session's files are closed, reading opens them again.
            check(scheme->EndReadSession() == 1, "session ended");
            check(scheme->ReadFrame(1, 2) == 1, "frame 1 read after the session");
            std::vector<float> got(NX * NY);
            std::vector<float> want = field(temperature, 1);
            want[5] = 9.96921e36f; // missing in frame 1
            check(scheme->GetVarAsScalar(t, 0, -9, 0, -9, 0, 0, got.data()) == 1 && got == want,
                  "frame 1's values");
            check(scheme->GetVarUpdateTime(t, -1) == times[1], "frame 1's time after the session");
            check(scheme->err.Is_Err() == 0, "no error entry");
        }
        std::_Exit(failures);
    }
    char byte;
    ASSERT_EQ(read(toWriter[0], &byte, 1), 1);
    // Temp of frame 0 is written again; then a new frame.
    ASSERT_EQ(grid->StartFrameWrite(0), 1) << latestMessage(grid->err);
    ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, field(temperature, 0).data()), 1);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    WriteFrame(grid, 1);
    const double times[2] = {grid->GetVarUpdateTime(temp, 0), grid->GetVarUpdateTime(temp, 1)};
    EXPECT_GT(times[0], first);
    EXPECT_GT(times[1], times[0]);
    EXPECT_EQ(grid->GetVarUpdateTime("U", 0), first);
    ASSERT_EQ(write(toReader[1], times, sizeof times), static_cast<ssize_t>(sizeof times));
    int status = -1;
    waitpid(reader, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks of the reader";
    for (int fd : {toWriter[0], toWriter[1], toReader[0], toReader[1]})
        close(fd);
}

// A reader that opens while the writer has started a new data file, before the file's first
// frame is committed, counts the file but not yet its row, which names the folder the file is
// in. The sync that takes in the file's frames reads that row too: the frames are read from the
// file in its own folder, not from a file of the same name that an earlier run left in another.
TEST_F(ModelFollowing, AFileCountedBeforeItsFirstFrameIsReadFromItsOwnFolder) {
    // A second folder, which data files go to once the first is full.
    const std::string second = path("second");
    std::filesystem::create_directories(second);
    ASSERT_EQ(dataSet->AddPath(second.c_str()), 1) << latestMessage(dataSet->err);
    TXGrid* grid = Define(0.0f); // no limit on a file's size
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    WriteFrame(grid, 1);
    ASSERT_EQ(grid->GetNumFiles(), 1);
    ASSERT_EQ(dataSet->SetMaxPathSize(0, dataSet->GetPathSizeUsed(0)), 1);
    char name[TX_FILE_NAME_SIZE];
    ASSERT_EQ(grid->FormatDataFileName(name, 1), 1);
    std::ofstream(path(name)) << "left by an earlier run";

    ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err); // frame 2, in file 1
    ASSERT_EQ(grid->GetNumFiles(), 2);
    ASSERT_TRUE(std::filesystem::exists(second + "/" + name));
    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->NumFrames(), 2);
    EXPECT_EQ(reader->GetNumFiles(), 2);
    ASSERT_EQ(readerSet->Sync(), 1) << latestMessage(readerSet->err); // nothing new yet
    EXPECT_EQ(reader->NumFrames(), 2);

    WriteFrameValues(grid, 2);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    WriteFrame(grid, 3);
    ASSERT_EQ(grid->GetNumFiles(), 2);
    ASSERT_EQ(readerSet->Sync(), 1) << latestMessage(readerSet->err);
    EXPECT_EQ(reader->GetNumFiles(), 2);
    ExpectFrames(reader, 4);
}

// What a follower holds of a scheme's tables: per frame its time, place and
// point counts, and the frame its time is looked up to.
struct FollowedTables {
    int32_t frames = 0;
    int files = 0;
    std::vector<double> times;
    std::vector<int32_t> internals;
    std::vector<int32_t> points;
    std::vector<int32_t> lookups;

    explicit FollowedTables(TXScheme* scheme) {
        frames = scheme->NumFrames();
        files = scheme->GetNumFiles();
        for (int32_t f = 0; f < frames; ++f) {
            times.push_back(scheme->GetTime(f, nullptr));
            internals.push_back(scheme->GetInternalFrameNo(f));
            int32_t nx = 0, ny = 0, nz = 0;
            scheme->GetNumPoints(f, &nx, &ny, &nz);
            points.push_back(nx * 10000 + ny * 100 + nz);
            int32_t found = -1;
            scheme->GetFrameID(times.back(), &found);
            lookups.push_back(found);
        }
    }
    bool operator==(const FollowedTables&) const = default;
};

// A follower that syncs after every frame holds the same tables as one that
// syncs once after hundreds of frames, and as a reader that opens the data
// file afresh: taking in only the new rows at each sync loses and shifts
// nothing, across hundreds of data files too.  A frame written again
// afterwards, with a new time, is seen by both.
TEST_F(ModelFollowing, FollowersThatSyncOftenOrRarelyReadTheSameTables) {
    TXGrid* grid = Define(6.0f); // a data file for each frame
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    TXDataSet oftenSet(header.c_str(), 2);
    TXDataSet rarelySet(header.c_str(), 2);
    TXScheme* often = oftenSet.OpenScheme("Field", 0);
    TXScheme* rarely = rarelySet.OpenScheme("Field", 0);
    ASSERT_NE(often, nullptr);
    ASSERT_NE(rarely, nullptr);
    ASSERT_EQ(often->ReadFrame(0, 2), 1);
    constexpr int frames = 300;
    for (int f = 1; f < frames; ++f) {
        WriteFrame(grid, f);
        ASSERT_EQ(oftenSet.Sync(), 1) << latestMessage(oftenSet.err);
        ASSERT_EQ(often->NumFrames(), f + 1);
    }
    ASSERT_EQ(rarely->NumFrames(), 1);
    ASSERT_EQ(rarelySet.Sync(), 1) << latestMessage(rarelySet.err);
    EXPECT_GT(grid->GetNumFiles(), 100);

    TXDataSet freshSet(header.c_str(), 2);
    TXScheme* fresh = freshSet.OpenScheme("Field", 0);
    ASSERT_NE(fresh, nullptr);
    const FollowedTables opened(fresh);
    ASSERT_EQ(opened.frames, frames);
    EXPECT_EQ(opened.times[frames - 1], 3600.0 * frames);
    EXPECT_EQ(FollowedTables(often), opened);
    EXPECT_EQ(FollowedTables(rarely), opened);

    // Frame 3 written again with another time: no new frame, a new stamp.
    ASSERT_EQ(grid->StartFrameWrite(3), 1) << latestMessage(grid->err);
    ASSERT_EQ(grid->SetTimeStamp(3600.0 * 4 + 60.0), 1);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    ASSERT_EQ(oftenSet.Sync(), 1);
    ASSERT_EQ(rarelySet.Sync(), 1);
    EXPECT_EQ(often->GetTime(3, nullptr), 3600.0 * 4 + 60.0);
    EXPECT_EQ(FollowedTables(often), FollowedTables(rarely));

    // The frames' values are found where the tables say.
    const int temp = rarely->GetVarID("Temp", ~0u);
    std::vector<float> got(NX * NY);
    for (int f : {0, 1, frames / 2, frames - 2, frames - 1}) {
        ASSERT_EQ(rarely->ReadFrame(f, 2), 1) << latestMessage(rarely->err);
        ASSERT_EQ(rarely->GetVarAsScalar(temp, 0, -9, 0, -9, 0, 0, got.data()), 1);
        std::vector<float> want = field(temperature, f);
        if (f == 1)
            want[5] = 9.96921e36f;
        EXPECT_EQ(got, want) << "frame " << f;
    }
}

} // namespace
