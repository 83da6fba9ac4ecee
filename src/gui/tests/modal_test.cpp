#include "gui/application.h"
#include "gui/file_select.h"
#include "gui/message_box.h"
#include "gui/timer.h"
#include "testing/gui_application.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

void RunEventsFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        gui::Application::ProcessPendingEvents();
}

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
    EXPECT_EQ(gui::SelectFile(nullptr, request), std::optional<std::string>("/tmp/chosen.cfg"));
    EXPECT_EQ(gui::ShowMessageBox(nullptr, gui::BoxKind::Question, "Replace", "Replace it?",
                                  gui::BoxAnswer::Yes),
              gui::BoxAnswer::Yes);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].title, "Quitting quor3D");
    EXPECT_EQ(seen[0].defaultAnswer, gui::BoxAnswer::No);
    EXPECT_EQ(seen[2].defaultAnswer, gui::BoxAnswer::Yes);
    EXPECT_EQ(seen[1].kind, gui::ModalRequest::Kind::FileSelect);
    EXPECT_EQ(seen[1].file.filter, request.filter);
    EXPECT_EQ(gui::ModalDepth(), 0);
}

TEST_F(GuiModal, FilterListsBecomeQtFilters) {
    struct Case {
        const char* filter;
        const char* qt;
    };
    const Case cases[] = {
        {"Config Files (*.cfg)|*.cfg|All Files(*.*)|*.*",
         "Config Files (*.cfg) (*.cfg);;All Files(*.*) (*)"},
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
