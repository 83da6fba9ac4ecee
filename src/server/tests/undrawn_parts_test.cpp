#include "slice_fixture.h"

#include "server/bounds_box.h"
#include "server/exit_codes.h"
#include "server/main_loop.h"
#include "server/message_output.h"
#include "server/server_link.h"
#include "server/view_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The parts of a picture that read data of their own besides the operators (the outlines of
// objects, the bounds boxes and the slicer's preview), on a data set whose second frame cannot be
// read, as when the data file that holds it was cut short: the redraw draws the rest, and each
// part that it leaves out is told once while it keeps failing.

namespace {

using namespace slice_test;

constexpr const char* kReason = "Sea.1.2 is cut short: frame 1 lies past its end";

// A grid whose second frame's locations, in the data file that was cut, cannot be read.
class CutGrid : public SliceGrid {
public:
    using SliceGrid::SliceGrid;
    DataContainXD_c* GetCoordinates(int part, int frame) override {
        if (frame == 1)
            throw ErrTOLIX_Scheme(__FILE__, __LINE__, "Sea", kReason);
        return SliceGrid::GetCoordinates(part, frame);
    }
};

class UndrawnParts : public SliceTest {
protected:
    void SetUp() override {
        SliceTest::SetUp();
        InstallBoundsBoxes();
        drawing_.windowReady = 1;
        ViewSettings::Current().displaySwitches[kSwitchBoundsBoxes] = 1;
        grid_ = new CutGrid("Sea", dataClass_, 5, 4, 3, std::vector<double>{0.0, 3600.0});
        grid_->moving = 1;
        SliceRequest_t request = Request("Cut", grid_->GetId(), SliceKindIndex, 2, 1);
        request.dataClassId = dataClass_->GetId();
        ASSERT_NE(Make(request), nullptr);
        // The slicer shows its preview of a plane of the data set.
        SliceRequest_t preview = Request("", grid_->GetId(), SliceKindIndex, 1, 0, 5);
        preview.dataClassId = dataClass_->GetId();
        SlicerCommand(preview);
        ASSERT_EQ(SlicerIsActive(), 1);
        BackMessages();
    }

    void ToFrame(int frame) {
        const double time = 3600.0 * frame;
        TimeLineSetTime(&time);
    }
    // One redraw; the pop-ups it sent.
    std::vector<std::string> Redraw() {
        drawing_.calls.clear();
        EXPECT_NO_THROW(RedrawAll(*scene_));
        EXPECT_EQ(drawing_.CallsOf("SwapBuffers").size(), 1u);
        EXPECT_EQ(Redraws().redrawInProgress, 0);
        return Popups(BackMessages());
    }

    SliceGrid* grid_ = nullptr;
};

const std::vector<std::string> kParts = {"the outline of object 'Cut'",
                                         "the bounds box of data set 'Sea'",
                                         "the slicer's preview of data set 'Sea'"};

TEST_F(UndrawnParts, EachPartLeftOutIsToldOnceInAPopUpWhileItFails) {
    EXPECT_EQ(Redraw(), std::vector<std::string>{});
    ToFrame(1);
    const std::vector<std::string> told = Redraw();
    ASSERT_EQ(told.size(), kParts.size()) << ::testing::PrintToString(told);
    for (size_t i = 0; i < kParts.size(); ++i) {
        EXPECT_EQ(told[i].rfind("Unable to draw " + kParts[i] + "\n", 0), 0u) << told[i];
        EXPECT_NE(told[i].find(kReason), std::string::npos) << told[i];
    }
    // The next redraws of the frame repeat nothing.
    EXPECT_EQ(Redraw(), std::vector<std::string>{});
    EXPECT_EQ(Redraw(), std::vector<std::string>{});
    // Drawn again in a frame that can be read, a part that fails once more is told again.
    ToFrame(0);
    EXPECT_EQ(Redraw(), std::vector<std::string>{});
    ToFrame(1);
    EXPECT_EQ(Redraw().size(), kParts.size());
}

TEST_F(UndrawnParts, AStandAloneRunTellsEachPartOnTheErrorStreamAndEndsWithFive) {
    SetStandAloneMode(1);
    ResetStandAloneFailure();
    ToFrame(1);
    ::testing::internal::CaptureStderr();
    Redraw();
    Redraw();
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    for (const std::string& part : kParts) {
        const std::string told = "Unable to draw " + part + "\n";
        const size_t at = stderrText.find(told);
        ASSERT_NE(at, std::string::npos) << stderrText;
        EXPECT_EQ(stderrText.find(told, at + 1), std::string::npos) << stderrText;
    }
    EXPECT_NE(stderrText.find(kReason), std::string::npos) << stderrText;
    EXPECT_EQ(StandAloneFailure(), kExitOutputUnwritten);
    ResetStandAloneFailure();
}

} // namespace
