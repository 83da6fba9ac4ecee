// A reader following a data set whose model run is killed and started again
// into the same files: the follower takes the new run from its first frame
// and never answers the old run's times for the new run's values.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_fixture.h"

namespace {

// The values and times of a run: each run writes its own.
float runValue(int run, int frame, int i, int j) {
    return temperature(frame, i, j) + 100.0f * static_cast<float>(run);
}
double runTime(int run, int frame) {
    return 3600.0 * (frame + 1) + 60.0 * run;
}

struct RunStartedAnew : FrameFixture {
    // The runs make their data sets themselves.
    RunStartedAnew() { dataSet.reset(); }

    // A model run in a process of its own: it makes the data set anew, writes `first` frames
    // of run `run`, then one more for each 'f' it is sent; 'q' ends the run, and the process
    // may be killed between two frames.
    struct Writer {
        pid_t pid = -1;
        int commands = -1;
        int written = -1;
        int frames = 0;

        void Start(RunStartedAnew& test, const std::string& header, int run, int first,
                   float maxFileKB) {
            int toWriter[2], fromWriter[2];
            ASSERT_EQ(pipe(toWriter), 0);
            ASSERT_EQ(pipe(fromWriter), 0);
            pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                close(toWriter[1]);
                close(fromWriter[0]);
                std::_Exit(
                    test.WriteRun(header, run, first, maxFileKB, toWriter[0], fromWriter[1]));
            }
            close(toWriter[0]);
            close(fromWriter[1]);
            commands = toWriter[1];
            written = fromWriter[0];
            char defined = 0;
            ASSERT_EQ(read(written, &defined, 1), 1) << "the writer ended early";
            ASSERT_EQ(defined, 'd');
            WaitFor(first);
        }
        // Waits until the run has written `count` frames in all.
        void WaitFor(int count) {
            char byte = 0;
            while (frames < count) {
                ASSERT_EQ(read(written, &byte, 1), 1) << "the writer ended early";
                ++frames;
            }
        }
        void More(int count) {
            for (int n = 0; n < count; ++n)
                ASSERT_EQ(write(commands, "f", 1), 1);
            WaitFor(frames + count);
        }
        void Kill() {
            if (pid <= 0)
                return;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = -1;
            close(commands);
            close(written);
        }
        void End() {
            ASSERT_EQ(write(commands, "q", 1), 1);
            int status = -1;
            waitpid(pid, &status, 0);
            pid = -1;
            close(commands);
            close(written);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        ~Writer() { Kill(); }
    };

    // The writer's side: exits 0 when the run ended as asked.
    int WriteRun(const std::string& header, int run, int first, float maxFileKB, int commands,
                 int written) {
        dataSet = std::make_unique<TXDataSet>(header.c_str(), nullptr, "Test Lab", 1);
        if (dataSet->Is_Valid() != 1)
            return 10;
        char file[16] = "Field";
        auto* grid = dynamic_cast<TXGrid*>(
            dataSet->CreateGrid("Field", file, "Atmosphere", NX, NY, 1, "Test source", "Model"));
        if (grid == nullptr || grid->ConfigureLocations(0, 1, "meters") != 1 ||
            grid->DefineScalar("Temp", "Air temperature", "K", "", 1) < 0)
            return 11;
        if (maxFileKB > 0.0f)
            grid->SetMaxFileSize(maxFileKB);
        if (grid->EndDefine() != 1)
            return 12;
        std::vector<float> x(NX * NY), y(NX * NY), z(NX * NY, 0.0f);
        for (int j = 0; j < NY; ++j)
            for (int i = 0; i < NX; ++i) {
                x[static_cast<size_t>(j * NX + i)] = 1000.0f * i;
                y[static_cast<size_t>(j * NX + i)] = 500.0f * j;
            }
        if (grid->SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), y.data(), z.data()) != 1 ||
            write(written, "d", 1) != 1)
            return 13;
        auto frame = [&](int f) {
            std::vector<float> t(NX * NY);
            for (int j = 0; j < NY; ++j)
                for (int i = 0; i < NX; ++i)
                    t[static_cast<size_t>(j * NX + i)] = runValue(run, f, i, j);
            return grid->StartFrameWrite(-1) == 1 &&
                   grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, t.data()) == 1 &&
                   grid->SetTimeStamp(runTime(run, f)) == 1 && grid->EndCurrentFrame() == 1 &&
                   write(written, "w", 1) == 1;
        };
        int f = 0;
        for (; f < first; ++f)
            if (!frame(f))
                return 14;
        char command = 0;
        while (read(commands, &command, 1) == 1 && command == 'f')
            if (!frame(f++))
                return 15;
        if (command != 'q')
            return 16;
        grid->EndModelling();
        dataSet.reset();
        return 0;
    }

    // The follower holds exactly the frames of the run: its times and values.
    static void ExpectRun(TXScheme* scheme, int run, int frames) {
        ASSERT_EQ(scheme->NumFrames(), frames);
        const int temp = scheme->GetVarID("Temp", ~0u);
        ASSERT_GE(temp, 0);
        for (int f = 0; f < frames; ++f) {
            ASSERT_EQ(scheme->ReadFrame(f, 2), 1)
                << "frame " << f << ": " << latestMessage(scheme->err);
            EXPECT_EQ(scheme->GetTime(f, nullptr), runTime(run, f)) << "frame " << f;
            std::vector<float> got(NX * NY);
            ASSERT_EQ(scheme->GetVarAsScalar(temp, 0, -9, 0, -9, 0, 0, got.data()), 1)
                << latestMessage(scheme->err);
            EXPECT_EQ(got[0], runValue(run, f, 0, 0)) << "frame " << f;
            EXPECT_EQ(got[NX * NY - 1], runValue(run, f, NX - 1, NY - 1)) << "frame " << f;
        }
        EXPECT_EQ(scheme->err.Is_Err(), 0) << latestMessage(scheme->err);
    }
};

// The model is killed after 7 frames and started again with other values and times; the
// follower looks by Update(1) or by its data set's Sync, while the new run has fewer frames
// than the old or already more, with one data file or one per frame.
TEST_F(RunStartedAnew, TheFollowerTakesTheNewRunFromItsStart) {
    struct Case {
        const char* what;
        bool sync;
        int newFrames;
        float maxFileKB;
    };
    const Case cases[] = {
        {"Update(1), 3 new frames, one file", false, 3, 0.0f},
        {"Sync, 3 new frames, one file", true, 3, 0.0f},
        {"Update(1), 12 new frames, a file each", false, 12, 1.0f},
        {"Sync, 12 new frames, a file each", true, 12, 1.0f},
        {"Update(1), 7 new frames, one file", false, 7, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = path(std::string("case") + std::to_string(&c - cases));
        std::filesystem::create_directories(folder);
        const std::string set = folder + "/Model";
        Writer first;
        first.Start(*this, set, 1, 2, c.maxFileKB);
        std::string headerPath = set + ".TLX";
        TXDataSet follower(headerPath.c_str(), 2);
        TXScheme* scheme = follower.OpenScheme("Field", 0);
        ASSERT_NE(scheme, nullptr) << latestMessage(follower.err);
        first.More(5);
        ASSERT_EQ(scheme->Update(1), 10) << latestMessage(scheme->err);
        ExpectRun(scheme, 1, 7);
        first.Kill();

        Writer second;
        second.Start(*this, set, 2, c.newFrames, c.maxFileKB);
        const int looked = c.sync ? follower.Sync() : scheme->Update(1);
        EXPECT_EQ(looked, c.sync ? 1 : 10) << latestMessage(scheme->err);
        EXPECT_EQ(scheme->GetRunRestarts(), 1);
        ExpectRun(scheme, 2, c.newFrames);
        EXPECT_EQ(scheme->Update(1), 1); // no frame of the old run is left over
        EXPECT_EQ(scheme->NumFrames(), c.newFrames);

        // The new run goes on: only its frames are taken in, and it is the same run.
        second.More(2);
        EXPECT_EQ(c.sync ? follower.Sync() : scheme->Update(1), c.sync ? 1 : 10)
            << latestMessage(scheme->err);
        EXPECT_EQ(scheme->GetRunRestarts(), 1);
        ExpectRun(scheme, 2, c.newFrames + 2);
        EXPECT_EQ(scheme->Update(1), 1);
        second.End();
    }
}

// Each run records in its base file when it started, to the microsecond, as outside readers
// see it: a later run's record is later.
TEST_F(RunStartedAnew, EachRunRecordsItsStartInItsBaseFile) {
    const std::string set = path("Model");
    const std::string base = path("Field.1.1");
    auto started = [&](int run) {
        const double before = static_cast<double>(std::time(nullptr));
        Writer writer;
        writer.Start(*this, set, run, 1, 0.0f);
        writer.End();
        const std::string output = runPython("import netCDF4\n"
                                             "nc = netCDF4.Dataset('" +
                                             base +
                                             "')\n"
                                             "print(repr(float(nc.getncattr('RunStartTime'))))\n");
        const double start = std::stod(output);
        EXPECT_GE(start, before);
        EXPECT_LE(start, static_cast<double>(std::time(nullptr)) + 1.0);
        return start;
    };
    const double first = started(1);
    const double second = started(2);
    EXPECT_GT(second, first);
    EXPECT_NE(second - first, std::floor(second - first)); // not whole seconds only
}

// A run started anew before its first frame: the follower holds no frame until the new run
// writes one, and nothing of the old run is read meanwhile.
TEST_F(RunStartedAnew, ANewRunWithoutFramesYetLeavesNoFrameOfTheOld) {
    const std::string set = path("Model");
    Writer first;
    first.Start(*this, set, 1, 4, 0.0f);
    const std::string headerPath = set + ".TLX";
    TXDataSet follower(headerPath.c_str(), 2);
    TXScheme* scheme = follower.OpenScheme("Field", 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(follower.err);
    ExpectRun(scheme, 1, 4);
    first.Kill();

    Writer second;
    second.Start(*this, set, 2, 0, 0.0f);
    ASSERT_EQ(scheme->Update(1), 10) << latestMessage(scheme->err);
    EXPECT_EQ(scheme->NumFrames(), 0);
    EXPECT_EQ(scheme->ReadFrame(0, 2), -1);
    scheme->err.KillErr(-9);
    second.More(1);
    ASSERT_EQ(follower.Sync(), 1) << latestMessage(follower.err);
    ExpectRun(scheme, 2, 1);
    EXPECT_EQ(scheme->GetRunRestarts(), 1);
    second.End();
}

// Data files written without the record of their run's start (older writers): a new run is
// told by its base file replaced, or by fewer frames in the base file and the header than the
// follower holds; a base file whose count alone lags behind the header's is no new run.
TEST_F(RunStartedAnew, RunsOfFilesWithoutTheirStartAreToldByFileAndCounts) {
    auto stripRunStart = [](const std::string& base) {
        int ncid = -1;
        ASSERT_EQ(nc_open(base.c_str(), NC_WRITE, &ncid), NC_NOERR);
        ASSERT_EQ(nc_redef(ncid), NC_NOERR);
        ASSERT_EQ(nc_del_att(ncid, NC_GLOBAL, "RunStartTime"), NC_NOERR);
        ASSERT_EQ(nc_close(ncid), NC_NOERR);
    };
    auto setFramesAvailable = [](const std::string& base, int frames) {
        int ncid = -1;
        ASSERT_EQ(nc_open(base.c_str(), NC_WRITE, &ncid), NC_NOERR);
        ASSERT_EQ(nc_put_att_int(ncid, NC_GLOBAL, "FramesAvailable", NC_INT, 1, &frames), NC_NOERR);
        ASSERT_EQ(nc_close(ncid), NC_NOERR);
    };
    const std::string set = path("Model");
    const std::string base = path("Field.1.1");
    {
        Writer run;
        run.Start(*this, set, 1, 7, 0.0f);
        run.End();
    }
    stripRunStart(base);
    const std::string headerPath = set + ".TLX";
    TXDataSet follower(headerPath.c_str(), 2);
    TXScheme* scheme = follower.OpenScheme("Field", 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(follower.err);
    ExpectRun(scheme, 1, 7);

    // The base file's count behind the header's, as while the writer ends a frame.
    setFramesAvailable(base, 6);
    EXPECT_EQ(scheme->Update(1), 1);
    EXPECT_EQ(scheme->GetRunRestarts(), 0);
    ExpectRun(scheme, 1, 7);
    setFramesAvailable(base, 7);

    // Written anew in place, with fewer frames.
    const auto inode = [&] { return quor_test::runCommand("stat -c %i '" + base + "'").output; };
    const std::string before = inode();
    {
        Writer run;
        run.Start(*this, set, 2, 3, 0.0f);
        run.End();
    }
    stripRunStart(base);
    ASSERT_EQ(inode(), before); // the same file: its frames alone tell the new run
    ASSERT_EQ(scheme->Update(1), 10) << latestMessage(scheme->err);
    EXPECT_EQ(scheme->GetRunRestarts(), 1);
    ExpectRun(scheme, 2, 3);

    // A data set of another run, with more frames, moved into the place of the followed one.
    const std::string other = path("other");
    std::filesystem::create_directories(other);
    {
        Writer run;
        run.Start(*this, other + "/Model", 3, 9, 0.0f);
        run.End();
    }
    stripRunStart(other + "/Field.1.1");
    for (const auto& entry : std::filesystem::directory_iterator(other))
        std::filesystem::rename(entry.path(), path(entry.path().filename().string()));
    ASSERT_EQ(follower.Sync(), 1) << latestMessage(follower.err);
    EXPECT_EQ(scheme->GetRunRestarts(), 2);
    ExpectRun(scheme, 3, 9);
}

// A run started anew with another definition of the scheme cannot be read through the
// follower's variables: the update says so, and the follower holds no frame of the old run.
TEST_F(RunStartedAnew, ANewRunOfAnotherDefinitionIsRefused) {
    const std::string set = path("Model");
    Writer first;
    first.Start(*this, set, 1, 3, 0.0f);
    const std::string headerPath = set + ".TLX";
    TXDataSet follower(headerPath.c_str(), 2);
    TXScheme* scheme = follower.OpenScheme("Field", 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(follower.err);
    first.Kill();

    // The new run's grid has another variable.
    const int status = inChild([&] {
        TXDataSet writer(headerPath.c_str(), nullptr, "Test Lab", 1);
        char file[16] = "Field";
        auto* grid = dynamic_cast<TXGrid*>(
            writer.CreateGrid("Field", file, "Atmosphere", NX, NY, 1, "Test source", "Model"));
        if (grid == nullptr || grid->DefineScalar("Rain", nullptr, "mm", nullptr, 1) < 0 ||
            grid->EndDefine() != 1 || grid->StartFrameWrite(-1) != 1)
            return 1;
        std::vector<float> rain(NX * NY, 2.0f);
        return grid->WriteScalarArray("Rain", 0, -9, 0, -9, 0, 0, rain.data()) == 1 &&
                       grid->SetTimeStamp(10.0) == 1 && grid->EndCurrentFrame() == 1
                   ? 0
                   : 2;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(scheme->Update(1), -1);
    EXPECT_NE(latestMessage(scheme->err)
                  .find("Field was started over with other variables or dimensions: open it again"),
              std::string::npos)
        << latestMessage(scheme->err);
    EXPECT_EQ(scheme->NumFrames(), 0);
    EXPECT_EQ(scheme->GetRunRestarts(), 1);
    EXPECT_STREQ(scheme->GetNewRunRefusal(),
                 "Field was started over with other variables or dimensions: open it again");
    // Every later update says so, and the run is not counted again.
    scheme->err.KillErr(-9);
    EXPECT_EQ(follower.Sync(), -1);
    EXPECT_EQ(scheme->ReadFrame(0, 2), -1);
    EXPECT_EQ(scheme->NumFrames(), 0);
    EXPECT_EQ(scheme->GetRunRestarts(), 1);

    // Opened again, the data set is read as the new run wrote it.
    TXDataSet again(headerPath.c_str(), 2);
    TXScheme* reopened = again.OpenScheme("Field", 0);
    ASSERT_NE(reopened, nullptr) << latestMessage(again.err);
    EXPECT_EQ(reopened->NumFrames(), 1);
    EXPECT_GE(reopened->GetVarID("Rain", ~0u), 0);
}

} // namespace
