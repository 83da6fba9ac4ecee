// The front end's end of the link, with the test playing the server's end:
// nothing goes out before back-message 35, then everything in order; a full
// ring holds frames back without losing or reordering them; a server that ends
// is noticed and nothing more is sent to it; the names go when the link closes.

#include "front_end_fakes.h"

#include "controls/dial.h"
#include "core/about_dialogs.h"
#include "core/layout_archives.h"
#include "core/main_menu.h"
#include "core/main_window.h"
#include "core/messages.h"
#include "core/wait_state.h"

#include "gui/application.h"
#include "gui/menu_bar.h"
#include "gui/modal.h"

#include "link/back_messages.h"
#include "link/link_event.h"
#include "link/shm_link.h"
#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMainWindow>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <thread>

namespace {

// A link of its own per test (a name suffix), with the server's end attached in this process.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        static int counter = 0;
        suffix_ = quor_test::RunNamePart("_core_link_" + std::to_string(::getpid()) + "_" +
                                         std::to_string(++counter));
        setenv("QUOR_LINK_SUFFIX", suffix_.c_str(), 1);
        savedFlags_ = DebugFlags;
        DebugFlags = 0;
        CloseCommLink(); // nothing queued by earlier tests
    }
    void TearDown() override {
        server_.Close();
        serverEvent_.Close();
        CloseCommLink();
        EXPECT_FALSE(std::filesystem::exists("/dev/shm" + LinkBlockName()));
        EXPECT_FALSE(std::filesystem::exists("/dev/shm/sem." + LinkEventName().substr(1)));
        unsetenv("QUOR_LINK_SUFFIX");
        DebugFlags = savedFlags_;
    }

    void AttachServer() {
        server_.Open(2);
        ASSERT_EQ(serverEvent_.Open(LinkEventName()), 0);
    }
    void ServerSends(const MsgFrame_c& frame, int32_t size) {
        ASSERT_EQ(PutFrame(server_, frame, size), size + kMsgHeaderSize);
    }
    std::vector<int> ServerReads() {
        std::vector<int> types;
        MsgFrame_c frame;
        while (GetFrame(server_, frame) == 1)
            types.push_back(frame.type);
        return types;
    }

    ShmComm_c server_;
    LinkEvent_c serverEvent_;

private:
    std::string suffix_;
    int32_t savedFlags_ = 0;
};

TEST_F(LinkTest, CommandsWaitForBackMessage35AndThenGoInOrder) {
    FakeControlPanel panel;
    ASSERT_EQ(OpenCommLink(), 1);
    AttachServer();
    EXPECT_FALSE(ServerReady());
    SndMsg(ResetSceneCmd{});
    SndMsg(AnnotationCmd{.subKind = kAnnotationDeleteAll});
    SndMsg(InitialSettingsCmd{.memoryMaximum = -1, .clipTop = 1.0f, .clipBottom = -1.0f});
    SndMsg(FrameStepCmd{kStepFirst});
    SndMsg(DisplaySwitchOnCmd{kSwitchConfigurationApplied});
    SndMsg(AcknowledgeRequestCmd{});
    CommTimerTick();
    EXPECT_TRUE(ServerReads().empty()) << "nothing goes out before the server is ready";
    EXPECT_EQ(serverEvent_.Wait(0), 0);

    ServerSends(ServerReadyMsg{}.ToFrame(), 0);
    DispatchBackMsgs();
    EXPECT_TRUE(ServerReady());
    EXPECT_EQ(ServerReads(), (KindsOf<ResetSceneCmd, AnnotationCmd, InitialSettingsCmd,
                                      FrameStepCmd, DisplaySwitchOnCmd, AcknowledgeRequestCmd>()));
    EXPECT_EQ(serverEvent_.Wait(0), 1) << "the server was woken once";
    EXPECT_EQ(serverEvent_.Wait(0), 0);

    // Once ready, each command goes at once.
    SndMsg(RedrawCmd{});
    EXPECT_EQ(ServerReads(), KindsOf<RedrawCmd>());
}

TEST_F(LinkTest, AFullRingHoldsFramesBackInOrder) {
    FakeControlPanel panel;
    ASSERT_EQ(OpenCommLink(), 1);
    AttachServer();
    ServerSends(ServerReadyMsg{}.ToFrame(), 0);
    DispatchBackMsgs();
    ASSERT_TRUE(ServerReady());
    // Colour tables of 3096 bytes each: the ring takes ten; the rest wait in the queue. Each
    // table is told by its first record; the redraw closes the row.
    for (int i = 0; i < 14; ++i)
        SndMsg(ColorTableCmd{.present = 1, .first = i, .last = i, .blockId = 1});
    SndMsg(RedrawCmd{});
    std::vector<std::string> arrived;
    const auto readRing = [&] {
        MsgFrame_c frame;
        while (GetFrame(server_, frame) == 1)
            arrived.push_back(frame.type == ColorTableCmd::kType
                                  ? "table " + std::to_string(ColorTableCmd::From(frame).first)
                                  : "kind " + std::to_string(frame.type));
    };
    readRing();
    ASSERT_LT(arrived.size(), 15u) << "the ring could not hold every frame";
    CommTimerTick(); // the next tick sends what waited
    readRing();
    std::vector<std::string> expected;
    for (int i = 0; i < 14; ++i)
        expected.push_back("table " + std::to_string(i));
    expected.push_back("kind " + std::to_string(RedrawCmd::kType));
    EXPECT_EQ(arrived, expected);
}

TEST_F(LinkTest, BackMessagesAreReadUntilTheRingIsEmpty) {
    ASSERT_EQ(OpenCommLink(), 1);
    AttachServer();
    MessageLines lines;
    ServerSends(MessageTextMsg{"first line\n"}.ToFrame(), MessageTextMsg::kPayloadSize);
    ServerSends(MessageTextMsg{"second line\n"}.ToFrame(), MessageTextMsg::kPayloadSize);
    MsgFrame_c unknown = msg::EmptyFrame(49);
    ServerSends(unknown, 0);
    CommTimerTick();
    const std::vector<std::string> expected = {"first line", "second line",
                                               ProgramName + ": Unknown back-message type 49"};
    EXPECT_EQ(lines.Lines(), expected);
    MsgFrame_c frame;
    EXPECT_EQ(GetBackMsg(&frame), -2);
}

TEST_F(LinkTest, NoServerModeStartsNothingAndSendsNothing) {
    DebugFlags = kDebugNoServer;
    CommandWatch watch(false);
    InitChildConn();
    EXPECT_FALSE(std::filesystem::exists("/dev/shm" + LinkBlockName()));
    SndMsg(RedrawCmd{});
    EXPECT_EQ(watch.Types(), KindsOf<RedrawCmd>()) << "packed all the same";
    EXPECT_EQ(FlushMsgQueue(), 0);
    MsgFrame_c frame;
    EXPECT_EQ(GetBackMsg(&frame), -2);
    DispatchBackMsgs();
}

TEST_F(LinkTest, AServerThatEndsIsNoticedAndNothingMoreIsSent) {
    // A stand-in server that waits to be ended.
    quor_test::ScratchDir root;
    std::filesystem::create_directories(root.path() / "bin");
    const std::filesystem::path program = root.path() / "bin" / "quorWIN";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\nexec sleep 30\n";
    }
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const std::string savedRoot = RootFolder;
    RootFolder = root.path().string();
    FakeControlPanel panel;
    InitChildConn();
    RootFolder = savedRoot;
    AttachServer();
    ServerSends(ServerReadyMsg{}.ToFrame(), 0);
    CommTimerTick();
    ASSERT_TRUE(ServerReady());
    EXPECT_FALSE(ServerLost());

    MessageLines lines;
    ASSERT_GT(ServerProcessId(), 0);
    ASSERT_EQ(::kill(ServerProcessId(), SIGKILL), 0);
    for (int i = 0; i < 100 && !ServerLost(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        CommTimerTick();
    }
    ASSERT_TRUE(ServerLost());
    ASSERT_FALSE(lines.Lines().empty());
    EXPECT_NE(lines.Lines()[0].find("The graphics server quorWIN was ended by signal 9"),
              std::string::npos)
        << lines.Lines()[0];
    SndMsg(RedrawCmd{});
    CommTimerTick();
    EXPECT_TRUE(ServerReads().empty());
}

// A server that ends under the front end is told to the user once, in a pop-up that says why,
// the control panel shows that nothing is drawn any more (whatever the server said last, and
// left in the link), and what talks to the server is disabled for the rest of the run; Quit and
// the Window menu stay. A server that ends because the front end asked it to quit is not
// reported.
TEST_F(LinkTest, AServerThatEndsIsToldOnceAndItsControlsAreDisabled) {
    struct Case {
        const char* script; // the stand-in server's body after start-up; empty: killed by the test
        bool quitFirst;     // the front end sends its quit command first
        const char* told;   // what the pop-up says of the end; null: no pop-up
    };
    const Case cases[] = {
        {"", false, "was ended by signal 9 (killed, or it crashed)"},
        {"exit 2", false,
         "has ended with exit code 2 (an error it could not recover from, or its graphics "
         "window could not be made)"},
        {"exit 8", false,
         "has ended with exit code 8 (its graphics window lost its connection to the X display: "
         "the X server ended, or it killed the connection)"},
        {"exit 13", false,
         "has ended with exit code 13 (its link to quor3D could not be opened or was lost)"},
        {"exit 255", false, "has ended with exit code 255 (its memory use passed the hard limit)"},
        // Ended after it had started with a code whose causes all come at a start (as Xlib ends
        // a program on an error of the X server): told by its last error, the report it wrote
        // last on its standard error stream, and not by a meaning the code does not have here.
        {"printf 'an earlier note\\n' >&2; printf 'X Error of failed request:  BadDrawable "
         "(invalid Pixmap or Window parameter)\\n  Major opcode of failed request:  72 "
         "(X_PutImage)\\n' >&2; exit 1",
         false,
         "has ended with exit code 1, after its last error: \"X Error of failed request: "
         "BadDrawable (invalid Pixmap or Window parameter); Major opcode of failed request: 72 "
         "(X_PutImage)\""},
        {"exit 1", false, "has ended with exit code 1 (not at its start, and it wrote no error)"},
        {"echo 'quorWIN: The graphics window is gone: the connection to the X display :9 is "
         "broken' >&2; exit 8",
         false,
         "has ended with exit code 8 (its graphics window lost its connection to the X display: "
         "the X server ended, or it killed the connection), after its last error: \"quorWIN: "
         "The graphics window is gone: the connection to the X display :9 is broken\""},
        {"exit 0", true, nullptr},
    };
    const std::string savedName = ProgramName;
    ProgramName = "quor3D";
    const std::string savedMainArchive = GetMainRscFile() ? GetMainRscFile() : "";
    const std::string savedPopupsArchive = GetPopupsRscFile() ? GetPopupsRscFile() : "";
    const std::string archive = std::string(QUOR_BINARY_DIR) + "/lib/NT1280.vrf";
    SetResourceFiles(archive, std::string(QUOR_BINARY_DIR) + "/lib/popups1280.vrf");
    ASSERT_TRUE(LoadDialPictures(archive));
    auto main = std::make_unique<QMainWindow>();
    SetMainWindow(main.get());
    SetPopupParent(main.get());
    MessagesWindowCreate(main.get(), "quor3D Messages");
    auto menuOwner = std::make_unique<MainMenu_c>(main.get(), archive);
    MainMenu_c& menu = *menuOwner;
    ASSERT_NE(menu.Bar(), nullptr);
    SetMainMenu(&menu);
    auto* dialog = new QDialog(main.get()); // a window of the program that talks to the server
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        quor_test::ScratchDir root;
        std::filesystem::create_directories(root.path() / "bin");
        const std::filesystem::path program = root.path() / "bin" / "quorWIN";
        const std::filesystem::path go = root.path() / "go";
        {
            // The stand-in waits for the test's word before it ends as the case says.
            std::ofstream script(program);
            script << "#!/bin/sh\nwhile [ ! -e '" << go.string() << "' ]; do sleep 0.05; done\n"
                   << (*c.script ? c.script : "exec sleep 30") << "\n";
        }
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);

        // Everything enabled again, as at start.
        for (int id : menu.Bar()->ItemIds()) {
            if (id != 10 && id != 12)
                menu.Bar()->SetEnabled(id, true);
        }
        dialog->setEnabled(true);
        std::vector<std::string> popups;
        gui::SetModalAnswerer([&](const gui::ModalRequest& request) {
            popups.push_back(request.text);
            return gui::ModalAnswer{};
        });
        FakeControlPanel panel;
        const std::string savedRoot = RootFolder;
        RootFolder = root.path().string();
        InitChildConn();
        RootFolder = savedRoot;
        AttachServer();
        ServerSends(ServerReadyMsg{}.ToFrame(), 0);
        CommTimerTick();
        ASSERT_TRUE(ServerReady());
        BeginWait(); // a long request under way when the server goes
        // The server was drawing when it went.
        ServerSends(StatusTextMsg{"Rendering"}.ToFrame(), StatusTextMsg::kPayloadSize);
        CommTimerTick();

        if (c.quitFirst)
            SndMsg(QuitCmd{});
        std::ofstream{go};
        if (!*c.script) {
            ASSERT_EQ(::kill(ServerProcessId(), SIGKILL), 0);
        }
        for (int i = 0; i < 500 && !ServerLost(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            CommTimerTick();
        }
        ASSERT_TRUE(ServerLost());
        // What the server wrote into the link before it went is read after its end was seen.
        ServerSends(StatusTextMsg{"Ready"}.ToFrame(), StatusTextMsg::kPayloadSize);
        ServerSends(FrameTimeMsg{.time = 1.7e9}.ToFrame(), FrameTimeMsg::kPayloadSize);
        for (int i = 0; i < 3; ++i)
            CommTimerTick();
        gui::SetModalAnswerer({});

        if (!c.told) {
            EXPECT_TRUE(popups.empty());
        } else {
            ASSERT_EQ(popups.size(), 1u) << "told once";
            std::string text = popups[0];
            std::replace(text.begin(), text.end(), '\n', ' ');
            EXPECT_NE(text.find(std::string("The graphics server quorWIN ") + c.told + "."),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("choose Quit in the File menu to end quor3D."), std::string::npos)
                << text;
            EXPECT_FALSE(gui::Application::Waiting());
            EXPECT_FALSE(panel.Window()->isEnabled());
            ASSERT_FALSE(panel.calls.empty());
            EXPECT_EQ(panel.calls.back(), "ShowStatus Server ended")
                << ::testing::PrintToString(panel.calls);
            EndWait();
            EXPECT_FALSE(panel.Window()->isEnabled()) << "the end of a wait enables nothing";
            EXPECT_FALSE(dialog->isEnabled());
            EXPECT_TRUE(MessagesWindow()->isEnabled());
            gui::MenuBar* bar = menu.Bar();
            ASSERT_NE(bar, nullptr);
            for (int id : std::initializer_list<int>{kItemLoadConfiguration, kItemLoadDataFile,
                                                     kItemSaveConfiguration, kItemAnimationSpeed,
                                                     kItemSettings, kItemReservedColors,
                                                     kItemDerivedVariables, kItemMacroList})
                EXPECT_FALSE(bar->IsEnabled(id)) << id;
            for (int id :
                 std::initializer_list<int>{kItemQuit, kItemAbout, kItemControlPanel, kItemDataTree,
                                            kItemToolPalette, kItemOperators, kItemMessages})
                EXPECT_TRUE(bar->IsEnabled(id)) << id;
        }
        while (gui::Application::Waiting())
            gui::Application::EndWait();
        server_.Close();
        serverEvent_.Close();
        CloseCommLink();
    }
    DestroyStartupNotice();
    SetMainMenu(nullptr);
    menuOwner.reset();
    SetPopupParent(nullptr);
    SetMainWindow(nullptr);
    main.reset();
    SetResourceFiles(savedMainArchive, savedPopupsArchive);
    ProgramName = savedName;
}

} // namespace
