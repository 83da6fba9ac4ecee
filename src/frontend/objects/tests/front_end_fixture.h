#pragma once

// A front end without a server for the tests of the object and colour units: a
// main window holding the operator rows, the layout archives of the build, the
// commands the windows send, the pop-ups they show (answered at once) and the
// debug log they write, and a data tree filled as the server's messages would.

#include "colour/colour_controls.h"
#include "colour/colour_map_editor.h"
#include "colour/reserved_colour_editor.h"
#include "colour/value_scale_editor.h"
#include "controls/dial.h"
#include "core/front_end_windows.h"
#include "core/layout_archives.h"
#include "core/main_window.h"
#include "core/messages.h"
#include "core/object_names.h"
#include "core/server_link.h"
#include "data/data_list.h"
#include "data/data_tree.h"
#include "objects/object_back_messages.h"
#include "objects/object_entries.h"
#include "objects/object_window.h"
#include "objects/operator_selectors.h"
#include "objects/option_dialog.h"
#include "server_answers.h"

#include "gui/application.h"
#include "gui/modal.h"
#include "link/back_messages.h"
#include "link/command_messages.h"
#include "link/object_classes.h"
#include "ssclib/debug_log.h"
#include "testing/gui_application.h"
#include "testing/record_kinds.h"
#include "testing/test_support.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace front_end_test {

inline std::string MainArchive() {
    return std::string(QUOR_BINARY_DIR) + "/lib/NT1280.vrf";
}
inline std::string PopupsArchive() {
    return std::string(QUOR_BINARY_DIR) + "/lib/popups1280.vrf";
}

// A text with every run of blanks and line breaks made one blank (pop-ups break long lines).
inline std::string Squeezed(const std::string& text) {
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

struct SentCommand {
    MsgFrame_c frame;
    int32_t size = 0;
    int32_t type() const { return frame.type; }
};

class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        ssDebugWriteTo(scratch.file("DEBUG.OUT").c_str());
        ssDebugAlwaysFlush(1);
        mainWindow = std::make_unique<QWidget>();
        mainWindow->resize(900, 300);
        MakeOperatorRows();
        SetMainWindow(mainWindow.get());
        SetPopupParent(mainWindow.get());
        SetResourceFiles(MainArchive(), PopupsArchive());
        // As start-up does: the dials' pictures come before any window that holds a dial (the
        // object window makes the slicer with its pitch and yaw dials).
        ASSERT_TRUE(LoadDialPictures(MainArchive()));
        SetCommandObserver([this](const MsgFrame_c& frame, int32_t size) {
            commands.push_back({frame, size});
        });
        gui::SetModalAnswerer([this](const gui::ModalRequest& request) {
            gui::ModalAnswer answer;
            if (request.kind == gui::ModalRequest::Kind::FileSelect) {
                fileRequests.push_back(request.file);
                answer.path =
                    fileAnswers.empty() ? std::optional<std::string>() : fileAnswers.front();
                if (!fileAnswers.empty())
                    fileAnswers.erase(fileAnswers.begin());
                return answer;
            }
            popups.push_back(Squeezed(request.text));
            popupTexts.push_back(request.text);
            answer.answer =
                request.box == gui::BoxKind::Question ? questionAnswer : gui::BoxAnswer::Ok;
            return answer;
        });
    }

    void TearDown() override {
        // The windows a test made are the main window's children: they go with it, below.
        SetSelectedObjectId(-1);
        SetShownObjectId(-1);
        DeleteAllColorControls();
        ResetObjectNames();
        DT_UnloadAll();
        SetCommandObserver({});
        gui::SetModalAnswerer({});
        SetMainWindow(nullptr);
        SetPopupParent(nullptr);
        mainWindow.reset();
        ssDebugClose();
    }

    // The sample data set written by the sample program into the test's folder; the path of its
    // header file, empty when it was not made.
    std::string MakeSample(const std::string& program) {
        const quor_test::CommandResult made =
            quor_test::runCommand(program + " " + scratch.file("Sample"));
        EXPECT_EQ(made.status, 0) << made.output;
        std::string header;
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path()))
            if (entry.path().extension() == ".TLX" || entry.path().extension() == ".tlx")
                header = entry.path().string();
        return made.status == 0 ? header : std::string();
    }

    // Starts the graphics server linked to this front end and opens its graphics window as
    // start-up does (once per process; each test has a server of its own). `pump` hands the
    // server's back-messages to the windows until its condition holds or its seconds are over.
    template <class Pump> void StartServer(Pump pump) {
        InitChildConn();
        ASSERT_NE(ServerProcessId(), 0);
        ASSERT_TRUE(pump([] { return ServerReady(); }, 120)) << "the server did not start";
        SndMsg(OpenWindowCmd{.kind = 1,
                             .x = 177,
                             .y = 162,
                             .width = 923,
                             .height = 807,
                             .parent = gui::Application::WindowSystemHandle(mainWindow.get())});
    }
    // Asks the server to quit, when it still listens, and closes the link once it has gone.
    template <class Pump> void QuitServer(Pump pump) {
        if (ServerReady() && !ServerLost()) {
            SndMsg(QuitCmd{});
            // The communications timer's look at the server sees it end.
            pump(
                [] {
                    CommTimerTick();
                    return ServerLost();
                },
                20);
        }
        CloseCommLink();
    }

    // With a server linked: hands its back-messages to the windows, keeping each in `received`,
    // until the condition holds or the seconds are over; whether it held.
    bool Pump(const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        for (;;) {
            FlushMsgQueue();
            MsgFrame_c frame;
            while (GetBackMsg(&frame) == 1) {
                received.push_back(frame);
                DispatchBackMsg(frame);
            }
            QCoreApplication::processEvents();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Waits until the server has carried out every command sent so far and the windows have
    // what it answered: an acknowledgement asked for and come back. Whether it came.
    bool Settled(double seconds = 60) {
        const size_t from = received.size();
        SndMsg(AcknowledgeRequestCmd{});
        return Pump([&] { return AcknowledgedSince(received, from); }, seconds);
    }
    // Asks the server to draw and waits for a picture of the scene as the commands sent so far
    // made it (DrawnSince). Whether it came.
    bool Drawn(double seconds = 60) {
        const size_t from = received.size();
        SndMsg(RedrawCmd{});
        SndMsg(AcknowledgeRequestCmd{});
        return Pump([&] { return DrawnSince(received, from); }, seconds);
    }
    // The back-messages of a kind received, each read as its record.
    template <class Message> std::vector<Message> Received() const {
        std::vector<Message> found;
        for (const MsgFrame_c& frame : received)
            if (frame.type == Message::kType)
                found.push_back(Message::From(frame));
        return found;
    }

    // The rows of the operator panel as the main window's layout holds them.
    void MakeOperatorRows() {
        for (int r = 1; r <= 4; ++r) {
            const std::string n = std::to_string(r);
            auto make = [&](QWidget* control, const std::string& name, int x) {
                control->setObjectName(QString::fromStdString(name));
                control->setGeometry(x, 10 + 30 * r, 100, 24);
            };
            make(new gui::TextBox(mainWindow.get()), "Name" + n + "TextBox", 10);
            make(new gui::TextBox(mainWindow.get()), "Param" + n + "TextBox", 120);
            make(new gui::CheckBox(mainWindow.get()), "Set" + n + "Button", 230);
            make(new gui::CheckBox(mainWindow.get()), "Clear" + n + "Button", 340);
            make(new gui::PushButton(mainWindow.get()), "Options" + n + "Button", 450);
            make(new gui::PushButton(mainWindow.get()), "OpAdd" + n, 560);
            make(new gui::PushButton(mainWindow.get()), "OpSub" + n, 670);
        }
        auto* bar = new gui::ScrollBar(Qt::Vertical, mainWindow.get());
        bar->setObjectName("ScrollBar");
    }

    // A data tree of one file, one class and one data set of the kind, with scalars of the
    // given type bits and one vector; the data set is selected.
    void MakeDataTree(DataSetMessageKind kind,
                      std::vector<std::pair<std::string, int32_t>> scalars = {},
                      std::vector<std::string> vectors = {}) {
        DataTreeWindow* tree = DataTreeCreate(mainWindow.get(), MainArchive());
        ASSERT_NE(tree, nullptr);
        tree->AddFile(1, "sample.tlx");
        tree->AddClass(1, 10, "Class");
        tree->AddDataSet(10, kDataSet, "Data set", kind);
        int32_t id = 0;
        for (const auto& [name, bits] : scalars)
            tree->AddScalar(kDataSet, id++, bits, name, name);
        id = 0;
        for (const std::string& name : vectors)
            tree->AddVector(kDataSet, id++, name);
        DT_GetFileList()->SelectById(1);
        DT_CurClassList()->SelectById(10);
        DT_CurDataSetList()->SelectById(kDataSet);
    }

    void SelectScalar(int32_t id) { DT_CurScalarList()->SelectById(id); }

    // The object window with one object of the class announced by the server, selected when it
    // is of the selected data set.
    ObjectEntry_c* MakeObject(int32_t objectClass, int32_t objectId, const std::string& name,
                              int32_t dataSetId = kDataSet) {
        if (!ObjectWindow())
            ObjectWindowCreate(mainWindow.get(), MainArchive());
        NewObjectMsg message;
        message.name = name;
        message.objectClass = objectClass;
        message.objectId = objectId;
        message.dataSetId = dataSetId;
        message.pointSetId = -1;
        const MsgFrame_c frame = message.ToFrame();
        ObjectAdded(NewObjectMsg::From(frame));
        return FindObjectEntry(objectId);
    }

    void AddOperator(int32_t objectClass, int32_t objectId, int32_t kind, int32_t operatorId,
                     const std::string& name = "") {
        OperatorAdded(objectClass, objectId, kind, operatorId, name);
    }

    // A back-message 21 reply to the last request, with the option words given.
    void Reply(const std::vector<int32_t>& words, int32_t requestNumber = -1) {
        OptionsReplyMsg reply;
        reply.requestNumber =
            requestNumber >= 0 ? requestNumber : PendingRequests_c::Instance().LastRequestNumber();
        std::copy_n(words.begin(), std::min<size_t>(words.size(), reply.words.size()),
                    reply.words.begin());
        const MsgFrame_c frame = reply.ToFrame();
        PendingRequestsDispatch(OptionsReplyMsg::From(frame));
    }
    // The same with an answer record of an operator's kind in the option words.
    template <OptionWordsRecord Answer>
    void ReplyRecord(const Answer& answer, int32_t requestNumber = -1) {
        std::array<int32_t, kOptionReplyWords> words{};
        WriteOptions(words, answer);
        Reply(std::vector<int32_t>(words.begin(), words.end()), requestNumber);
    }

    std::vector<SentCommand> Sent(int32_t type) const {
        std::vector<SentCommand> found;
        for (const SentCommand& command : commands)
            if (command.type() == type)
                found.push_back(command);
        return found;
    }
    // The commands of a kind sent, each read as its record.
    template <class Record> std::vector<Record> Sent() const {
        std::vector<Record> found;
        for (const SentCommand& command : commands)
            if (command.type() == Record::kType)
                found.push_back(Record::From(command.frame));
        return found;
    }
    std::vector<int32_t> Types() const {
        std::vector<int32_t> types;
        for (const SentCommand& command : commands)
            types.push_back(command.type());
        return types;
    }
    std::string DebugLog() const {
        std::ifstream file(scratch.file("DEBUG.OUT"));
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // A picture of a window as it shows now, kept beside the build for review.
    static void Picture(QWidget* window, const std::string& name) {
        const std::filesystem::path folder =
            std::filesystem::path(QUOR_BINARY_DIR) / "screenshots" / "frontend_dialogs";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        window->grab().save(QString::fromStdString((folder / (name + ".png")).string()));
    }

    static constexpr int32_t kDataSet = 7;

    quor_test::ScratchDir scratch;
    std::unique_ptr<QWidget> mainWindow;
    std::vector<SentCommand> commands;
    std::vector<std::string> popups;
    // The pop-ups' texts as shown, with their line breaks.
    std::vector<std::string> popupTexts;
    std::vector<gui::FileSelectRequest> fileRequests;
    std::vector<std::string> fileAnswers;
    gui::BoxAnswer questionAnswer = gui::BoxAnswer::Yes;
    // The back-messages that Pump handed on, in order.
    std::vector<MsgFrame_c> received;
};

inline int32_t Bits(float value) {
    return FloatWord(value);
}

} // namespace front_end_test
