// The record lock with which a writer holds readers back, its going stale,
// and the substances of a point scheme: their indices, their point variable
// and the float scalar readers see.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <ctime>
#include <string>
#include <vector>

#include "frame_fixture.h"

namespace {

// Reads and back-dates the lock's attributes through the writer's own open header, so the tests
// can age a lock without waiting.
struct RecordLock : FrameFixture {
    // The scheme's header entry as the writer holds it open.
    static short LockValue(TXScheme* scheme) {
        // Stays at -1 if the attribute cannot be read, which differs from an open lock's 0.
        short value = -1;
        nc_get_att_short(scheme->GetDataSet()->GetTxkaID(), scheme->GetEntryID(), "RecordLock",
                         &value);
        return value;
    }
    // Moves the time of the last update into the past, which is what makes a lock stale. The sync
    // pushes the change to the file, so that a reader with its own handle can see it. A failed
    // assertion leaves only this function, and the calling test goes on.
    static void StampAgo(TXScheme* scheme, double seconds) {
        const double stamp = static_cast<double>(std::time(nullptr)) - seconds;
        ASSERT_EQ(nc_put_att_double(scheme->GetDataSet()->GetTxkaID(), scheme->GetEntryID(),
                                    "LastUpdateTime", NC_DOUBLE, 1, &stamp),
                  NC_NOERR);
        nc_sync(scheme->GetDataSet()->GetTxkaID());
    }
};

TEST_F(RecordLock, FreshLockHoldsAndStaleLockIsCleared) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    EXPECT_EQ(grid->CheckRecLock(), 0);
    // Decrementing an open lock leaves it at 0.
    EXPECT_EQ(grid->DecrementRecLock(), 1);
    EXPECT_EQ(LockValue(grid), 0);

    ASSERT_EQ(grid->SetRecLock(2), 1) << latestMessage(grid->err);
    EXPECT_EQ(LockValue(grid), 2);
    struct Case {
        double age;
        int result;
        short after;
    };
    // CheckRecLock answers 5 while the lock holds and leaves its count at 2. At 400 seconds it
    // answers 0 and also clears the lock, so the check itself changes the header. The limit lies
    // somewhere between 299 and 400 seconds.
    const Case cases[] = {{100.0, 5, 2}, {299.0, 5, 2}, {400.0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        if (LockValue(grid) == 0) {
            ASSERT_EQ(grid->SetRecLock(2), 1);
        }
        StampAgo(grid, c.age);
        EXPECT_EQ(grid->CheckRecLock(), c.result);
        EXPECT_EQ(LockValue(grid), c.after);
    }
    // Each committed frame lowers the lock by one.
    ASSERT_EQ(grid->SetRecLock(2), 1);
    // The lock counts announced frames that are still to come: 2 were announced and one is
    // committed, which leaves 1.
    WriteFrame(grid, 1);
    EXPECT_EQ(LockValue(grid), 1);
    EXPECT_EQ(grid->DecrementRecLock(), 1);
    EXPECT_EQ(LockValue(grid), 0);
    EXPECT_EQ(grid->err.Is_Err(), 0) << latestMessage(grid->err);
}

TEST_F(RecordLock, ReaderWaitsWhileTheWriterHoldsTheLock) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->NumFrames(), 1);

    // The writer announces two frames and commits one.
    ASSERT_EQ(grid->SetRecLock(2), 1);
    WriteFrame(grid, 1);
    // The second frame is already in the file, but the count is still 1, so each kind of update
    // answers 1 and the reader keeps its single frame.
    for (int type : {1, 2, 0}) {
        EXPECT_EQ(reader->Update(type), 1) << type;
        EXPECT_EQ(reader->NumFrames(), 1) << type;
    }
    EXPECT_EQ(reader->err.Is_Err(), 0) << latestMessage(reader->err);
    // A frame past the end is then the last one, with an entry.
    ASSERT_EQ(reader->ReadFrame(1, 2), 1);
    EXPECT_EQ(reader->GetCurrentReadFrame(), 0);
    // The read past the end left an entry on the stack; clearing it keeps it out of the message
    // printed if the update below fails.
    reader->err.KillErr(-9);

    // The writer stopped updating long ago: the lock is stale and the reader
    // takes the frame in.
    StampAgo(grid, 400.0);
    // 10 means that new frames were taken in, as opposed to the 1 of an update that changed
    // nothing.
    EXPECT_EQ(reader->Update(1), 10) << latestMessage(reader->err);
    ExpectFrames(reader, 2);
}

TEST_F(RecordLock, SubstancesGetIndicesAndReadAsAFloatScalar) {
    // Four points in a row; the points of a grid carry substances as those
    // of any other kind do.
    TXGrid* scheme = MakeGrid("Particles", 4, 1, 1);
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->ConfigureLocations(1, 1, "meters"), 1);
    // Starts at a value other than -1 to show that a refused definition overwrites the caller's
    // index. ConfigureSubstances has to come first, or the answer is code 29.
    short index = 7;
    EXPECT_EQ(scheme->DefineSubstance("Dust", nullptr, nullptr, &index), -1);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(latestCode(scheme->err), 29);
    EXPECT_EQ(scheme->GetSubstanceConfig(nullptr), -1);
    EXPECT_EQ(latestMessage(scheme->err), "No Substances Defined");
    short ids[4] = {0, 1, 2, 1};
    // Ranges include both ends, so 0 to 3 covers the four points and the array needs four
    // elements.
    EXPECT_EQ(scheme->WriteSubstance(0, 3, 0, 0, 0, 0, ids), -1);
    EXPECT_EQ(latestMessage(scheme->err), "No Substances in Scheme");
    EXPECT_EQ(latestCode(scheme->err), 30);
    scheme->err.KillErr(-9);

    ASSERT_EQ(scheme->ConfigureSubstances(1), 1) << latestMessage(scheme->err);
    EXPECT_EQ(scheme->ConfigureSubstances(1), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Substances already defined");
    EXPECT_EQ(latestCode(scheme->err), 23);
    scheme->err.KillErr(-9);
    const char* names[3] = {"Dust", "Soot", "Pollen"};
    for (short n = 0; n < 3; ++n) {
        // Reset before each call, so that an index left over from the previous substance cannot
        // pass for a new one. Substances are numbered from 0 in the order of their definition.
        index = -5;
        ASSERT_EQ(
            scheme->DefineSubstance(names[n], nullptr, n == 1 ? "black carbon" : nullptr, &index),
            1)
            << latestMessage(scheme->err);
        EXPECT_EQ(index, n);
    }
    EXPECT_EQ(scheme->GetNumSubstances(), 3);
    ASSERT_EQ(scheme->EndDefine(), 1) << latestMessage(scheme->err);
    int flags = -1;
    EXPECT_EQ(scheme->GetSubstanceConfig(&flags), 1);
    EXPECT_EQ(flags, 1);
    char name[64] = {}, units[64] = {}, comment[300] = {};
    EXPECT_GE(scheme->SubstanceInq(1, name, units, comment), 0) << latestMessage(scheme->err);
    EXPECT_STREQ(name, "Soot");
    EXPECT_EQ(scheme->SubstanceInq(5, name, units, comment), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Invalid SubstanceIndex # 5");
    scheme->err.KillErr(-9);

    for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(scheme->StartFrameWrite(-1), 1);
        const float x[4] = {0, 1, 2, 3}, zero[4] = {0, 0, 0, 0};
        ASSERT_EQ(scheme->SetXYZLocations(0, 3, 0, 0, 0, 0, const_cast<float*>(x),
                                          const_cast<float*>(zero), const_cast<float*>(zero)),
                  1);
        // Only the last point differs between the frames: frame 0 holds 0, 1, 2, 0 and frame 1
        // holds 0, 1, 2, 1. Reading frame 1 back therefore also shows that the right frame was
        // read.
        short frameIds[4] = {0, 1, 2, static_cast<short>(f)};
        ASSERT_EQ(scheme->WriteSubstance(0, 3, 0, 0, 0, 0, frameIds), 1)
            << latestMessage(scheme->err);
        ASSERT_EQ(scheme->SetTimeStamp(10.0 * (f + 1)), 1);
        ASSERT_EQ(scheme->EndCurrentFrame(), 1) << latestMessage(scheme->err);
    }
    // The name is taken before the reset destroys the data set; the files are then closed before
    // ncdump and the second data set read them.
    const std::string base = BaseFile(scheme);
    dataSet.reset();
    // The -v option prints the values of the named variables, which shows that each substance is a
    // variable holding its own index.
    const std::string dump =
        quor_test::runCommand("ncdump -v Dust,Soot,Pollen '" + base + "'").output;
    for (const char* line : {"Dust = 0 ;", "Soot = 1 ;", "Pollen = 2 ;"})
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;

    TXDataSet reader(header.c_str(), 2);
    TXScheme* opened = reader.OpenScheme("Particles", 0);
    ASSERT_NE(opened, nullptr) << latestMessage(reader.err);
    EXPECT_EQ(opened->GetNumSubstances(), 3);
    EXPECT_GE(opened->SubstanceInq(1, name, units, comment), 0) << latestMessage(opened->err);
    EXPECT_STREQ(name, "Soot");
    EXPECT_STREQ(comment, "black carbon");
    ASSERT_EQ(opened->ReadFrame(1, 2), 1);
    // The -1 start values are no valid indices, so elements the read fails to fill would show up
    // in the comparison.
    short read[4] = {-1, -1, -1, -1};
    ASSERT_EQ(opened->GetSubstance(0, 3, 0, 0, 0, 0, read), 1) << latestMessage(opened->err);
    EXPECT_EQ(std::vector<short>(read, read + 4), (std::vector<short>{0, 1, 2, 1}));
    // The test wrote no scalar called "SubstanceField": the reader offers the short indices under
    // that name as floats, so 0, 1, 2, 1 comes back as 0.0, 1.0, 2.0, 1.0. It also has a place in
    // the scalar list, so code that handles only scalars can find it.
    float field[4] = {};
    ASSERT_EQ(opened->GetScalar("SubstanceField", 0, 3, 0, 0, 0, 0, field), 1)
        << latestMessage(opened->err);
    EXPECT_EQ(std::vector<float>(field, field + 4), (std::vector<float>{0, 1, 2, 1}));
    EXPECT_GE(opened->GetScalarListID("SubstanceField"), 0);
    EXPECT_EQ(opened->err.Is_Err(), 0) << latestMessage(opened->err);
}

} // namespace
