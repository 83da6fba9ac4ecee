#include "slice_fixture.h"

#include "server/drawing_services.h"
#include "server/server_state.h"
#include "server/view_settings.h"

#include "sgl/server_hooks.h"

#include <fstream>
#include <iterator>

// The slicer's preview in real pictures: the off-screen drawing layer draws
// the whole scene for each snapshot, as the server does for a GIF file.

namespace {

using namespace slice_test;

std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

class SlicePreviewTest : public SliceTest {
protected:
    void SetUp() override {
        SliceTest::SetUp();
        table_.assign(256, ColorRecord{});
        for (int c = 0; c < 256; ++c)
            table_[static_cast<size_t>(c)] = ColorRecord{0,
                                                         0,
                                                         static_cast<int16_t>(c),
                                                         static_cast<int16_t>(255 - c),
                                                         static_cast<int16_t>(c / 2),
                                                         0};
        Server().colorTable = table_.data();
        ViewSettings::Current().foreground = 250;
        ViewSettings::Current().background = 3;
        hooksBefore_ = SGLServer();
        InstallDrawingServices();
        SGLInitGraphics();
        SGLOpenWindow(1, 0, 0, 200, 160, 0, 0);
        SGLSetWindow(1);
        SGLResetModelMatrix();
    }
    void TearDown() override {
        // The slicer's preview goes while its window is open.
        EndScene();
        SGLCloseAllWindows();
        // The drawing layer's services go back with the table they would read: a window opened
        // later must not take its colours from a table that is gone.
        SGLSetServerHooks(hooksBefore_);
        Server().colorTable = nullptr;
        SliceTest::TearDown();
    }
    std::vector<char> Snapshot(const char* name) {
        const std::string path = scratch_.file(name);
        EXPECT_EQ(SGLDumpGif(0, path.c_str()), 1) << name;
        return FileBytes(path);
    }
    std::vector<MsgFrame_c> Send(SliceRequest_t request) {
        request.dataClassId = dataClass_->GetId();
        SlicerCommand(request);
        return BackMessages();
    }

    std::vector<ColorRecord> table_;
    // Every member set: put back whole.
    SGLServerHooks hooksBefore_;
};

TEST_F(SlicePreviewTest, PreviewShowsAfterSetUpAndTheBaselineComesBackAfterDiscard) {
    SliceGrid* grid = Grid("Sea", 6, 5, 4);
    grid->point = [](int i, int j, int k, int) {
        return DataPoint{-100.0f + 40.0f * i, -80.0f + 40.0f * j, -30.0f + 20.0f * k};
    };
    const std::vector<char> baseline = Snapshot("baseline.gif");
    ASSERT_FALSE(baseline.empty());
    Send(Request("A", grid->GetId(), SliceKindIndex, 2, 0, 5));
    ASSERT_EQ(SlicerIsActive(), 1);
    const std::vector<char> preview = Snapshot("preview.gif");
    EXPECT_NE(preview, baseline);
    // A second picture of the same set-up is the same picture.
    EXPECT_EQ(Snapshot("again.gif"), preview);
    Send(Request("", grid->GetId(), 0, 0, 0, 1));
    EXPECT_EQ(SlicerIsActive(), 0);
    EXPECT_EQ(Snapshot("after.gif"), baseline);
}

} // namespace
