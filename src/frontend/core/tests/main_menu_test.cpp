// The main menu: every item bound by id with its start check mark, the
// switches it sends, the file dialogs of configurations and transforms, Quit
// and the windows it shows and hides.

#include "front_end_fakes.h"

#include "controls/dial.h"
#include "controls/printer_setup_dialog.h"
#include "core/about_dialogs.h"
#include "core/dialog_bases.h"
#include "core/front_end_settings.h"
#include "core/front_end_start.h"
#include "core/layout_archives.h"
#include "core/main_menu.h"
#include "core/main_window.h"
#include "core/messages.h"
#include "core/server_link.h"

#include "gui/controls.h"
#include "gui/modal.h"
#include "link/command_messages.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMainWindow>
#include <QTest>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>

namespace {

const std::string kMainArchive = std::string(QUOR_BINARY_DIR) + "/lib/NT1280.vrf";
const std::string kPopupsArchive = std::string(QUOR_BINARY_DIR) + "/lib/popups1280.vrf";

// A main window with its menu; modal boxes and file dialogs answered from queues.
class MainMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        SetResourceFiles(kMainArchive, kPopupsArchive);
        // As start-up does: the dials' pictures come before any window that holds a dial.
        ASSERT_TRUE(LoadDialPictures(kMainArchive));
        window_ = std::make_unique<QMainWindow>();
        SetMainWindow(window_.get());
        gui::SetModalAnswerer([this](const gui::ModalRequest& request) {
            asked.push_back(request);
            gui::ModalAnswer answer;
            if (request.kind == gui::ModalRequest::Kind::FileSelect) {
                if (!paths.empty()) {
                    answer.path = paths.front();
                    paths.pop_front();
                }
            } else if (!answers.empty()) {
                answer.answer = answers.front();
                answers.pop_front();
            } else {
                answer.answer = gui::BoxAnswer::No;
            }
            return answer;
        });
        menu_ = std::make_unique<MainMenu_c>(window_.get(), kMainArchive);
        SetMainMenu(menu_.get());
    }
    void TearDown() override {
        SetQuitWaitObserver({});
        DestroyStartupNotice();
        SetMainMenu(nullptr);
        menu_.reset();
        gui::SetModalAnswerer({});
        SetMainWindow(nullptr);
        window_.reset();
    }

    MainMenu_c& Menu() { return *menu_; }
    std::vector<gui::ModalRequest> asked;
    std::deque<std::string> paths;
    std::deque<gui::BoxAnswer> answers;

private:
    std::unique_ptr<QMainWindow> window_;
    std::unique_ptr<MainMenu_c> menu_;
};

TEST_F(MainMenuTest, ItemsStartAsTheTableSays) {
    ASSERT_NE(Menu().Bar(), nullptr);
    for (int id : {2,  3,  4,  5,  6,  7,  8,  9,  11, 21, 22, 23, 24,
                   25, 26, 27, 28, 29, 41, 42, 61, 62, 63, 64, 65, 66})
        EXPECT_TRUE(Menu().HasItem(id)) << id;
    EXPECT_FALSE(Menu().Bar()->IsEnabled(kItemImport));
    EXPECT_FALSE(Menu().Bar()->IsEnabled(kItemExport));
    for (int id : {23, 61, 62, 63, 64})
        EXPECT_TRUE(Menu().IsChecked(id)) << id;
    for (int id : {24, 25, 26, 65, 66})
        EXPECT_FALSE(Menu().IsChecked(id)) << id;
    // Every item is bound: by the core, or by the unit that owns it.
    EXPECT_EQ(Menu().UnboundItems(), std::vector<int>{});
    EXPECT_NE(StartupNotice(), nullptr) << "the start-up notice is made with the menu";
}

// The start-up notice goes after its time while a modal box waits, as a start-up pop-up does, and
// the link's timer with it. One destroyed sooner takes its timer along: the next notice lives its
// own time. The waits are bounded from below only: a slow machine waits longer.
TEST_F(MainMenuTest, TheStartupNoticeGoesAfterItsTimeWhileAModalBoxWaits) {
    using std::chrono::milliseconds;
    constexpr milliseconds shown(50);
    // Past the notice's time: its time starts once events are handled, then events are handled
    // once more after it. Time passing is what is tested: a notice that must stay stays past it.
    auto waitPastTime = [shown] {
        QTest::qWait(1);
        QTest::qWait(static_cast<int>(4 * shown.count()));
        QCoreApplication::processEvents();
    };
    DestroyStartupNotice();
    StartCommTimer();
    {
        gui::ModalScope box;
        CreateStartupNotice(GetMainWindow(), kPopupsArchive, shown);
        ASSERT_NE(StartupNotice(), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([] { return StartupNotice() == nullptr; }, 20000))
            << "the notice waits with the modal box";

        CreateStartupNotice(GetMainWindow(), kPopupsArchive, shown);
        QTest::qWait(1); // its time runs: time passing is what is tested
        DestroyStartupNotice();
        CreateStartupNotice(GetMainWindow(), kPopupsArchive, std::chrono::hours(1));
        waitPastTime();
        EXPECT_NE(StartupNotice(), nullptr) << "a notice destroyed sooner took the next one along";
    }
    StopCommTimer();
}

TEST_F(MainMenuTest, SwitchesSendTheirCommandsAndFlipTheirMarks) {
    CommandWatch watch;
    Menu().Select(kItemBounds); // checked at start: the first use switches the box off
    EXPECT_FALSE(Menu().IsChecked(kItemBounds));
    Menu().Select(kItemBounds);
    EXPECT_TRUE(Menu().IsChecked(kItemBounds));
    Menu().Select(kItemModelSync);
    Menu().Select(kItemModelSync);
    Menu().Select(kItemScaling);
    EXPECT_TRUE(Menu().IsChecked(kItemScaling));
    Menu().Select(kItemSwapColors);
    EXPECT_TRUE(Menu().IsChecked(kItemSwapColors));
    EXPECT_EQ(watch.Types(),
              (KindsOf<DisplaySwitchOffCmd, RedrawCmd, DisplaySwitchOnCmd, RedrawCmd, ModelSyncCmd,
                       ModelSyncCmd, ObjectScalingCmd, RedrawCmd, SwapColorsCmd>()));
    EXPECT_EQ(watch.Sent<DisplaySwitchOffCmd>(0).index, kSwitchBoundsBoxes);
    EXPECT_EQ(watch.Sent<DisplaySwitchOnCmd>(2).index, kSwitchBoundsBoxes);
    EXPECT_EQ(watch.Sent<ModelSyncCmd>(4).on, 1);
    EXPECT_EQ(watch.Sent<ModelSyncCmd>(5).on, 0);
    EXPECT_EQ(watch.Sent<ObjectScalingCmd>(6).scaling, 0)
        << "the mark shows the opposite of the value";
}

TEST_F(MainMenuTest, TheConfigurationSettersActThroughTheMenu) {
    CommandWatch watch;
    SetShowBounds(0);
    EXPECT_FALSE(Menu().IsChecked(kItemBounds));
    SetShowBounds(1);
    EXPECT_TRUE(Menu().IsChecked(kItemBounds));
    SetModelSync(1);
    EXPECT_TRUE(Menu().IsChecked(kItemModelSync));
    EXPECT_EQ(
        watch.Types(),
        (KindsOf<DisplaySwitchOffCmd, RedrawCmd, DisplaySwitchOnCmd, RedrawCmd, ModelSyncCmd>()));
}

TEST_F(MainMenuTest, SavingAConfigurationAddsTheExtensionAndAsksBeforeOverwriting) {
    quor_test::ScratchDir scratch;
    CommandWatch watch;
    // A folder chosen shows the dialog again.
    paths = {scratch.path().string(), scratch.file("view")};
    Menu().Select(kItemSaveConfiguration);
    ASSERT_EQ(watch.Types(), KindsOf<SaveFileCmd>());
    EXPECT_EQ(watch.Sent<SaveFileCmd>(0).kind, kFileConfiguration);
    EXPECT_EQ(watch.Sent<SaveFileCmd>(0).path, scratch.file("view.cfg"));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].file.caption, "Save Configuration File");
    EXPECT_EQ(asked[0].file.filter, kConfigFilter);
    EXPECT_EQ(asked[0].file.mode, gui::FileSelectRequest::Mode::Save);

    std::ofstream(scratch.file("view.cfg")) << "x";
    asked.clear();
    paths = {scratch.file("view.cfg")};
    answers = {gui::BoxAnswer::No};
    Menu().Select(kItemSaveConfiguration);
    EXPECT_EQ(watch.commands.size(), 1u) << "No cancels";
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text, "The selected file exists. Do you want to over write it?");
    paths = {scratch.file("view.cfg")};
    answers = {gui::BoxAnswer::Yes};
    Menu().Select(kItemSaveConfiguration);
    EXPECT_EQ(watch.commands.size(), 2u);

    paths = {}; // cancelled
    Menu().Select(kItemSaveConfiguration);
    EXPECT_EQ(watch.commands.size(), 2u);
}

TEST_F(MainMenuTest, TransformsAreLoadedAndSavedWithoutQuestions) {
    quor_test::ScratchDir scratch;
    std::ofstream(scratch.file("turn.tfm")) << "x";
    CommandWatch watch;
    paths = {scratch.file("turn.tfm"), scratch.file("turn")};
    Menu().Select(kItemLoadTransforms);
    Menu().Select(kItemSaveTransforms);
    ASSERT_EQ(watch.Types(), (KindsOf<LoadFileCmd, SaveFileCmd>()));
    EXPECT_EQ(watch.Sent<LoadFileCmd>(0).kind, kFileTransform);
    EXPECT_EQ(watch.Sent<SaveFileCmd>(1).kind, kFileTransform);
    EXPECT_EQ(watch.Sent<SaveFileCmd>(1).path, scratch.file("turn.tfm"));
    for (const gui::ModalRequest& request : asked)
        EXPECT_EQ(request.kind, gui::ModalRequest::Kind::FileSelect);
    EXPECT_EQ(asked[0].file.caption, "Load Transforms File");
    EXPECT_EQ(asked[1].file.caption, "Save Transforms File");
    EXPECT_EQ(asked[1].file.filter, kTransformsFilter);
}

// The file dialogs open where the user's files are: the input folder for configurations and
// transforms, the output folder for what is made; never in a "data" folder under them, which
// holds the programs' own files when run from the source or build tree.
TEST_F(MainMenuTest, FileDialogsOpenInTheInputAndOutputFolders) {
    quor_test::ScratchDir input;
    quor_test::ScratchDir output;
    std::filesystem::create_directories(input.path() / "data");
    std::filesystem::create_directories(output.path() / "data");
    const std::string savedInput = InputFolder;
    const std::string savedOutput = OutputFolder;
    InputFolder = input.path().string();
    OutputFolder = output.path().string();
    QMainWindow window;
    MainMenu_c menu(&window, kMainArchive);
    InputFolder = savedInput;
    OutputFolder = savedOutput;
    EXPECT_EQ(menu.ConfigPath(), input.path().string());
    EXPECT_EQ(menu.TransformsPath(), input.path().string());
    EXPECT_EQ(menu.OutputPath(), output.path().string());
    EXPECT_EQ(menu.DerivedPath(), output.path().string());

    CommandWatch watch;
    for (int item : std::initializer_list<int>{kItemLoadConfiguration, kItemSaveConfiguration,
                                               kItemLoadTransforms, kItemSaveTransforms}) {
        asked.clear();
        menu.Select(item);
        ASSERT_EQ(asked.size(), 1u) << item;
        EXPECT_EQ(asked[0].kind, gui::ModalRequest::Kind::FileSelect) << item;
        EXPECT_EQ(asked[0].file.start, input.path().string()) << item;
    }
    EXPECT_TRUE(watch.commands.empty());
    DestroyStartupNotice();
}

// File > Print Setup and File > Print write the graphics window to "QuorDump.gif" in the output
// folder, where the printer's pages go too: the program's own folder may not be written into once
// the system is installed.
TEST_F(MainMenuTest, PrintingToAFileWritesIntoTheOutputFolder) {
    quor_test::ScratchDir root;
    quor_test::ScratchDir output;
    const std::string savedRoot = RootFolder;
    const std::string savedOutput = OutputFolder;
    RootFolder = root.path().string();
    OutputFolder = output.path().string();
    QMainWindow window;
    MainMenu_c menu(&window, kMainArchive);
    const std::string expected = (output.path() / "QuorDump.gif").string();

    menu.Select(kItemPrinterSetup);
    PrinterSetupDialog* dialog = ThePrinterSetupDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(gui::TextOf(dialog->Find<gui::EditLine>("FileNameEditLine")), expected);
    dialog->Find<gui::PushButton>("OkButton")->click();
    CommandWatch watch;
    menu.Select(kItemPrint);
    ASSERT_EQ(watch.Types(), KindsOf<DumpImageCmd>());
    EXPECT_EQ(watch.Sent<DumpImageCmd>(0).fileName, expected);
    PrinterSetupDestroy();

    // Print without the set-up shown first writes there too.
    CommandWatch again;
    menu.Select(kItemPrint);
    ASSERT_EQ(again.Types(), KindsOf<DumpImageCmd>());
    EXPECT_EQ(again.Sent<DumpImageCmd>(0).fileName, expected);
    PrinterSetupDestroy();
    RootFolder = savedRoot;
    OutputFolder = savedOutput;
    DestroyStartupNotice();
}

TEST_F(MainMenuTest, LoadingAConfigurationAsksFirst) {
    quor_test::ScratchDir scratch;
    const std::string path = scratch.file("start.cfg");
    std::ofstream(path) << "xmax = 1\n";
    CommandWatch watch;
    paths = {path};
    answers = {gui::BoxAnswer::No};
    Menu().Select(kItemLoadConfiguration);
    EXPECT_TRUE(watch.commands.empty());
    EXPECT_EQ(asked.back().text,
              "Loading a new configuration will unload all current data.  Do you want to "
              "continue?");
    paths = {path};
    answers = {gui::BoxAnswer::Yes, gui::BoxAnswer::Ok};
    Menu().Select(kItemLoadConfiguration);
    ASSERT_FALSE(watch.commands.empty());
    EXPECT_EQ(watch.Types().front(), ResetSceneCmd::kType);
    EXPECT_EQ(watch.Types().back(), AcknowledgeRequestCmd::kType);
}

TEST_F(MainMenuTest, QuitAsksWaitsAndEndsWithCode2) {
    CommandWatch watch(false);
    const int32_t saved = DebugFlags;
    DebugFlags = 0;
    // What Quit waits for is seen through its observer, which load cannot change; the wall
    // clock shows only that the wait took place.
    using std::chrono::milliseconds;
    std::vector<milliseconds> waits;
    SetQuitWaitObserver([&waits](milliseconds wait) { waits.push_back(wait); });
    answers = {gui::BoxAnswer::No};
    Menu().Select(kItemQuit);
    EXPECT_TRUE(watch.commands.empty());
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(asked.back().title, "Quitting " + ProgramName);
    EXPECT_EQ(asked.back().text, "Are you ready to quit " + ProgramName + "?");

    struct Row {
        const char* delay; // null: unset
        std::vector<milliseconds> waits;
    };
    const Row rows[] = {{"-300", {milliseconds(300)}}, {"0", {}}, {nullptr, {milliseconds(1)}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.delay ? row.delay : "unset");
        if (row.delay)
            setenv("QUOR3D_CHILD_PROCESS_DELAY", row.delay, 1);
        else
            unsetenv("QUOR3D_CHILD_PROCESS_DELAY");
        answers = {gui::BoxAnswer::Yes};
        waits.clear();
        const auto start = std::chrono::steady_clock::now();
        Menu().Select(kItemQuit);
        const auto waited =
            std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_EQ(waits, row.waits);
        for (const milliseconds wait : row.waits)
            EXPECT_GE(waited, wait);
        EXPECT_EQ(RequestedExitCode(), 2);
        EXPECT_EQ(watch.Types().back(), QuitCmd::kType);
    }
    unsetenv("QUOR3D_CHILD_PROCESS_DELAY");
    DebugFlags = saved;
    CloseCommLink(); // the commands queued for a server that never came go
}

TEST_F(MainMenuTest, WindowItemsShowAndHideTheirWindows) {
    FakeControlPanel panel;
    FakeDataTree tree;
    MessagesWindowCreate(nullptr, "quor3D Messages");
    panel.Window()->show();
    Menu().Select(kItemControlPanel);
    EXPECT_FALSE(panel.Window()->isVisible());
    EXPECT_FALSE(Menu().IsChecked(kItemControlPanel));
    Menu().Select(kItemControlPanel);
    EXPECT_TRUE(panel.Window()->isVisible());
    Menu().Select(kItemMessages);
    EXPECT_TRUE(MessagesWindow()->isVisible());
    EXPECT_TRUE(Menu().IsChecked(kItemMessages));
    Menu().Select(kItemMessages);
    EXPECT_FALSE(MessagesWindow()->isVisible());
    Menu().Select(kItemDataTree);
    EXPECT_FALSE(Menu().IsChecked(kItemDataTree));
    Menu().Select(kItemLoadDataFile);
    EXPECT_EQ(tree.calls, std::vector<std::string>{"LoadFileDialog"});
}

// A window that its own close box hid has its Window item cleared, and one choice of the item
// brings it back; a window the program shows has its item checked.
TEST_F(MainMenuTest, WindowMarksFollowTheirWindowsAfterTheirCloseBox) {
    FakeControlPanel panel;
    FakeDataTree tree;
    MessagesWindowCreate(nullptr, "quor3D Messages");
    const struct {
        int id;
        QWidget* window;
    } cases[] = {{kItemControlPanel, panel.Window()},
                 {kItemDataTree, tree.Window()},
                 {kItemMessages, MessagesWindow()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        c.window->show();
        EXPECT_TRUE(Menu().IsChecked(c.id));
        // The close box: a close event, after which the window is hidden.
        c.window->close();
        ASSERT_FALSE(c.window->isVisible());
        EXPECT_FALSE(Menu().IsChecked(c.id));
        Menu().Select(c.id);
        EXPECT_TRUE(c.window->isVisible());
        EXPECT_TRUE(Menu().IsChecked(c.id));
        Menu().Select(c.id);
        EXPECT_FALSE(c.window->isVisible());
        EXPECT_FALSE(Menu().IsChecked(c.id));
        // A minimised window keeps its mark, and one choice brings it back.
        Menu().Select(c.id);
        c.window->showMinimized();
        QCoreApplication::processEvents();
        EXPECT_TRUE(Menu().IsChecked(c.id));
        Menu().Select(c.id);
        QCoreApplication::processEvents();
        EXPECT_TRUE(c.window->isVisible());
        EXPECT_FALSE(c.window->isMinimized());
        EXPECT_TRUE(Menu().IsChecked(c.id));
    }
}

TEST_F(MainMenuTest, AboutShowsTheVersion) {
    Menu().Select(kItemAbout);
    RscDialog_c* about = ShowAboutDialog(nullptr, kPopupsArchive);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->Loaded(), 1);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->Up(), 1);
    EXPECT_EQ(gui::TextOf(about->Find<gui::TextBox>("About_Version_ID")), VersionText());
    EXPECT_EQ(VersionText().rfind("Version 2.3        ", 0), 0u);
    CommandWatch watch;
    about->Find<gui::PushButton>("OkButton")->click();
    EXPECT_FALSE(about->isVisible());
    EXPECT_EQ(watch.Types(), KindsOf<DialogClosedCmd>());
}

TEST(MainMenu, WithoutItsArchiveTheProgramRunsWithoutAMenu) {
    testing_support::GuiApplication();
    QMainWindow window;
    MainMenu_c menu(&window, "/nonexistent/NT1280.vrf");
    EXPECT_EQ(menu.Bar(), nullptr);
    EXPECT_FALSE(menu.HasItem(kItemQuit));
    DestroyStartupNotice();
}

TEST(MainMenu, SaveDialogsAddTheirExtensionOnlyToBareNames) {
    EXPECT_EQ(WithDefaultExtension("/a/view", "cfg"), "/a/view.cfg");
    EXPECT_EQ(WithDefaultExtension("/a/view.cfg", "cfg"), "/a/view.cfg");
    EXPECT_EQ(WithDefaultExtension("/a/view.old", "cfg"), "/a/view.old");
    EXPECT_EQ(WithDefaultExtension("/a.b/view", "tfm"), "/a.b/view.tfm");
}

} // namespace
