/*
 * Removes schemes from data sets and checks that the header, the rows in memory and the objects
 * still open agree afterwards. A header has one entry per scheme, named by its number, so the
 * entries behind a removed one are renamed and their netCDF ids may change. The first group of
 * tests works on schemes without frames and covers numbering, refusals, failures and unusual
 * header forms. The second keeps schemes open across a removal, goes on writing through them, and
 * reads the result back after the data set is closed.
 */
#include <gtest/gtest.h>
#include <netcdf.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data_file_fixture.h"
#include "frame_fixture.h"
#include "header_io_probe.h"
#include "tolix/data_set.h"

namespace {

using RemoveScheme = DataFileFixture;

// A failed ASSERT leaves just this helper, not the test that called it. The schemes are numbered
// in the order of the names.
void createSchemes(TXDataSet& dataSet, std::initializer_list<const char*> names) {
    for (const char* name : names)
        ASSERT_NE(dataSet.CreateGrid(name, nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr)
            << DataFileFixture::latestMessage(dataSet.err);
}

// Every scheme's entry holds the name of its row.
void expectEntriesMatchRows(TXDataSet& dataSet) {
    for (int i = 0; i < dataSet.GetNumSchemes(); ++i) {
        const TXSchemeInfo_c* record = dataSet.GetSchemeInfo(i);
        ASSERT_NE(record, nullptr);
        // The name is read from the header file itself and compared with the row in memory, so a
        // removal that moved one without the other shows up.
        EXPECT_EQ(entryText(dataSet.GetTxkaID(), record->entryName, "SchemeName"),
                  record->schemeName);
        int varid = -1;
        EXPECT_EQ(nc_inq_varid(dataSet.GetTxkaID(), record->entryName.c_str(), &varid), NC_NOERR);
        // The id kept in the row must be the one the file now gives. A stale id would send later
        // writes to another scheme's entry.
        EXPECT_EQ(varid, record->entryID);
    }
}

TEST_F(RemoveScheme, MiddleSchemeGoesAndTheLaterOnesMoveDown) {
    const std::string header = path("three.TLX");
    // Declared outside the block so that it outlives the data set and can be looked at after that
    // is gone.
    TestSchemeKind callersC;
    {
        TXDataSet dataSet(path("three").c_str(), nullptr, nullptr, 0);
        createSchemes(dataSet, {"a", "b", "c"});
    }
    {
        TXDataSet dataSet(path("three").c_str(), 1);
        // One scheme object is made by the data set and the other, below, belongs to the caller.
        // They stand on either side of the removed scheme: a keeps number 0 while c goes from 2 to
        // 1.
        TXScheme* builtA = dataSet.OpenScheme(0, 1);
        ASSERT_NE(builtA, nullptr);
        ASSERT_EQ(dataSet.OpenScheme("c", &callersC, 1), 1);
        ASSERT_EQ(dataSet.RemoveScheme(1), 1) << latestMessage(dataSet.err);

        EXPECT_EQ(dataSet.GetNumSchemes(), 2);
        EXPECT_STREQ(dataSet.GetSchemeName(0), "a");
        EXPECT_STREQ(dataSet.GetSchemeName(1), "c");
        EXPECT_EQ(dataSet.GetSchemeInfo(1)->entryName, "Scheme-1");
        expectEntriesMatchRows(dataSet);
        // Open objects follow their scheme to its new number and entry.
        EXPECT_EQ(dataSet.GetSchemeInfo(0)->openScheme, builtA);
        EXPECT_EQ(callersC.Is_Valid(), 1);
        EXPECT_EQ(callersC.GetSchemeNumber(), 1);
        EXPECT_STREQ(callersC.GetEntryPrefix(), "Scheme-1");
        EXPECT_EQ(callersC.GetEntryID(), dataSet.GetSchemeInfo(1)->entryID);
        EXPECT_EQ(callersC.HeaderFileID(), dataSet.GetTxkaID());
    }
    EXPECT_EQ(callersC.Is_Valid(), -1); // detached when its data set went
    // The header is rebuilt under a second name and then swapped in, and neither working file may
    // remain.
    EXPECT_FALSE(std::filesystem::exists(header + ".New"));
    EXPECT_FALSE(std::filesystem::exists(header + ".Old"));

    const std::string dump = ncdumpHeader(header);
    // The search also matches variables that begin with the entry name, such as its time stamps,
    // so the whole group of the old last entry has to be gone.
    EXPECT_EQ(dump.find("Scheme-2"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Scheme-1:SchemeName = \"c\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("Scheme-1--TimeStamp(TimeSteps)"), std::string::npos);
    // ncdump marks a short with the suffix s.
    EXPECT_NE(dump.find(":NumberofSchemes = 2s ;"), std::string::npos);
    // Reads one row more than there are schemes: c has moved up and the row it left must be blank.
    EXPECT_EQ(runPython("import netCDF4\n"
                        "d = netCDF4.Dataset('" +
                        header +
                        "')\n"
                        "print(list(netCDF4.chartostring(d.variables['SchemeNames'][:])[:3]))\n"),
              "['a', 'c', '']\n");

    // Reads the header afresh, so the result doesn't rest on what the first data set kept in
    // memory.
    TXDataSet reopened(path("three").c_str(), 0);
    ASSERT_EQ(reopened.Is_Valid(), 1);
    EXPECT_EQ(reopened.GetNumSchemes(), 2);
    expectEntriesMatchRows(reopened);
}

// Twelve schemes take the numbers past 9. Scheme-10 has to become Scheme-9, one character shorter,
// and Scheme-11 becomes Scheme-10.
TEST_F(RemoveScheme, SchemeZeroOfTwelveRenumbersTwoDigitEntries) {
    TXDataSet dataSet(path("twelve").c_str(), nullptr, nullptr, 0);
    for (int i = 0; i < 12; ++i)
        ASSERT_NE(dataSet.CreateGrid(("s" + std::to_string(i)).c_str(), nullptr, nullptr, 2, 2, 2,
                                     nullptr, nullptr),
                  nullptr);
    ASSERT_EQ(dataSet.RemoveScheme("s0"), 1);
    EXPECT_EQ(dataSet.GetNumSchemes(), 11);
    expectEntriesMatchRows(dataSet);
    const std::string dump = ncdumpHeader(path("twelve.TLX"));
    EXPECT_NE(dump.find("Scheme-9--TimeStamp"), std::string::npos);
    // The tab and type make this match the declaration of the entry variable itself, not those of
    // the variables that share its prefix.
    EXPECT_NE(dump.find("\tchar Scheme-10(MaxNameLength)"), std::string::npos);
    EXPECT_EQ(dump.find("Scheme-11"), std::string::npos);
    EXPECT_NE(dump.find("Scheme-10:SchemeName = \"s11\""), std::string::npos);
}

TEST_F(RemoveScheme, ReadOnlyDataSetIsLeftAlone) {
    {
        TXDataSet dataSet(path("ro").c_str(), nullptr, nullptr, 0);
        createSchemes(dataSet, {"a", "b"});
    }
    // The bytes of the whole header are kept, so a refused removal that rewrote anything is
    // noticed.
    const std::string before = fileBytes(path("ro.TLX"));
    TXDataSet dataSet(path("ro").c_str(), 0);
    // Scheme 1 is held open to show that the refusal comes before its object is given up.
    TXScheme* open = dataSet.OpenScheme(1, 0);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(dataSet.RemoveScheme(1), -1);
    EXPECT_EQ(latestMessage(dataSet.err),
              "Unable to Remove Scheme (DataSet was loaded Write Only)");
    EXPECT_EQ(dataSet.GetSchemeInfo(1)->openScheme, open); // nothing deleted
    EXPECT_EQ(open->Is_Valid(), 1);
    EXPECT_EQ(fileBytes(path("ro.TLX")), before);
    EXPECT_EQ(dataSet.RemoveScheme("zz"), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "Scheme zz");
    EXPECT_EQ(latestCode(dataSet.err), 6);
    EXPECT_EQ(dataSet.RemoveScheme(7), -1);
    EXPECT_EQ(latestCode(dataSet.err), 44);
    // Searching backwards from position 0 can match just at the start, so this tests the beginning
    // of the message and leaves the rest open.
    EXPECT_EQ(latestMessage(dataSet.err).rfind("SchemeNumber out of range : ", 0), 0u);
}

TEST_F(RemoveScheme, LeftoverNewFileIsReplacedAndSchemeFilesStay) {
    TXDataSet dataSet(path("left").c_str(), nullptr, nullptr, 0);
    createSchemes(dataSet, {"a", "b"});
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // removal meets it.
    std::ofstream(path("left.TLX.New")) << "leftover";
    std::ofstream(path("left.2")) << "scheme file of b";
    ASSERT_EQ(dataSet.RemoveScheme(1), 1);
    EXPECT_FALSE(std::filesystem::exists(path("left.TLX.New")));
    // Removal takes a scheme out of the header; the scheme's own files stay on disk.
    EXPECT_TRUE(std::filesystem::exists(path("left.2")));
    EXPECT_EQ(dataSet.GetNumSchemes(), 1);
}

TEST_F(RemoveScheme, VersionOneEntriesAreParsedByTheirForm) {
    {
        TXDataSet dataSet(path("old").c_str(), nullptr, nullptr, 0);
        createSchemes(dataSet, {"a", "b", "c"});
    }
    // Turn the header into the oldest form: "Scheme %d:%s" entries.
    int ncid;
    ASSERT_EQ(nc_open(path("old.TLX").c_str(), NC_WRITE, &ncid), NC_NOERR);
    // Giving a variable a longer name needs define mode in a classic netCDF file.
    ASSERT_EQ(nc_redef(ncid), NC_NOERR);
    int nvars = 0;
    nc_inq_nvars(ncid, &nvars);
    for (int v = 0; v < nvars; ++v) {
        char name[NC_MAX_NAME + 1];
        nc_inq_varname(ncid, v, name);
        std::string text = name;
        if (text.rfind("Scheme-", 0) != 0)
            continue;
        // Position 7 is just after "Scheme-", so this finds the end of the number.
        // "Scheme-2--TimeStamp" ends it at 8 and becomes "Scheme 2:Gridded--TimeStamp"; the bare
        // entry has nothing after its number, hence the npos case.
        const size_t end = text.find_first_not_of("0123456789", 7);
        const std::string renamed = "Scheme " + text.substr(7, end - 7) + ":Gridded" +
                                    (end == std::string::npos ? "" : text.substr(end));
        ASSERT_EQ(nc_rename_var(ncid, v, renamed.c_str()), NC_NOERR) << renamed;
    }
    const short version = 1;
    // The version goes down along with the names, so that the header calls itself the old form
    // when it is opened below.
    nc_put_att_short(ncid, NC_GLOBAL, "TXKA", NC_SHORT, 1, &version);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);

    TXDataSet dataSet(path("old").c_str(), 1);
    ASSERT_EQ(dataSet.Is_Valid(), 1) << latestMessage(dataSet.err);
    EXPECT_EQ(dataSet.GetSchemeInfo(2)->entryName, "Scheme 2:Gridded");
    ASSERT_EQ(dataSet.RemoveScheme(0), 1) << latestMessage(dataSet.err);
    ASSERT_EQ(dataSet.GetNumSchemes(), 2);
    EXPECT_STREQ(dataSet.GetSchemeName(0), "b");
    // Renumbering changes the digit and keeps the rest, so an old header stays in its old form
    // after a removal.
    EXPECT_EQ(dataSet.GetSchemeInfo(0)->entryName, "Scheme 0:Gridded");
    EXPECT_EQ(dataSet.GetSchemeInfo(1)->entryName, "Scheme 1:Gridded");
    expectEntriesMatchRows(dataSet);
    const std::string dump = ncdumpHeader(path("old.TLX"));
    // ncdump puts a backslash before the space and the colon of a name, so the search text has
    // them too.
    EXPECT_NE(dump.find("Scheme\\ 1\\:Gridded--TimeStamp"), std::string::npos) << dump;
}

TEST_F(RemoveScheme, FailureWhileRebuildingLeavesTheHeaderAsItWas) {
    TXDataSet dataSet(path("keep").c_str(), nullptr, nullptr, 0);
    createSchemes(dataSet, {"a", "b"});
    ASSERT_EQ(dataSet.Describe("before", 0), 1);
    const std::string before = fileBytes(path("keep.TLX"));
    // The rebuilt header cannot be made: a folder has its name.
    std::filesystem::create_directories(path("keep.TLX.New"));
    // Stops the netCDF version 2 interface from printing the expected error or ending the process.
    // The setting is global, so it is changed again right after the call.
    ncopts = 0;
    EXPECT_EQ(dataSet.RemoveScheme(0), -1);
    ncopts = NC_VERBOSE;
    EXPECT_EQ(latestMessage(dataSet.err), "Unable to Build New DataSet");
    EXPECT_EQ(latestCode(dataSet.err), 21);
    // A failed rebuild must leave the old header byte for byte, and the data set has to stay
    // usable with both of its schemes.
    EXPECT_EQ(fileBytes(path("keep.TLX")), before);
    EXPECT_EQ(dataSet.Is_Valid(), 1);
    expectEntriesMatchRows(dataSet);
    EXPECT_EQ(dataSet.GetNumSchemes(), 2);
    // With the obstacle gone the same object can do the removal, so the failure has left no
    // half-made state behind.
    std::filesystem::remove(path("keep.TLX.New"));
    EXPECT_EQ(dataSet.RemoveScheme(0), 1);
    expectEntriesMatchRows(dataSet);
}

TEST_F(RemoveScheme, HeaderWhoseRecordDimensionIsNotTheFirstKeepsIt) {
    {
        TXDataSet dataSet(path("order").c_str(), nullptr, nullptr, 0);
        createSchemes(dataSet, {"a", "b", "c"});
    }
    // The same header written by another tool with TimeSteps declared last.
    const std::string cdl = path("order.cdl");
    // Turns the header into text so that its dimensions can be put in another order; ncgen makes
    // it binary again further down.
    ASSERT_EQ(quor_test::runCommand("ncdump '" + path("order.TLX") + "' > '" + cdl + "'").status,
              0);
    std::string text = fileBytes(cdl);
    // The line must match ncdump's output exactly. The count is 0 because these schemes have no
    // frames.
    const std::string unlimited = "\tTimeSteps = UNLIMITED ; // (0 currently)\n";
    const size_t at = text.find(unlimited);
    ASSERT_NE(at, std::string::npos) << text.substr(0, 400);
    text.erase(at, unlimited.size());
    // The place is searched for after the erase, since that moves the text behind it. Just before
    // "variables:" is the end of the dimension list.
    text.insert(text.find("variables:"), unlimited);
    // The stream is closed at the end of the statement, so the text is on disk when ncgen reads
    // it.
    std::ofstream(cdl) << text;
    ASSERT_EQ(quor_test::runCommand("ncgen -b -o '" + path("order.TLX") + "' '" + cdl + "'").status,
              0);

    TXDataSet dataSet(path("order").c_str(), 1);
    ASSERT_EQ(dataSet.Is_Valid(), 1) << latestMessage(dataSet.err);
    ASSERT_EQ(dataSet.RemoveScheme(1), 1) << latestMessage(dataSet.err);
    expectEntriesMatchRows(dataSet);
    int unlimitedId = -1, timeSteps = -1, schemes = -1;
    size_t length = 0;
    // Checks dimensions by name after the rebuild: the unlimited one must still be TimeSteps, and
    // MaxSchemes must keep its length. A copy that mixed up dimension ids would give one the size
    // of the other.
    nc_inq_unlimdim(dataSet.GetTxkaID(), &unlimitedId);
    nc_inq_dimid(dataSet.GetTxkaID(), "TimeSteps", &timeSteps);
    nc_inq_dimid(dataSet.GetTxkaID(), "MaxSchemes", &schemes);
    EXPECT_EQ(unlimitedId, timeSteps);
    nc_inq_dimlen(dataSet.GetTxkaID(), schemes, &length);
    int maxSchemes = 0;
    dataSet.GetDataSetParameters(&maxSchemes, nullptr, nullptr, nullptr, nullptr, nullptr);
    // The dimension is one longer than the number of schemes the data set reports as its maximum.
    EXPECT_EQ(length, static_cast<size_t>(maxSchemes + 1));
}

TEST_F(RemoveScheme, DecrementName) {
    TXDataSet dataSet(path("names").c_str(), nullptr, nullptr, 0);
    // A name that can be lowered gives 1 and keeps whatever follows its number; 10 to 9 also drops
    // a digit. A refused name gives -1 and is still copied out unchanged, so the output is usable
    // either way. Number 0 has nothing below it.
    const struct {
        const char* name;
        int result;
        const char* out;
    } cases[] = {{"Scheme-4--TimeStamp", 1, "Scheme-3--TimeStamp"},
                 {"Scheme-10--TimeStamp", 1, "Scheme-9--TimeStamp"},
                 {"Scheme-10", 1, "Scheme-9"},
                 {"SchemeNames", -1, "SchemeNames"},
                 {"Scheme-0", -1, "Scheme-0"},
                 {"Scheme-40", -1, "Scheme-40"},
                 {"Paths", -1, "Paths"}};
    for (const auto& c : cases) {
        char out[64];
        EXPECT_EQ(dataSet.DecrementName(c.name, out), c.result) << c.name;
        EXPECT_STREQ(out, c.out);
    }
}

// Schemes of the library's own kinds, with frames, for removals while some
// of them stay open.
struct RemoveOpenScheme : SchemeFixture {
    static float value(int scheme, int frame, int point) {
        // Scheme, frame and point take separate decimal places, so a value in the wrong place
        // tells where it came from: 2013 is scheme 2, frame 1, point 3. This holds for up to ten
        // points and a hundred frames.
        return 1000.0f * static_cast<float>(scheme) + 10.0f * static_cast<float>(frame) +
               static_cast<float>(point);
    }
    static void WriteFrame(TXGrid* grid, int scheme, int frame) {
        // The frame number isn't passed on, it just shapes the values, so calls for one grid have
        // to come in frame order.
        ASSERT_EQ(grid->StartFrameWrite(-1), 1) << latestMessage(grid->err);
        float values[6];
        for (int p = 0; p < 6; ++p)
            values[p] = value(scheme, frame, p);
        ASSERT_EQ(grid->WriteScalarArray("T", 0, -9, 0, -9, 0, 0, values), 1)
            << latestMessage(grid->err);
        // Times carry the scheme too: frame 0 of scheme 2 is stamped 201.
        ASSERT_EQ(grid->SetTimeStamp(100.0 * scheme + frame + 1), 1);
        ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    }
    // Checks, in another process, that a scheme holds `frames` frames of the
    // values and times of scheme number `scheme` as written.
    int ExpectInAnotherProcess(const char* name, int scheme, int frames) {
        const std::string header = path("Model");
        // A child process shares no open netCDF files with this one, so it sees what is on disk.
        // It reports through its exit code, with a different number for each kind of failure,
        // since a failed check in the child wouldn't reach the test.
        return inChild([&]() {
            TXDataSet reader(header.c_str(), 0);
            TXScheme* opened = reader.OpenScheme(name, 0);
            if (opened == nullptr) {
                std::fprintf(stderr, "%s: %s\n", name, latestMessage(reader.err).c_str());
                return 1;
            }
            if (opened->NumFrames() != frames) {
                std::fprintf(stderr, "%s: %d frames\n", name, opened->NumFrames());
                return 2;
            }
            const int id = opened->GetVarID("T", ~0u);
            for (int f = 0; f < frames; ++f) {
                float got[6];
                if (opened->ReadFrame(f, 2) != 1 ||
                    opened->GetVarAsScalar(id, 0, -9, 0, -9, 0, 0, got) != 1)
                    return 3;
                // Exact comparison works because the stamps are whole numbers, which a double
                // holds without rounding.
                if (opened->GetTime(f, nullptr) != 100.0 * scheme + f + 1)
                    return 4;
                for (int p = 0; p < 6; ++p)
                    if (got[p] != value(scheme, f, p)) {
                        std::fprintf(stderr, "%s frame %d point %d: %g\n", name, f, p,
                                     static_cast<double>(got[p]));
                        return 5;
                    }
            }
            return 0;
        });
    }
};

// A scheme that stays open behind a removed one takes the header ids of its
// new entry: its next frames go into its own rows, nobody else's.
TEST_F(RemoveOpenScheme, FramesOfASchemeBehindTheRemovedOneLandInItsOwnRows) {
    const char* names[4] = {"a", "b", "c", "d"};
    // The position in this array is the number a scheme was created with. Values and times go by
    // it even after a removal has renumbered the scheme.
    TXGrid* grids[4] = {};
    for (int s = 0; s < 4; ++s) {
        grids[s] = MakeGrid(names[s], 3, 2, 1);
        ASSERT_NE(grids[s], nullptr);
        ASSERT_EQ(grids[s]->DefineScalar("T", nullptr, nullptr, nullptr, 1), 3);
        ASSERT_EQ(grids[s]->EndDefine(), 1) << latestMessage(grids[s]->err);
        WriteFrame(grids[s], s, 0);
    }
    // The same object goes on writing after the removal. The pointer for b, the removed scheme,
    // isn't used again.
    TXGrid* kept = grids[2];
    ASSERT_EQ(dataSet->RemoveScheme(1), 1) << latestMessage(dataSet->err);
    ASSERT_EQ(dataSet->GetNumSchemes(), 3);
    EXPECT_STREQ(kept->GetEntryPrefix(), "Scheme-1");
    // Clears earlier entries so that the check below speaks for the two new frames alone.
    kept->err.KillErr(-9);
    WriteFrame(kept, 2, 1);
    WriteFrame(kept, 2, 2);
    EXPECT_EQ(kept->err.Is_Err(), 0) << latestMessage(kept->err);
    // Closes the files before another process reads them.
    dataSet.reset();

    EXPECT_EQ(ExpectInAnotherProcess("a", 0, 1), 0);
    // One frame from before the removal and two from after it. The values are still those of
    // scheme 2, though its entry is now Scheme-1.
    EXPECT_EQ(ExpectInAnotherProcess("c", 2, 3), 0);
    EXPECT_EQ(ExpectInAnotherProcess("d", 3, 1), 0);
    // Looks at the header row directly: 201 was written under the old number and moved along,
    // while 202 and 203 went through the new ids.
    const std::string dump = ncdumpVariable(path("Model.TLX"), "Scheme-1--TimeStamp");
    EXPECT_NE(dump.find("Scheme-1--TimeStamp = 201, 202, 203"), std::string::npos) << dump;
}

// A point scheme still in define mode behind a removed scheme writes its
// group names into its own entry's list when its definitions end.
TEST_F(RemoveOpenScheme, GroupNamesOfASchemeBehindTheRemovedOneGoToItsOwnList) {
    for (const char* name : {"a", "b"})
        ASSERT_NE(MakeDiscrete(name, 3), nullptr);
    TXDiscrete* kept = MakeDiscrete("c", 3);
    ASSERT_NE(kept, nullptr);
    // The group is defined before the removal but its name reaches the header when definitions
    // end, so the place to write it changes in between.
    ASSERT_GE(kept->DefineGroup("Wells", 2, 1, "wells"), 0) << latestMessage(kept->err);
    ASSERT_NE(MakeDiscrete("d", 3), nullptr);
    // c moves from entry 2 to entry 1 while still in define mode.
    ASSERT_EQ(dataSet->RemoveScheme(0), 1) << latestMessage(dataSet->err);
    ASSERT_EQ(kept->ConfigureLocations(0, 2, nullptr), 1) << latestMessage(kept->err);
    ASSERT_EQ(kept->EndDefine(), 1) << latestMessage(kept->err);
    dataSet.reset();

    const std::string out = runPython(R"(
import netCDF4
h = netCDF4.Dataset(')" + path("Model.TLX") +
                                      R"(')
for n in ('Scheme-0', 'Scheme-1', 'Scheme-2'):
    rows = netCDF4.chartostring(h.variables[n + '--GroupList'][:2])
    print(n, h.variables[n].SchemeName.rstrip('\x00'), list(rows))
)");
    // The neighbours' lists have to be blank. Names written through the old number would turn up
    // under d, which now has entry 2.
    EXPECT_EQ(out, "Scheme-0 b ['', '']\nScheme-1 c ['Wells', '']\nScheme-2 d ['', '']\n");
}

} // namespace
