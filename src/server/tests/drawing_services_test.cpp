#include "server/drawing_services.h"

#include "server_fixture.h"

#include "sgl/server_hooks.h"

#include <gtest/gtest.h>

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
    Server().iconColor = 12;
    Server().textBoxColor = 77;
    EXPECT_EQ(SGLServer().iconColorIndex(), 12);
    EXPECT_EQ(SGLServer().textBoxColorIndex(), 77);
}

} // namespace
