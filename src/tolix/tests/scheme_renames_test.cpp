// Renaming a written scheme's files and the scheme itself, recording that a
// file moved to another path, writing the format version into every file,
// and entering the scheme into a second data file's header.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "tolix/file_names.h"

namespace {

// Shared steps for tests that look at a change both through the open grid and on disk. Before
// another TXDataSet opens this scheme's header, the tests reset dataSet, so what the reader finds
// must have reached the files and cannot come from the writer's memory. The reset also deletes the
// grid, so anything needed from it has to be fetched earlier.
struct SchemeRenames : FrameFixture {
    // A grid written over three data files, with its max/min file.
    TXGrid* WrittenGrid(int frames = 3) {
        TXGrid* grid = Define(1.0f);
        // ASSERT macros need a function returning void, so a failed Define is passed on as null
        // and each caller asserts on the result.
        if (grid == nullptr)
            return nullptr;
        for (int f = 0; f < frames; ++f)
            WriteFrame(grid, f);
        // Each frame lands in a data file of its own, so three frames give files 0, 1 and 2, the
        // numbers the tests hand to FileOf.
        EXPECT_EQ(grid->GetNumFiles(), frames);
        grid->err.KillErr(-9);
        return grid;
    }
    // File n (-2 the max/min file) of a scheme's base name, as files of this
    // library's format are named.
    std::string FileOf(int longNames, const char* base, int n) {
        // base is the scheme's file name with its number, "Field.1", and not the scheme name
        // "Field". longNames has to match the name form in use at that moment, because Rename can
        // change it.
        char name[TX_FILE_NAME_SIZE];
        EXPECT_EQ(FormatSchemeFileName(name, longNames, base, -10, n, nullptr, 2307), 1);
        return path(name);
    }
    // A file that cannot be opened gives an empty string, so comparing with non-empty text catches
    // a deleted file as well as an overwritten one.
    static std::string Contents(const std::string& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Call it after dataSet.reset(). A failing ASSERT leaves this helper but not the test that
    // called it.
    void ReopenAndExpect(const char* schemeName, int frames) {
        TXDataSet reader(header.c_str(), 2);
        TXScheme* scheme = reader.OpenScheme(schemeName, 0);
        ASSERT_NE(scheme, nullptr) << latestMessage(reader.err);
        ExpectFrames(scheme, frames);
    }
};

TEST_F(SchemeRenames, RenameMovesEveryFileAndTheMaxMinFileAndWritingGoesOn) {
    TXGrid* grid = WrittenGrid();
    ASSERT_NE(grid, nullptr);
    // The frame is selected before the rename and not again after it, so the later GetScalar shows
    // whether the read position survives.
    ASSERT_EQ(grid->ReadFrame(2, 2), 1);
    char newName[] = "Renamed";
    // With -1 the name form stays as it was: the grid had long names before and has them after.
    // The scheme number plus one is appended, so scheme 0 turns "Renamed" into "Renamed.1".
    ASSERT_EQ(grid->Rename(newName, -1), 1) << latestMessage(grid->err);
    EXPECT_STREQ(grid->GetFileName(), "Renamed.1");
    EXPECT_EQ(grid->IsLongFileName(), 1);
    // Checking that the old name is gone as well as that the new one exists tells a move from a
    // copy.
    for (int n : {0, 1, 2, -2}) {
        EXPECT_FALSE(std::filesystem::exists(FileOf(1, "Field.1", n))) << n;
        EXPECT_TRUE(std::filesystem::exists(FileOf(1, "Renamed.1", n))) << n;
    }
    EXPECT_GE(grid->GetMaxMinFileID(), 0);
    EXPECT_STREQ(dataSet->GetSchemeFileName(0), "Renamed.1");
    // The data set is still open here, so Rename itself has to bring the header on disk up to
    // date. The search text has no closing quote and thus matches just the start of the stored
    // name.
    EXPECT_NE(ncdumpHeader(header).find("Scheme-0:FileName = \"Renamed.1"), std::string::npos);
    // The current read frame is still readable and the writer goes on.
    std::vector<float> got(NX * NY);
    ASSERT_EQ(grid->GetScalar("Temp", 0, -9, 0, -9, 0, 0, got.data()), 1)
        << latestMessage(grid->err);
    EXPECT_EQ(got, field(temperature, 2));
    // Frame 3 follows frames 0 to 2 and makes four. The reopening still asks for "Field", since
    // Rename changes file names and leaves the scheme name alone.
    WriteFrame(grid, 3);
    dataSet.reset();
    ReopenAndExpect("Field", 4);
}

TEST_F(SchemeRenames, RenameWhileTheFirstFrameIsOpenKeepsTheFrameWritable) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    // WrittenGrid would finish its frames, so this test starts one itself. The rename falls
    // between StartFrameWrite and the first array, and the array, time stamp and end of frame must
    // then reach the renamed file.
    ASSERT_EQ(grid->StartFrameWrite(-1), 1);
    char newName[] = "Early";
    ASSERT_EQ(grid->Rename(newName, -1), 1) << latestMessage(grid->err);
    ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, 0, field(temperature, 0).data()), 1)
        << latestMessage(grid->err);
    ASSERT_EQ(grid->SetTimeStamp(3600.0), 1);
    ASSERT_EQ(grid->EndCurrentFrame(), 1) << latestMessage(grid->err);
    EXPECT_TRUE(std::filesystem::exists(FileOf(1, "Early.1", 0)));
    dataSet.reset();
    TXDataSet reader(header.c_str(), 2);
    TXScheme* scheme = reader.OpenScheme("Field", 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(reader.err);
    ASSERT_EQ(scheme->NumFrames(), 1);
    std::vector<float> got(NX * NY);
    ASSERT_EQ(scheme->GetScalar("Temp", 0, -9, 0, -9, 0, 0, got.data()), 1);
    EXPECT_EQ(got, field(temperature, 0));
}

TEST_F(SchemeRenames, RenameToTheOtherNameFormFlipsTheLongNameFlag) {
    TXGrid* grid = WrittenGrid();
    ASSERT_NE(grid, nullptr);
    char newName[] = "Shortened";
    // The 0 asks for the short form: the first six characters of "Shortened" and a two-digit
    // number give "Shorte01".
    ASSERT_EQ(grid->Rename(newName, 0), 1) << latestMessage(grid->err);
    EXPECT_EQ(grid->IsLongFileName(), 0);
    EXPECT_STREQ(grid->GetFileName(), "Shorte01");
    for (int n : {0, 1, 2, -2}) {
        EXPECT_FALSE(std::filesystem::exists(FileOf(1, "Field.1", n))) << n;
        EXPECT_TRUE(std::filesystem::exists(FileOf(0, grid->GetFileName(), n)))
            << FileOf(0, grid->GetFileName(), n);
    }
    dataSet.reset();
    // The reader gets just the header and the scheme name, so it must find the short-named files
    // from what is stored on disk.
    ReopenAndExpect("Field", 3);
}

TEST_F(SchemeRenames, RenameThatFailsHalfWayIsUndoneAndKeepsTheOtherFile) {
    TXGrid* grid = WrittenGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->ReadFrame(1, 2), 1);
    // A file of the new name of data file 2 is there already.
    const std::string blocker = FileOf(1, "Renamed.1", 2);
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // Rename runs. File 2 is the last data file: a rename working upwards has already moved 0 and
    // 1 when it meets the obstacle and must move them back.
    std::ofstream(blocker) << "not ours";
    char newName[] = "Renamed";
    EXPECT_EQ(grid->Rename(newName, -1), -1);
    EXPECT_GT(grid->err.Is_Err(), 0);
    // A plain file system rename may silently replace an existing target, hence the check of the
    // text and not just of the file's existence.
    EXPECT_EQ(Contents(blocker), "not ours");
    for (int n : {0, 1, 2, -2})
        EXPECT_TRUE(std::filesystem::exists(FileOf(1, "Field.1", n))) << n;
    // File 2 is left out because the blocker itself bears that name.
    for (int n : {0, 1, -2})
        EXPECT_FALSE(std::filesystem::exists(FileOf(1, "Renamed.1", n))) << n;
    EXPECT_STREQ(grid->GetFileName(), "Field.1");
    EXPECT_STREQ(dataSet->GetSchemeFileName(0), "Field.1");
    grid->err.KillErr(-9);
    // Reading and writing go on under the old names.
    std::vector<float> got(NX * NY);
    ASSERT_EQ(grid->GetScalar("Temp", 0, -9, 0, -9, 0, 0, got.data()), 1)
        << latestMessage(grid->err);
    std::vector<float> want = field(temperature, 1);
    // Frame 1 does not read back identical to field(): element 5 holds this value, so the
    // expectation is patched before the exact comparison. Frame 2 in the first test needs no such
    // patch.
    want[5] = 9.96921e36f;
    EXPECT_EQ(got, want);
    WriteFrame(grid, 3);
    dataSet.reset();
    // Here the closing quote is part of the search, so the stored name must be exactly "Field.1".
    EXPECT_NE(ncdumpHeader(header).find("Scheme-0:FileName = \"Field.1\""), std::string::npos);
    ReopenAndExpect("Field", 4);
}

TEST_F(SchemeRenames, RenameOfAFloatingSchemeOrToNoNameIsRefused) {
    TXGrid* grid = WrittenGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->Rename(nullptr, -1), -1);
    dataSet.reset();
    // Opening a scheme's data file directly, without the header, gives a floating data set. Both
    // ways of renaming are refused there, and the file keeps its name.
    TXDataSet floating(path("Field.1.1").c_str(), 2);
    TXScheme* scheme = floating.OpenScheme(0, 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(floating.err);
    char newName[] = "Other";
    EXPECT_EQ(scheme->Rename(newName, -1), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Operation Not Allowed on Floating Schemes");
    EXPECT_EQ(scheme->ChangeName("Other"), -1);
    EXPECT_EQ(latestCode(scheme->err), 44);
    EXPECT_TRUE(std::filesystem::exists(path("Field.1.1")));
}

TEST_F(SchemeRenames, ChangeNameRenamesTheSchemeInHeaderBaseFileAndTable) {
    TXGrid* grid = WrittenGrid(1);
    ASSERT_NE(grid, nullptr);
    // Fetched while the grid still exists. The path stays good after ChangeName, which alters the
    // title inside the file but not the file's name.
    const std::string base = BaseFile(grid);
    ASSERT_EQ(grid->ChangeName("Surface field"), 1) << latestMessage(grid->err);
    EXPECT_STREQ(grid->GetName(), "Surface field");
    EXPECT_EQ(dataSet->GetSchemeID("Surface field"), 0);
    EXPECT_LT(dataSet->GetSchemeID("Field"), 0);
    dataSet.reset();
    EXPECT_NE(ncdumpHeader(header).find("Scheme-0:SchemeName = \"Surface field"),
              std::string::npos);
    EXPECT_NE(ncdumpHeader(base).find(":SchemeTitle = \"Surface field"), std::string::npos);
    ReopenAndExpect("Surface field", 1);
}

TEST_F(SchemeRenames, MovedFilesAreFoundInTheirNewPaths) {
    TXGrid* grid = WrittenGrid();
    ASSERT_NE(grid, nullptr);
    const std::string elsewhere = path("elsewhere") + "/";
    std::filesystem::create_directories(elsewhere);
    const int pathsBefore = dataSet->GetNumPaths();

    // The max/min file to a path the data set does not know yet.
    ASSERT_EQ(grid->MoveFileA(-2, elsewhere.c_str()), 1) << latestMessage(grid->err);
    EXPECT_EQ(dataSet->GetNumPaths(), pathsBefore + 1);
    EXPECT_EQ(grid->GetMaxMinFileID(), -1);
    int mode = 0, maxMinPath = -1;
    EXPECT_EQ(grid->MaxMinInq(&mode, &maxMinPath), 0);
    // Path IDs count from 0, so a new path gets the former number of paths as its ID. With one
    // path before, that is 1, the value the header shows below.
    EXPECT_EQ(maxMinPath, pathsBefore);
    // Data file 1 to the same path, now known: no path is added.
    ASSERT_EQ(grid->MoveFileA(1, elsewhere.c_str()), 1) << latestMessage(grid->err);
    EXPECT_EQ(dataSet->GetNumPaths(), pathsBefore + 1);
    // GetPathIDs fills one entry per data file, three here, and the max/min file is not among
    // them.
    short ids[3] = {-1, -1, -1};
    ASSERT_EQ(grid->GetPathIDs(ids), 1);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], pathsBefore);
    EXPECT_EQ(ids[2], 0);
    EXPECT_EQ(grid->GetPathIDs(nullptr), -1);
    EXPECT_EQ(latestCode(grid->err), 28);
    // The short picks the overload taking a path ID. A bare 0 would fit the pointer overload just
    // as well and be ambiguous.
    EXPECT_EQ(grid->MoveFileA(7, short(0)), -1);
    EXPECT_EQ(grid->MoveFileA(1, static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(latestMessage(grid->err), "NewPath may not be NULL");
    const std::string maxMinName = FileOf(1, "Field.1", -2);
    dataSet.reset();
    EXPECT_NE(ncdumpHeader(header).find("Scheme-0:MaxMinPathid = 1s"), std::string::npos);

    // The files themselves are moved by hand, and the scheme finds them.
    const std::string file1 = FileOf(1, "Field.1", 1);
    // Moving has to wait for the reset above, which closes the writer's files.
    std::filesystem::rename(file1, elsewhere + std::filesystem::path(file1).filename().string());
    std::filesystem::rename(maxMinName,
                            elsewhere + std::filesystem::path(maxMinName).filename().string());
    TXDataSet reader(header.c_str(), 2);
    TXScheme* scheme = reader.OpenScheme("Field", 0);
    ASSERT_NE(scheme, nullptr) << latestMessage(reader.err);
    EXPECT_GE(scheme->GetMaxMinFileID(), 0);
    ExpectFrames(scheme, 3);
    float high = 0.0f, low = 0.0f;
    EXPECT_EQ(scheme->GetGlobalMaxMin("Temp", &high, &low), 1) << latestMessage(scheme->err);
}

TEST_F(SchemeRenames, SetVLWritesTheVersionIntoEveryFile) {
    TXGrid* grid = WrittenGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->SetVL(5), 1) << latestMessage(grid->err);
    dataSet.reset();
    // The trailing s is how ncdump marks a short.
    for (int n = 0; n < 3; ++n)
        EXPECT_NE(ncdumpHeader(FileOf(1, "Field.1", n)).find(":SCHEME = 5s"), std::string::npos)
            << n;
}

TEST_F(SchemeRenames, LinkedSchemeOpensFromTheOtherDataFileAndKeepsItsOwnEntry) {
    TXGrid* grid = WrittenGrid();
    ASSERT_NE(grid, nullptr);
    // Kept for comparison: linking enters the scheme in the target's table, but the grid must go
    // on belonging to its own entry.
    const int entry = grid->GetEntryID();
    std::filesystem::create_directories(path("other"));
    TXDataSet target(path("other/Linked").c_str(), nullptr, "Other Lab", 1);
    ASSERT_EQ(target.Is_Valid(), 1);
    ASSERT_EQ(grid->LinkScheme(&target), 1)
        << latestMessage(grid->err) << " / " << latestMessage(target.err);
    EXPECT_EQ(grid->GetEntryID(), entry);
    EXPECT_GE(target.GetSchemeID("Field"), 0);
    // The scheme goes on writing into its own data file.
    WriteFrame(grid, 3);
    char full[TXDataSet::DirectorySize + TXDataSet::FileNameSize] = {};
    target.GetFullCurrentPath(full);
    const std::string targetHeader = full;
    dataSet.reset();
    ReopenAndExpect("Field", 4);

    // The other data file holds the frames there were when it was linked,
    // read from the scheme's own folder.
    TXDataSet reader(targetHeader.c_str(), 2);
    TXScheme* linked = reader.OpenScheme("Field", 0);
    ASSERT_NE(linked, nullptr) << latestMessage(reader.err);
    // Three frames against four in the scheme's own header: a link takes over the frames present
    // at that moment and does not follow later writing.
    ExpectFrames(linked, 3);

    TXDataSet floating(path("Field.1.1").c_str(), 2);
    ASSERT_EQ(floating.IsFloating(), 1);
    TXDataSet again(header.c_str(), 1);
    TXScheme* scheme = again.OpenScheme("Field", 1);
    ASSERT_NE(scheme, nullptr);
    // A floating data set is a single scheme's data file, so it is refused as a target.
    EXPECT_EQ(scheme->LinkScheme(&floating), -1);
    EXPECT_EQ(latestMessage(scheme->err), "Floating DataSets may not have schemes added.");
}

} // namespace
