/*
 * Checks a data set's list of folders, the space booked for each, and the path checks and file
 * searches built on it. The tests create real folders first, because a folder that does not exist
 * is refused, and then compare what the data set answers with what is in its .TLX header, read
 * through netCDF or by a second data set opened on the same file. Entry 0 exists from
 * construction, so added folders count from 1. Paths come back with backslashes and a closing one,
 * which is why expected texts go through stored(). Failures are read from the error stack right
 * after the call that caused them.
 */
#include <gtest/gtest.h>
#include <netcdf.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "data_file_fixture.h"
#include "tolix/data_set.h"

namespace {

using Paths = DataFileFixture;

// Stored form of a path: '\' separators.
std::string stored(std::string text) {
    // Works on the by-value copy, so the caller's text stays as it is. No closing separator is
    // added: "/tmp/out" becomes "\tmp\out", and callers append the last backslash themselves.
    for (char& c : text)
        if (c == '/')
            c = '\\';
    return text;
}

// Reads one element of a one-dimensional variable straight from the file. The value stays at -123
// when the file, the variable or the element cannot be read, so a failure shows up as a mismatch.
// The tests call this while the data set is still open, so a change must already have reached the
// file.
float floatElement(const std::string& file, const char* variable, size_t index) {
    int ncid, varid;
    float value = -123.0f;
    if (nc_open(file.c_str(), NC_NOWRITE, &ncid) != NC_NOERR)
        return value;
    if (nc_inq_varid(ncid, variable, &varid) == NC_NOERR)
        nc_get_var1_float(ncid, varid, &index, &value);
    nc_close(ncid);
    return value;
}

TEST_F(Paths, AddingPaths) {
    std::filesystem::create_directories(path("out"));
    TXDataSet dataSet(path("run").c_str(), nullptr, nullptr, 4, 3, 10, 5, 80, 20, 0);
    int id = -1;
    EXPECT_EQ(dataSet.AddPath(path("out").c_str(), &id), 1);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(dataSet.GetNumPaths(), 2);
    EXPECT_EQ(std::string(dataSet.GetPath(1)), stored(path("out")) + "\\");
    // The data set is still open here, so AddPath itself must have updated the file. The "s" is
    // ncdump's suffix for a short.
    EXPECT_NE(ncdumpHeader(path("run.TLX")).find(":NumberofPaths = 2s ;"), std::string::npos);

    // Too long, missing, and beyond the header's room: nothing is added.
    const std::string longFolder(90, 'l');
    // The length is checked before the folder is looked up: this name gets code 7, not the code 19
    // of an absent folder.
    EXPECT_EQ(dataSet.AddPath(longFolder.c_str()), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "Path Length > Max Path Length");
    EXPECT_EQ(latestCode(dataSet.err), 7);
    EXPECT_EQ(dataSet.AddPath(path("absent").c_str()), -1);
    EXPECT_EQ(latestCode(dataSet.err), 19);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that leaves the rest of the message open.
    EXPECT_EQ(latestMessage(dataSet.err).rfind("Path ", 0), 0u);
    EXPECT_EQ(dataSet.GetNumPaths(), 2);
    // Duplicates are not merged: the same folder gets a new entry each time, here 2 and 3, which
    // fills the list of four.
    EXPECT_EQ(dataSet.AddPath(path("out").c_str()), 2);
    EXPECT_EQ(dataSet.AddPath(path("out").c_str()), 3);
    // ncopts is the global error switch of netCDF's version 2 interface. At 0 a failing call
    // neither prints nor ends the process, which lets the expected failure return -1; printing is
    // turned on again afterwards.
    ncopts = 0;
    EXPECT_EQ(dataSet.AddPath(path("out").c_str()), -1); // "MaxPaths" has 4 rows
    ncopts = NC_VERBOSE;
    EXPECT_EQ(dataSet.GetNumPaths(), 4);

    TXDataSet reopened(path("run").c_str(), 0);
    EXPECT_EQ(reopened.GetNumPaths(), 4);
    EXPECT_EQ(std::string(reopened.GetPath(3)), stored(path("out")) + "\\");
}

TEST_F(Paths, SpaceBudgets) {
    std::filesystem::create_directories(path("a"));
    std::filesystem::create_directories(path("b"));
    TXDataSet dataSet(path("space").c_str(), nullptr, nullptr, 0);
    dataSet.AddPath(path("a").c_str());
    dataSet.AddPath(path("b").c_str());
    // A negative limit is replaced by netCDF's default float fill value, both in memory and in the
    // file.
    EXPECT_EQ(dataSet.SetMaxPathSize(1, -5.0f), 1);
    EXPECT_FLOAT_EQ(dataSet.GetMaxPathSize(1), 9.96921e36f);
    EXPECT_FLOAT_EQ(floatElement(path("space.TLX"), "PathSpaceMax", 1), 9.96921e36f);
    EXPECT_EQ(dataSet.SetMaxPathSize(2, 500.0f), 1);
    EXPECT_FLOAT_EQ(floatElement(path("space.TLX"), "PathSpaceMax", 2), 500.0f);

    EXPECT_LE(dataSet.GetPathSizeUsed(2), 0.0f); // not booked yet
    // The amount is added to what is booked already and may be negative: 10 and then -4 leave 6.
    EXPECT_EQ(dataSet.UpdatePathSizeUsed(2, 10.0f), 1);
    EXPECT_FLOAT_EQ(dataSet.GetPathSizeUsed(2), 10.0f);
    EXPECT_EQ(dataSet.UpdatePathSizeUsed(2, -4.0f), 1);
    EXPECT_FLOAT_EQ(dataSet.GetPathSizeUsed(2), 6.0f);
    EXPECT_FLOAT_EQ(floatElement(path("space.TLX"), "PathSpaceUsed", 2), 6.0f);
    EXPECT_FLOAT_EQ(floatElement(path("space.TLX"), "PathSpaceUsed", 0), 0.0f); // fill, untouched

    // Two folders were added, so the valid entries are 0 to 2 and 3 is the first one refused. The
    // getter has no separate status and answers -1.0 for a bad entry.
    EXPECT_EQ(dataSet.UpdatePathSizeUsed(3, 1.0f), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "Path # 3");
    EXPECT_EQ(latestCode(dataSet.err), 3);
    EXPECT_FLOAT_EQ(dataSet.GetPathSizeUsed(9), -1.0f);
    EXPECT_EQ(latestMessage(dataSet.err).rfind("Invalid Pathid 9 : ", 0), 0u);
    EXPECT_EQ(dataSet.SetMaxPathSize(-1, 1.0f), -1);

    TXDataSet reopened(path("space").c_str(), 0);
    EXPECT_FLOAT_EQ(reopened.GetPathSizeUsed(2), 6.0f);
    EXPECT_FLOAT_EQ(reopened.GetMaxPathSize(2), 500.0f);
}

TEST_F(Paths, ChangingAndReadingPaths) {
    std::filesystem::create_directories(path("data/out2"));
    std::filesystem::create_directories(path("elsewhere"));
    // The data set lies in a subfolder, so "out2" can be found only if it is resolved against the
    // data file's folder and not against the working directory.
    TXDataSet dataSet(path("data/run").c_str(), nullptr, nullptr, 0);
    dataSet.AddPath(path("elsewhere").c_str());
    // A relative text is checked below the data file's folder and kept relative.
    EXPECT_EQ(dataSet.ChangePath(static_cast<short>(1), "out2"), 1);
    const std::string directory = dataSet.GetCurrentPath();
    EXPECT_EQ(std::string(dataSet.GetPath(1)), directory + "out2\\");
    // GetPathID compares with the full path, so the relative text finds nothing. ChangePath by
    // text, further down, finds the same entry by the relative form "out2\" in which it is kept.
    EXPECT_EQ(dataSet.GetPathID((directory + "out2\\").c_str()), 1);
    EXPECT_EQ(dataSet.GetPathID("out2\\"), -1);
    EXPECT_EQ(dataSet.ChangePath(static_cast<short>(1), "missing"), -1);
    EXPECT_EQ(latestCode(dataSet.err), 19);

    EXPECT_EQ(dataSet.ChangePath("out2\\", path("elsewhere").c_str()), 1);
    EXPECT_EQ(std::string(dataSet.GetPath(1)), stored(path("elsewhere")) + "\\");
    EXPECT_EQ(dataSet.ChangePath("nowhere\\", "x"), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "nowhere\\ not in PathList");
    EXPECT_EQ(latestCode(dataSet.err), 6);
    EXPECT_EQ(dataSet.ChangePath(static_cast<short>(5), "x"), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "Path # 5");
    EXPECT_EQ(dataSet.ChangePath(static_cast<short>(1), std::string(128, 'p').c_str()), -1);
    EXPECT_EQ(latestCode(dataSet.err), 7);
    // The answer for an unknown entry is a null pointer, which must be tested before a string is
    // made from it.
    EXPECT_EQ(dataSet.GetPath(7), nullptr);
    EXPECT_EQ(latestMessage(dataSet.err).rfind("Path 7 : ", 0), 0u);
}

TEST_F(Paths, AbsolutePaths) {
    TXDataSet dataSet;
    const struct {
        const char* text;
        int absolute;
        const char* after;
    } cases[] = {{"c:/x", 1, "c:\\x"},
                 {"x/y", 0, "x\\y"},
                 {"/abs/p", 1, "\\abs\\p"},
                 {"\\abs", 1, "\\abs"},
                 {"", 0, ""}};
    for (const auto& c : cases) {
        // The check rewrites slashes to backslashes in the caller's buffer, so it needs a writable
        // copy; the literals in the table must not be modified.
        char text[32];
        std::strcpy(text, c.text);
        EXPECT_EQ(dataSet.IsPathAbsolute(text), c.absolute) << c.text;
        EXPECT_STREQ(text, c.after);
    }
    EXPECT_EQ(dataSet.IsPathAbsolute(nullptr), 0);
}

// Exposes the protected path check.
struct PathProbe : TXDataSet {
    using TXDataSet::ReadLink;
    using TXDataSet::TXDataSet;
};

TEST_F(Paths, ReadLinkChecksFilesAndFolders) {
    std::filesystem::create_directories(path("dir"));
    std::ofstream(path("dir/run1.TLX")) << "x";
    PathProbe probe(path("probe").c_str(), nullptr, nullptr, 0);
    char file[TXDataSet::FileNameSize], folder[TXDataSet::DirectorySize];
    const std::string dir = stored(path("dir")) + "\\";

    // The path is split at its last separator, and the folder part keeps its closing backslash.
    EXPECT_EQ(probe.ReadLink(path("dir/run1.TLX").c_str(), TXLinkFile, 1, file, folder), 1);
    EXPECT_STREQ(file, "run1.TLX");
    EXPECT_EQ(std::string(folder), dir);
    EXPECT_EQ(probe.ReadLink(path("dir/new.TLX").c_str(), TXLinkNewFile, 1, file, folder), 1);
    EXPECT_STREQ(file, "new.TLX");
    const int before = probe.err.Is_Err();
    EXPECT_EQ(probe.ReadLink(path("dir/run1.TLX").c_str(), TXLinkNewFile, 1, file, folder), -1);
    EXPECT_EQ(probe.err.Is_Err(), before); // an existing file is no error here
    EXPECT_EQ(probe.ReadLink("bare.TLX", TXLinkNewFile, 1, file, folder), 1);
    EXPECT_STREQ(folder, ".\\");

    // A folder check fills in only the folder, so whatever the file buffer held before remains
    // there.
    std::strcpy(file, "untouched");
    EXPECT_EQ(probe.ReadLink((path("dir") + "/").c_str(), TXLinkFolder, 1, file, folder), 1);
    EXPECT_STREQ(file, "untouched");
    EXPECT_EQ(probe.ReadLink("/", TXLinkFolder, 1, nullptr, nullptr), 1);

    // A path that leads through a plain file counts as missing, code 19, while a folder given
    // where a file is wanted has its own code, 21.
    const struct {
        std::string path;
        int kind;
        int code;
        const char* start;
    } failures[] = {
        {path("dir/missing"), 1, 19, "File/Link "},
        {path("dir/missing"), 2, 19, "Path "},
        {path("dir"), 1, 21, "File/Link "},
        {path("dir/run1.TLX") + "/inner", 1, 19, "File/Link "},
    };
    for (const auto& f : failures) {
        EXPECT_EQ(probe.ReadLink(f.path.c_str(), f.kind, 1, nullptr, nullptr), -1) << f.path;
        EXPECT_EQ(latestCode(probe.err), f.code) << f.path;
        EXPECT_EQ(latestMessage(probe.err).rfind(f.start, 0), 0u) << latestMessage(probe.err);
    }
    // Without reporting nothing is pushed, but a plain file as a folder is.
    const int count = probe.err.Is_Err();
    // The result is -1 whether or not an entry was pushed, so a caller that turns reporting off
    // cannot conclude that the stack is unchanged.
    EXPECT_EQ(probe.ReadLink(path("dir/missing").c_str(), TXLinkFile, 0, nullptr, nullptr), -1);
    EXPECT_EQ(probe.err.Is_Err(), count);
    EXPECT_EQ(probe.ReadLink(path("dir/run1.TLX").c_str(), TXLinkFolder, 0, nullptr, nullptr), -1);
    EXPECT_EQ(probe.err.Is_Err(), count + 1);
    EXPECT_NE(latestMessage(probe.err).find("is not a valid directory"), std::string::npos);
}

TEST_F(Paths, FindFileSearchesTheDataFilesFolders) {
    std::filesystem::create_directories(path("p1"));
    std::filesystem::create_directories(path("p2"));
    TXDataSet dataSet(path("find").c_str(), nullptr, nullptr, 0);
    dataSet.AddPath(path("p1").c_str());
    dataSet.AddPath(path("p2").c_str());
    std::ofstream(path("run1.Tolix")) << "x";
    std::ofstream(path("p2/only.dat")) << "x";

    char found[TXDataSet::ScratchTextSize];
    int pathId = -7;
    EXPECT_EQ(dataSet.FindFile("run1", 1, ".Tolix", nullptr, 1, found, &pathId), 1);
    EXPECT_EQ(std::string(found), stored(path("run1.Tolix")));
    // A file found beside the data file leaves the id untouched, so callers must set it
    // beforehand. A file found in an added folder sets it to that entry, here 2 for p2.
    EXPECT_EQ(pathId, -7);
    EXPECT_EQ(dataSet.FindFile("only.dat", 1, nullptr, nullptr, 0, found, &pathId), 1);
    EXPECT_EQ(pathId, 2);
    EXPECT_EQ(std::string(found), stored(path("p2")) + "\\only.dat");
    EXPECT_EQ(
        dataSet.FindFile("only", 1, ".dat", (stored(path("p2")) + "\\").c_str(), 0, found, &pathId),
        1);

    const int before = dataSet.err.Is_Err();
    // The second argument turns reporting on: with 0 a failed search returns -1 and leaves the
    // error stack alone.
    EXPECT_EQ(dataSet.FindFile("none", 0, nullptr, nullptr, 1, found, nullptr), -1);
    EXPECT_EQ(dataSet.err.Is_Err(), before);
    EXPECT_EQ(dataSet.FindFile("none", 1, nullptr, nullptr, 1, found, nullptr), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "Unable to find none");
    EXPECT_EQ(latestCode(dataSet.err), 19);
    EXPECT_EQ(dataSet.FindFile(nullptr, 1, nullptr, nullptr, 1, found, nullptr), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "FileName parameter NULL");
}

} // namespace
