#include "gui/application.h"
#include "gui/file_select.h"
#include "gui/list_select.h"
#include "gui/message_box.h"
#include "gui/timer.h"
#include "testing/gui_application.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

void RunEventsFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        gui::Application::ProcessPendingEvents();
}

// Acts on the modal dialog that the next call shows, as a user would, as soon as it shows. The
// act answers what it found wrong (empty when nothing). Nothing is asserted inside the dialog's
// loop: on a fault, or a modal window of another kind, the window is closed at once, so that the
// call returns and the test fails after it instead of waiting on a dialog that no one closes.
template <class Dialog> class WhenShown {
public:
    explicit WhenShown(std::function<std::string(Dialog*)> act) : act_(std::move(act)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(5);
    }
    // Empty when the dialog showed and the act found it as it should be.
    const std::string& Failure() const { return failure_; }

private:
    void Look() {
        QWidget* shown = QApplication::activeModalWidget();
        if (shown == nullptr)
            return;
        timer_.stop();
        if (auto* dialog = qobject_cast<Dialog*>(shown)) {
            failure_ = act_(dialog);
            if (!failure_.empty() && dialog->isVisible())
                dialog->reject();
            return;
        }
        failure_ = "a modal window of another kind showed: " +
                   std::string(shown->metaObject()->className());
        if (auto* other = qobject_cast<QDialog*>(shown))
            other->reject();
        else
            shown->close();
    }

    std::function<std::string(Dialog*)> act_;
    QTimer timer_;
    std::string failure_ = "no dialog showed";
};

class GuiModal : public ::testing::Test {
protected:
    void SetUp() override { testing_support::GuiApplication(); }
    void TearDown() override { gui::SetModalAnswerer({}); }
};

TEST_F(GuiModal, AnswererSeesTheBoxAndGivesTheAnswer) {
    std::vector<gui::ModalRequest> seen;
    gui::SetModalAnswerer([&](const gui::ModalRequest& request) {
        seen.push_back(request);
        gui::ModalAnswer answer;
        answer.answer =
            request.box == gui::BoxKind::Question ? gui::BoxAnswer::Yes : gui::BoxAnswer::Ok;
        if (request.kind == gui::ModalRequest::Kind::FileSelect)
            answer.path = "/tmp/chosen.cfg";
        EXPECT_EQ(gui::ModalDepth(), 1);
        return answer;
    });
    EXPECT_EQ(gui::ShowMessageBox(nullptr, gui::BoxKind::Question, "Quitting quor3D",
                                  "Are you ready to quit quor3D?"),
              gui::BoxAnswer::Yes);
    gui::FileSelectRequest request;
    request.caption = "Load Configuration File";
    request.filter = "Config Files (*.cfg)|*.cfg|All Files(*.*)|*.*";
    const std::optional<gui::FileSelection> chosen = gui::SelectFile(nullptr, request);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->path, "/tmp/chosen.cfg");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].title, "Quitting quor3D");
    EXPECT_EQ(seen[1].kind, gui::ModalRequest::Kind::FileSelect);
    EXPECT_EQ(seen[1].file.filter, request.filter);
    EXPECT_EQ(gui::ModalDepth(), 0);
}

// The filter the user chose comes back with the path, so that the next selection opens on it.
TEST_F(GuiModal, FileSelectionReturnsTheChosenFilter) {
    gui::FileSelectRequest request;
    request.caption = "Load File";
    request.filter = "Tolix Files (*.T*L*X)|*.T*L*X|Map Files (*.map)|*.map|All Files (*.*)|*.*";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath("sample.map");
    QFile(file).open(QIODevice::WriteOnly);
    request.start = folder.path().toStdString();
    request.filterIndex = 1;
    struct Case {
        int choose; // the filter the user picks; negative: leaves the one shown
        int expected;
    };
    for (const Case c : {Case{2, 2}, Case{-1, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.choose);
        QString shownFilter;
        const WhenShown<QFileDialog> user([&](QFileDialog* dialog) {
            shownFilter = dialog->selectedNameFilter();
            if (c.choose >= dialog->nameFilters().size())
                return std::string("the dialog shows too few filters");
            if (c.choose >= 0)
                dialog->selectNameFilter(dialog->nameFilters()[c.choose]);
            dialog->selectFile(file);
            static_cast<QDialog*>(dialog)->accept();
            return std::string();
        });
        const std::optional<gui::FileSelection> chosen = gui::SelectFile(nullptr, request);
        ASSERT_EQ(user.Failure(), "");
        EXPECT_EQ(shownFilter, "Map Files (*.map)");
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->filterIndex, c.expected);
    }
    // An answerer may give the filter too; without one the request's stays.
    gui::SetModalAnswerer([](const gui::ModalRequest&) {
        gui::ModalAnswer answer;
        answer.path = "/tmp/a.map";
        return answer;
    });
    ASSERT_TRUE(gui::SelectFile(nullptr, request));
    EXPECT_EQ(gui::SelectFile(nullptr, request)->filterIndex, 1);
    gui::SetModalAnswerer([](const gui::ModalRequest&) {
        gui::ModalAnswer answer;
        answer.path = "/tmp/a.map";
        answer.filterIndex = 2;
        return answer;
    });
    EXPECT_EQ(gui::SelectFile(nullptr, request)->filterIndex, 2);
}

TEST_F(GuiModal, QuestionCarriesItsDefaultAnswer) {
    std::vector<gui::BoxAnswer> defaults;
    gui::SetModalAnswerer([&](const gui::ModalRequest& request) {
        defaults.push_back(request.defaultAnswer);
        return gui::ModalAnswer{request.defaultAnswer, std::nullopt};
    });
    EXPECT_EQ(gui::ShowMessageBox(nullptr, gui::BoxKind::Question, "", "Remove?"),
              gui::BoxAnswer::No);
    EXPECT_EQ(
        gui::ShowMessageBox(nullptr, gui::BoxKind::Question, "", "Replace?", gui::BoxAnswer::Yes),
        gui::BoxAnswer::Yes);
    EXPECT_EQ(defaults, (std::vector<gui::BoxAnswer>{gui::BoxAnswer::No, gui::BoxAnswer::Yes}));
}

// The real box shows the icon of its kind: a notice the information icon, a warning the warning
// icon, an error the error icon and a question the question icon.
TEST_F(GuiModal, MessageBoxesShowTheIconOfTheirKind) {
    const struct {
        gui::BoxKind kind;
        QMessageBox::Icon icon;
        gui::BoxAnswer answer;
    } cases[] = {
        {gui::BoxKind::Plain, QMessageBox::Information, gui::BoxAnswer::Ok},
        {gui::BoxKind::Warning, QMessageBox::Warning, gui::BoxAnswer::Ok},
        {gui::BoxKind::Error, QMessageBox::Critical, gui::BoxAnswer::Ok},
        {gui::BoxKind::Question, QMessageBox::Question, gui::BoxAnswer::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        QString text;
        const WhenShown<QMessageBox> user([&](QMessageBox* box) {
            shown = box->icon();
            text = box->text();
            box->done(box->standardButtons() & QMessageBox::No ? QMessageBox::No : QMessageBox::Ok);
            return std::string();
        });
        EXPECT_EQ(gui::ShowMessageBox(nullptr, c.kind, "quor3D Message", "Unable to go on"),
                  c.answer);
        ASSERT_EQ(user.Failure(), "");
        EXPECT_EQ(shown, c.icon);
        EXPECT_EQ(text, "Unable to go on");
    }
}

TEST_F(GuiModal, ListSelectionAnswersAnIndexInRangeOrMinusOne) {
    const std::vector<std::string> names = {"Plume", "Terrain", "Winds"};
    struct Case {
        int answered;
        int expected;
    };
    for (const Case c : {Case{0, 0}, Case{2, 2}, Case{-1, -1}, Case{3, -1}, Case{-7, -1}}) {
        gui::ModalRequest seen;
        gui::SetModalAnswerer([&](const gui::ModalRequest& request) {
            seen = request;
            gui::ModalAnswer answer;
            answer.index = c.answered;
            return answer;
        });
        EXPECT_EQ(gui::SelectFromList(nullptr, "Select Macro Object", names), c.expected)
            << c.answered;
        EXPECT_EQ(seen.kind, gui::ModalRequest::Kind::ListSelect);
        EXPECT_EQ(seen.title, "Select Macro Object");
        EXPECT_EQ(seen.items, names);
    }
}

// The real box: the row the user picks is answered; cancelling answers -1.
TEST_F(GuiModal, ListSelectionBoxGivesThePickedRow) {
    for (const bool accept : {true, false}) {
        const WhenShown<QDialog> user([accept](QDialog* box) {
            auto* list = box->findChild<QListWidget*>();
            if (list == nullptr)
                return std::string("the box holds no list");
            if (list->count() != 3)
                return "the list shows " + std::to_string(list->count()) + " rows, not 3";
            list->setCurrentRow(1);
            if (accept)
                box->accept();
            else
                box->reject();
            return std::string();
        });
        const int picked = gui::SelectFromList(nullptr, "Select", {"a", "b", "c"});
        ASSERT_EQ(user.Failure(), "");
        EXPECT_EQ(picked, accept ? 1 : -1);
    }
    EXPECT_EQ(gui::SelectFromList(nullptr, "Select", {}), -1);
}

TEST_F(GuiModal, FilterListsBecomeQtFilters) {
    struct Case {
        const char* filter;
        const char* qt;
    };
    const Case cases[] = {
        // Each pattern shows once, as Qt takes it.
        {"Config Files (*.cfg)|*.cfg|All Files(*.*)|*.*", "Config Files (*.cfg);;All Files (*)"},
        {"Tolix Files (*.T*L*X)|*.T*L*X|Map Files (*.map)|*.map",
         "Tolix Files (*.T*L*X);;Map Files (*.map)"},
        {"Reserved Color Files (*.rcl) |*.rcl|All Files (*.*)|*.*",
         "Reserved Color Files (*.rcl);;All Files (*)"},
        {"GIF Files (*.gif)|*.gif|", "GIF Files (*.gif)"},
        {"Colour maps|*.clr;*.CLR", "Colour maps (*.clr *.CLR)"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gui::QtFilterList(c.filter), c.qt) << c.filter;
}

TEST_F(GuiModal, HeldTimerWaitsWhileABoxIsOpenAndTicksOnceAfter) {
    int ticks = 0;
    gui::Timer timer([&] { ++ticks; });
    timer.SetHeldWhileModal(true);
    int freeTicks = 0;
    gui::Timer free([&] { ++freeTicks; });
    {
        gui::ModalScope box;
        timer.StartRepeating(5);
        free.StartOnce(5);
        RunEventsFor(60);
        EXPECT_EQ(ticks, 0);
        EXPECT_EQ(freeTicks, 1);
        EXPECT_TRUE(timer.Active());
    }
    // The held tick fires once as the box closes; the timer then goes on.
    EXPECT_EQ(ticks, 1);
    RunEventsFor(40);
    EXPECT_GT(ticks, 1);
    timer.Stop();
    const int stopped = ticks;
    RunEventsFor(30);
    EXPECT_EQ(ticks, stopped);
}

TEST_F(GuiModal, StoppedOrDeletedHeldTimerDoesNotFire) {
    int ticks = 0;
    auto timer = std::make_unique<gui::Timer>([&] { ++ticks; });
    timer->SetHeldWhileModal(true);
    gui::Timer other([&] { ++ticks; });
    other.SetHeldWhileModal(true);
    {
        gui::ModalScope box;
        timer->StartOnce(1);
        other.StartOnce(1);
        RunEventsFor(30);
        timer.reset();
        other.Stop();
    }
    EXPECT_EQ(ticks, 0);
}

// A program may end from inside a modal box (Qt ends it when its display goes): a timer that
// lives as long as the program, held by that box, is destroyed on the way out without touching
// what was destroyed before it.
TEST(GuiModalDeathTest, AProgramEndingUnderABoxEndsCleanlyWithATimerOfItsLife) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testing_support::GuiApplication();
            // Runs after every object of the program's life is gone; the leak check that would
            // follow has no place in a process ended on purpose.
            std::atexit([] { std::_Exit(3); });
            static std::unique_ptr<gui::Timer> kept;
            kept = std::make_unique<gui::Timer>([] {});
            kept->SetHeldWhileModal(true);
            gui::ModalScope box;
            kept->StartRepeating(1);
            RunEventsFor(30);
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST_F(GuiModal, WaitStateNests) {
    EXPECT_FALSE(gui::Application::Waiting());
    gui::Application::BeginWait();
    gui::Application::BeginWait();
    gui::Application::EndWait();
    EXPECT_TRUE(gui::Application::Waiting());
    gui::Application::EndWait();
    EXPECT_FALSE(gui::Application::Waiting());
    gui::Application::EndWait(); // one end too many is harmless
    EXPECT_FALSE(gui::Application::Waiting());
}

} // namespace
