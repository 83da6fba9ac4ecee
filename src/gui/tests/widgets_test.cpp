/*
 * Tests pointer delivery to an own-drawn control, bitwise bitmap drawing, and the window handle
 * lookup. Pointer tests send synthetic Qt mouse events to a recording subclass and compare what
 * its overrides stored. The bitmap test builds tiny images and feeds one step's result into the
 * next, so its drawing order matters. Each test calls the application helper before it creates
 * widgets or bitmaps.
 */
#include "gui/bitmap.h"
#include "gui/own_control.h"
#include "testing/gui_application.h"

#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class Recorder : public gui::OwnControl {
public:
    using gui::OwnControl::OwnControl;
    bool MouseDown(int x, int y, int buttons) override {
        events.push_back({'d', x, y, buttons});
        return true;
    }
    bool MouseMove(int x, int y, int buttons) override {
        events.push_back({'m', x, y, buttons});
        return true;
    }
    bool MouseUp(int x, int y, int buttons) override {
        events.push_back({'u', x, y, buttons});
        return true;
    }
    QSize PreferredSize() const override { return QSize(81, 81); }
    struct Event {
        char what;
        int x, y, buttons;
    };
    // Kept in arrival order, so a test can take the front as the press and the back as the
    // release.
    std::vector<Event> events;
};

TEST(GuiOwnControl, PointerEventsArriveInControlPixels) {
    testing_support::GuiApplication();
    Recorder control;
    control.resize(control.sizeHint());
    EXPECT_EQ(control.sizeHint(), QSize(81, 81));
    control.show();
    QTest::mousePress(&control, Qt::LeftButton, Qt::NoModifier, QPoint(40, 12));
    QTest::mouseMove(&control, QPoint(50, 20));
    QTest::mouseRelease(&control, Qt::LeftButton, Qt::NoModifier, QPoint(50, 20));
    // Stops the test here on failure, since front() and back() on an empty vector are undefined.
    // Two suffice because the move in between is not checked.
    ASSERT_GE(control.events.size(), 2u);
    EXPECT_EQ(control.events.front().what, 'd');
    EXPECT_EQ(control.events.front().x, 40);
    EXPECT_EQ(control.events.front().y, 12);
    EXPECT_EQ(control.events.front().buttons, gui::LeftButton);
    EXPECT_EQ(control.events.back().what, 'u');
    EXPECT_EQ(control.events.back().x, 50);
}

TEST(GuiBitmap, RasterOperationsCombinePixelsBitwise) {
    testing_support::GuiApplication();
    // The thumb composition: black, then (NOT mask) OR, then picture AND gives the picture where
    // the mask is black and black elsewhere.
    gui::Bitmap mask(2, 1, Qt::white);
    mask.Image().setPixelColor(0, 0, Qt::black);
    gui::Bitmap picture(2, 1, QColor(10, 200, 30));
    gui::Bitmap thumb(2, 1, Qt::black);
    // Pixel 0: NOT 0 OR 0 gives 255 per channel; pixel 1: NOT 255 OR 0 gives 0.
    thumb.Draw(mask, 0, 0, gui::RasterOp::NotSourceOrDestination);
    thumb.Draw(picture, 0, 0, gui::RasterOp::And);
    EXPECT_EQ(thumb.Image().pixelColor(0, 0), QColor(10, 200, 30));
    EXPECT_EQ(thumb.Image().pixelColor(1, 0), QColor(Qt::black));

    // Painting: the body ANDed with the mask gets a hole, the thumb ORed in fills it.
    gui::Bitmap body(2, 1, QColor(100, 100, 100));
    body.Draw(mask, 0, 0, gui::RasterOp::And);
    EXPECT_EQ(body.Image().pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(body.Image().pixelColor(1, 0), QColor(100, 100, 100));
    // Works as a plain fill because one side is zero at each pixel: 0 OR 10 is 10, and 100 OR 0 is
    // 100.
    body.Draw(thumb, 0, 0, gui::RasterOp::Or);
    EXPECT_EQ(body.Image().pixelColor(0, 0), QColor(10, 200, 30));
    EXPECT_EQ(body.Image().pixelColor(1, 0), QColor(100, 100, 100));

    // Copy replaces, at an offset, clipped at the edge.
    gui::Bitmap target(3, 1, Qt::black);
    // Only the picture's column 0 lands, at x = 2; column 1 would fall at x = 3, outside the width
    // of 3.
    target.Draw(picture, 2, 0, gui::RasterOp::Copy);
    EXPECT_EQ(target.Image().pixelColor(1, 0), QColor(Qt::black));
    EXPECT_EQ(target.Image().pixelColor(2, 0), QColor(10, 200, 30));
}

} // namespace

TEST(GuiApplication, OffScreenWindowsHaveNoWindowSystemHandle) {
    testing_support::GuiApplication();
    QWidget window;
    window.show();
    EXPECT_EQ(gui::Application::WindowSystemHandle(&window), 0);
    EXPECT_EQ(gui::Application::WindowSystemHandle(nullptr), 0);
}
