/*
 * Creates data sets in a scratch folder and checks the result from two sides: through accessors on
 * the live object, and through ncdump and Python's netCDF4, which read the file without the
 * library's own classes. A constructor that fails throws nothing here: it leaves Is_Valid() at -1
 * and the reason in err, so the tests look at Is_Valid() first. Names are given without an
 * extension and the file on disk gets ".TLX". Inner scopes destroy one object before the same file
 * is read or opened again.
 */
#include <gtest/gtest.h>
#include <netcdf.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "data_file_fixture.h"
#include "tolix/data_set.h"
#include "tolix/file_names.h"
#include "tolix/grid.h"
#include "tolix/scheme_kinds.h"
#include "tolix/time_base.h"

namespace {

using CreateDataSet = DataFileFixture;

// The header lines of a fresh data file with the default limits, in order.
const char* const freshHeaderLines[] = {
    "dimensions:",
    "\tTimeSteps = UNLIMITED ; // (0 currently)",
    "\tMaxSchemes = 33 ;",
    "\tMaxPaths = 17 ;",
    "\tMaxVariables = 101 ;",
    "\tMaxVectors = 31 ;",
    "\tMaxPathName = 129 ;",
    "\tMaxNameLength = 65 ;",
    "variables:",
    "\tchar Paths(MaxPaths, MaxPathName) ;",
    "\tfloat PathSpaceUsed(MaxPaths) ;",
    "\t\tPathSpaceUsed:_FillValue = 0.f ;",
    "\tfloat PathSpaceMax(MaxPaths) ;",
    "\tchar SchemeNames(MaxSchemes, MaxNameLength) ;",
    "\tchar SchemeTypes(MaxSchemes, MaxNameLength) ;",
    "// global attributes:",
    "\t\t:TXKA = 2307s ;",
    "\t\t:CreationDate = \"",
    "\t\t:OrganizationName = \"Default-Organization\" ;",
    "\t\t:NumberofPaths = 1s ;",
    "\t\t:NumberofSchemes = 0s ;",
    "\t\t:NumberofDiscretes = 0s ;",
    "\t\t:NumberofGrids = 0s ;",
    "\t\t:NumberofParticles = 0s ;",
    "\t\t:Description = \" \" ;",
    "\t\t:MemoryMode = 2s ;",
    "\t\t:NameOfDataSet = \"run.TLX\" ;",
};

// Checks one default file three times over: by accessor, by ncdump and by Python. The object lives
// in an inner scope, so the outside tools see the file as its destructor left it.
TEST_F(CreateDataSet, DefaultHeaderAsOutsideReadersSeeIt) {
    {
        TXDataSet dataSet(path("run").c_str(), nullptr, nullptr, 0);
        ASSERT_EQ(dataSet.Is_Valid(), 1) << latestMessage(dataSet.err);
        EXPECT_EQ(dataSet.err.Is_Err(), 0);
        EXPECT_STREQ(dataSet.GetFileName(), "run.TLX");
        EXPECT_STREQ(dataSet.GetName(), "run.TLX");
        EXPECT_EQ(dataSet.GetFileVersionNumber(), 2307);
        EXPECT_EQ(dataSet.GetWriteFlag(), 1);
        int limits[6];
        dataSet.GetDataSetParameters(&limits[0], &limits[1], &limits[2], &limits[3], &limits[4],
                                     &limits[5]);
        // Each limit is one less than the dimension that stores it: 32 schemes here are MaxSchemes
        // = 33 in the header, and 64 name characters are MaxNameLength = 65.
        EXPECT_EQ(limits[0], 32);
        EXPECT_EQ(limits[1], 16);
        EXPECT_EQ(limits[2], 100);
        EXPECT_EQ(limits[3], 30);
        EXPECT_EQ(limits[4], 128);
        EXPECT_EQ(limits[5], 64);
    }
    const std::string header = ncdumpHeader(path("run.TLX"));
    // Each search starts where the last line was found, so the lines must appear in the array's
    // order, while other lines may stand between them. A missing line ends the test at once, since
    // npos would be no use as the next start.
    size_t at = 0;
    for (const char* line : freshHeaderLines) {
        const size_t found = header.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << header;
        at = found;
    }
    const std::string rows = ncdumpVariable(path("run.TLX"), "Paths");
    // A fresh file already has one path, "./", which is the one counted by NumberofPaths = 1.
    EXPECT_NE(rows.find("\"./\""), std::string::npos) << rows;

    // The doubled backslash reaches Python as '\x00', so rstrip drops trailing NUL characters from
    // the text attributes and the comparison does not depend on whether they were stored.
    const std::string python = runPython(
        "import netCDF4\n"
        "d = netCDF4.Dataset('" +
        path("run.TLX") +
        "')\n"
        "print(d.file_format)\n"
        "print(' '.join('%s=%d' % (k, len(v)) for k, v in d.dimensions.items()))\n"
        "print(d.dimensions['TimeSteps'].isunlimited())\n"
        "print(list(d.variables))\n"
        "print(d.getncattr('TXKA'), d.getncattr('NumberofPaths'), d.getncattr('MemoryMode'))\n"
        "print(repr(d.getncattr('NameOfDataSet').rstrip('\\x00')))\n"
        "print(repr(d.getncattr('OrganizationName').rstrip('\\x00')))\n");
    // The whole output is compared, so the order of dimensions and variables counts too. TimeSteps
    // has length 0 because an unlimited dimension is as long as the records written, and there are
    // none yet.
    EXPECT_EQ(python, "NETCDF3_CLASSIC\n"
                      "TimeSteps=0 MaxSchemes=33 MaxPaths=17 MaxVariables=101 MaxVectors=31 "
                      "MaxPathName=129 MaxNameLength=65\n"
                      "True\n"
                      "['Paths', 'PathSpaceUsed', 'PathSpaceMax', 'SchemeNames', 'SchemeTypes']\n"
                      "2307 1 2\n"
                      "'run.TLX'\n"
                      "'Default-Organization'\n");
}

TEST_F(CreateDataSet, CreationDateIsNowInTheNoOffsetForm) {
    const std::time_t before = std::time(nullptr);
    TXDataSet dataSet(path("dated").c_str(), nullptr, "Lab", 0);
    ASSERT_EQ(dataSet.Is_Valid(), 1);
    EXPECT_EQ(std::string(dataSet.GetCreationDate()).rfind("NoOffset since ", 0), 0u)
        << dataSet.GetCreationDate();
    // The clock was read before the constructor ran, so the stored time may be slightly later. Two
    // seconds of tolerance cover a tick in between.
    EXPECT_NEAR(dataSet.GetCreateDate(), static_cast<double>(before), 2.0);
    EXPECT_STREQ(dataSet.GetOrganizationName(), "Lab");
    EXPECT_STREQ(dataSet.GetDescription(), " ");

    // Text that is no date, such as "nowhere", is replaced by the "NoOffset since" form, just as a
    // null date is. A full "seconds since" text is kept character for character.
    TXDataSet literal(path("literal").c_str(), "nowhere", nullptr, 0);
    EXPECT_EQ(std::string(literal.GetCreationDate()).rfind("NoOffset since ", 0), 0u);
    TXDataSet given(path("given").c_str(), "seconds since 2001-04-16 00:00:0.0 00:00", nullptr, 0);
    EXPECT_STREQ(given.GetCreationDate(), "seconds since 2001-04-16 00:00:0.0 00:00");
}

TEST_F(CreateDataSet, LimitsGiveTheDimensionLengths) {
    // The six numbers are schemes, paths, variables, vectors, path name length and name length,
    // followed by the overwrite flag.
    TXDataSet dataSet(path("small").c_str(), nullptr, nullptr, 4, 3, 10, 5, 40, 10, 0);
    ASSERT_EQ(dataSet.Is_Valid(), 1);
    // The name length is the one limit not taken as given: the requested 10 is raised to 35, so
    // MaxNameLength becomes 36. The other five simply grow by one, for example 4 schemes to
    // MaxSchemes = 5.
    EXPECT_EQ(dataSet.GetMaxEntryLength(), 35);
    const std::string header = ncdumpHeader(path("small.TLX"));
    for (const char* line : {"MaxSchemes = 5 ;", "MaxPaths = 4 ;", "MaxVariables = 11 ;",
                             "MaxVectors = 6 ;", "MaxPathName = 41 ;", "MaxNameLength = 36 ;"})
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;

    // A limit of 0 schemes is refused before anything is written, so no file is left behind.
    TXDataSet bad(path("bad").c_str(), nullptr, nullptr, 0, 3, 10, 5, 40, 10, 0);
    EXPECT_EQ(bad.Is_Valid(), -1);
    EXPECT_EQ(latestCode(bad.err), 8);
    EXPECT_FALSE(std::filesystem::exists(path("bad.TLX")));
}

TEST_F(CreateDataSet, ExistingFileIsKeptUnlessOverwriteIsAsked) {
    {
        TXDataSet first(path("twice").c_str(), nullptr, "first", 0);
        ASSERT_EQ(first.Is_Valid(), 1);
    }
    // The size is noted so that the refused second creation can be shown to have neither cut nor
    // extended the file.
    const auto size = std::filesystem::file_size(path("twice.TLX"));
    {
        TXDataSet second(path("twice").c_str(), nullptr, "second", 0);
        EXPECT_EQ(second.Is_Valid(), -1);
        EXPECT_EQ(latestCode(second.err), 20);
        EXPECT_EQ(latestMessage(second.err).rfind("File ", 0), 0u);
        EXPECT_NE(latestMessage(second.err).find("already exists"), std::string::npos)
            << latestMessage(second.err);
    }
    {
        // This constructor opens an existing file instead of creating one. Finding "first" shows
        // that the refused creation did not touch the header.
        TXDataSet check(path("twice").c_str(), 0);
        EXPECT_STREQ(check.GetOrganizationName(), "first");
    }
    EXPECT_EQ(std::filesystem::file_size(path("twice.TLX")), size);
    {
        // The last argument is now 1, which allows the existing file to be replaced. The scope
        // ends before the file is opened again below.
        TXDataSet third(path("twice").c_str(), nullptr, "third", 1);
        EXPECT_EQ(third.Is_Valid(), 1);
    }
    TXDataSet check(path("twice").c_str(), 0);
    EXPECT_STREQ(check.GetOrganizationName(), "third");
}

TEST_F(CreateDataSet, DateSuffixIsReplacedByTodaysDate) {
    const std::time_t now = std::time(nullptr);
    std::tm gmt{};
    gmtime_r(&now, &gmt);
    TXDataSet dataSet(path("run$D").c_str(), nullptr, nullptr, 0);
    ASSERT_EQ(dataSet.Is_Valid(), 1);
    // The suffix is built from raw UTC calendar fields with no zero padding. tm_year counts from
    // 1900 and tm_mon from 0, so 5 March 2024 gives "run124-3-5.TLX".
    const std::string expected = "run" + std::to_string(gmt.tm_year) + "-" +
                                 std::to_string(gmt.tm_mon + 1) + "-" +
                                 std::to_string(gmt.tm_mday) + ".TLX";
    EXPECT_EQ(dataSet.GetFileName(), expected);
}

TEST_F(CreateDataSet, DataSetNameHasNoDirectory) {
    std::filesystem::create_directories(path("deep/er"));
    TXDataSet dataSet(path("deep/er/run").c_str(), nullptr, nullptr, 0);
    ASSERT_EQ(dataSet.Is_Valid(), 1);
    EXPECT_STREQ(dataSet.GetName(), "run.TLX");
    // Stored paths use '\' separators.
    const std::string directory = dataSet.GetCurrentPath();
    // The directory is stored with its closing separator, so a file name can be appended directly.
    EXPECT_EQ(directory.back(), '\\');
    EXPECT_EQ(directory.find('/'), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(path("deep/er/run.TLX")));
}

TEST_F(CreateDataSet, AFolderWithABlankIsUsedAsGiven) {
    // Selects the library's own scheme kinds, so that the grid below writes real scheme files.
    TXUseLibrarySchemeKinds();
    std::filesystem::create_directories(path("out dir"));
    {
        TXDataSet dataSet(path("out dir/my run").c_str(), nullptr, "Lab", 0);
        ASSERT_EQ(dataSet.Is_Valid(), 1) << latestMessage(dataSet.err);
        char file[64] = "Field";
        TXGrid* grid = dataSet.CreateGrid("Field", file, "Atmosphere", 3, 2, 1, "src", "model");
        ASSERT_NE(grid, nullptr) << latestMessage(dataSet.err);
        ASSERT_EQ(grid->DefineScalar("T", nullptr, "K", nullptr, 1), 3);
        ASSERT_EQ(grid->EndDefine(), 1) << latestMessage(grid->err);
    }
    // Only the file's own name is cleaned.
    EXPECT_TRUE(std::filesystem::exists(path("out dir/my_run.TLX")));
    std::vector<std::string> schemeFiles;
    // Scheme files start with the given file name and a dot, so the prefix "Field." finds them.
    // They must lie in the folder with the blank, next to the header file.
    for (const auto& entry : std::filesystem::directory_iterator(path("out dir")))
        if (entry.path().filename().string().rfind("Field.", 0) == 0)
            schemeFiles.push_back(entry.path().filename().string());
    EXPECT_FALSE(schemeFiles.empty());
    // If the folder's name had been cleaned like the file's, "my run" would have gone to "out_dir"
    // instead.
    EXPECT_FALSE(std::filesystem::exists(path("out_dir")));
    TXDataSet reopened(path("out dir/my_run.TLX").c_str(), 2);
    ASSERT_EQ(reopened.Is_Valid(), 1) << latestMessage(reopened.err);
    ASSERT_EQ(reopened.GetNumSchemes(), 1);
    TXGrid grid;
    // The scheme is opened into a grid owned by the test. It is declared after the data set, so it
    // is destroyed before it.
    EXPECT_NE(reopened.OpenScheme(0, &grid, -1), -1) << latestMessage(reopened.err);
    EXPECT_EQ(grid.GetNumScalars(), 1);
}

TEST_F(CreateDataSet, BadNamesAreRefused) {
    // With 300 characters the name alone is far over the default path name limit of 128. It fails
    // with code 8, the same code as bad limits.
    const std::string longName(300, 'n');
    TXDataSet tooLong(path(longName).c_str(), nullptr, nullptr, 0);
    EXPECT_EQ(tooLong.Is_Valid(), -1);
    EXPECT_EQ(latestCode(tooLong.err), 8);

    // Creation does not make missing folders; the system's failure is passed on in the message.
    TXDataSet noFolder(path("missing/run").c_str(), nullptr, nullptr, 0);
    EXPECT_EQ(noFolder.Is_Valid(), -1);
    // The file and the system's reason.
    EXPECT_EQ(latestMessage(noFolder.err), "Unable to Create DataSet, file create failed (" +
                                               path("missing/run.TLX") +
                                               ": No such file or directory)");
}

TEST_F(CreateDataSet, DataFileWrapperCreatesTheSameHeader) {
    txDataFile_c file;
    ASSERT_EQ(file.Create(path("wrapped").c_str(), "Org", 0), 1);
    int schemes = 0, nameLength = 0;
    // Outputs the caller does not want may be null; only the two that are passed get filled.
    EXPECT_EQ(file.GetMaxParameters(&schemes, nullptr, nullptr, nullptr, nullptr, &nameLength), 1);
    EXPECT_EQ(schemes, 32);
    EXPECT_EQ(nameLength, 64);
    EXPECT_EQ(file.GetNumDataSets(), 0);
    EXPECT_STREQ(file.GetFileName(), "wrapped.TLX");
    // The wrapper is used and deleted through a TXDataSet pointer, which depends on the base class
    // having a virtual destructor.
    TXDataSet* asDataSet =
        new txDataFile_c(path("wrapped2").c_str(), nullptr, nullptr, 32, 16, 100, 30, 128, 64, 0);
    EXPECT_EQ(asDataSet->Is_Valid(), 1);
    delete asDataSet;
}

} // namespace
