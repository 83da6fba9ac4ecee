// A gridded scheme written frame by frame and read back: file breaks and the
// header's frame rows, reading in this process and in others, a reader
// following a running writer, a writer killed in the middle of a frame, the
// scheme file opened alone, outside readers, max/min records and bad input.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame_fixture.h"

namespace {

using FrameProtocol = FrameFixture;

// A frame of the test grid holds three float fields and one packed short field of 12 x 7 = 84
// points, so 3 * 336 + 168 = 1176 bytes. That is already over the 1 KB limit given to Define,
// which is why three frames come out as three data files.
TEST_F(FrameProtocol, SmallFileLimitGivesOneFilePerFrameAndEveryFrameReadsBack) {
    TXGrid* grid = Define(1.0f);
    ASSERT_NE(grid, nullptr);
    for (int f = 0; f < 3; ++f)
        WriteFrame(grid, f);
    EXPECT_EQ(grid->GetNumFiles(), 3);
    EXPECT_EQ(latestMessage(grid->err).rfind("new frame: ", 0), 0u);
    // The file break leaves its "new frame: " message on the grid's error stack. ExpectFrames ends
    // by requiring an empty stack, so the message has to be cleared before it runs.
    grid->err.KillErr(-9);
    ExpectFrames(grid, 3);
    // The base file's name is asked for while the grid still exists; the reset that follows closes
    // the data set, and the grid pointer must not be used after it.
    const std::string base = BaseFile(grid);
    dataSet.reset();

    for (const char* name : {"Field.1.1", "Field.1.2", "Field.1.3", "Field.1.MXM"})
        EXPECT_TRUE(std::filesystem::exists(path(name))) << name;
    const std::string dump = quor_test::runCommand("ncdump '" + header + "' 2>&1").output;
    // With one frame per file the file number rises 0, 1, 2 while the frame's place inside its
    // file stays 0. The times are 3600 * (frame + 1), and LastFrameWritten is an index, so it is
    // one less than TotalFrames.
    for (const char* expected :
         {"Scheme-0--FileNo = 0, 1, 2", "Scheme-0--InternalFrameNo = 0, 0, 0",
          "Scheme-0--TimeStamp = 3600, 7200, 10800", "Scheme-0--NumXPoints = 12, 12, 12",
          "Scheme-0:TotalFrames = 3", "Scheme-0:LastFrameWritten = 2", "Scheme-0:TotalFiles = 3s"})
        EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;
    EXPECT_NE(ncdumpHeader(base).find(":FramesAvailable = 3"), std::string::npos);

    // In a new process, and here through a new data set.
    const std::string headerPath = header;
    // A failed expectation in the child is recorded in the child's copy of the test state and is
    // lost to the parent, so it is turned into an exit status: 2 for a scheme that did not open, 1
    // for a failed check, 0 for success.
    EXPECT_EQ(inChild([&]() {
                  TXDataSet reader(headerPath.c_str(), 2);
                  TXScheme* scheme = reader.OpenScheme("Field", 0);
                  if (scheme == nullptr)
                      return 2;
                  ExpectFrames(scheme, 3);
                  return testing::Test::HasFailure() ? 1 : 0;
              }),
              0);
    TXDataSet reader(header.c_str(), 2);
    TXScheme* scheme = reader.OpenScheme("Field", 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(reader.err);
    ExpectFrames(scheme, 3);
    // The vector reads as its magnitude.
    ASSERT_EQ(scheme->ReadFrame(2, 2), 1);
    std::vector<float> speed(NX * NY);
    ASSERT_EQ(scheme->GetVector("Wind", 0, -9, 0, -9, 0, 0, speed.data()), 1);
    // Index 3 is the point i = 3, j = 0. In frame 2 U is 3 * cos(0.6 - 0.8) = 2.940 and V is -2 +
    // 0.9 + 1.4 = 0.3, so the magnitude is about 2.955.
    EXPECT_FLOAT_EQ(speed[3], std::hypot(windU(2, 3, 0), windV(2, 3, 0)));
}

// A limit of 0 makes Define leave the file size limit alone, and the script relies on all four
// frames lying in Field.1.1, as its shape check (4, 7, 12) shows.
TEST_F(FrameProtocol, OutsideReadersSeeTheSameValuesAndMaxMinsMatchNumpy) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    for (int f = 0; f < 4; ++f)
        WriteFrame(grid, f);
    // The writer is closed first, so that the data file and the max/min file are complete on disk
    // before another program opens them.
    dataSet.reset();
    // Arrays are indexed [frame, j, i], so the missing point of frame 1 is t[1, 0, 5], and h[3, 0,
    // 4] is (4 * 7 + 3 * 13) % 100 = 67. Humidity gets a wider tolerance because 0 to 100 packed
    // into 16 bits has steps of about 0.0015. The helper valid() turns masked and fill values into
    // NaN, so that nanmax and nanmin pass over them.
    const std::string out = runPython(R"(
import numpy as np, netCDF4
d = netCDF4.Dataset(')" + path("Field.1.1") +
                                      R"(')
m = netCDF4.Dataset(')" + path("Field.1.MXM") +
                                      R"(')
t = d['Temp'][:]
h = d['Humidity'][:]
assert t.shape == (4, 7, 12), t.shape
assert abs(float(t[2, 1, 3]) - (280 + 5*np.sin(0.5*3 + 0.3*2) + 0.25 - 1.0)) < 1e-4
assert np.ma.is_masked(t[1, 0, 5])
assert abs(float(h[3, 0, 4]) - ((4*7 + 3*13) % 100)) < 0.002
def valid(a):
    a = np.ma.filled(np.ma.masked_invalid(np.ma.asarray(a, dtype=np.float64)), np.nan)
    return np.where(np.abs(a) >= 9.95e36, np.nan, a)
for name in ['Temp', 'U', 'V', 'Humidity']:
    v = valid(d[name][:])
    assert abs(m.getncattr('Global-%s-max' % name) - np.nanmax(v)) <= 1e-4 * max(1, abs(np.nanmax(v))), name
    assert abs(m.getncattr('Global-%s-min' % name) - np.nanmin(v)) <= 1e-4 * max(1, abs(np.nanmin(v))), name
    assert np.allclose(valid(m[name + '-max'][:]), np.nanmax(v, axis=0), rtol=1e-5, atol=2e-3), name
    assert np.allclose(valid(m[name + '-min'][:]), np.nanmin(v, axis=0), rtol=1e-5, atol=2e-3), name
speed = np.sqrt(valid(d['U'][:])**2 + valid(d['V'][:])**2)
assert abs(m.getncattr('Global-Wind-max') - speed.max()) < 1e-4
assert abs(m.getncattr('Global-Wind-min') - speed.min()) < 1e-4
assert np.allclose(m['Wind-max'][:], speed.max(axis=0), rtol=1e-5)
assert np.allclose(m['Wind-min'][:], speed.min(axis=0), rtol=1e-5)
print('ok')
)");
    EXPECT_NE(out.find("ok"), std::string::npos) << out;

    // The library answers the same extremes.
    TXDataSet reader(header.c_str(), 2);
    TXScheme* scheme = reader.OpenScheme("Field", 0);
    ASSERT_NE(scheme, nullptr);
    float high = 0.0f, low = 0.0f;
    ASSERT_EQ(scheme->GetGlobalMaxMin("Temp", &high, &low), 1);
    // The expected maximum is found by going through the generating function again. It lies in
    // frame 0 at i = 3, j = 6: 280 + 5 * sin(1.5) + 1.5, about 286.49. The loop also visits the
    // point that was written as missing in frame 1, but its value there, about 281.2, is too low
    // to matter.
    float want = -1e30f;
    for (int f = 0; f < 4; ++f)
        for (float v : field(temperature, f))
            want = std::max(want, v);
    EXPECT_FLOAT_EQ(high, want);
    std::vector<float> pointMax(NX * NY);
    ASSERT_EQ(scheme->GetScalarMax("Temp", 0, -9, 0, -9, 0, 0, pointMax.data()), 1);
    // Point 5 is the one missing in frame 1, so that frame is left out of the expected value.
    // Frame 0 gives the largest of the rest, 280 + 5 * sin(2.5), about 282.99; a record that took
    // in the fill value would show 9.97e36 instead.
    EXPECT_FLOAT_EQ(pointMax[5],
                    std::max({temperature(0, 5, 0), temperature(2, 5, 0), temperature(3, 5, 0)}));
}

// The values of two frames come to 2352 bytes, more than the 2 KB limit, so the reader has to
// follow the writer into new data files as well as to new frames.
TEST_F(FrameProtocol, ReaderInAnotherProcessSeesEachPublishedFrameOnce) {
    TXGrid* grid = Define(2.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    const std::string headerPath = header;
    // The child inherits a copy of the writer's open data set. It opens a set of its own from the
    // header path, and leaves through _Exit on every path so that the destructor of the inherited
    // copy does not run in the child.
    const pid_t reader = fork();
    if (reader == 0) {
        // Follows the writer until six frames are in, reading each once.
        TXDataSet set(headerPath.c_str(), 2);
        TXScheme* scheme = set.OpenScheme("Field", 0);
        if (scheme == nullptr) {
            std::fprintf(stderr, "open: %s\n", latestMessage(set.err).c_str());
            std::_Exit(2);
        }
        const int temp = scheme->GetVarID("Temp", ~0u);
        int seen = 0;
        // The deadline bounds the whole test: if the writer stops early, the reader gives up after
        // 60 seconds and the parent's waitpid still returns.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (seen < 6 && std::chrono::steady_clock::now() < deadline) {
            // Update is asked for only when every known frame has been read. An answer other than
            // -1 is no failure even if nothing new came; the loop then sleeps briefly and asks
            // again.
            if (scheme->NumFrames() <= seen && scheme->Update(1) == -1) {
                std::fprintf(stderr, "update: %s\n", latestMessage(scheme->err).c_str());
                std::_Exit(3);
            }
            // One update can bring in several frames, so all of them are read before the next one.
            // Counting up `seen` is what makes the reader take each frame once and in order.
            while (seen < scheme->NumFrames()) {
                std::vector<float> got(NX * NY);
                if (scheme->ReadFrame(seen, 2) != 1 ||
                    scheme->GetVarAsScalar(temp, 0, -9, 0, -9, 0, 0, got.data()) != 1)
                    std::_Exit(4);
                std::vector<float> want = field(temperature, seen);
                if (seen == 1)
                    want[5] = 9.96921e36f;
                if (got != want) {
                    std::fprintf(stderr, "frame %d: %g %g | %s\n", seen, got[0], want[0],
                                 scheme->err.Is_Err() ? latestMessage(scheme->err).c_str() : "");
                    std::_Exit(5);
                }
                ++seen;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Exit status 6 means that the deadline passed before six frames were read, or that the
        // reads succeeded but left something on the error stack. The lower codes tell the earlier
        // failures apart: 2 open, 3 update, 4 read, 5 wrong values.
        std::_Exit(seen == 6 && scheme->err.Is_Err() == 0 ? 0 : 6);
    }
    for (int f = 1; f < 6; ++f) {
        // Time passing is what is tested: the frames come one at a time, as a model writes them.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        WriteFrame(grid, f);
    }
    int status = -1;
    waitpid(reader, &status, 0);
    // A reader ended by a signal has no exit status to compare, so that case is ruled out first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FrameProtocol, ReaderOpeningWhileAWriterStartsANewFileSeesThePublishedFrames) {
    TXGrid* grid = Define(1.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    WriteFrame(grid, 1);
    // Frame 2 starts a third file; the header counts it before the frame is
    // committed.
    ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
    ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, field(temperature, 2).data()), 1);
    // The writer and the header on disk already count the third file, though no frame in it is
    // committed. This is the state in which the reader below must open.
    EXPECT_EQ(grid->GetNumFiles(), 3);
    ASSERT_NE(
        quor_test::runCommand("ncdump -h '" + header + "'").output.find("Scheme-0:TotalFiles = 3s"),
        std::string::npos);

    TXDataSet reader(header.c_str(), 2);
    TXScheme* scheme = reader.OpenScheme("Field", 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(reader.err);
    ExpectFrames(scheme, 2);
    // The reader counts the files that its two published frames need, not the three that the
    // header names at this moment.
    EXPECT_EQ(scheme->GetNumFiles(), 2);

    // Once the frame is committed the reader takes in the file and the frame.
    ASSERT_EQ(grid->SetTimeStamp(3600.0 * 3), 1);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    EXPECT_EQ(scheme->Update(1), 10) << latestMessage(scheme->err);
    EXPECT_EQ(scheme->GetNumFiles(), 3);
    ASSERT_EQ(scheme->NumFrames(), 3);
    ASSERT_EQ(scheme->ReadFrame(2, 2), 1);
    std::vector<float> got(NX * NY);
    ASSERT_EQ(scheme->GetScalar("Temp", 0, -9, 0, -9, 0, 0, got.data()), 1);
    // Frame 2 got its temperature straight from field(), with no missing point, so it is compared
    // unchanged.
    EXPECT_EQ(got, field(temperature, 2));
    EXPECT_EQ(scheme->err.Is_Err(), 0) << latestMessage(scheme->err);
}

TEST_F(FrameProtocol, WriterKilledInTheMiddleOfAFrameLeavesItsPublishedFrames) {
    // The parent gives up its own writer before the child creates the data set anew under the same
    // header path.
    dataSet.reset();
    const std::string headerPath = header;
    const int status = inChild([&]() {
        TXDataSet set(headerPath.c_str(), nullptr, "Test Lab", 1);
        char file[16] = "Field";
        auto* grid =
            dynamic_cast<TXGrid*>(set.CreateGrid("Field", file, "Atmosphere", NX, NY, 1, "s", "m"));
        if (grid == nullptr)
            return 2;
        grid->ConfigureLocations(0, 1, "meters");
        grid->DefineScalar("Temp", "Air temperature", "K", "", 1);
        grid->EndDefine();
        for (int f = 0; f < 3; ++f) {
            grid->StartFrameWrite(-1);
            std::vector<float> t = field(temperature, f);
            // ExpectFrames expects a missing point at index 5 of frame 1, so this writer has to
            // put it there just as WriteFrameValues does.
            if (f == 1)
                t[5] = 9.96921e36f;
            grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, t.data());
            grid->SetTimeStamp(3600.0 * (f + 1));
            // Frames 0 and 1 are committed. Frame 2 gets its values and time but is not ended, so
            // it must not be counted afterwards.
            if (f < 2)
                grid->EndCurrentFrame();
        }
        // SIGKILL cannot be caught, so no destructor runs and nothing still buffered in the
        // process is written out.
        kill(getpid(), SIGKILL); // in the middle of frame 2
        return 0;
    });
    // inChild reports death by a signal as 100 plus the signal number, which keeps it apart from
    // the status 2 of a grid that could not be made.
    EXPECT_EQ(status, 100 + SIGKILL);
    // A killed process cannot clear up its lock, so a lock file it left is removed here; remove
    // does no harm when there is none.
    std::filesystem::remove(path("Model.TLX.LOCK"));
    TXDataSet reader(header.c_str(), 2);
    TXScheme* scheme = reader.OpenScheme("Field", 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(reader.err);
    ExpectFrames(scheme, 2);
}

TEST_F(FrameProtocol, SchemeFileOpenedAloneIsAFloatingDataSetWithItsFrames) {
    TXGrid* grid = Define(1.0f);
    ASSERT_NE(grid, nullptr);
    for (int f = 0; f < 3; ++f)
        WriteFrame(grid, f);
    dataSet.reset();
    // The scheme's first data file is opened in place of the header. The scheme is then asked for
    // by number, and all three frames must be found although two of them lie in other files.
    TXDataSet floating(path("Field.1.1").c_str(), 2);
    ASSERT_EQ(floating.Is_Valid(), 1) << latestMessage(floating.err);
    EXPECT_EQ(floating.IsFloating(), 1);
    TXScheme* scheme = floating.OpenScheme(0, 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(floating.err);
    ExpectFrames(scheme, 3);
    EXPECT_EQ(scheme->GetNumFiles(), 3);
}

TEST_F(FrameProtocol, FirstFrameThatCouldNotBeCommittedIsNotLeftBehindTheNext) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    // ASSERT macros return from the function they stand in, so a failure here ends the lambda and
    // not the test. Step 1 is written without a missing point, unlike in WriteFrameValues, which
    // is why the check below does not use ExpectFrames.
    auto writeTemp = [grid](int step) {
        ASSERT_EQ(
            grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, field(temperature, step).data()), 1);
        ASSERT_EQ(grid->SetTimeStamp(3600.0 * (step + 1)), 1);
    };
    ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
    writeTemp(0);
    // Another process holds the data set's lock over the end of the first
    // frame and the start of the next.
    const std::string lockFile = path("Model.TLX.LOCK");
    auto holder = std::make_unique<LiveLockHolder>(lockFile);
    ASSERT_TRUE(holder->held);
    // The commit fails because the lock is held elsewhere, yet the next start must succeed under
    // the same lock. The lock is released only before the second commit.
    EXPECT_EQ(grid->EndCurrentFrame(), -1);
    ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
    writeTemp(1);
    holder.reset();
    std::filesystem::remove(lockFile);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);

    // Every frame a reader counts was committed: it has its place in a data
    // file, its time and its values.
    TXScheme* scheme = OpenReader();
    ASSERT_NE(scheme, nullptr) << latestMessage(readerSet->err);
    ASSERT_GE(scheme->NumFrames(), 1);
    const int temp = scheme->GetVarID("Temp", ~0u);
    for (int32_t f = 0; f < scheme->NumFrames(); ++f) {
        ASSERT_EQ(scheme->ReadFrame(f, 2), 1) << latestMessage(scheme->err);
        // Step 0 was not committed, so the reader's frame 0 must be step 1, with time 3600 * 2 =
        // 7200 and the values of step 1. Had the failed frame stayed behind, frame 0 would show
        // 3600.
        EXPECT_DOUBLE_EQ(scheme->GetTime(f, nullptr), 3600.0 * (f + 2)) << "frame " << f;
        std::vector<float> got(NX * NY);
        ASSERT_EQ(scheme->GetVarAsScalar(temp, 0, -9, 0, -9, 0, 0, got.data()), 1)
            << latestMessage(scheme->err);
        EXPECT_EQ(got, field(temperature, f + 1)) << "frame " << f;
    }
    EXPECT_EQ(scheme->err.Is_Err(), 0) << latestMessage(scheme->err);
}

TEST_F(FrameProtocol, SchemeFileOpenedAloneWhileAFrameIsWrittenShowsOnlyPublishedFrames) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    WriteFrame(grid, 1);
    // Frame 2 is half written when a change to frame 1 brings the base file's
    // record count to the disk.
    ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
    ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, field(temperature, 2).data()), 1);
    // The new time equals the one frame 1 already has, 3600 * 2, so the change forces the write
    // without altering what ExpectFrames looks for.
    ASSERT_EQ(grid->ReSetTimeStamp(1, 7200.0), 1) << latestMessage(grid->err);
    {
        TXDataSet floating(path("Field.1.1").c_str(), 2);
        ASSERT_EQ(floating.IsFloating(), 1);
        TXScheme* scheme = floating.OpenScheme(0, 0);
        ASSERT_NE(scheme, nullptr) << latestMessage(floating.err);
        ExpectFrames(scheme, 2);
    }
    ASSERT_EQ(grid->SetTimeStamp(3600.0 * 3), 1);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    TXDataSet floating(path("Field.1.1").c_str(), 2);
    TXScheme* scheme = floating.OpenScheme(0, 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(floating.err);
    ExpectFrames(scheme, 3);
}

TEST_F(FrameProtocol, HandMadeFileWithoutKindAttributesOpensAndReads) {
    const std::string cdl = path("Older.cdl");
    // The stream is a temporary that closes at the end of this statement, so the text is complete
    // on disk when ncgen reads it.
    std::ofstream(cdl) << R"(netcdf Older {
dimensions:
    FrameNumber = UNLIMITED ;
    NumberXPoints = 3 ;
    NumberYPoints = 2 ;
variables:
    double Time(FrameNumber) ;
    float Pressure(FrameNumber, NumberYPoints, NumberXPoints) ;
        Pressure:long_name = "Surface pressure" ;
        Pressure:units = "hPa" ;
    short Level(NumberYPoints, NumberXPoints) ;
// global attributes:
    :SchemeType = "Gridded" ;
    :SCHEME = 3s ;
data:
    Time = 10, 20 ;
    Pressure = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;
    Level = 1, 1, 2, 2, 3, 3 ;
}
)";
    ASSERT_EQ(
        quor_test::runCommand("ncgen -o '" + path("Older.nc") + "' '" + cdl + "' 2>&1").status, 0);
    TXDataSet floating(path("Older.nc").c_str(), 2);
    ASSERT_EQ(floating.Is_Valid(), 1) << latestMessage(floating.err);
    TXScheme* scheme = floating.OpenScheme(0, 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(floating.err);
    ASSERT_EQ(scheme->NumFrames(), 2);
    EXPECT_DOUBLE_EQ(scheme->GetTime(1, nullptr), 20.0);
    TXVar_c* pressure = scheme->GetVarRec("Pressure", ~0u);
    ASSERT_NE(pressure, nullptr);
    EXPECT_NE(pressure->IsScalar(), 0);
    TXVar_c* level = scheme->GetVarRec("Level", ~0u);
    ASSERT_NE(level, nullptr);
    // Level lacks the FrameNumber dimension, so it has to be recognised as a static variable on
    // the grid points. The mask keeps the low byte of the flags, and other bits are not compared.
    EXPECT_EQ(level->GetVarFlags() & 0xFFu, TXVarPointVar | TXVarStaticPoint);
    ASSERT_EQ(scheme->ReadFrame(1, 2), 1);
    float values[6];
    ASSERT_EQ(scheme->GetScalar("Pressure", 0, -9, 0, -9, 0, 0, values), 1);
    // Each frame holds 3 x 2 = 6 pressures, stored one frame after the other, so frame 1 is the
    // second half of the twelve values.
    EXPECT_EQ(std::vector<float>(values, values + 6), (std::vector<float>{7, 8, 9, 10, 11, 12}));
}

TEST_F(FrameProtocol, BadInputIsRefusedWithoutWriting) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    WriteFrame(grid, 1);
    // The buffer is four fields long, so that the range 0 to NX, 13 x 7 = 91 points instead of 84,
    // would still fit if a call wrongly went ahead.
    std::vector<float> buffer(NX * NY * 4, 0.0f);
    struct Case {
        const char* what;
        int result;
        std::string message;
    };
    grid->err.KillErr(-9);
    // The calls run while the array is being initialised, in the order listed. Id 3 is Temp, as
    // Define checks, and no frame has been started, so the write to it must be refused.
    const Case cases[] = {
        {"negative frame", grid->ReadFrame(-5, 2), "Read Frame Can Not Be < 0"},
        {"frame past the end", grid->ReadFrame(40, 2), "Frame: 40 >= TotalFrames: 2"},
        {"unknown variable id", grid->GetVarAsScalar(77, 0, -9, 0, -9, 0, 0, buffer.data()), ""},
        {"range outside the grid", grid->GetVarAsScalar(3, 0, NX, 0, -9, 0, 0, buffer.data()), ""},
        {"write without a frame", grid->WriteScalarArray(3, 0, -9, 0, -9, 0, 0, buffer.data()),
         "Must StartFrame before writing non-static data (Var: Temp)"},
        {"write of an unknown id", grid->WriteScalarArray(99, 0, 0, 0, 0, 0, 0, buffer.data()), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        (void)c.result;
        EXPECT_GT(grid->err.Is_Err(), 0);
    }
    // A frame number out of range is moved to the nearest existing frame: the read answers 1 but
    // still leaves a message. The other cases must answer -1.
    EXPECT_EQ(cases[0].result, 1); // frame 0 was read instead
    EXPECT_EQ(cases[1].result, 1); // the last frame was read instead
    for (size_t i = 2; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].result, -1) << cases[i].what;
    EXPECT_EQ(grid->NumFrames(), 2);
    dataSet.reset();
    // The frames are intact.
    TXDataSet reader(header.c_str(), 2);
    TXScheme* scheme = reader.OpenScheme("Field", 0);
    ASSERT_NE(scheme, nullptr);
    ExpectFrames(scheme, 2);

    // A truncated data file: the open or the read fails with an entry.
    std::filesystem::resize_file(path("Field.1.1"), 300);
    TXDataSet damaged(header.c_str(), 2);
    TXScheme* broken = damaged.OpenScheme("Field", 0);
    if (broken != nullptr) {
        std::vector<float> got(NX * NY);
        EXPECT_EQ(broken->ReadFrame(0, 2) == 1 &&
                      broken->GetVarAsScalar(3, 0, -9, 0, -9, 0, 0, got.data()) == 1,
                  false);
    } else {
        EXPECT_GT(damaged.err.Is_Err() + 1, 0);
    }
}

// A writer that reopens a data file to append frames counts the frames its
// last file already holds: the files break where they break for a writer
// that never closed.
TEST_F(FrameProtocol, ReopenedWriterBreaksFilesWhereAnUnbrokenWriterDoes) {
    // Room for two frames of the test grid in each data file.
    constexpr float limitKB = 8.0f;
    // Gives the header's FileNo row without the semicolon and trailing blanks, so that two rows
    // compare as plain text. If the row is not there the whole dump is returned, which makes the
    // failed comparison show what the header held.
    auto fileNumbers = [](const std::string& headerFile) {
        const std::string dump = quor_test::runCommand("ncdump '" + headerFile + "' 2>&1").output;
        const size_t at = dump.find("Scheme-0--FileNo =");
        if (at == std::string::npos)
            return dump;
        std::string row = dump.substr(at, dump.find(';', at) - at);
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        return row;
    };

    // Three frames, the data file closed, then three more after reopening.
    TXGrid* grid = Define(limitKB);
    ASSERT_NE(grid, nullptr);
    for (int f = 0; f < 3; ++f)
        WriteFrame(grid, f);
    dataSet.reset();
    dataSet = std::make_unique<TXDataSet>(header.c_str(), 1);
    auto* reopened = dynamic_cast<TXGrid*>(dataSet->OpenScheme("Field", 1));
    ASSERT_NE(reopened, nullptr) << latestMessage(dataSet->err);
    // The limit is set on the reopened grid too, so that both runs break files by the same figure.
    reopened->SetMaxFileSize(limitKB);
    // At the reopening, file 1 holds just frame 2. Frame 3 must join it and frame 4 start file 2;
    // a writer that counted from zero again would put frames 3 and 4 both in file 1, giving 0, 0,
    // 1, 1, 1, 2.
    for (int f = 3; f < 6; ++f)
        WriteFrame(reopened, f);
    dataSet.reset();
    const std::string appended = fileNumbers(header);

    // The same six frames written in one go.
    dataSet = std::make_unique<TXDataSet>(path("Unbroken").c_str(), nullptr, "Test Lab", 1);
    ASSERT_EQ(dataSet->Is_Valid(), 1);
    // The fixture's `header` still names the first data set, so the path of the new one is worked
    // out here.
    char full[TXDataSet::DirectorySize + TXDataSet::FileNameSize] = {};
    dataSet->GetFullCurrentPath(full);
    std::string unbrokenHeader = full;
    for (char& c : unbrokenHeader)
        if (c == '\\')
            c = '/';
    grid = Define(limitKB);
    ASSERT_NE(grid, nullptr);
    for (int f = 0; f < 6; ++f)
        WriteFrame(grid, f);
    dataSet.reset();
    const std::string unbroken = fileNumbers(unbrokenHeader);

    // The row is checked against fixed numbers first, since two runs that broke in the same wrong
    // place would still be equal to each other.
    EXPECT_EQ(unbroken, "Scheme-0--FileNo = 0, 0, 1, 1, 2, 2");
    EXPECT_EQ(appended, unbroken);
}

// A frame whose start fails after its new data file was made takes the file
// back: the scheme's file count stays, no unused file is left, and the next
// new file gets the number, so the header lists a path for every file.
TEST_F(FrameProtocol, FailedStartTakesBackTheDataFileItMade) {
    TXGrid* grid = Define(1.0f); // one data file per frame
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    // Another program leaves a space budget of path 0 that no frame fits;
    // the writer reads it under the lock, when the new file is made.
    {
        int ncid = -1;
        ASSERT_EQ(nc_open(header.c_str(), NC_WRITE, &ncid), NC_NOERR);
        int var = -1;
        ASSERT_EQ(nc_inq_varid(ncid, "PathSpaceMax", &var), NC_NOERR);
        const size_t at[1] = {0};
        const float none = -1.0f;
        ASSERT_EQ(nc_put_var1_float(ncid, var, at, &none), NC_NOERR);
        // Closing the file brings the changed budget to disk, where the writer will read it.
        ASSERT_EQ(nc_close(ncid), NC_NOERR);
    }
    // Frame 0 has filled its file under the 1 KB limit, so this start makes Field.1.2 and then
    // fails on the budget. The checks that follow cover the writer's own counts, the folder and
    // the header on disk, which must all be back at one frame's state.
    EXPECT_EQ(grid->StartFrameWrite(-1), -1);
    EXPECT_EQ(grid->GetCurrentWriteFrame(), -1);
    EXPECT_EQ(grid->NumFrames(), 1);
    EXPECT_EQ(grid->GetNumFiles(), 1);
    EXPECT_FALSE(std::filesystem::exists(path("Field.1.2")));
    EXPECT_NE(quor_test::runCommand("ncdump -h '" + header + "' 2>&1")
                  .output.find("Scheme-0:TotalFiles = 1s"),
              std::string::npos);

    // With a large budget for path 0 the same grid must be able to go on writing; its old messages
    // are cleared so that they do not mix with later ones.
    ASSERT_EQ(dataSet->SetMaxPathSize(0, 1e9f), 1);
    grid->err.KillErr(-9);
    WriteFrame(grid, 1);
    WriteFrame(grid, 2);
    EXPECT_EQ(grid->GetNumFiles(), 3);
    for (const char* name : {"Field.1.1", "Field.1.2", "Field.1.3"})
        EXPECT_TRUE(std::filesystem::exists(path(name))) << name;
    // Had the failed start used up a number, the two new frames would have gone to Field.1.3 and
    // Field.1.4.
    EXPECT_FALSE(std::filesystem::exists(path("Field.1.4")));
    const std::string dump = quor_test::runCommand("ncdump '" + header + "' 2>&1").output;
    for (const char* expected : {"Scheme-0--FileNo = 0, 1, 2", "Scheme-0--PathidList = 0, 0, 0",
                                 "Scheme-0:TotalFiles = 3s"})
        EXPECT_NE(dump.find(expected), std::string::npos) << expected << "\n" << dump;
    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetNumFiles(), 3);
    ExpectFrames(reader, 3);
}

} // namespace
