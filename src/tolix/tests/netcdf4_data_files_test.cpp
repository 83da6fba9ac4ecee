// A data set whose files are netCDF-4 files (HDF5 underneath), as nccopy makes them of the
// library's own: read on any thread without a line of HDF5's or of netCDF's own on the standard
// error stream, and a damaged one told through the error stack alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frame_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNetCDF4Frames = 3;

struct NetCDF4DataSet : FrameFixture {
    // Data file n (from 0) of the test grid.
    std::string DataFile(int n) {
        char name[TX_FILE_NAME_SIZE];
        FormatSchemeFileName(name, 1, "Field", 0, n, nullptr, TXLibraryFormatVersion);
        return path(name);
    }

    // The test grid over one data file per frame, closed, and every file of its data set (the
    // header, the data files and the max/min file) copied into netCDF-4 in its place.
    void WriteAsNetCDF4() {
        TXGrid* grid = Define(1.0f);
        ASSERT_NE(grid, nullptr);
        for (int f = 0; f < kNetCDF4Frames; ++f)
            WriteFrame(grid, f);
        dataSet.reset();
        ASSERT_TRUE(fs::is_regular_file(DataFile(kNetCDF4Frames - 1)));
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string file = entry.path().string();
            const auto copied =
                quor_test::runCommand("nccopy -k nc4 '" + file + "' '" + file +
                                      ".nc4' 2>&1 && mv '" + file + ".nc4' '" + file + "' 2>&1");
            ASSERT_EQ(copied.status, 0) << copied.output;
        }
        const auto kind = quor_test::runCommand("ncdump -k '" + DataFile(1) + "' 2>&1");
        ASSERT_EQ(kind.output, "netCDF-4\n");
    }
};

// HDF5 prints its own error stack for every call that fails, also for the attributes that netCDF
// looks for and a file need not have; its switch is kept for each thread.  A data set opened and
// read on threads of their own, or opened on one thread and read on another, is read whole and
// nothing is printed.
TEST_F(NetCDF4DataSet, IsReadOnAnyThreadWithoutALineOnTheErrorStream) {
    WriteAsNetCDF4();
    testing::internal::CaptureStderr();
    std::thread([&] {
        TXDataSet set(header.c_str(), 2);
        TXScheme* scheme = set.OpenScheme("Field", 0);
        ASSERT_NE(scheme, nullptr) << latestMessage(set.err);
        ExpectFrames(scheme, kNetCDF4Frames);
    }).join();
    TXScheme* reader = OpenReader();
    ASSERT_NE(reader, nullptr) << latestMessage(readerSet->err);
    std::thread([&] { ExpectFrames(reader, kNetCDF4Frames); }).join();
    ExpectFrames(reader, kNetCDF4Frames);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A netCDF-4 data file cut short cannot be opened: the frame it holds is refused, naming the file
// on the error stack, the frames of the other files are read, and neither HDF5 nor netCDF's own
// reporting writes a line.
TEST_F(NetCDF4DataSet, ADamagedFileIsToldOnTheErrorStackAlone) {
    WriteAsNetCDF4();
    fs::resize_file(DataFile(1), fs::file_size(DataFile(1)) / 2);
    const std::string name = fs::path(DataFile(1)).filename().string();
    testing::internal::CaptureStderr();
    std::thread([&] {
        TXScheme* reader = OpenReader();
        ASSERT_NE(reader, nullptr) << latestMessage(readerSet->err);
        for (int f = 0; f < kNetCDF4Frames; ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            reader->err.KillErr(-9);
            if (f == 1) {
                EXPECT_EQ(reader->ReadFrame(f, 2), -1);
                EXPECT_NE(latestMessage(reader->err).find(name), std::string::npos)
                    << latestMessage(reader->err);
            } else {
                EXPECT_EQ(reader->ReadFrame(f, 2), 1) << latestMessage(reader->err);
            }
        }
    }).join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
