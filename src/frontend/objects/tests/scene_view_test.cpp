// The view as a user meets it, against the real graphics server and the sample, on an X display
// of its own: the control panel's dials and sliders show the view a loaded scene brings, so that
// the first turn of a dial starts from it, and the first view of loaded data and the home view show
// the whole domain, centred. Judged by the server's pictures (GIF snapshots read by Pillow), which
// are kept for review in the build's screenshots/frontend_view.
#include "sample_scene_fixture.h"

#include "controls/control_panel.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// What a picture of the graphics window shows: its size, the box round the pixels of the
// foreground colour (palette entry 10: the bounds box and its labels) and the box round the data's
// coloured pixels (palette entries 32 and up) above the colour bar's strip at the bottom.
struct PictureFacts {
    int width = 0, height = 0;
    struct Extent {
        int count = 0, left = 0, top = 0, right = -1, bottom = -1;
        int Width() const { return right - left + 1; }
        int Height() const { return bottom - top + 1; }
    } white, data;
};

class SceneView : public front_end_test::SampleSceneTest {
protected:
    void SetUp() override {
        SampleSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        panel = dynamic_cast<ControlPanelDialog*>(
            ControlPanelCreate(mainWindow.get(), front_end_test::MainArchive()));
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(panel->Loaded(), 1);
    }
    void TearDown() override {
        delete panel;
        SampleSceneTest::TearDown();
    }

    PictureFacts Facts(const std::string& name) {
        const std::string gif = ServerPicture(name, "frontend_view");
        const std::string script = scratch.file("facts.py");
        std::ofstream(script) << R"(
import sys
from PIL import Image
image = Image.open(sys.argv[1])
width, height = image.size
index = image.load()
def extent(test, rows):
    xs = []; ys = []
    for y in range(rows):
        for x in range(width):
            if test(x, y):
                xs.append(x); ys.append(y)
    if not xs:
        return '0 0 0 -1 -1'
    return '%d %d %d %d %d' % (len(xs), min(xs), min(ys), max(xs), max(ys))
print(width, height)
print(extent(lambda x, y: index[x, y] == 10, height))
print(extent(lambda x, y: index[x, y] >= 32, height - 130))
)";
        const quor_test::CommandResult result = quor_test::runCommand(
            std::string(QUOR_PYTHON) + " '" + script + "' '" + gif + "' 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        PictureFacts facts;
        std::istringstream in(result.output);
        in >> facts.width >> facts.height;
        for (PictureFacts::Extent* extent : {&facts.white, &facts.data})
            in >> extent->count >> extent->left >> extent->top >> extent->right >> extent->bottom;
        return facts;
    }

    // The whole of an extent lies inside the picture, clear of its edges, and its middle near
    // the picture's middle.
    static void ExpectWholeAndCentred(const PictureFacts& facts, const PictureFacts::Extent& e) {
        EXPECT_GT(e.left, 2);
        EXPECT_GT(e.top, 2);
        EXPECT_LT(e.right, facts.width - 3);
        EXPECT_LT(e.bottom, facts.height - 3);
        EXPECT_NEAR((e.left + e.right) / 2.0, facts.width / 2.0, facts.width * 0.1);
        EXPECT_NEAR((e.top + e.bottom) / 2.0, facts.height / 2.0, facts.height * 0.1);
    }

    ControlPanelDialog* panel = nullptr;
};

// The sample scene's view: tilted 32 degrees back and turned 5 degrees, its centre 2950 units
// further from the eye than the view centre and 40 units up; the depth slider shows that depth
// through the drawing layer's height transform.
constexpr int kSceneTiltDial = 3200;
constexpr int kSceneTurnDial = 35500;
const int kSceneDepthPosition =
    static_cast<int>((std::trunc(1000.0 * std::log((-2950.0 + 5001.0) / 5001.0) /
                                 std::log(9251.0 / 5001.0) * 100.0) +
                      500000.0) /
                     100.0);

TEST_F(SceneView, ALoadedScenesViewReachesTheDialsAndSlidersAndTheFirstTurnStartsFromIt) {
    SndMsg(LoadFileCmd{.kind = kFileConfiguration, .path = scratch.file("scene.cfg"), .fileId = 1});
    ASSERT_TRUE(Pump([&] { return panel->Dial(0)->GetValue() == kSceneTiltDial; }, 120))
        << "the X dial stands at " << panel->Dial(0)->GetValue();
    EXPECT_EQ(panel->Dial(1)->GetValue(), 0);
    EXPECT_EQ(panel->Dial(2)->GetValue(), kSceneTurnDial);
    EXPECT_EQ(panel->Slider(0)->value(), 5000);
    EXPECT_NEAR(panel->Slider(1)->value(), 5000 - 40 * 100 / 15, 1);
    EXPECT_NEAR(panel->Slider(2)->value(), kSceneDepthPosition, 1);
    const PictureFacts loaded = Facts("scene_loaded");
    ASSERT_GT(loaded.data.count, 1000) << "the scene's data do not show";

    // The user tilts the scene 10 degrees further up with the X dial: the scene turns about its
    // own centre and stays in the window.
    panel->SendRotation(0, kSceneTiltDial - 1000);
    const PictureFacts turned = Facts("scene_turned_10_degrees");
    EXPECT_GT(turned.data.count, loaded.data.count / 2);
    EXPECT_GT(turned.data.top, 2);
    EXPECT_LT(turned.data.bottom, turned.height - 133);
    EXPECT_NEAR((turned.data.top + turned.data.bottom) / 2.0,
                (loaded.data.top + loaded.data.bottom) / 2.0, turned.height * 0.15);
}

TEST_F(SceneView, TheFirstViewOfLoadedDataShowsTheWholeDomainCentred) {
    // What a start-up configuration of "datafile = Sample.TLX" alone sends.
    const std::string header = scratch.file("Sample.TLX");
    SndMsg(LoadFileCmd{.kind = kFileTolix, .path = header, .fileId = 1});
    ASSERT_TRUE(Pump([] { return !ObjectEntry_c::All().empty(); }, 120)) << "no data came";
    ASSERT_TRUE(Settled()) << "the server did not answer after the load";
    const PictureFacts first = Facts("data_first_view");
    // The bounds box with its labels, whole and centred, filling a good part of the window.
    ASSERT_GT(first.white.count, 200) << "the bounds box does not show";
    ExpectWholeAndCentred(first, first.white);
    EXPECT_GT(std::max(first.white.Width() / static_cast<double>(first.width),
                       first.white.Height() / static_cast<double>(first.height)),
              0.6);
    // The sliders stand where the server's view is.
    EXPECT_NE(panel->Slider(2)->value(), 5000);
}

TEST_F(SceneView, HomeShowsTheWholeSceneCentredFromAbove) {
    SndMsg(LoadFileCmd{.kind = kFileConfiguration, .path = scratch.file("scene.cfg"), .fileId = 1});
    ASSERT_TRUE(Pump([&] { return panel->Dial(0)->GetValue() == kSceneTiltDial; }, 120))
        << "the scene did not load";
    panel->Find<gui::BitmapButton>("HomeViewButton")->click();
    ASSERT_TRUE(Pump([&] { return panel->Slider(2)->value() != 5000; }, 30))
        << "the server's home view did not reach the sliders";
    EXPECT_EQ(panel->Dial(0)->GetValue(), 0);
    EXPECT_EQ(panel->Dial(2)->GetValue(), 0);
    const PictureFacts home = Facts("scene_home");
    // The warm anomaly and the plume: a good part of the window, not a close-up of a corner.
    ASSERT_GT(home.data.count, 1000) << "the data do not show";
    EXPECT_GT(home.data.Width(), home.width / 10);
    EXPECT_GT(home.data.left, 2);
    EXPECT_LT(home.data.right, home.width - 3);
}

} // namespace
