/*
 * Creates real data sets in a scratch folder, puts them through backup, restore, renaming,
 * reopening and changes of text, version level and name format, and checks both the answers and
 * the files left on disk. Most tests follow one path: create a data set, add schemes with
 * CreateGrid, run the operation, then call expectIntact with the number of schemes that must
 * remain. That helper compares the rows held in memory with the entries read through the header's
 * current ID, so a stale ID or a lost entry shows up. Failing operations are checked by their
 * return value and usually by the latest message or code in the data set's err, and some tests
 * open a second data set on the same file to see what was really stored.
 */
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data_file_fixture.h"
#include "header_io_probe.h"
#include "tolix/data_set.h"
#include "tolix/file_names.h"
#include "tolix/tolixc.h"

namespace {

using Maintenance = DataFileFixture;

// Every file the header names (the header itself) exists, and every entry
// holds the name of its row.
void expectIntact(TXDataSet& dataSet, int schemes) {
    // A failed ASSERT in this helper leaves only the helper; the calling test carries on with its
    // next line.
    ASSERT_EQ(dataSet.Is_Valid(), 1) << DataFileFixture::latestMessage(dataSet.err);
    ASSERT_EQ(dataSet.GetNumSchemes(), schemes);
    // GetFullCurrentPath is given no size, so this array has to be large enough for the whole
    // path.
    char full[600];
    dataSet.GetFullCurrentPath(full);
    std::string native = full;
    // The path can hold backslashes, which a POSIX file system takes as ordinary characters of a
    // name, so they become slashes before the look-up.
    for (char& c : native)
        if (c == '\\')
            c = '/';
    EXPECT_TRUE(std::filesystem::exists(native)) << native;
    for (int i = 0; i < schemes; ++i) {
        const TXSchemeInfo_c* record = dataSet.GetSchemeInfo(i);
        ASSERT_NE(record, nullptr);
        // The left side is read from the header file through its ID and the right side comes from
        // memory, so the two agree only if the ID is live and the entry belongs to this row.
        EXPECT_EQ(entryText(dataSet.GetTxkaID(), record->entryName, "SchemeName"),
                  record->schemeName);
    }
    for (int i = 0; i < dataSet.GetNumPaths(); ++i) {
        std::string folder = dataSet.GetPath(i);
        for (char& c : folder)
            if (c == '\\')
                c = '/';
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    }
}

TEST_F(Maintenance, BackupAndRestoreRoundTrip) {
    TXDataSet dataSet(path("run1").c_str(), nullptr, nullptr, 0);
    ASSERT_NE(dataSet.CreateGrid("a", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    const int id = dataSet.MakeBackup();
    EXPECT_GE(id, 0);
    // The value returned is the ID the data set uses from here on; an ID kept from before the
    // backup must not be relied on.
    EXPECT_EQ(dataSet.GetTxkaID(), id);
    EXPECT_EQ(fileBytes(path("run1.TLX.bak")), fileBytes(path("run1.TLX")));
    expectIntact(dataSet, 1);

    // Scheme "b" and the new description come after the backup, so the restore has to take the
    // count from 2 back to 1.
    ASSERT_NE(dataSet.CreateGrid("b", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    ASSERT_EQ(dataSet.Describe("changed", 0), 1);
    expectIntact(dataSet, 2);
    EXPECT_GE(dataSet.RestoreBackup(), 0);
    expectIntact(dataSet, 1);
    EXPECT_FALSE(std::filesystem::exists(path("run1.TLX.bak")));
    // The restore used up the backup file, so there is nothing left to remove and the call answers
    // -1.
    EXPECT_EQ(dataSet.RemoveBackup(), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "Unable to remove Backup DataSet");

    // After a restore the data set goes on working.
    ASSERT_NE(dataSet.CreateGrid("c", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    expectIntact(dataSet, 2);
    EXPECT_GE(dataSet.MakeBackup(), 0);
    EXPECT_EQ(dataSet.RemoveBackup(), 1);
    EXPECT_FALSE(std::filesystem::exists(path("run1.TLX.bak")));
    TXDataSet reopened(path("run1").c_str(), 0);
    expectIntact(reopened, 2);
    // Index 1 is "c" and not "b": the restore dropped "b", and the next scheme created took its
    // place.
    EXPECT_STREQ(reopened.GetSchemeName(1), "c");

    // A restore without a backup reports and keeps the header usable.
    EXPECT_EQ(dataSet.RestoreBackup(), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "Unable restore Backup DataSet");
    expectIntact(dataSet, 2);
}

TEST_F(Maintenance, FailedBackupKeepsTheHeaderUsable) {
    TXDataSet dataSet(path("nobak").c_str(), nullptr, nullptr, 0);
    ASSERT_NE(dataSet.CreateGrid("a", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    // A folder standing at the backup's name makes the backup fail without touching the header
    // itself.
    std::filesystem::create_directories(path("nobak.TLX.bak"));
    EXPECT_EQ(dataSet.MakeBackup(), -1);
    EXPECT_EQ(latestMessage(dataSet.err), "Unable to Backup the DataSet");
    expectIntact(dataSet, 1);
    ASSERT_NE(dataSet.CreateGrid("b", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    expectIntact(dataSet, 2);
}

TEST_F(Maintenance, BackupCutShortKeepsTheEarlierBackup) {
    {
        // The inner block closes the data set before the backup's bytes are read and the process
        // forks, so the child opens the header afresh. The backup holds only "a", while the header
        // goes on to hold "a" and "b".
        TXDataSet dataSet(path("cut").c_str(), nullptr, nullptr, 0);
        ASSERT_NE(dataSet.CreateGrid("a", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
        ASSERT_GE(dataSet.MakeBackup(), 0);
        ASSERT_NE(dataSet.CreateGrid("b", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    }
    const std::string earlier = fileBytes(path("cut.TLX.bak"));
    ASSERT_FALSE(earlier.empty());
    // A child process may write files only half the header's size, so that
    // its copy of the header stops part-way.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // By default SIGXFSZ ends a process that writes past its limit. Ignored, it lets the write
        // fail with an error instead, so MakeBackup can return -1.
        std::signal(SIGXFSZ, SIG_IGN);
        // For a header of 8000 bytes the limit is 4000, so a full copy cannot be written. The
        // limit holds for the child alone.
        const rlim_t limit = std::filesystem::file_size(path("cut.TLX")) / 2;
        const rlimit cap{limit, limit};
        setrlimit(RLIMIT_FSIZE, &cap);
        TXDataSet dataSet(path("cut").c_str(), 1);
        const int made = dataSet.MakeBackup();
        // A failed expectation in the child would not reach the parent's test result, so the
        // outcome is gathered here and handed over as the exit status.
        const bool usable = dataSet.Is_Valid() == 1 && dataSet.GetNumSchemes() == 2;
        // _exit runs no destructors or exit handlers, so the child neither cleans up the fixture
        // that the parent still needs nor goes on to run further tests.
        _exit(made == -1 && usable ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only after a normal exit, so a child ended by a signal stops the
    // test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fileBytes(path("cut.TLX.bak")) == earlier) << "the earlier backup was changed";
    EXPECT_FALSE(std::filesystem::exists(path("cut.TLX.bak.New")));
    TXDataSet dataSet(path("cut").c_str(), 1);
    // One scheme after the restore shows that the earlier backup was still complete, since the
    // header had two before it.
    EXPECT_GE(dataSet.RestoreBackup(), 0);
    expectIntact(dataSet, 1);
}

TEST_F(Maintenance, RenamingTheHeaderFile) {
    TXDataSet dataSet(path("before").c_str(), nullptr, nullptr, 0);
    ASSERT_NE(dataSet.CreateGrid("a", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    // The new name is given without folder or ending; the header stays in its folder and becomes
    // "after.TLX".
    ASSERT_EQ(dataSet.RenameDataSetFile("after"), 1) << latestMessage(dataSet.err);
    EXPECT_STREQ(dataSet.GetFileName(), "after.TLX");
    EXPECT_FALSE(std::filesystem::exists(path("before.TLX")));
    expectIntact(dataSet, 1);
    EXPECT_EQ(dataSet.GetWriteFlag(), 1);

    // An unrelated file of the new name is kept, and so is the header.
    std::ofstream(path("taken.TLX")) << "someone else's file";
    EXPECT_EQ(dataSet.RenameDataSetFile("taken"), -1);
    EXPECT_EQ(latestCode(dataSet.err), 20);
    EXPECT_EQ(fileBytes(path("taken.TLX")), "someone else's file");
    EXPECT_STREQ(dataSet.GetFileName(), "after.TLX");
    expectIntact(dataSet, 1);
    EXPECT_EQ(dataSet.RenameDataSetFile(nullptr), -1);

    txDataFile_c wrapper;
    ASSERT_EQ(wrapper.Create(path("wrapped").c_str(), nullptr, 0), 1);
    EXPECT_EQ(wrapper.RenameFile("unwrapped"), 1);
    EXPECT_TRUE(std::filesystem::exists(path("unwrapped.TLX")));
}

TEST_F(Maintenance, ReopenSyncAndVersionLevel) {
    TXDataSet dataSet(path("sync").c_str(), nullptr, nullptr, 0);
    // The cast is unchecked. It relies on CreateGrid making the fixture's own kind of scheme,
    // whose counters are read below.
    auto* scheme = static_cast<TestSchemeKind*>(
        dataSet.CreateGrid("a", nullptr, nullptr, 2, 2, 2, nullptr, nullptr));
    ASSERT_NE(scheme, nullptr);
    dataSet.CreateGrid("b", nullptr, nullptr, 2, 2, 2, nullptr, nullptr);
    // Scheme "b" is closed here while "a" stays open, so the calls below meet one scheme of each
    // state.
    delete dataSet.GetSchemeInfo(1)->openScheme;

    // With -3 the data set stays writable, whereas the reopening with 0 further down makes it read
    // only.
    EXPECT_GE(dataSet.ReOpenDS(-3), 0);
    EXPECT_EQ(dataSet.GetWriteFlag(), 1);
    // A scheme that stays open across the reopening must take over the header's new ID, or its
    // later calls would go to a closed file.
    EXPECT_EQ(scheme->HeaderFileID(), dataSet.GetTxkaID());
    EXPECT_EQ(dataSet.Sync(), 1);
    EXPECT_EQ(scheme->syncCalls, 1);

    EXPECT_EQ(dataSet.SetVL(5), 1);
    EXPECT_EQ(scheme->lastVersion, 5);
    EXPECT_EQ(dataSet.GetSchemeInfo(1)->openScheme, nullptr); // opened for it, closed again
    // 100 is accepted but not stored as given: the open scheme and the header both receive 2407.
    EXPECT_EQ(dataSet.SetVL(100), 1);
    EXPECT_EQ(scheme->lastVersion, 2407);
    EXPECT_NE(ncdumpHeader(path("sync.TLX")).find(":TXKA = 2407s ;"), std::string::npos);

    EXPECT_GE(dataSet.ReOpenDS(0), 0);
    EXPECT_EQ(dataSet.GetWriteFlag(), 0);
    EXPECT_EQ(dataSet.ChangeOrganization("read only"), -1);
    EXPECT_EQ(TXCheckVersion(path("sync.TLX").c_str()), 7);
}

TEST_F(Maintenance, DescriptionNameDateAndOrganization) {
    TXDataSet dataSet(path("texts").c_str(), nullptr, nullptr, 0);
    EXPECT_EQ(dataSet.Describe("first", 0), 1);
    EXPECT_EQ(dataSet.Describe("more", 1), 1);
    EXPECT_STREQ(dataSet.GetDescription(), "first more");
    // A description has room for 259 characters: a longer one, also after
    // appending, is refused whole and the present one stays.
    struct Long {
        std::string text;
        int append;
        int result;
        std::string description;
    } longer[] = {
        {std::string(400, 'd'), 0, -1, "first more"},
        {std::string(260, 'd'), 0, -1, "first more"},
        {std::string(259, 'd'), 0, 1, std::string(259, 'd')},
        {"e", 1, -1, std::string(259, 'd')},
    };
    // The rows build on each other in one data set. The third stores exactly 259 characters, so in
    // the fourth even the single "e" goes past the limit and the 259 stay.
    for (const Long& c : longer) {
        EXPECT_EQ(dataSet.Describe(c.text.c_str(), c.append), c.result) << c.text.size();
        EXPECT_EQ(std::string(dataSet.GetDescription()), c.description) << c.text.size();
        if (c.result == -1) {
            // rfind with position 0 can match only at the start, so this tests how the message
            // begins and leaves its remaining words free.
            EXPECT_EQ(latestMessage(dataSet.err).rfind("Description too long", 0), 0u)
                << latestMessage(dataSet.err);
            EXPECT_EQ(latestCode(dataSet.err), 32);
        }
    }
    EXPECT_EQ(dataSet.ChangeName("x"), 1);
    EXPECT_EQ(dataSet.ChangeName("a much longer name"), 1);
    EXPECT_EQ(dataSet.ChangeName(nullptr), -1);
    EXPECT_EQ(dataSet.ChangeDate("now"), 1);
    EXPECT_STREQ(dataSet.GetCreationDate(), "now");
    EXPECT_EQ(dataSet.ChangeDate(nullptr), 1);
    EXPECT_EQ(std::string(dataSet.GetCreationDate()).rfind("NoOffset since ", 0), 0u);
    EXPECT_EQ(dataSet.ChangeOrganization(nullptr), 1);

    // The first data set is still open, so the texts must already be readable from the file
    // without closing it.
    TXDataSet reopened(path("texts").c_str(), 0);
    EXPECT_STREQ(reopened.GetName(), "a much longer name");
    EXPECT_EQ(std::string(reopened.GetDescription()), std::string(259, 'd'));
    EXPECT_STREQ(reopened.GetOrganizationName(), "");
}

TEST_F(Maintenance, SwitchingToShortFileNames) {
    TXDataSet dataSet(path("run1").c_str(), nullptr, nullptr, 0);
    auto* scheme = static_cast<TestSchemeKind*>(
        dataSet.CreateGrid("a", nullptr, nullptr, 2, 2, 2, nullptr, nullptr));
    ASSERT_NE(scheme, nullptr);
    char expected[TX_HEADER_NAME_SIZE];
    // The expected name is worked out from the long name and the file version before the change,
    // because GetFileName gives the short one afterwards.
    ASSERT_EQ(FormatTolixFileName(expected, 0, "run1.TLX", dataSet.GetFileVersionNumber()), 1);
    ASSERT_EQ(dataSet.ChangeFileNameFormat(0), 1) << latestMessage(dataSet.err);
    EXPECT_STREQ(dataSet.GetFileName(), expected);
    EXPECT_EQ(dataSet.IsLongFileName(), 0);
    char schemeFile[TX_FILE_NAME_SIZE] = " ";
    dataSet.PickSchemeFileName(schemeFile, 0);
    // The scheme that was open during the change must carry the new name too, not just the header.
    EXPECT_STREQ(scheme->GetFileName(), schemeFile);
    expectIntact(dataSet, 1);
}

TEST_F(Maintenance, NameListsOfOldHeaders) {
    {
        // The block closes the data set, so the version 5 checked below is read back from the
        // file.
        TXDataSet dataSet(path("v5").c_str(), nullptr, nullptr, 0);
        ASSERT_EQ(dataSet.SetVL(5), 1);
    }
    TXDataSet dataSet(path("v5").c_str(), 1);
    ASSERT_EQ(dataSet.GetFileVersionNumber(), 5);
    ASSERT_NE(dataSet.CreateGrid("g", nullptr, nullptr, 2, 2, 2, nullptr, nullptr), nullptr);
    const int width = dataSet.GetMaxEntryLength();
    // Both lists are blocks of fixed-width rows without separators, two for vectors and five for
    // scalars. "temp" is written at offset width, the second scalar row, and the rows left as zero
    // bytes still count towards the 5.
    std::string vectors(2 * width, '\0'), scalars(5 * width, '\0');
    vectors.replace(0, 4, "wind");
    scalars.replace(static_cast<size_t>(width), 4, "temp");
    // With NC_FATAL set, an error in netCDF's older interface would end the whole test program, so
    // the call has to clear that bit itself.
    ncopts = NC_FATAL | NC_VERBOSE;
    ASSERT_EQ(dataSet.WriteSchemeVariableLists(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                               nullptr, 2, vectors.data(), 5, scalars.data()),
              1)
        << latestMessage(dataSet.err);
    // A failure of netCDF returns; the caller's choice to have netCDF's words stays.
    EXPECT_EQ(ncopts, NC_VERBOSE);
    // ncopts is global to the process; 0 turns off both the messages and the exit for what
    // follows.
    ncopts = 0;
    const std::string dump = ncdumpHeader(path("v5.TLX"));
    for (const char* line : {"Scheme-0:NumberofVectors = 2s ;", "Scheme-0:NumberofScalars = 5s ;",
                             "Scheme-0:NumberofSubstances = 0s ;",
                             "char Scheme-0--ScalarList(MaxVariables, MaxNameLength) ;",
                             "char Scheme-0--VectorList(MaxVectors, MaxNameLength) ;"})
        EXPECT_NE(dump.find(line), std::string::npos) << line;
    EXPECT_NE(ncdumpVariable(path("v5.TLX"), "Scheme-0--ScalarList").find("\"temp\""),
              std::string::npos);
    // Only scheme 0 exists, so index 4 is refused even though all the lists are empty.
    EXPECT_EQ(dataSet.WriteSchemeVariableLists(4, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                               nullptr, 0, nullptr, 0, nullptr),
              -1);
    EXPECT_EQ(latestMessage(dataSet.err).rfind("Scheme 4 Invalid : ", 0), 0u);
}

} // namespace
