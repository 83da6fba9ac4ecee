#include "command_log.h"
#include "controls/dial.h"
#include "gui/control_classes.h"
#include "gui/dialog.h"
#include "gui/layout_archive.h"
#include "testing/gui_application.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

using controls_test::MainArchive;

// A dial under test and the values it reported.
class DialTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::GuiApplication();
        ASSERT_EQ(LoadDialPictures(MainArchive()), 1);
        dial = std::make_unique<VDial>(0, 0, nullptr);
        dial->SetCallback([this](int value) {
            reports.push_back(value);
            reportTimes.push_back(clock.elapsed());
        });
        dial->show();
        clock.start();
    }
    void TearDown() override {
        // Nothing is left held down for the next test.
        if (dial->Dragging() || dial->Repeating())
            QTest::mouseRelease(dial.get(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
        dial.reset();
    }
    // The pixel at a distance from the centre and an angle clockwise from 12 o'clock.
    static QPoint At(double radius, double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        return QPoint(static_cast<int>(std::lround(40 + radius * std::sin(a))),
                      static_cast<int>(std::lround(40 - radius * std::cos(a))));
    }
    void Click(QPoint p) {
        QTest::mousePress(dial.get(), Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(dial.get(), Qt::LeftButton, Qt::NoModifier, p);
    }

    std::unique_ptr<VDial> dial;
    std::vector<int> reports;
    std::vector<qint64> reportTimes;
    QElapsedTimer clock;
};

TEST_F(DialTest, FreshDialIsCoarseAtZeroWithTheThumbAtTwelve) {
    EXPECT_EQ(dial->GetValue(), 0);
    EXPECT_TRUE(dial->CoarseMode());
    EXPECT_EQ(dial->PreferredSize(), QSize(81, 81));
    EXPECT_EQ(dial->size(), QSize(81, 81));
    EXPECT_EQ(VDial::ThumbPosition(dial->CoarseAngle(), 30, 8), QPoint(32, 2));

    // The picture: the composed thumb where its mask is black at 12 o'clock, the body at 6.
    gui::LayoutArchive archive(MainArchive());
    QImage thumb, body;
    ASSERT_TRUE(archive.LoadBitmap("CoarseThumbShadow", thumb));
    ASSERT_TRUE(archive.LoadBitmap("CoarseBodyShadow", body));
    const QImage& shown = dial->Picture().Image();
    EXPECT_EQ(shown.pixel(40, 10), thumb.pixel(8, 8));
    EXPECT_EQ(shown.pixel(40, 70), body.pixel(40, 70));
    EXPECT_EQ(shown.pixel(0, 0), body.pixel(0, 0));
}

TEST_F(DialTest, SetValueClampsToTheRangeAndDoesNotReport) {
    const std::pair<int, int> cases[] = {{36000, 35999}, {-5, 0}, {1234, 1234}, {35999, 35999}};
    for (const auto& [set, held] : cases) {
        dial->SetValue(set);
        EXPECT_EQ(dial->GetValue(), held) << set;
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(DialTest, CentreTogglesTheModeAndReportsNothing) {
    Click(QPoint(40, 40));
    EXPECT_FALSE(dial->CoarseMode());
    Click(QPoint(46, 34)); // the corner of the centre square
    EXPECT_TRUE(dial->CoarseMode());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(dial->GetValue(), 0);
}

TEST_F(DialTest, PressesActOnTheRingTheirDistanceFallsOn) {
    // Presses at 3 o'clock step up: 1800 on the coarse ring, 90 on the fine ring, nothing
    // between the rings or inside the coarse ring.
    struct Case {
        bool coarse;
        int distance;
        int step;
    };
    const Case cases[] = {
        {true, 20, 0},  {true, 22, 1800},  {true, 38, 1800},  {true, 39, 0},
        {false, 12, 0}, {false, 13, 90},   {false, 23, 90},   {false, 24, 0},
        {false, 27, 0}, {false, 28, 1800}, {false, 38, 1800},
    };
    for (const Case& c : cases) {
        dial->SetValue(0);
        if (dial->CoarseMode() != c.coarse)
            Click(QPoint(40, 40));
        reports.clear();
        Click(QPoint(40 + c.distance, 40));
        EXPECT_EQ(dial->GetValue(), c.step) << c.distance << (c.coarse ? " coarse" : " fine");
        // A handled press reports once, at its release.
        EXPECT_EQ(reports.size(), c.step ? 1u : 0u) << c.distance;
    }
}

TEST_F(DialTest, StepsWrapAroundTheEnds) {
    // Forward on the fine ring from 10 below the end: 36000 - 10 + 90 wraps to 80.
    dial->SetValue(36000 - 10);
    Click(QPoint(40, 40));
    Click(At(18, 90));
    EXPECT_EQ(dial->GetValue(), 80);
    // Backward on the coarse ring from 0: the press lies counter-clockwise of the thumb.
    Click(QPoint(40, 40));
    dial->SetValue(0);
    Click(At(30, 270));
    EXPECT_EQ(dial->GetValue(), 36000 - 1800);
}

TEST_F(DialTest, HoldingOnTheRingRepeatsAfter300MsThenEvery50Ms) {
    dial->SetReportWhileMoving(true);
    QTest::mousePress(dial.get(), Qt::LeftButton, Qt::NoModifier, At(30, 90));
    EXPECT_EQ(dial->GetValue(), 1800);
    ASSERT_EQ(reports.size(), 1u);
    // Time passing is what is tested: no repeat before its time.
    QTest::qWait(200);
    EXPECT_EQ(dial->GetValue(), 1800) << "no repeat before 300 ms";
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports.size() >= 5; }, 20000)) << reports.size();
    ASSERT_GE(reports.size(), 5u);
    QTest::mouseRelease(dial.get(), Qt::LeftButton, Qt::NoModifier, At(30, 90));
    // Timers may fire a little early; never sooner than 90 % of their time.
    EXPECT_GE(reportTimes[1] - reportTimes[0], 270);
    for (size_t i = 2; i < 5; ++i)
        EXPECT_GE(reportTimes[i] - reportTimes[i - 1], 45) << i;
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(reports[i], reports[i - 1] + 1800);
    const int released = dial->GetValue();
    // Time passing is what is tested: no repeat after the release.
    QTest::qWait(150);
    EXPECT_EQ(dial->GetValue(), released) << "the repeat ends at the release";
    EXPECT_FALSE(dial->Repeating());
}

TEST_F(DialTest, DraggingTheThumbFollowsThePointerAndReportsOnlyAtRelease) {
    QTest::mousePress(dial.get(), Qt::LeftButton, Qt::NoModifier, At(30, 0));
    EXPECT_TRUE(dial->Dragging());
    EXPECT_EQ(dial->GetValue(), 0);
    for (const double degrees : {45.0, 90.0}) {
        const QPoint p = At(30, degrees);
        QMouseEvent move(QEvent::MouseMove, QPointF(p), dial->mapToGlobal(QPointF(p)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(dial.get(), &move);
    }
    EXPECT_EQ(dial->GetValue(), 9000);
    EXPECT_TRUE(reports.empty());
    QTest::mouseRelease(dial.get(), Qt::LeftButton, Qt::NoModifier, At(30, 90));
    EXPECT_FALSE(dial->Dragging());
    EXPECT_EQ(reports, std::vector<int>{9000});
}

TEST_F(DialTest, AMoveWithoutAButtonEndsTheDragAndFreesThePointer) {
    QTest::mousePress(dial.get(), Qt::LeftButton, Qt::NoModifier, At(30, 0));
    ASSERT_TRUE(dial->Dragging());
    const QPoint p = At(30, 90);
    QMouseEvent move(QEvent::MouseMove, QPointF(p), dial->mapToGlobal(QPointF(p)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(dial.get(), &move);
    EXPECT_FALSE(dial->Dragging());
    EXPECT_FALSE(dial->hasMouseTracking());
    EXPECT_NE(QWidget::mouseGrabber(), dial.get());
    EXPECT_EQ(reports, std::vector<int>{0});
    QTest::mouseRelease(dial.get(), Qt::LeftButton, Qt::NoModifier, p);
}

TEST_F(DialTest, DraggingTheFineThumbMovesByTheFineSpan) {
    Click(QPoint(40, 40));
    // The fine thumb of 0 is at 12 o'clock on the inner ring; a quarter turn is 450.
    QTest::mousePress(dial.get(), Qt::LeftButton, Qt::NoModifier, At(18, 0));
    ASSERT_TRUE(dial->Dragging());
    const QPoint p = At(18, 90);
    QMouseEvent move(QEvent::MouseMove, QPointF(p), dial->mapToGlobal(QPointF(p)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dial.get(), &move);
    QTest::mouseRelease(dial.get(), Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(dial->GetValue(), 450);
}

TEST_F(DialTest, SetRangeMakesTheUntouchedValueTheNewMinimum) {
    dial->SetRange(100, 6383);
    EXPECT_EQ(dial->GetValue(), 100);
    EXPECT_EQ(dial->Minimum(), 100);
    dial->SetValue(99999);
    EXPECT_EQ(dial->GetValue(), 6382);
}

TEST(DialInit, MissingArchiveIsReportedAndFails) {
    testing_support::GuiApplication();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadDialPictures("/nonexistent/NT1280.vrf"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ERROR: Unable to open resource file (/nonexistent/NT1280.vrf)\n");
}

TEST(DialDeathTest, DialsAreMadeOnlyInCodeAfterTheirPicturesAreLoaded) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh process has not loaded the dial pictures.
    EXPECT_EXIT(
        {
            testing_support::GuiApplication();
            VDial dial(0, 0, nullptr);
        },
        ::testing::ExitedWithCode(1), "ERROR: VDial must be statically initialized");
    // The class registry's form, which a layout naming "VDial" would use.
    EXPECT_EXIT(
        {
            testing_support::GuiApplication();
            LoadDialPictures(MainArchive());
            delete gui::MakeRegisteredControl("VDial", nullptr);
        },
        ::testing::ExitedWithCode(1), "ERROR: VDial default constructor can't be used");
}

} // namespace
