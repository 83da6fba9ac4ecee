#include "server/drawing_services.h"
#include "server/view_settings.h"

#include "drawing_recorder.h"
#include "server_fixture.h"

#include "sgl/server_hooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using server_test::ServerTest;

class DrawingServices : public ServerTest {
protected:
    void TearDown() override {
        SGLResetServerHooks();
        ServerTest::TearDown();
    }
};

// The drawing layer reads the colours of bitmaps and text boxes from the
// server's settings once the services are installed.
TEST_F(DrawingServices, TheLayerReadsTheServersIconAndTextBoxColours) {
    InstallDrawingServices();
    EXPECT_EQ(SGLServer().iconColorIndex(), 191);
    EXPECT_EQ(SGLServer().textBoxColorIndex(), 50);
    ViewSettings::Current().iconColor = 12;
    ViewSettings::Current().textBoxColor = 77;
    EXPECT_EQ(SGLServer().iconColorIndex(), 12);
    EXPECT_EQ(SGLServer().textBoxColorIndex(), 77);
}

// Printed pages go where the server's other outputs go: the output folder of
// a stand-alone run, else the program copy's own output variable.
TEST_F(DrawingServices, TheLayerWritesIntoTheServersOutputFolder) {
    InstallDrawingServices();
    const char* names[] = {"QUOR_OUTPUT_PATH", "ZEL_OUTPUT_PATH", "PLIM_OUTPUT_PATH",
                           "MOREX_OUTPUT_PATH"};
    for (const char* name : names)
        unsetenv(name);
    EXPECT_STREQ(SGLServer().outputFolder(), "");
    for (int variant = 0; variant < 4; ++variant) {
        Server().variant = variant;
        const std::string folder = "/out/variant" + std::to_string(variant);
        for (int other = 0; other < 4; ++other)
            setenv(names[other], other == variant ? folder.c_str() : "/elsewhere", 1);
        EXPECT_EQ(std::string(SGLServer().outputFolder()), folder) << variant;
    }
    Server().outputFolder = "C:\\runs\\out";
    EXPECT_STREQ(SGLServer().outputFolder(), "C:/runs/out");
    for (const char* name : names)
        unsetenv(name);
}

// The layer redraws for a snapshot or a page through its hook: the hook
// draws the scene in use, and with no scene there is nothing to draw.
TEST_F(DrawingServices, TheLayersRedrawDrawsTheSceneInUse) {
    server_test::DrawingRecorder drawing;
    drawing.windowReady = 1;
    InstallDrawingServices();
    SGLServer().redrawAll();
    EXPECT_EQ(drawing.CallsOf("Clear").size(), 1u);
    EXPECT_EQ(drawing.CallsOf("SwapBuffers").size(), 1u);
    EndScene();
    drawing.calls.clear();
    SGLServer().redrawAll();
    EXPECT_TRUE(drawing.calls.empty());
}

} // namespace
