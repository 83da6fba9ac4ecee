#include "message_recorder.h"
#include "sgl_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace sgl_test;

namespace {

constexpr int W = 301;
constexpr int H = 200;

// The scene: a disk in index 11, a smooth-shaded triangle through indices
// 33, 118 and 204, a screen-door polygon in index 13, and (when asked) an
// XOR rectangle drawn once or twice.
struct TestScene {
    int transparency = 4;
    int xorRectangles = 0;

    void Draw() const {
        SGLSetColor(11);
        SGLDisk(-150, 60, 0, 60);

        SGLSmoothShading(1);
        const SGLPoint3 points[3] = {{-40, -150, 0}, {120, -150, 0}, {40, 20, 0}};
        const int colours[3] = {33, 118, 204};
        const SGLTriangle triangle = {{0, 1, 2}, {-1, -1, -1}};
        SGLColorTriangles(&triangle, 1, points, colours, nullptr);
        SGLSmoothShading(0);

        SGLSetTransparency(transparency);
        SGLSetColor(13);
        const SGLPoint3 rectangle[4] = {{150, 20, 0}, {250, 20, 0}, {250, 150, 0}, {150, 150, 0}};
        SGLPolygon(4, rectangle);
        SGLSetTransparency(0);

        for (int i = 0; i < xorRectangles; ++i)
            SGLOverlayRect(20, 130, 120, 180, 1);
    }
};

// The scene drawn and dumped into the folder: the GIF's path.
std::string DumpSceneFile(const TestScene& scene, const quor_test::ScratchDir& dir,
                          const std::string& name) {
    Scene() = [scene] { scene.Draw(); };
    const std::string gif = dir.file(name);
    EXPECT_EQ(SGLDumpGif(1, gif.c_str()), 1);
    return gif;
}

DecodedGif DumpScene(const TestScene& scene, const quor_test::ScratchDir& dir,
                     const std::string& name) {
    return DecodeGif(DumpSceneFile(scene, dir, name), dir);
}

} // namespace

TEST(OffscreenPicture, SnapshotCarriesTheDrawnIndicesAndTheirColours) {
    quor_test::ScratchDir dir;
    OffscreenWindow window(W, H);
    const DecodedGif gif = DumpScene(TestScene{}, dir, "scene.gif");

    EXPECT_EQ(gif.version, "GIF87a");
    // The picture is the window's size, also where its width is no multiple of 4.
    ASSERT_EQ(gif.width, W);
    ASSERT_EQ(gif.height, H);

    // Both decoders agree with the colour table at every pixel.
    ASSERT_EQ(gif.magickRgb.size(), gif.indices.size() * 3);
    EXPECT_EQ(gif.pillowRgb, gif.magickRgb);

    // The disk is red, round and where the view puts it.
    double cx, cy;
    PixelOf(-150, 60, W, H, cx, cy);
    EXPECT_EQ(gif.At(int(cx), int(cy)), 11);
    EXPECT_TRUE(IsRed(gif.MagickColour(int(cx), int(cy))));
    double ex, ey;
    PixelOf(-90, 60, W, H, ex, ey);
    const double radius = ex - cx;
    int diskPixels = 0;
    for (uint8_t index : gif.indices)
        diskPixels += index == 11;
    EXPECT_NEAR(diskPixels, M_PI * radius * radius, 0.06 * M_PI * radius * radius);

    // Nothing is left in the indices that pictures never carry.
    for (uint8_t index : gif.indices)
        ASSERT_FALSE(index >= 1 && index <= 6);
}

// A server whose colour table could not be made at start goes on without one: its window
// opens, and its pictures carry the palette's own colours.
TEST(OffscreenPicture, WithoutTheServersColourTableThePalettesOwnColoursAreDrawn) {
    quor_test::ScratchDir dir;
    DrawingLayer layer;
    SGLServerHooks hooks{};
    hooks.colorTable = []() -> ColorRecord* { return nullptr; };
    SGLSetServerHooks(hooks);
    ASSERT_EQ(SGLOpenWindow(1, 0, 0, W, H, 0, 0), 1);
    SGLSetWindow(1);
    SGLResetModelMatrix();
    const DecodedGif gif = DumpScene(TestScene{}, dir, "no_table.gif");

    ASSERT_EQ(gif.width, W);
    ASSERT_EQ(gif.height, H);
    double cx, cy;
    PixelOf(-150, 60, W, H, cx, cy);
    EXPECT_EQ(gif.At(int(cx), int(cy)), 11);
    EXPECT_TRUE(IsRed(gif.MagickColour(int(cx), int(cy))));
}

TEST(OffscreenPicture, SmoothShadingRunsThroughTheIndicesBetweenItsCorners) {
    quor_test::ScratchDir dir;
    OffscreenWindow window(W, H);
    const DecodedGif gif = DumpScene(TestScene{}, dir, "shade.gif");
    ASSERT_EQ(gif.height, H);

    double x0, y0, x1, y1, x2, y2;
    PixelOf(-40, -150, W, H, x0, y0);
    PixelOf(120, -150, W, H, x1, y1);
    PixelOf(40, 20, W, H, x2, y2);
    // Every pixel well inside the triangle holds an index between the
    // corners' ones, and the indices run through many values between them.
    std::set<int> seen;
    int inside = 0;
    for (int y = int(y0) + 3; y < int(y2) - 3; ++y)
        for (int x = int(x0) + 3; x < int(x1) - 3; ++x) {
            const double t = (y - y0) / (y2 - y0);
            const double left = x0 + t * (x2 - x0) + 3, right = x1 + t * (x2 - x1) - 3;
            if (x < left || x > right)
                continue;
            const int index = gif.At(x, y);
            ASSERT_GE(index, 33) << x << ", " << y;
            ASSERT_LE(index, 204) << x << ", " << y;
            seen.insert(index);
            ++inside;
        }
    EXPECT_GT(inside, 500);
    EXPECT_GT(seen.size(), 80u);
    // Near each corner the corner's own index.
    EXPECT_NEAR(gif.At(int(x0) + 2, int(y0) + 1), 33, 8);
    EXPECT_NEAR(gif.At(int(x1) - 2, int(y1) + 1), 118, 8);
    EXPECT_NEAR(gif.At(int(x2), int(y2) - 2), 204, 12);
}

TEST(OffscreenPicture, ScreenDoorLevelsCoverTheirShareOfThePolygon) {
    quor_test::ScratchDir dir;
    OffscreenWindow window(W, H);
    double left, bottom, right, top;
    PixelOf(150, 20, W, H, left, bottom);
    PixelOf(250, 150, W, H, right, top);
    const struct {
        int level;
        double share;
    } cases[] = {{0, 1.0},       {1, 15 / 16.0}, {4, 12 / 16.0}, {8, 8 / 16.0},
                 {13, 3 / 16.0}, {15, 1 / 16.0}, {16, 0.0}};
    // Every level's picture first, then all of them decoded at once.
    std::vector<std::string> pictures;
    for (const auto& c : cases) {
        TestScene scene;
        scene.transparency = c.level;
        pictures.push_back(DumpSceneFile(scene, dir, "door" + std::to_string(c.level) + ".gif"));
    }
    const std::vector<DecodedGif> decoded = DecodeGifs(pictures, dir);
    for (size_t k = 0; k < std::size(cases); ++k) {
        const auto& c = cases[k];
        const DecodedGif& gif = decoded[k];
        ASSERT_EQ(gif.height, H);
        int drawn = 0, total = 0;
        for (int y = int(bottom) + 2; y < int(top) - 2; ++y)
            for (int x = int(left) + 2; x < int(right) - 2; ++x) {
                drawn += gif.At(x, y) == 13;
                ++total;
            }
        EXPECT_NEAR(double(drawn) / total, c.share, 0.03) << "level " << c.level;
    }
}

TEST(OffscreenPicture, LevelsOutsideTheRangeKeepTheOneInForce) {
    quor_test::ScratchDir dir;
    OffscreenWindow window(W, H);
    Scene() = [] {
        SGLSetTransparency(8);
        SGLSetTransparency(17);
        SGLSetColor(13);
        const SGLPoint3 square[4] = {
            {-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}};
        SGLPolygon(4, square);
        SGLSetTransparency(0);
    };
    const std::string path = dir.file("level17.gif");
    ASSERT_EQ(SGLDumpGif(1, path.c_str()), 1);
    const DecodedGif gif = DecodeGif(path, dir);
    int drawn = 0, total = 0;
    for (int y = 80; y < 120; ++y)
        for (int x = 130; x < 170; ++x) {
            drawn += gif.At(x, y) == 13;
            ++total;
        }
    EXPECT_NEAR(double(drawn) / total, 0.5, 0.03);
}

TEST(OffscreenPicture, AnXorRectangleDrawnTwiceLeavesThePictureAsItWas) {
    quor_test::ScratchDir dir;
    OffscreenWindow window(W, H);
    TestScene plain;
    TestScene once;
    once.xorRectangles = 1;
    TestScene twice;
    twice.xorRectangles = 2;
    const std::vector<DecodedGif> decoded =
        DecodeGifs({DumpSceneFile(plain, dir, "plain.gif"), DumpSceneFile(once, dir, "once.gif"),
                    DumpSceneFile(twice, dir, "twice.gif")},
                   dir);
    const DecodedGif& before = decoded[0];
    const DecodedGif& drawnOnce = decoded[1];
    const DecodedGif& drawnTwice = decoded[2];
    ASSERT_EQ(before.indices.size(), size_t(W * H));
    EXPECT_EQ(drawnTwice.indices, before.indices);
    // Drawn once, the outline is the XOR of index 255 with what lies below,
    // on the background and across the disk alike.
    ASSERT_EQ(drawnOnce.indices.size(), before.indices.size());
    int changed = 0, onDisk = 0;
    for (size_t i = 0; i < before.indices.size(); ++i) {
        if (drawnOnce.indices[i] == before.indices[i])
            continue;
        ASSERT_EQ(drawnOnce.indices[i], before.indices[i] ^ 255) << "pixel " << i;
        ++changed;
        onDisk += before.indices[i] == 11;
    }
    EXPECT_NEAR(changed, 2 * (100 + 50), 12);
    EXPECT_GT(onDisk, 40);
}

TEST(OffscreenPicture, UnwritableSnapshotIsReportedAndNotCountedAsWritten) {
    quor_test::ScratchDir dir;
    OffscreenWindow window(W, H);
    const std::string path = dir.file("missing-folder/picture.gif");
    MessageRecorder told;
    EXPECT_EQ(SGLDumpGif(1, path.c_str()), 0);
    const std::string text = "Unable to write GIF file " + path + ": No such file or directory";
    EXPECT_EQ(told.messages, std::vector<std::string>{text + "\n"});
    EXPECT_EQ(told.popups, std::vector<std::string>{text});
}

// A snapshot into a full folder or a read-only one leaves the older picture whole and says why.
TEST(OffscreenPicture, ASnapshotThatCannotBeWrittenKeepsTheOlderPicture) {
    for (const quor_test::UnwritableFolder& c : quor_test::UnwritableFolders()) {
        SCOPED_TRACE(c.name);
        quor_test::SmallFileSystem small;
        if (!small.Mounted())
            GTEST_SKIP() << "a small file system cannot be mounted here";
        OffscreenWindow window(W, H);
        Scene() = [] { TestScene{}.Draw(); };
        const std::string path = small.file("QuorDump.gif");
        ASSERT_EQ(SGLDumpGif(1, path.c_str()), 1);
        const auto bytesOf = [](const std::string& file) {
            std::ifstream in(file, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        const std::string older = bytesOf(path);
        c.spoil(small);
        MessageRecorder told;
        EXPECT_EQ(SGLDumpGif(1, path.c_str()), 0);
        const std::string text = "Unable to write GIF file " + path + ": " + c.reason;
        EXPECT_EQ(told.messages, std::vector<std::string>{text + "\n"});
        EXPECT_EQ(told.popups, std::vector<std::string>{text});
        EXPECT_TRUE(bytesOf(path) == older) << "the older picture was changed";
        for (const auto& entry : std::filesystem::directory_iterator(small.path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "QuorDump.gif" || name == "filler") << "left behind: " << name;
        }
        small.MakeWritable();
    }
}

// Lines stay in the batch while a string leaves the identity model matrix
// and the next one takes it again, while one overlay ends and the next
// begins, and while a width is set to the one in force; whatever comes after
// must still land as if each step had been drawn at once. Each scene is
// drawn as it is and with the batch forced out (SGLSync) after every step.
TEST(OffscreenPicture, LinesKeptAcrossMatrixOverlayAndWidthCallsLandAsIfDrawnAtOnce) {
    // Lines in the model's space (the view's plane z = 0), in the eye's
    // space (the identity matrix, well inside the depth range) and in the
    // overlay's window pixels.
    const auto model = [](int colour, float y) {
        SGLSetColor(colour);
        SGLLine(-200, y, 0, 200, y, 0);
    };
    const auto eye = [](int colour, float x) {
        SGLSetColor(colour);
        SGLLine(x, -100, -1000, x, 100, -1000);
    };
    const auto window = [](int colour, float y) {
        SGLSetColor(colour);
        SGLLine(10, y, -10, 290, y, -10);
    };
    using Step = std::function<void()>;
    const auto identity = [](int on) { return Step([on] { SGLIdentityMatrix(on); }); };
    const auto overlay = [](int on) { return Step([on] { SGLOverlay(on); }); };
    const auto width = [](int w) { return Step([w] { SGLSetLineWidth(w); }); };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"model, eye, model",
         {[&] { model(20, 50); }, identity(1), [&] { eye(40, 30); }, identity(0),
          [&] { model(60, -50); }}},
        {"strings one after another, then the model",
         {identity(1), [&] { eye(40, -30); }, identity(0), identity(1), [&] { eye(80, 30); },
          identity(0), [&] { model(60, 0); }}},
        {"overlays one after another, then the model",
         {overlay(1), [&] { window(90, 20); }, overlay(0), overlay(1), [&] { window(100, 180); },
          overlay(0), [&] { model(60, 0); }}},
        {"a nested overlay",
         {overlay(1), overlay(1), [&] { window(90, 20); }, overlay(0), [&] { window(100, 40); },
          overlay(0), [&] { model(60, 0); }, overlay(1), [&] { window(110, 60); }, overlay(0)}},
        {"the identity inside an overlay",
         {overlay(1), identity(1), [&] { eye(40, 0); }, identity(0), [&] { window(90, 20); },
          overlay(0), [&] { model(60, 30); }}},
        {"widths set again to the one in force",
         {width(3), [&] { model(20, 50); }, width(3), [&] { model(40, 0); }, width(1),
          [&] { model(60, -50); }, width(1), [&] { eye(80, 0); }}},
    };
    quor_test::ScratchDir dir;
    OffscreenWindow view(W, H);
    // Each case's two pictures first, then all of them decoded at once.
    std::vector<std::string> pictures;
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        const auto draw = [&c](bool atOnce) {
            return [&c, atOnce] {
                SGLSetZStretch(0);
                for (const Step& step : c.steps) {
                    step();
                    if (atOnce)
                        SGLSync();
                }
                SGLSetZStretch(1);
                SGLSetLineWidth(1);
            };
        };
        for (const bool atOnce : {false, true}) {
            Scene() = draw(atOnce);
            pictures.push_back(
                dir.file((atOnce ? "at-once-" : "kept-") + std::to_string(k) + ".gif"));
            ASSERT_EQ(SGLDumpGif(1, pictures.back().c_str()), 1) << cases[k].name;
        }
    }
    const std::vector<DecodedGif> decoded = DecodeGifs(pictures, dir);
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        const DecodedGif& a = decoded[2 * k];
        const DecodedGif& b = decoded[2 * k + 1];
        ASSERT_EQ(a.indices.size(), b.indices.size());
        size_t drawn = 0, differ = 0;
        for (size_t i = 0; i < a.indices.size(); ++i) {
            drawn += b.indices[i] >= 20 && b.indices[i] <= 110;
            differ += a.indices[i] != b.indices[i];
        }
        EXPECT_GT(drawn, 300u);
        EXPECT_EQ(differ, 0u);
    }
}
