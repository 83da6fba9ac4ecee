// The derived-variable request: file, class and data set chosen from the data tree, OK sending
// command 17 with an output file named in a private folder under TMPDIR, which the dialog does
// not show.

#include "front_end_fakes.h"
#include "layout_archives.h"

#include "core/messages.h"
#include "data/data_tree.h"
#include "data/derived_dialog.h"
#include "gui/modal.h"
#include "platform/private_folder.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

using data_test::kMainArchive;
using data_test::kPopupsArchive;

// Unsets "Temp" and "TMP" for its lifetime.
class NoTempVariables {
public:
    NoTempVariables() {
        for (const char* name : {"Temp", "TMP"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~NoTempVariables() {
        for (const auto& [name, value] : saved_)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class Derived : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        gui::SetModalAnswerer([this](const gui::ModalRequest& request) {
            if (!request.text.empty())
                popups.push_back(request.text);
            gui::ModalAnswer answer;
            answer.path = browsePath;
            return answer;
        });
        tree = DataTreeCreate(nullptr, kMainArchive);
        CommandWatch quiet;
        tree->UnloadAll();
        // Pop-ups are shown, and answered here, only with a window they belong to.
        popupParent = std::make_unique<QWidget>();
        SetPopupParent(popupParent.get());
    }
    void TearDown() override {
        SetPopupParent(nullptr);
        gui::SetModalAnswerer({});
        // The private folder goes at the program's end; each test's temporary folder must be
        // left empty before.
        if (DerivedWindow() && !DerivedWindow()->OutputFolder().empty())
            platform::RemovePrivateFolder(DerivedWindow()->OutputFolder());
    }

    DerivedDialog& Open() {
        DerivedDialogRaise(nullptr, kPopupsArchive, scratch.path().string());
        EXPECT_NE(DerivedWindow(), nullptr);
        return *DerivedWindow();
    }
    gui::ComboBox* Combo(const char* name) { return DerivedWindow()->Find<gui::ComboBox>(name); }

    NoTempVariables noTemp;
    quor_test::ScratchDir scratch;
    DataTreeWindow* tree = nullptr;
    std::optional<std::string> browsePath;
    std::vector<std::string> popups;
    std::unique_ptr<QWidget> popupParent;
};

TEST_F(Derived, ChoosingAFileChoosesItsFirstClassAndDataSet) {
    tree->AddFile(1, "/data/empty.TOLIX");
    tree->AddFile(2, "/data/sample.TOLIX");
    tree->AddClass(2, 5, "Grid");
    tree->AddDataSet(5, 8, "Plume", DataSetOfPoints);
    tree->AddDataSet(5, 9, "Winds", DataSetOfPoints);
    DerivedDialog& dialog = Open();
    ASSERT_TRUE(dialog.Usable());
    EXPECT_EQ(Combo("FileCombo")->count(), 2);
    EXPECT_FALSE(Combo("ClassCombo")->isEnabled());

    CommandWatch watch;
    dialog.OnOk();            // nothing chosen yet
    dialog.OnFileSelected(0); // a file without classes
    EXPECT_EQ(Combo("ClassCombo")->count(), 0);
    EXPECT_FALSE(Combo("ClassCombo")->isEnabled());
    EXPECT_FALSE(Combo("DataSetCombo")->isEnabled());
    dialog.OnOk();
    EXPECT_TRUE(watch.commands.empty());

    dialog.OnFileSelected(1);
    EXPECT_TRUE(Combo("ClassCombo")->isEnabled());
    EXPECT_EQ(Combo("DataSetCombo")->count(), 2);
    dialog.OnDataSetSelected(1);
    dialog.OnOk();
    ASSERT_EQ(watch.Types(), KindsOf<DerivedRequestCmd>());
    const DerivedRequestCmd request = watch.Sent<DerivedRequestCmd>(0);
    EXPECT_EQ(request.programName, "derived.exe");
    EXPECT_EQ(request.outputPath, dialog.OutputPath());
    EXPECT_EQ(request.fileId, 2);
    EXPECT_EQ(request.classId, 5);
    EXPECT_EQ(request.dataSetId, 9);
    EXPECT_FALSE(dialog.isVisible());
}

// The calculator computes from a data set of a data file: a map is not offered, and OK with nothing
// to compute from says why, sends nothing and leaves the dialog open.
TEST_F(Derived, OnlyDataFilesAreOfferedAndOkWithoutADataSetSaysSo) {
    tree->AddFile(1, "/data/Coast.map");
    tree->AddClass(1, 4, "Maps");
    tree->AddDataSet(4, 7, "Coast", DataSetOfMap);
    tree->AddFile(2, "/data/Sample.TLX");
    tree->AddClass(2, 5, "Atmosphere");
    tree->AddDataSet(5, 8, "Anomaly", DataSetFlatGrid);
    tree->AddFile(3, "/data/empty.TLX");
    DerivedDialog& dialog = Open();
    ASSERT_TRUE(dialog.Usable());
    std::vector<std::string> offered;
    for (int i = 0; i < Combo("FileCombo")->count(); ++i)
        offered.push_back(Combo("FileCombo")->itemText(i).toStdString());
    EXPECT_EQ(offered, (std::vector<std::string>{"Sample.TLX", "empty.TLX"}));

    // What is chosen (an index of the file list, -1 for nothing) and what OK says.
    const std::pair<int, std::string> cases[] = {
        {-1, "Choose the data file and the data set to compute derived variables from."},
        {1, "The data file 'empty.TLX' holds no data set to compute derived variables from."},
    };
    for (const auto& [file, told] : cases) {
        SCOPED_TRACE(told);
        if (file >= 0) {
            Combo("FileCombo")->setCurrentIndex(file);
            dialog.OnFileSelected(file);
        }
        popups.clear();
        CommandWatch watch;
        dialog.OnOk();
        EXPECT_TRUE(watch.commands.empty());
        EXPECT_EQ(popups, std::vector<std::string>{BreakPopupText(told)});
        EXPECT_TRUE(dialog.isVisible());
    }

    // Without a data file there is nothing to choose.
    {
        CommandWatch quiet;
        tree->UnloadAll();
    }
    tree->AddFile(1, "/data/Coast.map");
    tree->AddClass(1, 4, "Maps");
    tree->AddDataSet(4, 7, "Coast", DataSetOfMap);
    Open();
    EXPECT_EQ(Combo("FileCombo")->count(), 0);
    popups.clear();
    CommandWatch watch;
    dialog.OnOk();
    EXPECT_TRUE(watch.commands.empty());
    EXPECT_EQ(popups, std::vector<std::string>{BreakPopupText(
                          "No data file is loaded: derived variables are computed from a data set "
                          "of a loaded data file.")});
}

TEST_F(Derived, OutputIsNamedInAPrivateFolderUnderTmpdirAndNoneIsShown) {
    tree->AddFile(2, "/data/sample.TOLIX");
    setenv("TMP", scratch.path().c_str(), 1);
    DerivedDialog& dialog = Open();
    const std::filesystem::path folder = dialog.OutputFolder();
    // Under TMPDIR, neither the default folder the menu passes nor "Temp" or "TMP"; ours alone.
    ASSERT_NE(std::getenv("TMPDIR"), nullptr);
    EXPECT_EQ(folder.parent_path(), std::filesystem::path(std::getenv("TMPDIR")));
    EXPECT_EQ(folder.filename().string().rfind("quor3D-derived-", 0), 0u);
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path()));
    EXPECT_EQ(std::filesystem::path(dialog.OutputPath()).parent_path(), folder);
    EXPECT_TRUE(std::regex_match(std::filesystem::path(dialog.OutputPath()).filename().string(),
                                 std::regex("[0-9]{4}\\.tmp")));
    // The server writes the calculator's output to a file of its own: no file is shown, and
    // none can be chosen.
    auto* line = dialog.Find<gui::EditLine>("PathEditLine");
    EXPECT_EQ(gui::TextOf(line), "");
    EXPECT_TRUE(line->isReadOnly());
    EXPECT_FALSE(dialog.Find<gui::PushButton>("BrowseButton")->isEnabled());

    // Every opening a new name in the same folder; a name in use is never handed out.
    const std::string first = dialog.OutputPath();
    std::ofstream(first) << "taken";
    Open();
    EXPECT_NE(dialog.OutputPath(), first);
    EXPECT_EQ(dialog.OutputFolder(), folder.string());
    EXPECT_EQ(gui::TextOf(line), "");
    // A folder that has gone since is made again.
    platform::RemovePrivateFolder(folder.string());
    Open();
    EXPECT_TRUE(std::filesystem::is_directory(dialog.OutputFolder()));
}

TEST_F(Derived, BrowsedPathIsSent) {
    tree->AddFile(2, "/data/sample.TOLIX");
    tree->AddClass(2, 5, "Grid");
    tree->AddDataSet(5, 8, "Plume", DataSetOfPoints);
    DerivedDialog& dialog = Open();
    browsePath = scratch.file("mine.out");
    dialog.OnBrowse();
    dialog.OnFileSelected(0);
    CommandWatch watch;
    dialog.OnOk();
    ASSERT_EQ(watch.Types(), KindsOf<DerivedRequestCmd>());
    EXPECT_EQ(watch.Sent<DerivedRequestCmd>(0).outputPath, scratch.file("mine.out"));
}

// The dialog stays open while the tree changes: a file unloaded (or reported as failed to load)
// takes its classes and data sets with it, and the dialog never acts on what has gone.
TEST_F(Derived, AFileThatLeavesTheTreeIsNoLongerOffered) {
    tree->AddFile(3, "/data/other.TOLIX");
    tree->AddClass(3, 11, "Rain");
    tree->AddDataSet(11, 12, "Hourly", DataSetOfPoints);

    // Each way of choosing, after the chosen file has gone.
    const std::function<void(DerivedDialog&, int)> choices[] = {
        [](DerivedDialog& d, int) { d.OnClassSelected(1); },
        [](DerivedDialog& d, int) { d.OnDataSetSelected(0); },
        [](DerivedDialog& d, int gone) { d.OnFileSelected(gone); },
        [](DerivedDialog& d, int) { d.OnOk(); },
    };
    for (size_t i = 0; i < std::size(choices); ++i) {
        SCOPED_TRACE(i);
        tree->AddFile(2, "/data/sample.TOLIX");
        tree->AddClass(2, 5, "Grid");
        tree->AddClass(2, 6, "Points");
        tree->AddDataSet(5, 8, "Plume", DataSetOfPoints);
        tree->AddDataSet(6, 9, "Stations", DataSetOfPoints);
        DerivedDialog& dialog = Open();
        const int sample = Combo("FileCombo")->findText("sample.TOLIX");
        ASSERT_GE(sample, 0);
        dialog.OnFileSelected(sample);
        ASSERT_EQ(Combo("ClassCombo")->count(), 2);
        tree->RemoveFile(2);
        CommandWatch watch;
        choices[i](dialog, sample);
        EXPECT_TRUE(watch.commands.empty());
        // The dialog starts again from the files the tree holds now.
        ASSERT_EQ(Combo("FileCombo")->count(), 1);
        EXPECT_EQ(Combo("FileCombo")->itemText(0), "other.TOLIX");
        EXPECT_EQ(Combo("ClassCombo")->count(), 0);
        EXPECT_FALSE(Combo("ClassCombo")->isEnabled());
        EXPECT_EQ(Combo("DataSetCombo")->count(), 0);
        dialog.OnOk();
        EXPECT_TRUE(watch.commands.empty());
    }

    // The files that stay are chosen by what the combo shows, not by their old places.
    DerivedDialog& dialog = *DerivedWindow();
    dialog.OnFileSelected(0);
    EXPECT_EQ(Combo("ClassCombo")->itemText(0), "Rain");
    CommandWatch watch;
    dialog.OnOk();
    ASSERT_EQ(watch.Types(), KindsOf<DerivedRequestCmd>());
    const DerivedRequestCmd request = watch.Sent<DerivedRequestCmd>(0);
    EXPECT_EQ(request.fileId, 3);
    EXPECT_EQ(request.classId, 11);
    EXPECT_EQ(request.dataSetId, 12);
    if (std::filesystem::path(dialog.OutputFolder()).parent_path() != scratch.path())
        std::filesystem::remove_all(dialog.OutputFolder());
}

// A class or data set that goes while its file stays is caught the same way.
TEST_F(Derived, AClassThatLeavesTheTreeIsNoLongerOffered) {
    tree->AddFile(2, "/data/sample.TOLIX");
    tree->AddClass(2, 5, "Grid");
    tree->AddDataSet(5, 8, "Plume", DataSetOfPoints);
    tree->AddDataSet(5, 9, "Winds", DataSetOfPoints);
    DerivedDialog& dialog = Open();
    dialog.OnFileSelected(0);
    ASSERT_EQ(Combo("DataSetCombo")->count(), 2);
    DT_FindDataSetList(5)->RemoveById(9);
    CommandWatch watch;
    dialog.OnDataSetSelected(1);
    dialog.OnOk();
    EXPECT_TRUE(watch.commands.empty());
    EXPECT_EQ(Combo("ClassCombo")->count(), 0);
    // Chosen again from what the tree holds now, the request goes out.
    dialog.OnFileSelected(0);
    dialog.OnOk();
    ASSERT_EQ(watch.Types(), KindsOf<DerivedRequestCmd>());
    EXPECT_EQ(watch.Sent<DerivedRequestCmd>(0).dataSetId, 8);
    if (std::filesystem::path(dialog.OutputFolder()).parent_path() != scratch.path())
        std::filesystem::remove_all(dialog.OutputFolder());
}

} // namespace
