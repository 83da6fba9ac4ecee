/*
 * Drives the flat functions, which name data sets and schemes by small integer identifiers, and
 * looks behind them into the two handle tables that map an identifier to its object. Success is
 * commonly 1; failure is -1 or a null pointer, with the reason in mGetError(). A data set must be
 * created or opened before its schemes, and closing it frees their identifiers too. Many
 * operations exist in two vocabularies, such as mCloseDataSet and mCloseDataFile, which work on
 * the same tables, so identifiers can be mixed between them.
 */
#include <gtest/gtest.h>
#include <netcdf.h>

#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "data_file_fixture.h"
#include "tolix/grid.h"
#include "tolix/handle_tables.h"
#include "tolix/scheme.h"
#include "tolix/scheme_kinds.h"
#include "tolix/tolixc.h"

namespace {

// A scratch folder, and every data set the flat functions left open closed
// again at the end.
struct FlatDataSets : DataFileFixture {
    // Runs before each test, and the tests count on it: several expect the first data set and the
    // first scheme to get identifier 0.
    FlatDataSets() { InitializeTolix(); }
    // Walks the whole capacity rather than the count, because closed data sets leave gaps among
    // the open ones. A derived destructor runs before its base's, so the files are closed before
    // the base fixture is torn down.
    ~FlatDataSets() override {
        auto& table = TXDataSetHandles();
        for (int id = 0; id < table.Capacity(); ++id)
            if (table.slots[static_cast<size_t>(id)] != nullptr)
                mCloseDataSet(id);
    }

    // Creates a file with overwriting allowed and returns its identifier. A failure is recorded
    // but does not stop the test, so callers that need the file check what follows.
    int createFile(const std::string& name) {
        // The value -7 is neither a usable identifier nor the -1 that failing calls write, so an
        // output that was never set is easy to tell.
        int id = -7;
        EXPECT_EQ(mCreateDataFile(path(name).c_str(), "Test Lab", 1, &id), 1) << mGetError();
        return id;
    }
    static std::string error() { return mGetError(); }
};

TEST_F(FlatDataSets, DataFileWithGridIsCatalogued) {
    TXUseLibrarySchemeKinds();
    const int file = createFile("model");
    ASSERT_EQ(file, 0);
    int grid = -7;
    ASSERT_EQ(mCreateGrid2(file, "Winds", nullptr, "Atmosphere", 4, 3, 2, "Test source",
                           "Test model", &grid),
              1)
        << error();
    EXPECT_EQ(grid, 0);
    // The table is read directly to show that identifier 0 leads to a real TXGrid object and not
    // just to a catalogue entry.
    TXScheme* scheme = TXSchemeHandles().slots.at(0);
    ASSERT_NE(scheme, nullptr);
    EXPECT_NE(dynamic_cast<TXGrid*>(scheme), nullptr);
    // One grid counts as one scheme and one grid, while the counts of the other kinds stay 0. The
    // Scheme and Dataset names of a call must give the same answer.
    EXPECT_EQ(mGetNumSchemes(file), 1);
    EXPECT_EQ(mGetNumDatasets(file), 1);
    EXPECT_EQ(mGetNumGrids(file), 1);
    EXPECT_EQ(mGetNumDiscs(file), 0);
    EXPECT_EQ(mGetNumParts(file), 0);
    EXPECT_STREQ(mGetSchemeType(file, 0), "Gridded");
    EXPECT_STREQ(mGetDatasetType(file, 0), "Gridded");
    EXPECT_STREQ(mGetSchemeName(file, 0), "Winds");
    EXPECT_STREQ(mGetDatasetTitle(file, 0), "Winds");
    EXPECT_STREQ(mGetGridName(file, 0), "Winds");
    EXPECT_EQ(mGetDiscName(file, 0), nullptr);

    // Closing the data file closes the scheme and frees its identifier.
    EXPECT_EQ(mCloseDataFile(file), 1);
    EXPECT_EQ(TXSchemeHandles().count, 0);
    EXPECT_EQ(IsSchemeIDBad(grid), 1);

    // After the close, the name and type can only come from the file, so reading them again shows
    // that the catalogue was written to disk. The name is given without ".TLX" and is still found.
    int reopened = -7;
    ASSERT_EQ(mOpenDataFile(path("model").c_str(), 0, &reopened), 1) << error();
    EXPECT_EQ(mGetNumSchemes(reopened), 1);
    EXPECT_STREQ(mGetSchemeName(reopened, 0), "Winds");
    EXPECT_STREQ(mGetSchemeType(reopened, 0), "Gridded");
    EXPECT_EQ(mIsLongFileName(reopened), 1);
}

TEST_F(FlatDataSets, NewSchemesSyncWhateverTheirEntrysUpdateTime) {
    // A scheme just created carries the update time its entry was written
    // with; a Sync that finds another time in the entry (a clock that ticked
    // in between, another process) takes the scheme in again, frames or not.
    TXUseLibrarySchemeKinds();
    const int file = createFile("fresh");
    int grid = -7, rain = -7;
    ASSERT_EQ(mCreateGrid2(file, "Winds", nullptr, "Atmosphere", 4, 3, 2, "s", "m", &grid), 1)
        << error();
    ASSERT_EQ(mCreateGrid2(file, "Rain", nullptr, "Atmosphere", 4, 3, 1, "s", "m", &rain), 1)
        << error();
    TXScheme* scheme = TXSchemeHandles().slots.at(static_cast<size_t>(grid));
    ASSERT_NE(scheme, nullptr);
    TXDataSet* dataSet = TXDataSetHandles().slots.at(static_cast<size_t>(file));
    ASSERT_NE(dataSet, nullptr);
    // The data set's own netCDF identifier lets the test read and change the header behind the
    // library's back while the file stays open.
    const int header = dataSet->GetTxkaID();
    int entry = -1;
    // The entry of the scheme with index 0 is a header variable named "Scheme-0", and its update
    // time is an attribute of that variable.
    ASSERT_EQ(nc_inq_varid(header, "Scheme-0", &entry), NC_NOERR);
    double stamp = 0.0;
    ASSERT_EQ(nc_get_att_double(header, entry, "LastUpdateTime", &stamp), NC_NOERR);
    // The comparison is exact because the object should hold the very number that was written, not
    // a second reading of the clock.
    EXPECT_EQ(stamp, scheme->GetLastUpdateTime());
    EXPECT_EQ(mSync(file), 1) << error();

    // Moving the stored time by five seconds forces the mismatch every run, without waiting for a
    // clock to tick. One double replaces one double, so netCDF accepts the change without entering
    // define mode.
    const double later = stamp + 5.0;
    ASSERT_EQ(nc_put_att_double(header, entry, "LastUpdateTime", NC_DOUBLE, 1, &later), NC_NOERR);
    EXPECT_EQ(mSync(file), 1) << error();
    // Renaming after the forced mismatch shows that the scheme taken in again is still usable, and
    // the last Sync that the rename leaves header and object in step.
    EXPECT_EQ(mChangeSchemeName(file, "Winds", "Showers"), 1) << error();
    EXPECT_EQ(mSync(file), 1) << error();
}

TEST_F(FlatDataSets, GridSizesComeFromTheirOwnArguments) {
    TXUseLibrarySchemeKinds();
    const int file = createFile("model");
    int first = -7, second = -7;
    // mCreateGrid takes one more number than mCreateGrid2, here 99, ahead of the three sizes. It
    // must not end up as a size, and 5, 4 and 3 all differ so that a shifted or swapped argument
    // shows.
    ASSERT_EQ(mCreateGrid(file, "A", nullptr, "Air", 99, 5, 4, 3, "s", "m", &first), 1) << error();
    ASSERT_EQ(mCreateGrid2(file, "B", nullptr, "Air", 5, 4, 3, "s", "m", &second), 1) << error();
    for (const int id : {first, second}) {
        int32_t nx = 0, ny = 0, nz = 0;
        TXSchemeHandles().slots.at(static_cast<size_t>(id))->GetNumPoints(0, &nx, &ny, &nz);
        EXPECT_EQ(nx, 5);
        EXPECT_EQ(ny, 4);
        EXPECT_EQ(nz, 3);
    }
}

TEST_F(FlatDataSets, BothVocabulariesWriteTheSameHeader) {
    // Two folders allow the same file name twice. ncdump prints the name and the header stores it,
    // so different names would make the dumps differ.
    std::filesystem::create_directory(path("a"));
    std::filesystem::create_directory(path("b"));
    int set = -1, file = -1;
    // The creation date is fixed, so two files made at different moments can be compared in full.
    ASSERT_EQ(mCreateDataSetCust(path("a/run").c_str(), "days since 2001-01-01 00:00:0.0 00:00",
                                 "Lab", 4, 3, 20, 5, 90, 40, 0, &set),
              1)
        << error();
    ASSERT_EQ(mCreateDataFileCust(path("b/run").c_str(), "days since 2001-01-01 00:00:0.0 00:00",
                                  "Lab", 4, 3, 20, 5, 90, 40, 0, &file),
              1)
        << error();
    // The vocabulary decides the class of the object: the data set call makes a plain TXDataSet,
    // the data file call a txDataFile_c.
    EXPECT_EQ(dynamic_cast<txDataFile_c*>(TXDataSetHandles().slots.at(static_cast<size_t>(set))),
              nullptr);
    EXPECT_NE(dynamic_cast<txDataFile_c*>(TXDataSetHandles().slots.at(static_cast<size_t>(file))),
              nullptr);
    // Each closes through the other vocabulary's close.
    EXPECT_EQ(mCloseDataFile(set), 1);
    EXPECT_EQ(mCloseDataSet(file), 1);
    // Both files are closed by now, so the full dumps, data included, compare finished files. The
    // check for MaxSchemes = 5 keeps two equally failed dumps from passing as equal.
    const std::string first = quor_test::runCommand("ncdump '" + path("a/run.TLX") + "'").output;
    const std::string second = quor_test::runCommand("ncdump '" + path("b/run.TLX") + "'").output;
    EXPECT_NE(first.find("MaxSchemes = 5"), std::string::npos) << first;
    EXPECT_EQ(first, second);

    int a = -1, b = -1;
    ASSERT_EQ(mCreateDataSet(path("a/plain").c_str(), "Lab", 0, &a), 1) << error();
    ASSERT_EQ(mCreateDataFile(path("b/plain").c_str(), "Lab", 0, &b), 1) << error();
    const std::string header = DataFileFixture::ncdumpHeader(path("a/plain.TLX"));
    EXPECT_NE(header.find("MaxSchemes = 33"), std::string::npos) << header;
    EXPECT_NE(header.find("MaxNameLength = 65"), std::string::npos) << header;
    // The plain creation calls take no date, so the two files may carry different times. This cuts
    // from ":CreationDate" up to the line's end and keeps the line break. The attribute must be
    // present, since erase throws when given npos as its start.
    const auto withoutDate = [](std::string text) {
        const size_t at = text.find(":CreationDate");
        return text.erase(at, text.find('\n', at) - at);
    };
    EXPECT_EQ(withoutDate(header), withoutDate(DataFileFixture::ncdumpHeader(path("b/plain.TLX"))));
}

TEST_F(FlatDataSets, HeaderPropertiesAreWrittenAndReadBack) {
    const int file = createFile("props");
    // The title and the data set name are one property under two names: what one call sets, the
    // other reads. The organization and the creator share a property in the same way, so "Field
    // Lab" replaces "Met Office".
    EXPECT_EQ(mChangeDFTitle(file, "Spring run"), 1);
    EXPECT_STREQ(mGetDFTitle(file), "Spring run");
    EXPECT_STREQ(mGetDSName(file), "Spring run");
    EXPECT_EQ(mChangeDSOrg(file, "Met Office"), 1);
    EXPECT_STREQ(mGetDSOrgName(file), "Met Office");
    EXPECT_EQ(mChangeDFCreator(file, "Field Lab"), 1);
    EXPECT_STREQ(mGetDFCreator(file), "Field Lab");
    // The last argument chooses between replacing (0) and appending (1). Appending puts a blank
    // between the parts, so "first" and "second" give "first second".
    EXPECT_EQ(mSetDSDescript(file, "first", 0), 1);
    EXPECT_EQ(mSetDFDescript(file, "second", 1), 1);
    EXPECT_STREQ(mGetDSDescript(file), "first second");
    EXPECT_STREQ(mGetDFDescript(file), "first second");
    // The numeric date follows the text: 2 January 1970 is one day after the start of 1970, or
    // 86400 seconds, and one minute past the start gives 60.
    const char* date = "seconds since 1970-01-02 00:00:0.000000 00:00";
    EXPECT_EQ(mChangeDFDate(file, date), 1);
    EXPECT_STREQ(mGetDSCreateDate(file), date);
    EXPECT_DOUBLE_EQ(mGetDFCreateDate(file), 86400.0);
    EXPECT_EQ(mChangeDSDate(file, "seconds since 1970-01-01 00:01:0.000000 00:00"), 1);
    EXPECT_DOUBLE_EQ(mGetDFCreateDate(file), 60.0);
    short a = 5, b = 5, c = 5;
    EXPECT_EQ(mGetModelsRunning(file, &a, &b, &c), 0);
    EXPECT_EQ(mSync(file), 1);
    // mMoveDataSet reports failure even for a valid data set.
    EXPECT_EQ(mMoveDataSet(file, "x", "y"), -1);
    EXPECT_EQ(mCloseDataFile(file), 1);

    // Reads the file after it was closed. For properties that were set more than once, the last
    // value must be the stored one.
    const std::string header = DataFileFixture::ncdumpHeader(path("props.TLX"));
    for (const char* line : {":NameOfDataSet = \"Spring run\"", ":OrganizationName = \"Field Lab\"",
                             ":Description = \"first second\"",
                             ":CreationDate = \"seconds since 1970-01-01 00:01:0.000000 00:00\""})
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
}

TEST_F(FlatDataSets, PathsAndTheirBudgets) {
    std::filesystem::create_directory(path("store"));
    const int file = createFile("paths");
    int count = -7;
    // A new file starts with one path, so the one added below gets index 1 and the count becomes
    // 2.
    EXPECT_EQ(mGetNumPaths(file, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(mAddPath(file, path("store").c_str()), 1); // the new path's index
    EXPECT_EQ(mGetNumPaths(file, &count), 1);
    EXPECT_EQ(count, 2);
    ASSERT_NE(mGetPath(file, 1), nullptr);
    EXPECT_NE(std::string(mGetPath(file, 1)).find("store\\"), std::string::npos);
    // The budget belongs to a single path and is kept apart from the space used, which stays 0
    // because no scheme has been stored there.
    EXPECT_EQ(mSetMaxPathSize(file, 1, 512.0f), 1);
    EXPECT_FLOAT_EQ(mGetMaxPathSize(file, 1), 512.0f);
    EXPECT_FLOAT_EQ(mGetPathSizeUsed(file, 1), 0.0f);
    // Index 5 is beyond the two paths. Each getter reports that in its own type: a null pointer
    // for text, -1 for a size.
    EXPECT_EQ(mGetPath(file, 5), nullptr);
    EXPECT_FLOAT_EQ(mGetMaxPathSize(file, 5), -1.0f);

    // Kept as a std::string copy, so the later comparison is with the text as it was and not with
    // a buffer that could have changed meanwhile.
    const std::string first = mGetPath(file, 0);
    std::filesystem::create_directory(path("other"));
    // A 16-bit index that a wider one would wrap onto is refused, and path 0
    // stays as it was.
    EXPECT_EQ(mChangePathI(file, 65536, path("other").c_str()), -1);
    // The message shows the number as the caller gave it. Cut to 16 bits, 65536 is 0, which would
    // have been a valid index.
    EXPECT_EQ(error(), "Path index 65536 is out of range.");
    EXPECT_EQ(mGetPath(file, 0), first);
    EXPECT_EQ(mChangePathI(file, 1, path("other").c_str()), 1) << error();
    EXPECT_NE(std::string(mGetPath(file, 1)).find("other\\"), std::string::npos);
    // This form finds the path to change by its present text, so a text that is not in the list is
    // an error even though the new folder exists.
    EXPECT_EQ(mChangePath(file, "no such path", path("store").c_str()), -1);
    EXPECT_NE(error().find("no such path not in PathList"), std::string::npos) << error();
}

TEST_F(FlatDataSets, SchemesOfEveryKindAreCreatedOpenedRenamedAndRemoved) {
    // The test kind stands in for every kind: it opens without files.
    const int file = createFile("kinds");
    int ids[4] = {-7, -7, -7, -7};
    ASSERT_EQ(mCreateGrid2(file, "G", nullptr, "c", 2, 2, 1, "s", "m", &ids[0]), 1) << error();
    ASSERT_EQ(mCreateDisc(file, "D", nullptr, "c", 10, "s", "m", &ids[1]), 1) << error();
    ASSERT_EQ(mCreatePart(file, "P", nullptr, "c", 10, "s", "m", &ids[2]), 1) << error();
    ASSERT_EQ(mCreateTIN(file, "T", nullptr, "c", "s", "m", &ids[3]), 1) << error();
    // Identifiers are given out in rising order across all kinds, so the fourth scheme gets 3.
    EXPECT_EQ(ids[3], 3);
    EXPECT_EQ(TXSchemeHandles().count, 4);
    EXPECT_EQ(mGetNumSchemes(file), 4);
    EXPECT_EQ(mGetNumDiscs(file), 1);
    EXPECT_EQ(mGetNumParts(file), 1);
    // Lookups by kind count only within that kind: the particle scheme is number 2 among all
    // schemes but number 0 among particles.
    EXPECT_STREQ(mGetPartName(file, 0), "P");
    EXPECT_STREQ(mGetDiscName(file, 0), "D");
    EXPECT_STREQ(mGetSchemeType(file, 3), "TIN");

    // Opening a scheme that is open gives the same object under a new
    // identifier.
    int byName = -7, byIndex = -7;
    ASSERT_EQ(mOpenScheme(file, "D", &byName), 1) << error();
    ASSERT_EQ(mOpenDatasetI(file, 1, &byIndex), 1) << error();
    EXPECT_EQ(TXSchemeHandles().slots.at(static_cast<size_t>(byName)),
              TXSchemeHandles().slots.at(static_cast<size_t>(ids[1])));
    // Four creations and two further opens hold six slots, although only four scheme objects
    // exist.
    EXPECT_EQ(TXSchemeHandles().count, 6);

    EXPECT_EQ(mChangeSchemeName(file, "G", "Grid"), 1) << error();
    // Names are unique within a data set, so taking the name of another scheme is refused and
    // "Grid" stays.
    EXPECT_EQ(mChangeDatasetName(file, "Grid", "D"), -1);
    EXPECT_STREQ(mGetSchemeName(file, 0), "Grid");

    // Removing a scheme frees every identifier of it.
    EXPECT_EQ(mRemoveDataset(file, "D"), 1) << error();
    EXPECT_EQ(IsSchemeIDBad(ids[1]), 1);
    EXPECT_EQ(IsSchemeIDBad(byName), 1);
    EXPECT_EQ(IsSchemeIDBad(byIndex), 1);
    // "D" held three of the six identifiers, so three remain. The data set itself loses one scheme
    // of four, which also leaves three.
    EXPECT_EQ(TXSchemeHandles().count, 3);
    EXPECT_EQ(mGetNumSchemes(file), 3);

    // The data set is valid here, so a scheme that cannot be found sets the output to -1. An
    // invalid data set identifier leaves the output as it was, as a later test shows.
    int missing = -7;
    EXPECT_EQ(mOpenDatasetN(file, "D", &missing), -1);
    EXPECT_EQ(missing, -1);
    EXPECT_NE(error().find("D is not a SchemeName"), std::string::npos) << error();
    EXPECT_EQ(mOpenSchemeI(file, 9, &missing), -1);
    EXPECT_EQ(missing, -1);

    EXPECT_EQ(mCloseDataSet(file), 1);
    EXPECT_EQ(TXSchemeHandles().count, 0);
}

TEST_F(FlatDataSets, SchemeDeletedThroughItsClassLeavesNoIdentifier) {
    TXUseLibrarySchemeKinds();
    const int file = createFile("direct");
    int first = -1, second = -1;
    ASSERT_EQ(mCreateGrid2(file, "G", nullptr, "c", 2, 2, 1, "s", "m", &first), 1) << error();
    ASSERT_EQ(mOpenScheme(file, "G", &second), 1) << error();
    // Deletes the object directly, without any flat call. Both identifiers point to it, so both
    // slots must be emptied or the second would be left dangling.
    delete TXSchemeHandles().slots.at(static_cast<size_t>(first));
    EXPECT_EQ(TXSchemeHandles().count, 0);
    EXPECT_EQ(mIsValid(second), -1);
    EXPECT_EQ(error(), "Scheme ID " + std::to_string(second) + " is invalid.");
    // Only the open object is gone; the scheme's entry in the data set remains.
    EXPECT_EQ(mGetNumSchemes(file), 1);
    EXPECT_EQ(mCloseDataSet(file), 1);
}

TEST_F(FlatDataSets, ClosingDataSetsWithOpenSchemesNeverFillsTheSchemeTable) {
    // The scheme table has 100 slots, so losing one in each round would make round 100 fail. 150
    // rounds go well past that. The same name can be used each time because overwriting is
    // allowed.
    for (int round = 0; round < 150; ++round) {
        int file = -1, scheme = -1;
        ASSERT_EQ(mCreateDataFile(path("cycle").c_str(), "Lab", 1, &file), 1) << error();
        ASSERT_EQ(mCreateGrid2(file, "G", nullptr, "c", 2, 2, 1, "s", "m", &scheme), 1)
            << "round " << round << ": " << error();
        ASSERT_EQ(mCloseDataSet(file), 1);
        ASSERT_EQ(TXSchemeHandles().count, 0);
    }
}

TEST_F(FlatDataSets, TablesStopAtOneHundred) {
    const int file = createFile("full");
    for (int i = 0; i < 100; ++i) {
        int scheme = -1;
        // A failing open is tried before each successful one. If it kept a slot, the identifier
        // checked at the end of the round would run ahead of i.
        ASSERT_EQ(mOpenSchemeI(file, -1, &scheme), -1); // no scheme 0 yet: no slot used
        ASSERT_EQ(scheme, -1);
        // The first round creates the only scheme and the later ones open it again, so the table
        // fills with 100 identifiers of one object.
        if (i == 0)
            ASSERT_EQ(mCreateGrid2(file, "G", nullptr, "c", 2, 2, 1, "s", "m", &scheme), 1);
        else
            ASSERT_EQ(mOpenSchemeI(file, 0, &scheme), 1) << error();
        ASSERT_EQ(scheme, i);
    }
    // Starts at 5 so that the -1 written for the full table can be seen.
    int scheme = 5;
    EXPECT_EQ(mOpenSchemeI(file, 0, &scheme), -1);
    EXPECT_EQ(scheme, -1);
    EXPECT_EQ(mCloseDataSet(file), 1);
    EXPECT_EQ(TXSchemeHandles().count, 0);

    // The data set from the first half is closed, so its slot is free again and the identifiers
    // start at 0. All 100 stay open until the fixture closes them.
    for (int i = 0; i < 100; ++i) {
        int id = -1;
        ASSERT_EQ(mCreateDataSet(path("set" + std::to_string(i)).c_str(), "Lab", 1, &id), 1)
            << error();
        ASSERT_EQ(id, i);
    }
    int id = 5;
    EXPECT_EQ(mCreateDataSet(path("one-too-many").c_str(), "Lab", 1, &id), -1);
    EXPECT_EQ(id, -1);
    // A full table is noticed before the file is created, so nothing is left on disk.
    EXPECT_FALSE(std::filesystem::exists(path("one-too-many.TLX")));
}

TEST_F(FlatDataSets, FileThatIsNoDataFileUsesNoSlot) {
    {
        // The inner scope closes the stream, so the text is on disk before the library tries to
        // open it.
        std::ofstream text(path("notes.TLX"));
        text << "just some text\n";
    }
    // A netCDF file that is neither a header nor a scheme file.
    const std::string plain = path("plain.nc");
    int ncid = -1, dim = -1;
    ASSERT_EQ(nc_create(plain.c_str(), NC_CLOBBER, &ncid), NC_NOERR);
    nc_def_dim(ncid, "x", 2, &dim);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
    // No data set has been opened in this test, so the count is 0 and the first free slot is 0.
    const int before = TXDataSetHandles().count;
    // Four ways to fail: a file that is not netCDF, a netCDF file with other contents, a file that
    // does not exist, and a name of 600 characters.
    for (const std::string& name :
         {path("notes.TLX"), plain, path("absent"), std::string(600, 'x')}) {
        int id = 5;
        EXPECT_EQ(mOpenDataFile(name.c_str(), 0, &id), -1) << name;
        EXPECT_EQ(id, -1);
        EXPECT_NE(error(), "No Error Reported");
        EXPECT_EQ(TXDataSetHandles().count, before);
        // GetNewDataSetID only reports the first free slot and does not take it, which is why it
        // gives 0 on every pass.
        EXPECT_EQ(GetNewDataSetID(), 0);
    }
    int id = 5;
    EXPECT_EQ(mOpenTolix(nullptr, 0, &id), -1);
    EXPECT_NE(error().find("DSName may not be NULL"), std::string::npos) << error();
}

// The header keeps each limit as a dimension one longer than the limit, so
// the largest int is no limit at all: it is refused like a limit below 1,
// and the smallest limits still make a data file.
TEST_F(FlatDataSets, CustomLimitsOutsideTheirRangeAreRefused) {
    struct Case {
        const char* name;
        int schemes, paths, variables, vectors, pathName, nameLength;
        int expected;
    };
    // Each refused row has a single bad value among the defaults, so a failure points to one
    // limit. The last row sets every limit to 1, the lowest value accepted.
    const Case cases[] = {
        {"schemes", INT_MAX, 16, 100, 30, 128, 64, -1},
        {"paths", 32, INT_MAX, 100, 30, 128, 64, -1},
        {"variables", 32, 16, INT_MAX, 30, 128, 64, -1},
        {"vectors", 32, 16, 100, INT_MAX, 128, 64, -1},
        {"path names", 32, 16, 100, 30, INT_MAX, 64, -1},
        {"names", 32, 16, 100, 30, 128, INT_MAX, -1},
        {"none", 0, 16, 100, 30, 128, 64, -1},
        {"smallest", 1, 1, 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        int id = 5;
        EXPECT_EQ(mCreateDataFileCust(path(std::string("limits ") + c.name).c_str(), nullptr, "Lab",
                                      c.schemes, c.paths, c.variables, c.vectors, c.pathName,
                                      c.nameLength, 1, &id),
                  c.expected)
            << c.name << ": " << error();
        // A refusal must also reset the output from 5 to -1. The accepted case is closed here so
        // that it holds no slot.
        if (c.expected == -1) {
            EXPECT_EQ(id, -1) << c.name;
            EXPECT_NE(error().find("invalid limits"), std::string::npos)
                << c.name << ": " << error();
        } else {
            EXPECT_EQ(mCloseDataFile(id), 1) << c.name;
        }
    }
}

TEST_F(FlatDataSets, NullOutputsAreRefused) {
    EXPECT_EQ(mCreateDataFile(path("never").c_str(), "Lab", 1, nullptr), -1);
    EXPECT_EQ(error(), "NULL pointer passed for the data-set identifier.");
    // The output pointer is checked before any work is done. Otherwise a file would exist with no
    // identifier to close it by.
    EXPECT_FALSE(std::filesystem::exists(path("never.TLX")));
    EXPECT_EQ(mOpenDataSet(path("never").c_str(), 0, nullptr), -1);

    const int file = createFile("nulls");
    EXPECT_EQ(mGetNumPaths(file, nullptr), -1);
    EXPECT_EQ(error(), "NULL pointer passed for the path count.");
    EXPECT_EQ(mCreateGrid2(file, "G", nullptr, "c", 2, 2, 1, "s", "m", nullptr), -1);
    EXPECT_EQ(error(), "NULL pointer passed for the scheme identifier.");
    // The same holds for schemes: the refused grid was never entered in the data set.
    EXPECT_EQ(mGetNumSchemes(file), 0);
    EXPECT_EQ(mOpenScheme(file, "G", nullptr), -1);
}

TEST_F(FlatDataSets, NullInputTextsAreNamedInTheErrorText) {
    const int file = createFile("nulls");
    int scheme = 7;
    EXPECT_EQ(mOpenScheme(file, nullptr, &scheme), -1);
    EXPECT_EQ(error(), "NULL pointer passed for the scheme name.");
    // mOpenScheme checks the name before it touches the output, so the 7 survives.
    EXPECT_EQ(scheme, 7);
    EXPECT_EQ(mChangeDFTitle(file, nullptr), -1);
    EXPECT_EQ(error(), "NULL pointer passed for the title.");
    EXPECT_EQ(mCreateGrid2(file, nullptr, nullptr, "c", 1, 1, 1, "s", "m", &scheme), -1);
    EXPECT_NE(error().find("Scheme Name and Type must be non-null"), std::string::npos) << error();
    // mCreateGrid2 gets further before it finds the null name, and by then the output has been set
    // to -1. Callers cannot rely on one rule for outputs after a null text.
    EXPECT_EQ(scheme, -1);
    EXPECT_EQ(mRemoveScheme(file, nullptr), -1);
    EXPECT_NE(error().find("Scheme"), std::string::npos) << error();
    EXPECT_EQ(mChangeSchemeName(file, "x", nullptr), -1);
    EXPECT_NE(error(), "No Error Reported");
}

TEST_F(FlatDataSets, BadDataSetIdentifiersFailWithTheirMessage) {
    // One data set stays open throughout, so the calls below fail because of the identifier and
    // not because the table is empty.
    const int open = createFile("open");
    const int closed = createFile("closed");
    ASSERT_EQ(mCloseDataSet(closed), 1);
    // Each call returns true when it reported failure the way its type does.
    const std::vector<std::pair<const char*, std::function<bool(int)>>> calls = {
        {"mCloseDataSet", [](int d) { return mCloseDataSet(d) == -1; }},
        {"mChangeDSDate", [](int d) { return mChangeDSDate(d, "now") == -1; }},
        {"mChangeDSOrg", [](int d) { return mChangeDSOrg(d, "x") == -1; }},
        {"mChangeDFTitle", [](int d) { return mChangeDFTitle(d, "x") == -1; }},
        {"mSetDSDescript", [](int d) { return mSetDSDescript(d, "x", 0) == -1; }},
        {"mGetDSDescript", [](int d) { return mGetDSDescript(d) == nullptr; }},
        {"mGetDSName", [](int d) { return mGetDSName(d) == nullptr; }},
        {"mGetDSCreateDate", [](int d) { return mGetDSCreateDate(d) == nullptr; }},
        {"mGetDFCreateDate", [](int d) { return mGetDFCreateDate(d) == -1.0; }},
        {"mGetDSOrgName", [](int d) { return mGetDSOrgName(d) == nullptr; }},
        {"mGetModelsRunning",
         [](int d) { return mGetModelsRunning(d, nullptr, nullptr, nullptr) == -1; }},
        {"mChangeFileNameFormat", [](int d) { return mChangeFileNameFormat(d, 0) == -1; }},
        {"mIsLongFileName", [](int d) { return mIsLongFileName(d) == -1; }},
        {"mSync", [](int d) { return mSync(d) == -1; }},
        {"mMoveDataSet", [](int d) { return mMoveDataSet(d, "a", "b") == -1; }},
        {"mAddPath", [](int d) { return mAddPath(d, ".") == -1; }},
        {"mChangePath", [](int d) { return mChangePath(d, "a", "b") == -1; }},
        {"mChangePathI", [](int d) { return mChangePathI(d, 0, "b") == -1; }},
        {"mGetPath", [](int d) { return mGetPath(d, 0) == nullptr; }},
        {"mGetNumPaths",
         [](int d) {
             // The starting value 7 must survive, which shows that the identifier is checked
             // before the output is written.
             int n = 7;
             return mGetNumPaths(d, &n) == -1 && n == 7;
         }},
        {"mSetMaxPathSize", [](int d) { return mSetMaxPathSize(d, 0, 1.0f) == -1; }},
        {"mGetMaxPathSize", [](int d) { return mGetMaxPathSize(d, 0) == -1.0f; }},
        {"mGetPathSizeUsed", [](int d) { return mGetPathSizeUsed(d, 0) == -1.0f; }},
        {"mGetNumSchemes", [](int d) { return mGetNumSchemes(d) == -1; }},
        {"mGetNumGrids", [](int d) { return mGetNumGrids(d) == -1; }},
        {"mGetNumDiscs", [](int d) { return mGetNumDiscs(d) == -1; }},
        {"mGetNumParts", [](int d) { return mGetNumParts(d) == -1; }},
        {"mGetSchemeType", [](int d) { return mGetSchemeType(d, 0) == nullptr; }},
        {"mGetSchemeName", [](int d) { return mGetSchemeName(d, 0) == nullptr; }},
        {"mGetGridName", [](int d) { return mGetGridName(d, 0) == nullptr; }},
        {"mGetPartName", [](int d) { return mGetPartName(d, 0) == nullptr; }},
        {"mGetDiscName", [](int d) { return mGetDiscName(d, 0) == nullptr; }},
        {"mRemoveScheme", [](int d) { return mRemoveScheme(d, "x") == -1; }},
        {"mChangeSchemeName", [](int d) { return mChangeSchemeName(d, "x", "y") == -1; }},
        // A bad data set leaves the scheme identifier output as it was.
        {"mCreateGrid2",
         [](int d) {
             int s = 7;
             return mCreateGrid2(d, "G", nullptr, "c", 1, 1, 1, "s", "m", &s) == -1 && s == 7;
         }},
        {"mCreateDisc",
         [](int d) {
             int s = 7;
             return mCreateDisc(d, "D", nullptr, "c", 1, "s", "m", &s) == -1 && s == 7;
         }},
        {"mCreateTIN",
         [](int d) {
             int s = 7;
             return mCreateTIN(d, "T", nullptr, "c", "s", "m", &s) == -1 && s == 7;
         }},
        {"mOpenScheme",
         [](int d) {
             int s = 7;
             return mOpenScheme(d, "G", &s) == -1 && s == 7;
         }},
        {"mOpenSchemeI",
         [](int d) {
             int s = 7;
             return mOpenSchemeI(d, 0, &s) == -1 && s == 7;
         }},
    };
    // The four values cover different reasons to refuse: negative, once used but closed, inside
    // the table of 100 but never used, and beyond its end.
    for (const int bad : {-1, closed, 99, 1000}) {
        for (const auto& [name, call] : calls) {
            EXPECT_TRUE(call(bad)) << name << " with " << bad;
            // The text is read straight after the call, because it belongs to the latest failure.
            // All functions share one wording that names the number passed in.
            EXPECT_EQ(error(), "DataSet ID " + std::to_string(bad) + " is invalid.") << name;
        }
    }
    // None of the failing create calls reached the data set that was open.
    EXPECT_EQ(mGetNumSchemes(open), 0);
}

} // namespace
