#include "tolix/netcdf_io.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "error_text.h"
#include "testing/shared_devices.h"
#include "testing/test_support.h"
#include "tolix/error_stack.h"

namespace {

using quor_test::ScratchDir;

TEST(NetcdfAccess, NetcdfFailuresNeverEndTheProcess) {
    // Set when the library loads: told on the library's error stack, never fatal.
    EXPECT_EQ(ncopts & NC_FATAL, 0);
}

TEST(NetcdfAccess, TypeSizes) {
    const struct {
        nc_type type;
        int size;
    } cases[] = {{NC_BYTE, 1},   {NC_CHAR, 1}, {NC_SHORT, 2}, {NC_INT, 4}, {NC_FLOAT, 4},
                 {NC_DOUBLE, 8}, {0, 0},       {7, 0},        {-3, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TXTypeSize(c.type), c.size) << c.type;
}

TEST(NetcdfAccess, ForwardsCallsAndGivesMinusOneOnFailure) {
    ScratchDir dir;
    ncopts = 0;
    const std::string path = dir.file("layer.nc");
    const int ncid = TXCreateFile(path.c_str(), NC_CLOBBER);
    ASSERT_GE(ncid, 0);
    // The first dimension and variable have id 0, which is a success.
    EXPECT_EQ(TXDimensionDefine(ncid, "Rows", 3), 0);
    EXPECT_EQ(TXDimensionDefine(ncid, "Rows", 3), -1);
    const int dims[1] = {0};
    EXPECT_EQ(TXVariableDefine(ncid, "Values", NC_INT, 1, dims), 0);
    const short stamp = 7;
    EXPECT_EQ(TXWriteAttribute(ncid, NC_GLOBAL, "Stamp", NC_SHORT, 1, &stamp), 0);
    EXPECT_EQ(TXDefineToggle(0, ncid), 0);

    const int32_t values[3] = {10, -20, 30};
    const long start[1] = {0}, count[1] = {3};
    EXPECT_EQ(TXWriteVariable(ncid, 0, start, count, values), 0);
    const long index[1] = {1};
    const int32_t one = 99;
    EXPECT_EQ(TXWriteVariable1(ncid, 0, index, &one), 0);
    EXPECT_EQ(TXFileFlush(ncid), 0);

    int ndims = 0, nvars = 0, ngatts = 0, recdim = 0;
    EXPECT_EQ(TXFileInq(ncid, &ndims, &nvars, &ngatts, &recdim), 0);
    EXPECT_EQ(ndims, 1);
    EXPECT_EQ(nvars, 1);
    EXPECT_EQ(ngatts, 1);
    EXPECT_EQ(TXDimensionID(ncid, "Rows"), 0);
    EXPECT_EQ(TXDimensionID(ncid, "Columns"), -1);
    char name[NC_MAX_NAME + 1];
    long length = 0;
    EXPECT_EQ(TXDimensionInq(ncid, 0, name, &length), 0);
    EXPECT_STREQ(name, "Rows");
    EXPECT_EQ(length, 3);
    EXPECT_EQ(TXVariableID(ncid, "Values"), 0);
    EXPECT_EQ(TXVariableID(ncid, "Other"), -1);

    int32_t back[3] = {};
    EXPECT_EQ(TXGetVariable(ncid, 0, start, count, back), 0);
    EXPECT_EQ(back[0], 10);
    EXPECT_EQ(back[1], 99);
    int32_t single = 0;
    EXPECT_EQ(TXGetVariable1(ncid, 0, index, &single), 0);
    EXPECT_EQ(single, 99);

    nc_type type;
    int attLength = 0;
    EXPECT_EQ(TXAttributeInq(ncid, NC_GLOBAL, "Stamp", &type, &attLength), 0);
    EXPECT_EQ(type, NC_SHORT);
    EXPECT_EQ(TXAttributeInq(ncid, NC_GLOBAL, "Missing", &type, &attLength), -1);
    EXPECT_EQ(TXAttributeName(ncid, NC_GLOBAL, 0, name), 0);
    EXPECT_STREQ(name, "Stamp");
    short stampBack = 0;
    EXPECT_EQ(TXGetAttribute(ncid, NC_GLOBAL, "Stamp", &stampBack), 0);
    EXPECT_EQ(stampBack, 7);

    const std::string copyPath = dir.file("copy.nc");
    const int copy = TXCreateFile(copyPath.c_str(), NC_CLOBBER);
    ASSERT_GE(copy, 0);
    EXPECT_EQ(TXAttributeCopy(ncid, NC_GLOBAL, "Stamp", copy, NC_GLOBAL), 0);
    EXPECT_EQ(TXCloseFile(copy), 0);
    EXPECT_EQ(TXCloseFile(ncid), 0);
    EXPECT_EQ(TXCloseFile(ncid), -1);
    EXPECT_EQ(TXOpenFile(dir.file("missing.nc").c_str(), NC_NOWRITE), -1);
    const int reopened = TXOpenFile(path.c_str(), NC_NOWRITE);
    EXPECT_GE(reopened, 0);
    EXPECT_EQ(TXDefineToggle(1, reopened), -1); // read-only file
    EXPECT_EQ(TXCloseFile(reopened), 0);
    ncopts = NC_VERBOSE;
}

// A file that cannot be made or opened for a reason of the system's keeps that reason in ncerr,
// which the library's error stack records: netCDF's own words for it tell it then, as they did
// on the standard error stream.  Nothing is printed.
TEST(NetcdfAccess, AFileThatCannotBeMadeOrOpenedKeepsTheSystemsReason) {
    ScratchDir dir;
    const int savedOptions = ncopts;
    ncopts = 0;
    const std::string missing = dir.file("no/such/folder/layer.nc");
    const std::string text = dir.file("notes.txt");
    std::ofstream(text) << "plain text, not a netCDF file\n";
    const struct {
        const char* what;
        int (*call)(const std::string&);
        const std::string& path;
        const char* reason;
    } cases[] = {
        {"create", [](const std::string& p) { return TXCreateFile(p.c_str(), NC_CLOBBER); },
         missing, "No such file or directory"},
        {"open", [](const std::string& p) { return TXOpenFile(p.c_str(), NC_NOWRITE); }, missing,
         "No such file or directory"},
        {"open a text file", [](const std::string& p) { return TXOpenFile(p.c_str(), NC_NOWRITE); },
         text, "NetCDF: Unknown file format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ncerr = 0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.call(c.path), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_STREQ(nc_strerror(ncerr), c.reason);
    }
    ncopts = savedOptions;
}

// A call that writes a file (its values, a sync, a close, the end of define mode) on a full disk
// fails with the system's reason in ncerr, not netCDF's "Unknown Error" for a reason of the
// system's, and the error the library pushes for it keeps its own words and adds the file and
// that reason.  Nothing is printed.
TEST(NetcdfAccess, AWriteOnAFullDiskNamesTheFileAndTheSystemsReason) {
    quor_test::SmallFileSystem small(256 * 1024);
    if (!small.Mounted())
        GTEST_SKIP() << "a small file system cannot be mounted here";
    const int savedOptions = ncopts;
    ncopts = 0;
    constexpr long Values = 256 * 1024;
    const std::vector<float> values(Values, 1.5f);
    const struct {
        const char* what;
        int (*call)(int ncid, const float* values);
    } cases[] = {
        {"values",
         [](int ncid, const float* v) {
             const long start[1] = {0}, count[1] = {Values};
             return TXWriteVariable(ncid, 0, start, count, v);
         }},
        {"sync",
         [](int ncid, const float* v) {
             const long at[1] = {Values - 1};
             return TXWriteVariable1(ncid, 0, at, v) == -1 ? 0 : TXFileFlush(ncid);
         }},
        {"close",
         [](int ncid, const float* v) {
             const long at[1] = {Values - 1};
             return TXWriteVariable1(ncid, 0, at, v) == -1 ? 0 : TXCloseFile(ncid);
         }},
        {"end of define mode",
         [](int ncid, const float*) {
             // A header that grows moves the values after it.
             const std::string note(8192, 'n');
             if (TXDefineToggle(1, ncid) == -1 ||
                 TXWriteAttribute(ncid, NC_GLOBAL, "Note", NC_CHAR, static_cast<int>(note.size()),
                                  note.data()) == -1)
                 return 0;
             return TXDefineToggle(0, ncid);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file holds its values' room (not written yet) while there is room, and then the
        // disk is filled.
        const std::string path = small.file("layer.nc");
        const int ncid = TXCreateFile(path.c_str(), NC_CLOBBER);
        ASSERT_GE(ncid, 0);
        int oldFill = 0;
        ASSERT_EQ(nc_set_fill(ncid, NC_NOFILL, &oldFill), NC_NOERR);
        const int rows = TXDimensionDefine(ncid, "Rows", Values);
        ASSERT_EQ(TXVariableDefine(ncid, "Values", NC_FLOAT, 1, &rows), 0);
        ASSERT_EQ(TXDefineToggle(0, ncid), 0);
        ASSERT_EQ(TXFileFlush(ncid), 0);
        small.Fill();

        ncerr = 0;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.call(ncid, values.data()), -1);
        const std::string printed =
            testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed, "");
        EXPECT_EQ(ncerr, ENOSPC);
        TXErr stack;
        stack.AddErr("Unable to sync file", "test", 1, TXFrameInvalidReferences, ncerr);
        EXPECT_EQ(tolix_test::latestMessage(stack),
                  "Unable to sync file (" + path + ": No space left on device)");
        // The reason is told once, with the error pushed for it.
        stack.AddErr("Unable to end current frame", "test", 2, TXFrameInvalidReferences, ENOSPC);
        EXPECT_EQ(tolix_test::latestMessage(stack), "Unable to end current frame");

        TXCloseFile(ncid);
        small.MakeWritable();
        std::filesystem::remove(path);
    }
    ncerr = 0;
    ncopts = savedOptions;
}

// A data file made at a device's path (nccreate of /dev/null) is written onto the device: as root
// under the umasks 022 and 077, in the classic format and in netCDF-4's, the device keeps its mode,
// owner, group, ACL and attributes, which every user shares. On a device node of the test's own and
// on /dev/null, which is set back and fails the test should it change.
TEST(NetcdfAccess, AFileMadeAtADevicesPathLeavesTheDeviceAsItWas) {
    quor_test::ScratchNullDevice device;
    if (!device.Made())
        GTEST_SKIP() << "only root may make a device node";
    ncopts = 0;
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        for (const int format : {0, NC_NETCDF4}) {
            for (const std::string& target : {device.Path(), std::string("/dev/null")}) {
                SCOPED_TRACE(target + (format != 0 ? " in netCDF-4" : "") + ", umask " +
                             std::to_string(mask));
                const quor_test::DeviceState before = quor_test::DeviceStateOf(target);
                const mode_t was = ::umask(mask);
                const int ncid = TXCreateFile(target.c_str(), NC_CLOBBER | format);
                if (ncid >= 0) {
                    TXDimensionDefine(ncid, "Rows", 3);
                    TXDefineToggle(0, ncid);
                    TXCloseFile(ncid);
                }
                ::umask(was);
                const std::string change =
                    quor_test::DeviceChange(before, quor_test::DeviceStateOf(target));
                if (!change.empty())
                    quor_test::RestoreDevice(before);
                EXPECT_EQ(change, "");
            }
        }
    }
}

// A model's standard output is its own: a failed read is told by the error the library pushes.
TEST(NetcdfAccess, AFailedReadPrintsNothing) {
    ncopts = 0;
    const long start[1] = {0}, count[1] = {1};
    float value;
    testing::internal::CaptureStdout();
    EXPECT_EQ(TXGetVariable(-5, 0, start, count, &value), -1);
    EXPECT_EQ(TXGetVariable(-5, 0, start, count, &value), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    NetCDFIO_c io;
    FileIO_c& layer = io;
    testing::internal::CaptureStdout();
    EXPECT_EQ(layer.TXGetVariable(-5, 0, start, count, &value), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(layer.TXOpenFile("/nonexistent/file.nc", NC_NOWRITE), -1);
    ncopts = NC_VERBOSE;
}

} // namespace
