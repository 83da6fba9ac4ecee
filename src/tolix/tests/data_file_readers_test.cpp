// netCDF files opened by name, the list of data files, and the conversion of
// text into netCDF-typed values.
#include <gtest/gtest.h>

#include <netcdf.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "testing/test_support.h"
#include "tolix/ascii_reader.h"
#include "tolix/data_file_readers.h"

namespace {

// Types 1 to 6 are netCDF's numbers for byte, char, short, int, float and double. The numbers 0
// and 7 lie outside that run and still get 8, the size of a double, so the size can't be used to
// tell whether a type is known.
TEST(DataFileReaders, TypeSizes) {
    const int expected[][2] = {{1, 1}, {2, 1}, {3, 2}, {4, 4}, {5, 4}, {6, 8}, {0, 8}, {7, 8}};
    for (const auto& [type, size] : expected)
        EXPECT_EQ(GetVarTypeSize(type), size) << type;
}

TEST(DataFileReaders, TextBecomesWholeNumbers) {
    struct Case {
        const char* text;
        int type;
        int64_t expected;
    };
    // Whole numbers are clamped to the range of the type instead of wrapping: 300 as a byte gives
    // 127, 99999 as a short gives 32767. Leading blanks are skipped and reading stops at the first
    // character that doesn't fit, so "4.9" gives 4. Text without a leading number gives 0.
    const Case cases[] = {
        {"42", 1, 42},
        {"-7", 1, -7},
        {"300", 1, 127},
        {"-300", 1, -128},
        {"1234", 3, 1234},
        {" -32768", 3, -32768},
        {"99999", 3, 32767},
        {"2147483647", 4, INT32_MAX},
        {"5000000000", 4, INT32_MAX},
        {"-12abc", 4, -12},
        {"4.9", 4, 4},
        {"abc", 4, 0},
        {"", 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" type " << c.type);
        unsigned char out[8];
        // The filler shows an overrun. An int takes out[0] to out[3], so out[4] must still hold
        // 0x5a afterwards.
        std::memset(out, 0x5a, sizeof out);
        ConvertStringToType(c.text, c.type, out);
        int64_t value = 0;
        // The byte has to be read as signed: the pattern 0x80 would otherwise compare as 128
        // instead of -128.
        if (c.type == 1)
            value = static_cast<signed char>(out[0]);
        else if (c.type == 3) {
            int16_t v;
            std::memcpy(&v, out, sizeof v);
            value = v;
        } else {
            int32_t v;
            std::memcpy(&v, out, sizeof v);
            value = v;
        }
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(out[GetVarTypeSize(c.type)], 0x5a); // nothing past the value
    }
}

TEST(DataFileReaders, TextBecomesRealNumbersAndText) {
    float f = 0;
    ConvertStringToType("1.25e2", 5, &f);
    EXPECT_EQ(f, 125.0f);
    // Unlike whole numbers, a float out of range isn't clamped to the largest value: 1e39 exceeds
    // the limit of about 3.4e38 and becomes infinity, with its sign kept.
    ConvertStringToType("1e39", 5, &f);
    EXPECT_EQ(f, std::numeric_limits<float>::infinity());
    ConvertStringToType("-1e39", 5, &f);
    EXPECT_EQ(f, -std::numeric_limits<float>::infinity());
    double d = 0;
    ConvertStringToType("  -2.5e300xyz", 6, &d);
    EXPECT_EQ(d, -2.5e300);
    ConvertStringToType("none", 6, &d);
    EXPECT_EQ(d, 0.0);

    char text[8] = "#######";
    ConvertStringToType("abc", 2, text);
    // Three letters and a terminator are written, so the fifth character is still the filler. The
    // explicit length 5 keeps the comparison from ending at the embedded zero.
    EXPECT_EQ(std::string(text, 5), std::string("abc\0#", 5));
    ConvertStringToType(nullptr, 2, text);
    EXPECT_STREQ(text, "");

    int32_t untouched = 77;
    testing::internal::CaptureStdout();
    // An unknown type is reported on standard output and the destination keeps its value.
    ConvertStringToType("12", 9, &untouched);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Type not recognized\n");
    EXPECT_EQ(untouched, 77);
    // With a null destination the call just has to return; there is no result to compare.
    ConvertStringToType("12", 4, nullptr);
}

// Makes a small netCDF file with one dimension.
std::string makeNetCDF(const quor_test::ScratchDir& dir) {
    const std::string path = dir.file("small.nc");
    int ncid = -1;
    int dim = -1;
    // These checks can't be ASSERT, which needs a function returning void. A failure here is
    // recorded and the path is still returned.
    EXPECT_EQ(nc_create(path.c_str(), NC_CLOBBER, &ncid), NC_NOERR);
    EXPECT_EQ(nc_def_dim(ncid, "x", 3, &dim), NC_NOERR);
    EXPECT_EQ(nc_close(ncid), NC_NOERR);
    return path;
}

// Gives -1 for an identifier netCDF doesn't accept, so comparing the result with 1 also proves
// that the identifier is open.
int dimensionCount(int ncid) {
    int n = -1;
    return nc_inq_ndims(ncid, &n) == NC_NOERR ? n : -1;
}

TEST(DataFileReaders, NetCDFFilesOpenByName) {
    quor_test::ScratchDir dir;
    const std::string path = makeNetCDF(dir);
    // The constructor already opens the file, which is why the checks below come before any call
    // of Open.
    NetCDFFile_c file("nc", path.c_str());
    EXPECT_EQ(file.GetKind(), 10);
    EXPECT_EQ(file.Is_Valid(), 1);
    EXPECT_EQ(dimensionCount(file.GetNCID()), 1);
    EXPECT_EQ(file.Open(), 0); // already open

    // A copy has its own identifier and outlives the original's close.
    auto copy = std::make_unique<NetCDFFile_c>(file);
    EXPECT_EQ(copy->Is_Valid(), 1);
    EXPECT_NE(copy->GetNCID(), file.GetNCID());
    EXPECT_EQ(file.Close(), 0);
    EXPECT_EQ(file.GetNCID(), -1);
    EXPECT_EQ(file.Is_Valid(), 0);
    EXPECT_EQ(dimensionCount(copy->GetNCID()), 1);

    NetCDFFile_c assigned("a", path.c_str());
    // The target already has the file open under its own identifier when it is assigned to.
    // Destroying the source afterwards must not close what the target now uses.
    assigned = *copy;
    EXPECT_EQ(dimensionCount(assigned.GetNCID()), 1);
    copy.reset();
    EXPECT_EQ(dimensionCount(assigned.GetNCID()), 1);
    // The record keeps its file name after Close, so it can be opened again.
    EXPECT_EQ(file.Open(), 0);
    EXPECT_EQ(dimensionCount(file.GetNCID()), 1);
}

// Failures are answered, never fatal, whatever netCDF's options were.
TEST(DataFileReaders, NetCDFFailuresDoNotEndTheProcess) {
    quor_test::ScratchDir dir;
    const std::string text = dir.file("plain.txt");
    std::ofstream(text) << "not netCDF\n";
    const int saved = ncopts;
    // NC_FATAL makes the library's older interface exit on an error. A failed open must get past
    // this setting and, as checked after the loop, leave it in place.
    ncopts = NC_FATAL | NC_VERBOSE;
    for (const std::string& path : {dir.file("missing.nc"), text}) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        NetCDFFile_c file("bad", path.c_str());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Unable to open netCDF file: " + path + "\n");
        EXPECT_EQ(file.Is_Valid(), 0);
        EXPECT_EQ(file.GetNCID(), -1);
    }
    EXPECT_EQ(ncopts, NC_FATAL | NC_VERBOSE);
    // ncopts is global to the process, so later tests would inherit the fatal setting.
    ncopts = saved;
}

TEST(DataFileReaders, ListFindsFilesByIndexTagAndName) {
    quor_test::ScratchDir dir;
    const std::string first = dir.file("first.txt");
    const std::string second = dir.file("second.txt");
    std::ofstream(first) << "1\n";
    std::ofstream(second) << "2\n";

    DataFiles_c files;
    // Append answers with the new count, so a record's index is one less than the value returned.
    // A null record gives -1 and isn't counted.
    EXPECT_EQ(files.Append(new AsciiFile_c("one", first.c_str())), 1);
    // Tagged with the other file's name: a tag wins over a name.
    EXPECT_EQ(files.Append(new AsciiFile_c(nullptr, second.c_str())), 2);
    EXPECT_EQ(files.Append(new TextOnly_c("two", second.c_str())), 3);
    EXPECT_EQ(files.Append(nullptr), -1);
    EXPECT_EQ(files.Count(), 3);

    EXPECT_EQ(files.GetDataFile(0)->GetFileName(), std::string(first));
    EXPECT_EQ(files.GetDataFile("two"), files.GetDataFile(2));
    EXPECT_EQ(files.GetDataFile(first.c_str()), files.GetDataFile(0));
    // Records 1 and 2 both name this file, and the search by name gives the earlier one.
    EXPECT_EQ(files.GetDataFile(second.c_str()), files.GetDataFile(1));

    // A bad index is reported on standard error but an unknown name on standard output, hence the
    // two separate captures.
    testing::internal::CaptureStderr();
    EXPECT_EQ(files.GetDataFile(3), nullptr);
    EXPECT_EQ(files.GetDataFile(-1), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DataFile 3 not defined.\nDataFile -1 not defined.\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(files.GetDataFile("three"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "File: three not declared.\n");

    // A refused Add leaves the list as it was, even though the file itself exists.
    EXPECT_EQ(files.Add("x", first.c_str(), "text"), nullptr);
    EXPECT_EQ(files.Count(), 3);
}

TEST(DataFileReaders, BaseRecordOpensNothing) {
    BaseDataFile_c base("t", "name", 5);
    // Open answers 0 here although nothing becomes valid, so callers must ask Is_Valid to learn
    // whether a file is open.
    EXPECT_EQ(base.Open(), 0);
    EXPECT_EQ(base.Close(), 0);
    EXPECT_EQ(base.Is_Valid(), 0);
    EXPECT_EQ(base.GetKind(), 5);
    EXPECT_STREQ(base.GetFileName(), "name");
}

} // namespace
