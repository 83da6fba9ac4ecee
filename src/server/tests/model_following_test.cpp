#include "recording_sink.h"
#include "tolix_fixture.h"

#include "server/data_variables.h"
#include "server/frame_list.h"
#include "server/model_sync.h"
#include "server/time_line.h"

#include <gtest/gtest.h>

#include <signal.h>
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

// Schemes a model has defined but not reached yet, a grid and a layered mesh: the data file loads
// with them, each without frames and with the counts it was defined with, and each takes in its
// first frame once the model publishes it.
TEST_F(ModelFollowingTest, DataSetsWithoutFramesYetLoadAndTakeInTheirFirstFrame) {
    constexpr int kLagoonLayers = 2;
    TolixWriter writer(DataPath("Reaching"));
    ASSERT_NE(writer.Grid("Ground", "Atmosphere"), nullptr);
    TXGrid* grid = writer.Grid("Field", "Atmosphere", 1, 0.0f, 1000.0f, 0);
    txTIN_c* mesh = writer.Lagoon("Lagoon", "Sea", kLagoonLayers, 0);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(mesh, nullptr);
    TolixDataFile* file = LoadTolix(writer.Header());
    ASSERT_NE(file, nullptr);
    auto* ground = FindSet<TolixGrid>("Ground");
    auto* field = FindSet<TolixGrid>("Field");
    auto* lagoon = FindSet<TolixTIN>("Lagoon");
    ASSERT_NE(ground, nullptr);
    ASSERT_NE(field, nullptr);
    ASSERT_NE(lagoon, nullptr);
    EXPECT_EQ(ground->GetFrameList()->GetNumFrames(), kFrames);
    EXPECT_EQ(field->GetFrameList()->GetNumFrames(), 0);
    EXPECT_EQ(lagoon->GetFrameList()->GetNumFrames(), 0);
    EXPECT_EQ(field->GetNX(0), GX);
    EXPECT_EQ(field->GetNY(0), GY);
    EXPECT_EQ(field->GetNZ(0), GZ);

    TolixWriter::GridFrame(grid, 0);
    TolixWriter::LagoonFrame(mesh, 0, kLagoonLayers);
    file->Sync();
    ASSERT_EQ(field->GetFrameList()->GetNumFrames(), 1);
    ASSERT_EQ(lagoon->GetFrameList()->GetNumFrames(), 1);
    const int temp = field->FindScalarIndex("Temp");
    DataContainXD_c* values = field->GetScalarData(temp, 0);
    ASSERT_EQ(values->Count(), GN);
    for (int p = 0; p < GN; ++p)
        EXPECT_EQ(values->Values()[p], Temperature(0, p)) << p;
    field->ReleaseScalarData(temp, 0);
    const int lagoonTemp = lagoon->FindScalarIndex("Temp");
    values = lagoon->GetScalarData(lagoonTemp, 0);
    ASSERT_EQ(values->Count(), 4 * kLagoonLayers);
    for (int p = 0; p < 4 * kLagoonLayers; ++p)
        EXPECT_EQ(values->Values()[p], LagoonTemp(0, p)) << p;
    lagoon->ReleaseScalarData(lagoonTemp, 0);
    int count = 0;
    ASSERT_NE(lagoon->GetTriangles(-1, 0, count), nullptr);
    EXPECT_EQ(count, 2 * kLagoonLayers);
    lagoon->ReleaseTriangles(-1, 0);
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

// A model run in a process of its own into the data file `path`: the grid "Field" as
// TolixWriter defines it, frames of run `run` (its own times and values), `first` at once and
// one more for each 'f' it reads; it stays until it is killed. It is made once the grid is
// defined and located.
class RunProcess {
public:
    RunProcess(const std::string& path, int run, int first, bool sameTimes) {
        int toWriter[2], fromWriter[2];
        EXPECT_EQ(pipe(toWriter), 0);
        EXPECT_EQ(pipe(fromWriter), 0);
        pid_ = fork();
        if (pid_ == 0) {
            close(toWriter[1]);
            close(fromWriter[0]);
            std::_Exit(Write(path, run, first, sameTimes, toWriter[0], fromWriter[1]));
        }
        close(toWriter[0]);
        close(fromWriter[1]);
        commands_ = toWriter[1];
        written_ = fromWriter[0];
        Await(first + 1);
    }
    ~RunProcess() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        close(commands_);
        close(written_);
    }
    void More(int count) {
        for (int n = 0; n < count; ++n)
            EXPECT_EQ(write(commands_, "f", 1), 1);
        Await(count);
    }
    static double Time(int run, int f, bool sameTimes) {
        return FrameTime(f) + (sameTimes ? 0.0 : 60.0 * run);
    }
    static float Value(int run, int f, int p) { return Temperature(f, p) + 100.0f * run; }

private:
    void Await(int count) {
        char byte = 0;
        for (int n = 0; n < count; ++n)
            ASSERT_EQ(read(written_, &byte, 1), 1) << "the run ended early";
    }
    static int Write(const std::string& path, int run, int first, bool sameTimes, int commands,
                     int written) {
        TXUseLibrarySchemeKinds();
        TXDataSet set(path.c_str(), nullptr, "Test Lab", 1);
        char file[16] = "Field";
        auto* grid = dynamic_cast<TXGrid*>(
            set.CreateGrid("Field", file, "Atmosphere", GX, GY, GZ, "Test source", "Test model"));
        if (grid == nullptr || grid->ConfigureLocations(0, 1, "meters") != 1 ||
            grid->DefineScalar("Temp", "Air temperature", "K", "Near ground", 1) < 0 ||
            grid->DefineScalar("Depth", nullptr, "m", nullptr, 0) < 0 ||
            grid->DefineScalar("U", nullptr, "m/s", nullptr, 1) < 0 ||
            grid->DefineScalar("V", nullptr, "m/s", nullptr, 1) < 0 ||
            grid->DefineVector("Wind", nullptr, "U", "V", nullptr) < 0 || grid->EndDefine() != 1)
            return 10;
        std::vector<float> xyz(3 * GN), depth(GN);
        for (int p = 0; p < GN; ++p) {
            xyz[3 * p] = GridX(p);
            xyz[3 * p + 1] = GridY(p);
            xyz[3 * p + 2] = GridZ(p) + 5.0f * run;
            depth[p] = Depth(p);
        }
        if (grid->SetXYZLocations(0, -9, 0, -9, 0, -9, xyz.data()) != 1 ||
            grid->WriteScalarArray("Depth", 0, -9, 0, -9, 0, -9, depth.data()) != 1 ||
            write(written, "d", 1) != 1)
            return 11;
        auto frame = [&](int f) {
            std::vector<float> t(GN), u(GN, 1.0f);
            for (int p = 0; p < GN; ++p)
                t[p] = Value(run, f, p);
            return grid->StartFrameWrite(-1) == 1 &&
                   grid->SetTimeStamp(Time(run, f, sameTimes)) == 1 &&
                   grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, -9, t.data()) == 1 &&
                   grid->WriteScalarArray("U", 0, -9, 0, -9, 0, -9, u.data()) == 1 &&
                   grid->WriteScalarArray("V", 0, -9, 0, -9, 0, -9, u.data()) == 1 &&
                   grid->EndCurrentFrame() == 1 && write(written, "w", 1) == 1;
        };
        int f = 0;
        for (; f < first; ++f)
            if (!frame(f))
                return 12;
        char command = 0;
        while (read(commands, &command, 1) == 1 && command == 'f')
            if (!frame(f++))
                return 13;
        for (;;)
            pause();
    }

    pid_t pid_ = -1;
    int commands_ = -1;
    int written_ = -1;
};

// The model is killed after 7 frames and started again into the same data file, with other
// values and either other times or the same: the server's next synchronisation shows the new
// run's frames, whatever frame the time line stands at, with new frame ids so that nothing read
// of the old run is drawn again, and tells the user.
TEST_F(ModelFollowingTest, ADataFileStartedOverShowsTheNewRunFromItsStart) {
    for (const bool sameTimes : {false, true}) {
        SCOPED_TRACE(sameTimes ? "the same times" : "other times");
        server_test::RecordingSink output;
        const std::string path = DataPath(sameTimes ? "Same" : "Other");
        auto first = std::make_unique<RunProcess>(path, 1, 3, sameTimes);
        TolixDataFile* file = LoadTolix(path + ".TLX");
        ASSERT_NE(file, nullptr);
        auto* field = FindSet<TolixGrid>("Field");
        ASSERT_NE(field, nullptr);
        FrameList_c* frames = field->GetFrameList();
        frames->AttachUser();
        const int temp = field->FindScalarIndex("Temp");
        first->More(4);
        file->Sync();
        file->SyncDataSet(field);
        ASSERT_EQ(frames->GetNumFrames(), 7);
        // The time line stands in the middle; frames' values and the grid are cached.
        double middle = RunProcess::Time(1, 4, sameTimes);
        TimeLineSetTime(&middle);
        for (int f = 0; f < 7; ++f) {
            EXPECT_EQ(field->GetScalarData(temp, f)->Values()[3], RunProcess::Value(1, f, 3));
            field->ReleaseScalarData(temp, f);
        }
        auto heights = [&] {
            std::vector<float> z;
            const DataPoint* points = field->GetCoordinates(-1, 0)->Points();
            for (int p = 0; p < GN; ++p)
                z.push_back(points[p].z);
            field->ReleaseCoordinates(-1, 0);
            return z;
        };
        const std::vector<float> firstHeights = heights();
        const std::vector<FrameId> before = Ids(frames);
        first.reset(); // killed

        RunProcess second(path, 2, 3, sameTimes);
        file->Sync();
        ASSERT_EQ(frames->GetNumFrames(), 3);
        const std::vector<FrameId> after = Ids(frames);
        for (FrameId id : after)
            EXPECT_EQ(std::count(before.begin(), before.end(), id), 0) << id;
        std::vector<double> times;
        for (int f = 0; f < 3; ++f) {
            times.push_back(RunProcess::Time(2, f, sameTimes));
            DataContainXD_c* values = field->GetScalarData(temp, f);
            for (int p = 0; p < GN; ++p)
                ASSERT_EQ(values->Values()[p], RunProcess::Value(2, f, p)) << f << " " << p;
            field->ReleaseScalarData(temp, f);
        }
        EXPECT_EQ(static_cast<const ListTimeChart_c*>(frames->GetChart())->GetTimes(), times);
        // The new run's grid, 5 m higher, is read again.
        EXPECT_NE(heights(), firstHeights);
        auto popups = [&] {
            std::vector<std::string> texts;
            for (const server_test::OutputEvent& event : output.events)
                if (event.route == server_test::OutputEvent::Popup)
                    texts.push_back(event.text);
            return texts;
        };
        EXPECT_EQ(popups(), std::vector<std::string>{"Data set Field was started over: its frames "
                                                     "are those of the new run\n"});

        // The new run goes on: its frames join as a running model's do, and nothing more is
        // told.
        second.More(5);
        file->Sync();
        double last = RunProcess::Time(2, 2, sameTimes);
        TimeLineSetTime(&last);
        ModelSyncCheck(ModelSyncForward);
        ASSERT_EQ(frames->GetNumFrames(), 8);
        for (int f = 0; f < 8; ++f) {
            EXPECT_EQ(field->GetScalarData(temp, f)->Values()[5], RunProcess::Value(2, f, 5));
            field->ReleaseScalarData(temp, f);
        }
        EXPECT_EQ(popups().size(), 1u);
        frames->DetachUser();
        UnloadAllDataFiles();
    }
}

// A run started over is seen before its first frame, with the time line in the middle of the
// old run's frames: the user is told only once the time line holds the new run's times, and
// the list takes them at the next synchronisation wherever the time line stands.
TEST_F(ModelFollowingTest, ADataFileStartedOverIsToldOnceItsFramesAreTheNewRuns) {
    server_test::RecordingSink output;
    auto popups = [&] {
        std::vector<std::string> texts;
        for (const server_test::OutputEvent& event : output.events)
            if (event.route == server_test::OutputEvent::Popup)
                texts.push_back(event.text);
        return texts;
    };
    auto listTimes = [](FrameList_c* frames) {
        return static_cast<const ListTimeChart_c*>(frames->GetChart())->GetTimes();
    };
    const std::string path = DataPath("Early");
    auto first = std::make_unique<RunProcess>(path, 1, 7, false);
    TolixDataFile* file = LoadTolix(path + ".TLX");
    ASSERT_NE(file, nullptr);
    auto* field = FindSet<TolixGrid>("Field");
    ASSERT_NE(field, nullptr);
    FrameList_c* frames = field->GetFrameList();
    frames->AttachUser();
    ASSERT_EQ(frames->GetNumFrames(), 7);
    const std::vector<double> oldTimes = listTimes(frames);
    double middle = RunProcess::Time(1, 3, false);
    TimeLineSetTime(&middle);
    first.reset(); // killed

    // The new run has made its data file and holds no frame yet.
    RunProcess second(path, 2, 0, false);
    for (int look = 0; look < 2; ++look)
        file->Sync();
    EXPECT_EQ(popups(), std::vector<std::string>{});
    EXPECT_EQ(listTimes(frames), oldTimes);

    second.More(2);
    file->Sync();
    EXPECT_EQ(listTimes(frames),
              (std::vector<double>{RunProcess::Time(2, 0, false), RunProcess::Time(2, 1, false)}));
    const int temp = field->FindScalarIndex("Temp");
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(field->GetScalarData(temp, f)->Values()[2], RunProcess::Value(2, f, 2));
        field->ReleaseScalarData(temp, f);
    }
    EXPECT_EQ(popups(), std::vector<std::string>{"Data set Field was started over: its frames "
                                                 "are those of the new run\n"});
    file->Sync();
    EXPECT_EQ(popups().size(), 1u);
    frames->DetachUser();
    UnloadAllDataFiles();
}

// A run started again with another grid cannot be read through the data set's variables: the
// user is told so once, and nothing of the old run is drawn (its frames are renewed and hold
// nothing).
TEST_F(ModelFollowingTest, ADataFileStartedOverWithAnotherGridIsRefused) {
    server_test::RecordingSink output;
    const std::string path = DataPath("Other");
    auto first = std::make_unique<RunProcess>(path, 1, 3, false);
    TolixDataFile* file = LoadTolix(path + ".TLX");
    ASSERT_NE(file, nullptr);
    auto* field = FindSet<TolixGrid>("Field");
    ASSERT_NE(field, nullptr);
    FrameList_c* frames = field->GetFrameList();
    const std::vector<FrameId> before = Ids(frames);
    first.reset();

    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        TXUseLibrarySchemeKinds();
        TXDataSet set(path.c_str(), nullptr, "Test Lab", 1);
        char name[16] = "Field";
        auto* grid = dynamic_cast<TXGrid*>(set.CreateGrid("Field", name, "Atmosphere", GX + 1, GY,
                                                          GZ, "Test source", "Test model"));
        std::vector<float> t((GX + 1) * GY * GZ, 1.0f);
        const bool written = grid != nullptr &&
                             grid->DefineScalar("Temp", nullptr, "K", nullptr, 1) >= 0 &&
                             grid->EndDefine() == 1 && grid->StartFrameWrite(-1) == 1 &&
                             grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, -9, t.data()) == 1 &&
                             grid->SetTimeStamp(FrameTime(0)) == 1 && grid->EndCurrentFrame() == 1;
        std::_Exit(written ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    for (int look = 0; look < 2; ++look)
        file->Sync();
    std::vector<std::string> popups;
    for (const server_test::OutputEvent& event : output.events)
        if (event.route == server_test::OutputEvent::Popup)
            popups.push_back(event.text);
    EXPECT_EQ(popups, std::vector<std::string>{
                          "Data set Field cannot be followed: Field was started over with other "
                          "variables or dimensions: open it again\n"});
    ASSERT_EQ(frames->GetNumFrames(), kFrames);
    for (FrameId id : Ids(frames))
        EXPECT_EQ(std::count(before.begin(), before.end(), id), 0) << id;
    EXPECT_THROW(field->GetScalarData(field->FindScalarIndex("Temp"), 0), ssError);
    UnloadAllDataFiles();
}

} // namespace
