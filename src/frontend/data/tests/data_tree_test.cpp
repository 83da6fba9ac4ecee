// The data tree: filled by the server's back-messages, shown in its five list boxes, and telling
// the server what the user selects, loads and unloads.

#include "front_end_fakes.h"
#include "layout_archives.h"

#include "core/wait_state.h"
#include "data/data_tree.h"
#include "gui/controls.h"
#include "gui/modal.h"
#include "link/back_messages.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using data_test::kMainArchive;

std::vector<std::string> Rows(const gui::ListBox* box) {
    std::vector<std::string> rows;
    for (int i = 0; box && i < box->count(); ++i)
        rows.push_back(box->item(i)->text().toStdString());
    return rows;
}

class DataTree : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        gui::SetModalAnswerer([this](const gui::ModalRequest& request) {
            asked.push_back(request);
            gui::ModalAnswer answer;
            answer.answer = reply;
            answer.path = chosenPath;
            answer.filterIndex = filterChosen;
            return answer;
        });
        tree = dynamic_cast<DataTreeDialog*>(DataTreeCreate(nullptr, kMainArchive));
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->Loaded(), 1);
        CommandWatch quiet;
        tree->UnloadAll();
        tree->RefreshLists();
    }
    void TearDown() override { gui::SetModalAnswerer({}); }

    gui::ListBox* Box(const std::string& name) { return tree->Find<gui::ListBox>(name); }

    // The sample the server reports for one file: a class, two data sets, scalars, a vector.
    void FeedSample(int32_t fileId, const std::string& path, int32_t base = 0) {
        DispatchBackMsg(FileListedMsg{fileId, path}.ToFrame());
        DispatchBackMsg(NewDataClassMsg{"Grid", fileId, base + 5}.ToFrame());
        DispatchBackMsg(NewDataSetMsg{"Plume", base + 5, base + 8, DataSetSolidGrid}.ToFrame());
        DispatchBackMsg(NewDataSetMsg{"Winds", base + 5, base + 9, DataSetOfParticles}.ToFrame());
        NewScalarMsg scalar;
        scalar.comment = "air temperature";
        scalar.name = "T";
        scalar.units = "K";
        scalar.dataSetId = base + 8;
        scalar.elementCode = 64;
        scalar.recordId = base + 11;
        DispatchBackMsg(scalar.ToFrame());
        NewScalarMsg bare;
        bare.name = "conc";
        bare.dataSetId = base + 8;
        bare.recordId = base + 12;
        DispatchBackMsg(bare.ToFrame());
        DispatchBackMsg(NewVectorMsg{"Wind", base + 8, base + 13}.ToFrame());
        DispatchBackMsg(FileLoadedMsg{fileId, 1, 0, ""}.ToFrame());
    }

    DataTreeDialog* tree = nullptr;
    gui::BoxAnswer reply = gui::BoxAnswer::Yes;
    std::optional<std::string> chosenPath;
    int filterChosen = -1; // the filter the file selection answers with; negative: the one shown
    std::vector<gui::ModalRequest> asked;
};

TEST_F(DataTree, FillsFromBackMessagesAndAnnouncesTheSelection) {
    CommandWatch watch;
    FeedSample(3, "/data/sample.TOLIX");
    EXPECT_EQ(Rows(Box("FileListBox")),
              std::vector<std::string>{"sample.TOLIX - /data/sample.TOLIX"});
    EXPECT_EQ(Rows(Box("ClassListBox")), std::vector<std::string>{"Grid"});
    EXPECT_EQ(Rows(Box("DataSetListBox")), (std::vector<std::string>{"Plume", "Winds"}));
    EXPECT_EQ(Rows(Box("ScalarsListBox")),
              (std::vector<std::string>{"T - air temperature - K", "conc"}));
    EXPECT_EQ(Rows(Box("VectorsListBox")), std::vector<std::string>{"Wind"});
    // The first entries are selected; the refresh announces the scalar and the vector.
    ASSERT_EQ(watch.Types(), (KindsOf<SelectScalarCmd, SelectVectorCmd>()));
    EXPECT_EQ(watch.Sent<SelectScalarCmd>(0).name, "T");
    EXPECT_EQ(watch.Sent<SelectVectorCmd>(1).name, "Wind");
    EXPECT_EQ(Box("ScalarsListBox")->currentRow(), 0);

    // The lookups follow the selections and find lists by id.
    ASSERT_NE(DT_CurScalarList(), nullptr);
    EXPECT_EQ(DT_CurScalarList()->GetValue(0), 64);
    EXPECT_EQ(DT_CurScalarList()->GetId(1), 12);
    EXPECT_EQ(std::string(DT_CurScalarList()->GetName(0)), "T");
    EXPECT_EQ(DT_CurDataSetList()->GetValue(1), DataSetOfParticles);
    EXPECT_EQ(DT_FindScalarList(8), DT_CurScalarList());
    EXPECT_EQ(DT_FindVectorList(8), DT_CurVectorList());
    EXPECT_EQ(DT_FindDataSetList(5), DT_CurDataSetList());
    EXPECT_NE(DT_FindScalarList(9), nullptr);
    EXPECT_EQ(DT_FindScalarList(99), nullptr);
    EXPECT_EQ(DT_FindDataSetList(99), nullptr);
}

TEST_F(DataTree, SelectionsSendTheirCommands) {
    FeedSample(3, "/data/sample.TOLIX");
    CommandWatch watch;
    // Another scalar: announced by the selection notice and again by the selection by id.
    Box("ScalarsListBox")->setCurrentRow(1);
    ASSERT_EQ(watch.Types(), (KindsOf<SelectScalarCmd, SelectScalarCmd>()));
    EXPECT_EQ(watch.Sent<SelectScalarCmd>(0).name, "conc");
    // The same scalar again: once.
    watch.commands.clear();
    DT_CurScalarList()->SelectByIndex(1);
    EXPECT_EQ(watch.Types(), KindsOf<SelectScalarCmd>());

    // A data set: its lists are redrawn (announcing their selections), then command 15.
    watch.commands.clear();
    Box("DataSetListBox")->setCurrentRow(1);
    ASSERT_FALSE(watch.commands.empty());
    EXPECT_EQ(watch.Sent<SelectDataSetCmd>(watch.commands.size() - 1).dataSetId, 9);
    EXPECT_TRUE(Rows(Box("ScalarsListBox")).empty());

    // A class: command 13 with its id.
    watch.commands.clear();
    DT_CurClassList()->SelectById(5);
    ASSERT_EQ(watch.Types(), KindsOf<CurrentDataClassCmd>());
    EXPECT_EQ(watch.Sent<CurrentDataClassCmd>(0).classId, 5);

    // Vectors: command 75 with the name.
    Box("DataSetListBox")->setCurrentRow(0);
    watch.commands.clear();
    DT_CurVectorList()->SelectById(13);
    ASSERT_EQ(watch.Types(), KindsOf<SelectVectorCmd>());
    EXPECT_EQ(watch.Sent<SelectVectorCmd>(0).name, "Wind");
}

// The user's presses on the list boxes: one on another entry selects it once; one on the entry
// already selected selects it again, which tells the server once more.
TEST_F(DataTree, PressesOnTheListBoxesSelectAsTheUserDoes) {
    FeedSample(3, "/data/sample.TOLIX");
    tree->show();
    const auto press = [this](const char* name, int row) {
        gui::ListBox* box = Box(name);
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {},
                          box->visualItemRect(box->item(row)).center());
    };
    const struct {
        const char* box;
        int row;
        std::vector<int> types;
    } cases[] = {
        {"ClassListBox", 0, {13}},       // the only class, already selected
        {"ScalarsListBox", 1, {14, 14}}, // another scalar: notice and selection by id
        {"ScalarsListBox", 1, {14}},     // the same scalar again
        {"VectorsListBox", 0, {75}},     // the only vector, already selected
    };
    for (const auto& c : cases) {
        // Presses come one event at a time.
        QCoreApplication::processEvents();
        CommandWatch watch;
        press(c.box, c.row);
        EXPECT_EQ(watch.Types(), c.types) << c.box << " " << c.row;
    }
    EXPECT_EQ(DT_CurScalarList()->GetSelected(), 1);
}

TEST_F(DataTree, EntriesAreKeyedByTheServersIds) {
    CommandWatch watch;
    tree->AddFile(7, "plain-name");
    tree->AddFile(7, "/elsewhere/other");
    EXPECT_EQ(Rows(Box("FileListBox")), std::vector<std::string>{"plain-name - plain-name"});
    tree->AddFile(8, "C:\\runs\\model.tlx");
    tree->AddFile(9, "disk:run.tlx");
    EXPECT_EQ(std::string(DT_GetFileList()->GetName(1)), "model.tlx");
    EXPECT_EQ(std::string(DT_GetFileList()->GetName(2)), "run.tlx");
    // Adding below a file, class or data set the tree does not hold changes nothing.
    tree->AddClass(42, 1, "Ghost");
    tree->AddDataSet(42, 2, "Ghost", DataSetOfPoints);
    tree->AddScalar(42, 3, 0, "Ghost", "Ghost");
    tree->AddVector(42, 4, "Ghost");
    EXPECT_EQ(DT_FindDataSetList(1), nullptr);
    EXPECT_EQ(DT_FindScalarList(2), nullptr);
    EXPECT_TRUE(watch.commands.empty());
}

TEST_F(DataTree, SecondFileLeavesTheFirstOneShown) {
    FeedSample(3, "/data/first.TOLIX");
    DispatchBackMsg(FileListedMsg{4, "/data/second.TOLIX"}.ToFrame());
    DispatchBackMsg(NewDataClassMsg{"Mesh", 4, 25}.ToFrame());
    EXPECT_EQ(Rows(Box("FileListBox")).size(), 2u);
    EXPECT_EQ(Rows(Box("ClassListBox")), std::vector<std::string>{"Grid"});
    EXPECT_EQ(tree->SelectedFileId(), 3);
    // Choosing the second file shows its classes.
    Box("FileListBox")->setCurrentRow(1);
    EXPECT_EQ(Rows(Box("ClassListBox")), std::vector<std::string>{"Mesh"});
    EXPECT_TRUE(Rows(Box("DataSetListBox")).empty());
}

TEST_F(DataTree, FailedLoadRemovesTheFileAndEndsTheWait) {
    FeedSample(3, "/data/first.TOLIX");
    DispatchBackMsg(FileListedMsg{4, "/data/broken.TOLIX"}.ToFrame());
    BeginWait();
    CommandWatch watch;
    DispatchBackMsg(FileLoadedMsg{4, 0, 0, ""}.ToFrame());
    EXPECT_EQ(Rows(Box("FileListBox")),
              std::vector<std::string>{"first.TOLIX - /data/first.TOLIX"});
    EXPECT_EQ(tree->SelectedFileId(), 3);
    EXPECT_EQ(DT_GetFileList()->FindIndex(4), -1);
}

TEST_F(DataTree, UnloadingTheOnlyFileEmptiesEveryList) {
    FeedSample(3, "/data/sample.TOLIX");
    CommandWatch watch;
    reply = gui::BoxAnswer::No;
    tree->UnloadSelected();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "File Unload");
    EXPECT_EQ(asked[0].text, "Unload 'sample.TOLIX'");
    EXPECT_TRUE(watch.commands.empty());

    reply = gui::BoxAnswer::Yes;
    tree->UnloadSelected();
    ASSERT_EQ(watch.Types(), KindsOf<UnloadFileCmd>());
    EXPECT_EQ(watch.Sent<UnloadFileCmd>(0), (UnloadFileCmd{.kind = kFileTolix, .fileId = 3}));
    for (const char* box :
         {"FileListBox", "ClassListBox", "DataSetListBox", "ScalarsListBox", "VectorsListBox"})
        EXPECT_TRUE(Rows(Box(box)).empty()) << box;
    EXPECT_EQ(DT_CurClassList(), nullptr);
    EXPECT_EQ(DT_CurScalarList(), nullptr);
    EXPECT_EQ(DT_FindScalarList(8), nullptr);
    // Nothing selected: unloading again asks nothing.
    tree->UnloadSelected();
    EXPECT_EQ(asked.size(), 2u);
}

TEST_F(DataTree, UnloadAllSendsOneUnloadPerFile) {
    FeedSample(3, "/data/a.TOLIX");
    FeedSample(4, "/data/b.TOLIX", 100);
    CommandWatch watch;
    DT_UnloadAll();
    // Between the two, the remaining file is selected and its scalar and vector announced.
    ASSERT_EQ(watch.Types(),
              (KindsOf<UnloadFileCmd, SelectScalarCmd, SelectVectorCmd, UnloadFileCmd>()));
    EXPECT_EQ(watch.Sent<UnloadFileCmd>(0).fileId, 3);
    EXPECT_EQ(watch.Sent<UnloadFileCmd>(3).fileId, 4);
    EXPECT_EQ(DT_GetFileList()->Count(), 0);
}

// After a file goes, each box shows the entries of the selection above it and nothing of the
// file that went: the emptying before a configuration is loaded, and a failed load of the file
// shown while the first file has not reported its classes yet.
TEST_F(DataTree, RemovedFilesLeaveNothingInTheLists) {
    using Rows_t = std::vector<std::string>;
    const struct {
        const char* what;
        std::function<void()> act;
        Rows_t files, classes, dataSets, scalars, vectors;
    } cases[] = {
        {"unload all",
         [this] {
             FeedSample(3, "/data/a.TOLIX");
             FeedSample(4, "/data/b.TOLIX", 100);
             DT_UnloadAll();
         },
         {},
         {},
         {},
         {},
         {}},
        {"failed load of the file shown",
         [this] {
             DispatchBackMsg(FileListedMsg{4, "/data/slow.TOLIX"}.ToFrame());
             FeedSample(3, "/data/a.TOLIX");
             Box("FileListBox")->setCurrentRow(1);
             DispatchBackMsg(FileLoadedMsg{3, 0, 0, ""}.ToFrame());
         },
         {"slow.TOLIX - /data/slow.TOLIX"},
         {},
         {},
         {},
         {}},
        {"the first file stays shown when the second goes",
         [this] {
             FeedSample(3, "/data/a.TOLIX");
             FeedSample(4, "/data/b.TOLIX", 100);
             DispatchBackMsg(FileLoadedMsg{4, 0, 0, ""}.ToFrame());
         },
         {"a.TOLIX - /data/a.TOLIX"},
         {"Grid"},
         {"Plume", "Winds"},
         {"T - air temperature - K", "conc"},
         {"Wind"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            CommandWatch quiet;
            tree->UnloadAll();
            tree->RefreshLists();
        }
        c.act();
        EXPECT_EQ(Rows(Box("FileListBox")), c.files);
        EXPECT_EQ(Rows(Box("ClassListBox")), c.classes);
        EXPECT_EQ(Rows(Box("DataSetListBox")), c.dataSets);
        EXPECT_EQ(Rows(Box("ScalarsListBox")), c.scalars);
        EXPECT_EQ(Rows(Box("VectorsListBox")), c.vectors);
    }
}

// The load dialog opens in the input folder, where the user's files are (not the program's own
// "data" folder of the root), and on the filter the user chose last in this run.
TEST_F(DataTree, LoadDialogOpensInTheInputFolderOnTheLastFilter) {
    quor_test::ScratchDir root;
    quor_test::ScratchDir input;
    std::filesystem::create_directories(root.path() / "data");
    std::filesystem::create_directories(input.path() / "data");
    const std::string savedRoot = RootFolder;
    const std::string savedInput = InputFolder;
    RootFolder = root.path().string();
    InputFolder = input.path().string();
    // A data tree made with these folders, as at start-up.
    delete tree;
    tree = dynamic_cast<DataTreeDialog*>(DataTreeCreate(nullptr, kMainArchive));
    ASSERT_NE(tree, nullptr);
    RootFolder = savedRoot;
    InputFolder = savedInput;

    CommandWatch watch;
    chosenPath.reset();
    tree->LoadFileDialog();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].file.start, input.path().string());
    EXPECT_EQ(asked[0].file.filterIndex, 0);

    // Map files chosen: the next selection opens on the map filter, in the map's folder.
    const std::string map = input.file("coast.map");
    std::ofstream(map) << "maplist\n";
    chosenPath = map;
    filterChosen = 1;
    reply = gui::BoxAnswer::No;
    tree->LoadFileDialog();
    filterChosen = -1;
    chosenPath.reset();
    tree->LoadFileDialog();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].file.filterIndex, 1);
    EXPECT_EQ(asked[2].file.start, input.path().string());
    EndWait();
}

TEST_F(DataTree, LoadFileByKind) {
    quor_test::ScratchDir scratch;
    const std::string netcdf = scratch.file("run.nc");
    std::ofstream(netcdf, std::ios::binary) << std::string("CDF\x01", 4) << std::string(60, '\0');
    const std::string text = scratch.file("notes.txt");
    std::ofstream(text) << "nothing a loader knows\n";

    CommandWatch watch;
    chosenPath = netcdf;
    tree->LoadFileDialog();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].kind, gui::ModalRequest::Kind::FileSelect);
    EXPECT_EQ(asked[0].file.caption, "Load File");
    ASSERT_EQ(watch.Types(), KindsOf<LoadFileCmd>());
    const LoadFileCmd load = watch.Sent<LoadFileCmd>(0);
    EXPECT_EQ(load.kind, kFileTolix);
    EXPECT_EQ(load.path, netcdf);
    const int32_t id = load.fileId;
    EXPECT_EQ(DT_GetFileList()->FindIndex(id), 0);
    EXPECT_EQ(std::string(DT_GetFileList()->GetName(0)), "run.nc");
    EXPECT_EQ(tree->FileFolder(), scratch.path().string());
    EndWait();

    // A file of no known kind is refused; so is a file that cannot be read.
    watch.commands.clear();
    tree->LoadFile(text);
    tree->LoadFile(scratch.file("missing.nc"));
    EXPECT_TRUE(watch.commands.empty());
    EXPECT_EQ(DT_GetFileList()->Count(), 1);

    // A cancelled selection loads nothing.
    chosenPath.reset();
    tree->LoadFileDialog();
    EXPECT_TRUE(watch.commands.empty());
}

} // namespace
