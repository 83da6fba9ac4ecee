#include "tolix_fixture.h"

#include "server/data_variables.h"
#include "server/frame_list.h"
#include "server/model_sync.h"
#include "server/time_line.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace adapter_test;

class ModelFollowingTest : public AdapterTest {
protected:
    void TearDown() override {
        SetModelSync(0);
        AdapterTest::TearDown();
    }

    static std::vector<FrameId> Ids(FrameList_c* frames) {
        std::vector<FrameId> ids;
        for (int f = 0; f < frames->GetNumFrames(); ++f)
            ids.push_back(frames->FrameIdAt(f));
        return ids;
    }
};

TEST_F(ModelFollowingTest, NewFramesOfARunningModelJoinTheTimeLineWhenPublished) {
    TolixWriter writer(DataPath("Running"));
    TXGrid* grid = writer.Grid("Field", "Atmosphere");
    ASSERT_NE(grid, nullptr);
    TolixDataFile* file = LoadTolix(writer.Header());
    ASSERT_NE(file, nullptr);
    auto* field = FindSet<TolixGrid>("Field");
    ASSERT_NE(field, nullptr);
    FrameList_c* frames = field->GetFrameList();
    ASSERT_EQ(frames->GetNumFrames(), kFrames);
    EXPECT_EQ(field->IsModelRunning(), 1);
    EXPECT_EQ(file->IsModelRunning(field), 1);
    const std::vector<FrameId> before = Ids(frames);
    // The data set is shown, at its last frame.
    frames->AttachUser();
    double end = FrameTime(kFrames - 1);
    TimeLineSetTime(&end);
    EXPECT_EQ(frames->GetTimeState(), 1);
    const int temp = field->FindScalarIndex("Temp");
    DataContainXD_c* last = field->GetScalarData(temp, kFrames - 1);
    field->ReleaseScalarData(temp, kFrames - 1);

    // A frame being written is not shown.
    ASSERT_EQ(grid->StartFrameWrite(-1), 1) << LatestError(grid->err);
    file->Sync();
    ModelSyncCheck(ModelSyncForward);
    EXPECT_EQ(frames->GetNumFrames(), kFrames);
    ASSERT_EQ(grid->SetTimeStamp(FrameTime(kFrames)), 1);
    std::vector<float> t(GN), u(GN, 1.0f);
    for (int p = 0; p < GN; ++p)
        t[p] = Temperature(kFrames, p);
    ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, -9, t.data()), 1);
    ASSERT_EQ(grid->WriteScalarArray("U", 0, -9, 0, -9, 0, -9, u.data()), 1);
    ASSERT_EQ(grid->WriteScalarArray("V", 0, -9, 0, -9, 0, -9, u.data()), 1);
    // Published: the next turn's synchronisation takes it in.
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << LatestError(grid->err);
    file->Sync();
    EXPECT_EQ(ModelSyncCheck(ModelSyncForward), 0);
    ASSERT_EQ(frames->GetNumFrames(), kFrames + 1);
    EXPECT_EQ(field->generation, 2);
    // The frames there were keep their ids, and their cached data.
    std::vector<FrameId> after = Ids(frames);
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    EXPECT_GT(after.back(), before.back());
    EXPECT_EQ(field->GetScalarData(temp, kFrames - 1), last);
    field->ReleaseScalarData(temp, kFrames - 1);
    // The new frame reads what was written.
    DataContainXD_c* values = field->GetScalarData(temp, kFrames);
    for (int p = 0; p < GN; ++p)
        ASSERT_EQ(values->Values()[p], Temperature(kFrames, p)) << p;
    field->ReleaseScalarData(temp, kFrames);
    // The time line steps on to it.
    EXPECT_EQ(TimeLineNext(0), 1);
    double now = 0;
    TimeLineGetTime(&now);
    EXPECT_EQ(now, FrameTime(kFrames));

    // The model rewrites the frame shown: its values are read again, its
    // coordinates are not.
    DataContainXD_c* coordinates = field->GetCoordinates(-1, kFrames);
    field->ReleaseCoordinates(-1, kFrames);
    field->GetScalarData(temp, kFrames);
    field->ReleaseScalarData(temp, kFrames);
    ASSERT_EQ(grid->StartOldFrame(kFrames), 1) << LatestError(grid->err);
    for (int p = 0; p < GN; ++p)
        t[p] = -Temperature(kFrames, p);
    ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, -9, t.data()), 1);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << LatestError(grid->err);
    file->Sync();
    values = field->GetScalarData(temp, kFrames);
    EXPECT_EQ(values->Values()[4], -Temperature(kFrames, 4));
    field->ReleaseScalarData(temp, kFrames);
    EXPECT_EQ(field->GetCoordinates(-1, kFrames), coordinates);
    field->ReleaseCoordinates(-1, kFrames);

    // With model synchronisation on, the animation holds at the last frame
    // while the model runs.
    SetModelSync(1);
    EXPECT_EQ(ModelSyncCheck(ModelSyncForward), 1);
    grid->EndModelling();
    file->Sync();
    EXPECT_EQ(field->IsModelRunning(), 0);
    EXPECT_EQ(ModelSyncCheck(ModelSyncForward), 0);
    frames->DetachUser();
}

TEST_F(ModelFollowingTest, AListThatNoLongerBeginsWithTheSchemesTimesTakesThemAll) {
    TolixWriter writer(DataPath("Restarted"));
    ASSERT_NE(writer.Grid("Field", "Atmosphere"), nullptr);
    ASSERT_NE(LoadTolix(writer.Header()), nullptr);
    auto* field = FindSet<TolixGrid>("Field");
    ASSERT_NE(field, nullptr);
    FrameList_c* frames = field->GetFrameList();
    std::vector<double> times;
    for (int f = 0; f < kFrames; ++f)
        times.push_back(FrameTime(f));

    // The list's times are the scheme's first ones: the others are added.
    frames->SetTimes(1, times.data());
    const FrameId first = frames->FrameIdAt(0);
    field->SyncFrames();
    ASSERT_EQ(frames->GetNumFrames(), kFrames);
    EXPECT_EQ(frames->FrameIdAt(0), first);
    EXPECT_EQ(static_cast<const ListTimeChart_c*>(frames->GetChart())->GetTimes(), times);

    // Times the scheme no longer begins with: the list takes the scheme's.
    const double stale[] = {FrameTime(0) - 1.0, FrameTime(0)};
    frames->SetTimes(2, stale);
    field->SyncFrames();
    ASSERT_EQ(frames->GetNumFrames(), kFrames);
    EXPECT_EQ(static_cast<const ListTimeChart_c*>(frames->GetChart())->GetTimes(), times);
    EXPECT_EQ(GetTimeLine()->Times(), times);
}

TEST_F(ModelFollowingTest, AWriterInAnotherProcessIsFollowed) {
    const std::string path = DataPath("Remote");
    int toWriter[2];
    int fromWriter[2];
    ASSERT_EQ(pipe(toWriter), 0);
    ASSERT_EQ(pipe(fromWriter), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The writer: the first frames, then one more frame per word read.
        close(toWriter[1]);
        close(fromWriter[0]);
        TolixWriter writer(path);
        TXGrid* grid = writer.Grid("Field", "Atmosphere");
        int f = kFrames;
        char word = 0;
        const std::string header = writer.Header();
        (void)!write(fromWriter[1], header.c_str(), header.size() + 1);
        while (grid != nullptr && read(toWriter[0], &word, 1) == 1 && word == 'f')
            TolixWriter::GridFrame(grid, f++), (void)!write(fromWriter[1], "d", 1);
        writer.Close();
        (void)!write(fromWriter[1], "e", 1);
        _exit(0);
    }
    close(toWriter[0]);
    close(fromWriter[1]);
    std::string header;
    char c = 0;
    while (read(fromWriter[0], &c, 1) == 1 && c != '\0')
        header += c;
    TolixDataFile* file = LoadTolix(header);
    ASSERT_NE(file, nullptr);
    auto* field = FindSet<TolixGrid>("Field");
    ASSERT_NE(field, nullptr);
    const int temp = field->FindScalarIndex("Temp");
    for (int added = 1; added <= 2; ++added) {
        ASSERT_EQ(write(toWriter[1], "f", 1), 1);
        ASSERT_EQ(read(fromWriter[0], &c, 1), 1);
        file->Sync();
        file->SyncDataSet(field);
        ASSERT_EQ(field->GetFrameList()->GetNumFrames(), kFrames + added);
        const int f = kFrames + added - 1;
        DataContainXD_c* values = field->GetScalarData(temp, f);
        for (int p = 0; p < GN; ++p)
            ASSERT_EQ(values->Values()[p], Temperature(f, p)) << p;
        field->ReleaseScalarData(temp, f);
    }
    ASSERT_EQ(write(toWriter[1], "q", 1), 1);
    close(toWriter[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(fromWriter[0]);
}

} // namespace
