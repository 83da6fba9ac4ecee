// The status window on the screen: the progress of every frame, Cancel (or
// the close box) during a frame discarding the output, and a display mode
// that keeps the window hidden.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "command_line.h"
#include "derived_fixture.h"
#include "link/derived_exit_codes.h"
#include "status_window_view.h"
#include "testing/gui_application.h"

namespace {

struct Shown {
    std::string text;
    int steps;
};

// The window as the user sees it, remembering every status it showed; it
// can press Cancel, or its close box, once a given status shows.
class WatchedStatusWindow : public StatusWindowView {
public:
    using StatusWindowView::StatusWindowView;

    void ShowStatus(const std::string& text, int steps) override {
        StatusWindowView::ShowStatus(text, steps);
        shown.push_back({text, steps});
        if (text == stopAt && !stopped) {
            stopped = true;
            // The press waits in the event queue, as a user's would, until
            // the calculation lets the window handle its events.
            QTimer::singleShot(0, this, [this] {
                if (useCloseBox)
                    close();
                else
                    QTest::mouseClick(CancelButton(), Qt::LeftButton);
            });
        }
    }
    void ShowWindow(bool visible) override {
        StatusWindowView::ShowWindow(visible);
        shownWhileCalculating = visible;
    }

    std::vector<Shown> shown;
    std::string stopAt;
    bool stopped = false;
    bool useCloseBox = false;
    bool shownWhileCalculating = false;
};

class StatusWindowTest : public derived_test::CalculatorTest {
protected:
    void SetUp() override {
        CalculatorTest::SetUp();
        testing_support::GuiApplication();
        Settings().displayMode = 0;
        // 50 x 40 points a frame: the evaluation looks at the window four
        // times a frame, the last time at its last point.
        const std::string path =
            derived_test::WriteGrid(scratch_.file("Base"), 50, 40, 1, Frames,
                                    {{"T", [](int frame, int point) {
                                          return static_cast<float>(frame * 10000 + point);
                                      }}});
        OpenBase(path);
        ASSERT_EQ(ReadScalarRecord("!\n{NAME}=Double[\n{UNITS}=\"u\"\n{COMMENT}=\"\"\n"
                                   "{NUMRSCALARS}=1\n{RSCALAR}=\"T\"\n$T[] * 2#\n@\n"),
                  "Double");
        ScalarDefs.front()->inUse = 1;
    }
    void TearDown() override {
        Settings().displayMode = 0;
        CalculatorTest::TearDown();
    }

    static constexpr int Frames = 5;
};

TEST_F(StatusWindowTest, ShowsTheProgressOfEveryFrameAndKeepsTheOutput) {
    CalcStatusWindow_c window(scratch_.file("out.tlx"));
    SetStatusWindow(&window);
    WatchedStatusWindow view(window);
    EXPECT_EQ(view.size(), QSize(345, 110));

    EXPECT_EQ(window.Calculate(), kExitFinished) << Captions();
    EXPECT_TRUE(view.shownWhileCalculating);
    EXPECT_EQ(FilesNamed("out."), (std::vector<std::string>{"out.1.1", "out.1.MXM", "out.tlx"}));

    // Each frame: its name with one asterisk, asterisks that only grow up
    // to 31, then the writing.
    size_t at = 0;
    for (int frame = 1; frame <= Frames; ++frame) {
        SCOPED_TRACE(frame);
        const std::string calculating = "Double Frame " + std::to_string(frame) + ": Calculating";
        while (at < view.shown.size() && view.shown[at].text != calculating)
            ++at;
        ASSERT_LT(at, view.shown.size());
        EXPECT_EQ(view.shown[at].steps, 1);
        int last = 1;
        for (++at; at < view.shown.size() && view.shown[at].text == calculating; ++at) {
            EXPECT_GT(view.shown[at].steps, last);
            last = view.shown[at].steps;
        }
        EXPECT_EQ(last, 31);
        ASSERT_LT(at, view.shown.size());
        EXPECT_EQ(view.shown[at].text, "Double Frame " + std::to_string(frame) + ": Writing");
        EXPECT_EQ(view.shown[at].steps, 0);
    }
    EXPECT_EQ(view.StatusLine()->text(), "Calculating Max/Mins");
    EXPECT_EQ(view.ProgressLine()->text(), "");
}

TEST_F(StatusWindowTest, CancelDuringAFrameDiscardsTheOutput) {
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        CalcStatusWindow_c window(scratch_.file("out"));
        SetStatusWindow(&window);
        WatchedStatusWindow view(window);
        view.stopAt = "Double Frame 3: Calculating";
        view.useCloseBox = closeBox;

        EXPECT_EQ(window.Calculate(), kExitFinished) << Captions();
        EXPECT_TRUE(view.stopped);
        // Frames 1 and 2 had been written; none of the output stays.
        const auto written = std::find_if(view.shown.begin(), view.shown.end(), [](const Shown& s) {
            return s.text == "Double Frame 2: Writing";
        });
        EXPECT_NE(written, view.shown.end());
        EXPECT_EQ(view.shown.back().text, "Removing Files");
        for (const Shown& shown : view.shown)
            EXPECT_EQ(shown.text.find("Frame 4"), std::string::npos);
        EXPECT_EQ(FilesNamed("out."), std::vector<std::string>{});
        EXPECT_FALSE(window.Calculating());
        SetStatusWindow(nullptr);
    }
}

TEST_F(StatusWindowTest, AnotherDisplayModeHidesTheWindowAndShowsNothing) {
    Settings().displayMode = 1;
    CalcStatusWindow_c window(scratch_.file("out.tlx"));
    SetStatusWindow(&window);
    WatchedStatusWindow view(window);
    view.show();

    EXPECT_EQ(window.Calculate(), kExitFinished) << Captions();
    EXPECT_FALSE(view.isVisible());
    EXPECT_TRUE(view.shown.empty());
    EXPECT_EQ(view.StatusLine()->text(), "");
    EXPECT_EQ(FilesNamed("out.").size(), 3u);
}

} // namespace
