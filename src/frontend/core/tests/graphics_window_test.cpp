// The graphics server's window: asked for once, placed by the screen's size.

#include "front_end_fakes.h"

#include "core/graphics_window.h"

#include "testing/gui_application.h"

#include <gtest/gtest.h>

namespace {

TEST(GraphicsWindow, TheGraphicsWindowOpensOnce) {
    testing_support::GuiApplication();
    CommandWatch watch;
    OpenGraphicsWindow();
    OpenGraphicsWindow();
    ASSERT_EQ(watch.Types(), KindsOf<OpenWindowCmd>());
    const OpenWindowCmd open = watch.Sent<OpenWindowCmd>(0);
    EXPECT_EQ(open.kind, kGraphicsWindowId);
    // The off-screen screen of the tests is 800 x 600.
    const QSize screen = testing_support::GuiApplication().ScreenSize();
    if (screen.width() >= 700 && screen.width() < 1000 && screen.height() >= 600) {
        EXPECT_EQ(open.x, 140);
        EXPECT_EQ(open.y, 159);
        EXPECT_EQ(open.width, 550);
        EXPECT_EQ(open.height, 436);
    }
}

} // namespace
