// The Skew-T/log-p diagram drawn onto a recording canvas, and saved as a GIF read back by Pillow.

#include "data/skew_diagram.h"
#include "data/skew_image.h"

#include "testing/gui_application.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>

namespace {

constexpr SkewColour kBlack{0, 0, 0};

// Records every drawing call; text is 8 pixels a character and 14 high.
class RecordingCanvas : public SkewCanvas {
public:
    struct Call {
        enum Kind { Line, Polygon, Text } kind;
        std::vector<SkewPoint> points;
        SkewColour colour;
        bool dashedOrFilled = false;
        std::string text;
    };
    int Width() const override { return 800; }
    int Height() const override { return 600; }
    void TextExtent(const std::string& text, int& width, int& height) const override {
        width = 8 * static_cast<int>(text.size());
        height = 14;
    }
    void Fill(SkewColour) override { calls.clear(); }
    void Line(SkewPoint a, SkewPoint b, SkewColour colour, bool dashed) override {
        calls.push_back({Call::Line, {a, b}, colour, dashed, ""});
    }
    void Polygon(const std::vector<SkewPoint>& points, SkewColour colour, bool filled) override {
        calls.push_back({Call::Polygon, points, colour, filled, ""});
    }
    void Text(int x, int y, const std::string& text, SkewColour colour) override {
        calls.push_back({Call::Text, {{x, y}}, colour, false, text});
    }
    int Count(Call::Kind kind, SkewColour colour, bool dashedOrFilled) const {
        int n = 0;
        for (const Call& c : calls)
            n += c.kind == kind && c.colour == colour && c.dashedOrFilled == dashedOrFilled;
        return n;
    }
    std::vector<Call> calls;
};

// A three-level sounding with the given number of wind levels, all of one wind.
SkewDiagram DiagramOfSounding(int windLevels, float u, float v) {
    SkewDiagram diagram;
    const float P[] = {1000, 850, 700}, T[] = {25, 16, 6}, Td[] = {18, 10, -4},
                H[] = {100, 1500, 3100};
    diagram.SetTemperature(T, P, 3);
    diagram.SetDewPoint(Td, P, 3);
    diagram.SetHeight(H, 3);
    const float us[] = {u, u, u}, vs[] = {v, v, v};
    diagram.SetWind(us, vs, windLevels);
    return diagram;
}

TEST(SkewDiagram, Coordinates) {
    EXPECT_NEAR(SkewDiagram::NormalisedY(1050), 0, 1e-6);
    EXPECT_NEAR(SkewDiagram::NormalisedY(100), 1, 1e-6);
    EXPECT_NEAR(SkewDiagram::NormalisedX(-20, 1050), 0.3, 1e-6);
    EXPECT_NEAR(SkewDiagram::NormalisedX(-20, 100), 1.21, 1e-6);
    EXPECT_NEAR(SkewDiagram::NormalisedX(-50, 1050), 0, 1e-6);
    EXPECT_NEAR(SkewDiagram::NormalisedX(50, 1050), 1, 1e-6);

    SkewDiagram diagram = DiagramOfSounding(0, 0, 0);
    RecordingCanvas canvas;
    diagram.Render(canvas);
    // 7 characters of "gG" width (2 x 8) right of the plot; a text line's height above it.
    EXPECT_EQ(diagram.Left(), 48);
    EXPECT_EQ(diagram.Right(), 800 - 7 * 16 - 12);
    EXPECT_EQ(diagram.Top(), 24);
    EXPECT_EQ(diagram.Bottom(), 568);
    EXPECT_EQ(diagram.ToPixel(1, 1).x, diagram.Right());
    EXPECT_EQ(diagram.ToPixel(0.5, 0.5).y, (568 + 24) / 2);
}

TEST(SkewDiagram, EveryLineStaysInsideThePlot) {
    SkewDiagram diagram = DiagramOfSounding(3, 10, 5);
    RecordingCanvas canvas;
    diagram.Render(canvas);
    int lines = 0;
    for (const auto& call : canvas.calls) {
        if (call.kind != RecordingCanvas::Call::Line || call.colour == kBlack)
            continue;
        ++lines;
        for (const SkewPoint& p : call.points) {
            EXPECT_GE(p.x, diagram.Left());
            EXPECT_LE(p.x, diagram.Right());
            EXPECT_GE(p.y, diagram.Top());
            EXPECT_LE(p.y, diagram.Bottom());
        }
        EXPECT_FALSE(call.points[0] == call.points[1]);
    }
    EXPECT_GT(lines, 100);
    // Shaded bands between isotherms, dashed mixing-ratio lines and dew point, the labels.
    EXPECT_GT(canvas.Count(RecordingCanvas::Call::Polygon, {200, 250, 200}, true), 3);
    EXPECT_GT(canvas.Count(RecordingCanvas::Call::Line, {0, 150, 0}, true), 10);
    EXPECT_EQ(canvas.Count(RecordingCanvas::Call::Line, {255, 0, 0}, true), 2);
    EXPECT_EQ(canvas.Count(RecordingCanvas::Call::Line, {255, 0, 0}, false), 2);
    std::vector<std::string> texts;
    for (const auto& call : canvas.calls)
        if (call.kind == RecordingCanvas::Call::Text)
            texts.push_back(call.text);
    for (const char* label : {"40 C", "-20", "1000", "0500", "40.0 g/Kg", "0.1"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end()) << label;
}

TEST(SkewDiagram, MorningProfilesAreBlue) {
    SkewDiagram diagram = DiagramOfSounding(0, 0, 0);
    diagram.SetMorning(true);
    RecordingCanvas canvas;
    diagram.Render(canvas);
    EXPECT_EQ(canvas.Count(RecordingCanvas::Call::Line, {0, 0, 255}, false), 2);
    EXPECT_EQ(canvas.Count(RecordingCanvas::Call::Line, {255, 0, 0}, false), 0);
}

TEST(SkewDiagram, WindBarbs) {
    struct Case {
        float u, v;
        int windLevels;
        int lines, pennants, squares; // black, per diagram
    } cases[] = {
        {65, 0, 3, 3 * 3, 3, 0}, // shaft, full and half barb, and a pennant per level
        {0, 3, 3, 3 * 2, 0, 0},  // shaft and half barb
        {0.3f, 0.2f, 3, 0, 0, 3},
        {65, 0, 2, 0, 0, 0}, // fewer wind levels than temperatures: none
    };
    for (const Case& c : cases) {
        SkewDiagram diagram = DiagramOfSounding(c.windLevels, c.u, c.v);
        RecordingCanvas canvas;
        diagram.Render(canvas);
        int pennants = 0, squares = 0;
        for (const auto& call : canvas.calls)
            if (call.kind == RecordingCanvas::Call::Polygon && call.colour == kBlack)
                (call.points.size() == 3 ? pennants : squares)++;
        EXPECT_EQ(canvas.Count(RecordingCanvas::Call::Line, kBlack, false), c.lines) << c.u;
        EXPECT_EQ(pennants, c.pennants) << c.u;
        EXPECT_EQ(squares, c.squares) << c.u;
        EXPECT_TRUE(diagram.IndicesComputed());
    }
}

TEST(SkewDiagram, LevelsWithoutANumberAreLeftOut) {
    // Missing values, the data files' fill value and infinities, as the server's columns and
    // the unit conversions may give them; a finite but absurd dew point stays, clipped.
    const float nan = std::nanf(""), inf = INFINITY, fill = 9.96921e36f;
    const float P[] = {1000, 925, 850, 700, 500, 300, nan};
    const float T[] = {25, nan, 16, fill, -10, -40, -50};
    const float Td[] = {18, 10, -inf, -4, -20, 1e30f, -60};
    const float H[] = {100, 800, 1500, 3100, 5800, 9600, nan};
    const float u[] = {10, nan, 10, 10, fill, 10, 10};
    const float v[] = {5, 5, 5, 5, 5, -inf, 5};
    SkewDiagram diagram;
    diagram.SetTemperature(T, P, 7);
    diagram.SetDewPoint(Td, P, 7);
    diagram.SetHeight(H, 7);
    diagram.SetWind(u, v, 7);
    RecordingCanvas canvas;
    diagram.Render(canvas);

    constexpr SkewColour kRed{255, 0, 0};
    // Temperature at levels 0, 2, 4 and 5; dew point at 0, 1, 3, 4 and 5, the last segment cut
    // at the plot's edge and no marker off the plot.
    EXPECT_EQ(canvas.Count(RecordingCanvas::Call::Line, kRed, false), 3);
    EXPECT_EQ(canvas.Count(RecordingCanvas::Call::Line, kRed, true), 4);
    EXPECT_EQ(canvas.Count(RecordingCanvas::Call::Polygon, kRed, false), 4 + 4);
    // Barbs (a shaft and one full barb) at levels 0, 2 and 3 only.
    EXPECT_EQ(canvas.Count(RecordingCanvas::Call::Line, kBlack, false), 3 * 2);
    for (const auto& call : canvas.calls) {
        if (call.kind == RecordingCanvas::Call::Text)
            continue;
        for (const SkewPoint& p : call.points) {
            EXPECT_GE(p.x, diagram.Left() - 10);
            EXPECT_LE(p.x, diagram.Right() + 10);
            EXPECT_GE(p.y, diagram.Top() - 10);
            EXPECT_LE(p.y, diagram.Bottom() + 10);
        }
    }

    // Nothing but missing levels draws no profile and no barb.
    const float none[] = {nan, fill, -inf};
    SkewDiagram empty;
    empty.SetTemperature(none, P, 3);
    empty.SetDewPoint(T, none, 3);
    empty.SetHeight(none, 3);
    empty.SetWind(none, none, 3);
    empty.Render(canvas);
    EXPECT_EQ(canvas.Count(RecordingCanvas::Call::Line, kRed, false), 0);
    EXPECT_EQ(canvas.Count(RecordingCanvas::Call::Polygon, kRed, false), 0);
    EXPECT_EQ(canvas.Count(RecordingCanvas::Call::Line, kBlack, false), 0);
}

TEST(SkewDiagram, AnySoundingIsDrawnFromNumbers) {
    // Soundings of values of every kind, sensible or not: whatever is drawn has a place near the
    // canvas (a barb of a level far below the plot lies far below it), never a pixel made from
    // no number.
    const float values[] = {1000,        850,      500,       100,          5,      0,
                            -10,         25,       -40,       1e30f,        -1e30f, 3.4e38f,
                            9.96921e36f, INFINITY, -INFINITY, std::nanf("")};
    std::mt19937 random(99);
    auto pick = [&] { return values[random() % std::size(values)]; };
    for (int round = 0; round < 300; ++round) {
        const int n = static_cast<int>(random() % 8);
        std::vector<float> columns[7];
        for (auto& column : columns)
            for (int i = 0; i < n; ++i)
                column.push_back(pick());
        SkewDiagram diagram;
        diagram.SetTemperature(columns[0].data(), columns[1].data(), n);
        diagram.SetDewPoint(columns[2].data(), columns[1].data(), n);
        diagram.SetHeight(columns[3].data(), n);
        diagram.SetWind(columns[4].data(), columns[5].data(), n);
        RecordingCanvas canvas;
        diagram.Render(canvas);
        for (const auto& call : canvas.calls)
            for (const SkewPoint& p : call.points) {
                ASSERT_TRUE(p.x > -100000 && p.x < 100000 && p.y > -100000 && p.y < 100000)
                    << "round " << round << ": " << p.x << ", " << p.y;
            }
    }
}

TEST(SkewDiagram, HalfBarbAloneStandsOneStepIn) {
    SkewDiagram diagram = DiagramOfSounding(3, 0, 3);
    RecordingCanvas canvas;
    diagram.Render(canvas);
    std::vector<RecordingCanvas::Call> black;
    for (const auto& call : canvas.calls)
        if (call.kind == RecordingCanvas::Call::Line && call.colour == kBlack)
            black.push_back(call);
    ASSERT_EQ(black.size(), 6u);
    // Shaft from base to tip, then the half barb 0.15 of the shaft in from the tip.
    const SkewPoint base = black[0].points[0], tip = black[0].points[1];
    const SkewPoint start = black[1].points[0];
    EXPECT_NEAR(start.x, base.x + 0.85 * (tip.x - base.x), 1.0);
    EXPECT_NEAR(start.y, base.y + 0.85 * (tip.y - base.y), 1.0);
}

TEST(SkewDiagram, IndexLinesAndMissingIndices) {
    SkewDiagram diagram = DiagramOfSounding(0, 0, 0);
    const std::array<std::string, 10> lines = diagram.IndexLines();
    EXPECT_EQ(lines[0].rfind("zlcl ", 0), 0u);
    EXPECT_EQ(lines[9], "zfzl n/a"); // no level below 0 C
    EXPECT_EQ(lines[8], "ki n/a");   // the sounding ends at 700 mb
    float value = 0;
    EXPECT_EQ(std::sscanf(lines[3].c_str(), "lifted %f", &value), 1);
    char expected[32];
    std::snprintf(expected, sizeof expected, "lifted %2.2f", value);
    EXPECT_EQ(lines[3], expected);

    // Fewer than two levels: nothing to compute, every index n/a; never the earlier values.
    const float P[] = {1000}, T[] = {20}, Td[] = {10}, H[] = {0};
    diagram.SetTemperature(T, P, 1);
    diagram.SetDewPoint(Td, P, 1);
    diagram.SetHeight(H, 1);
    for (const std::string& line : diagram.IndexLines())
        EXPECT_NE(line.find("n/a"), std::string::npos) << line;
}

TEST(SkewDiagram, VeryLowPressuresAreKeptAtTenMillibars) {
    SkewDiagram diagram;
    const float P[] = {1000, 5}, T[] = {20, -60};
    diagram.SetTemperature(T, P, 2);
    EXPECT_EQ(diagram.TemperaturePressures()[1], 10);
}

std::string RunPython(const std::string& script) {
    const std::string command = std::string(QUOR_PYTHON) + " -c '" + script + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    return out;
}

TEST(SkewDiagram, SavedGifDecodesWithPillow) {
    testing_support::GuiApplication();
    quor_test::ScratchDir scratch;
    SkewDiagram diagram = DiagramOfSounding(3, 30, 10);
    diagram.SetTitle("Sounding 12:00");
    SkewImageCanvas canvas(640, 480);
    diagram.Render(canvas);
    const std::string path = scratch.file("skew.gif");
    ASSERT_EQ(SaveSkewGif(path, canvas.Image()), 0);
    const QImage& image = canvas.Image();
    // Pillow reads the size and the colours at a few pixels.
    const int points[][2] = {{0, 0}, {100, 300}, {400, 200}, {639, 479}, {50, 60}};
    std::ostringstream script;
    script << "from PIL import Image\nim = Image.open(\"" << path << "\").convert(\"RGB\")\n"
           << "print(im.size[0], im.size[1])\n";
    std::ostringstream expected;
    expected << "640 480\n";
    for (const auto& p : points) {
        script << "print(*im.getpixel((" << p[0] << ", " << p[1] << ")))\n";
        const QRgb rgb = image.pixel(p[0], p[1]);
        expected << qRed(rgb) << " " << qGreen(rgb) << " " << qBlue(rgb) << "\n";
    }
    EXPECT_EQ(RunPython(script.str()), expected.str());
}

TEST(SkewDiagram, ColoursBeyondTheTableTakeTheFirst) {
    testing_support::GuiApplication();
    quor_test::ScratchDir scratch;
    QImage image(32, 32, QImage::Format_RGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            image.setPixel(x, y, qRgb(x * 8, y * 8, 77));
    const std::string path = scratch.file("many.gif");
    ASSERT_EQ(SaveSkewGif(path, image), 0);
    // Row 7 holds colours 224..255; row 8 is past the table and shows the first colour.
    const std::string out = RunPython(
        "from PIL import Image\nim = Image.open(\"" + path +
        "\").convert(\"RGB\")\nprint(*im.getpixel((31, 7)))\nprint(*im.getpixel((5, 8)))\n");
    EXPECT_EQ(out, "248 56 77\n0 0 77\n");
}

} // namespace
