// A colour bar drawn by the real drawing layer into an off-screen window and
// taken as a GIF snapshot, read back by Pillow: the strip runs through its
// block's colour indices in order and the value labels stand where their
// values' colours are drawn.

#include "colour_fixture.h"

#include "server/color_bar.h"
#include "server/scale_color_block.h"
#include "server/server_state.h"
#include "server/tool_services.h"

#include "link/field_range.h"

#include "sgl/server_hooks.h"
#include "sgl/sgl.h"
#include "sgl/stroke_text.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 420;

// A data object whose every scalar spans 0..100, or the range given.
class RangeObject : public server_test::TestObject {
public:
    explicit RangeObject(float max = 100.0f, float min = 0.0f)
        : TestObject("slice", ObjectSlice, 100), max_(max), min_(min) {}
    void GetScalarRange(const char*, float* max, float* min) override {
        *max = max_;
        *min = min_;
    }

private:
    float max_, min_;
};

// An operator that colours a scalar through its scaled block.
class ScaledOperator : public server_test::TestOperator {
public:
    explicit ScaledOperator(DataObject_c* object) : TestOperator("Temperature", object, 1) {}
    int IsScalable() override { return 1; }
    ColorBlock_c* GetColorBlock() override { return block; }
    ColorBlock_c* block = nullptr;
};

class ColourBarSnapshot : public colour_test::ColourTest {
protected:
    void SetUp() override {
        ColourTest::SetUp();
        SGLInitGraphics();
        SGLServerHooks hooks{};
        hooks.redrawAll = [] {
            SGLClear();
            DrawColorBars();
        };
        SGLSetServerHooks(hooks);
        ASSERT_EQ(SGLOpenWindow(1, 0, 0, kWidth, kHeight, 0, 0), 1);
        SGLSetWindow(1);
        const std::string fonts = std::string(QUOR_BUILD_ROOT) + "/fonts/";
        ASSERT_EQ(STFontLoad((fonts + "meteo.fnt").c_str(), 0), 1);
        ASSERT_EQ(STFontLoad((fonts + "romancs.fnt").c_str(), 1), 1);
        ToolServices services{};
        services.variableUnits = [](int32_t, const char*, int32_t) { return std::string("K"); };
        SetToolServices(services);
    }
    void TearDown() override {
        while (!ColorBarList().empty())
            delete ColorBarList().back();
        SGLCloseAllWindows();
        SGLResetServerHooks();
        ColourTest::TearDown();
    }

    // An operator of the scalar "Temp" on an object of a known range, with the default colour
    // block in use, as an operator holds it while it draws; null when no block could be attached.
    static ScaledOperator* TemperatureOperator(float max = 100.0f, float min = 0.0f) {
        auto* object = new (ML_HERE) RangeObject(max, min);
        auto* op = new (ML_HERE) ScaledOperator(object);
        op->SetVariableName("Temp");
        op->SetVariableKind(VariableScalar);
        ScaleColorBlock_c* block = TheScaleBlockRegistry().AttachDefaultBlock(op);
        if (block == nullptr)
            return nullptr;
        op->block = block;
        block->Use();
        return op;
    }

    quor_test::ScratchDir scratch_;
};

TEST_F(ColourBarSnapshot, TheStripRunsThroughTheBlockAndTheLabelsStandAtTheirValues) {
    ScaledOperator* op = TemperatureOperator();
    ASSERT_NE(op, nullptr);
    ColorBlock_c* block = op->block;
    const int last = block->Last(), first = block->First();
    ASSERT_GT(last - first, 100) << "one block in use spans most of the table";

    // Started at (100, 50) and drawn up to (120, 300): vertical, 250 long,
    // the highest colour at the start (y = 50), value 100 there and 0 at
    // y = 300.
    new (ML_HERE) ColorBar_c(op, 100, 50, 120, 300);
    const std::string gif = scratch_.file("bar.gif");
    ASSERT_EQ(SGLDumpGif(0, gif.c_str()), 1);

    const std::string script = scratch_.file("read.py");
    std::ofstream(script) << R"(
import sys
from PIL import Image
image = Image.open(sys.argv[1])
assert image.mode == 'P', image.mode
width, height = image.size
pixels = image.load()
print(width, height)
# Window rows count from the bottom, the picture's from the top.
print(' '.join(str(pixels[110, height - 1 - y]) for y in range(height)))
for y in range(height):
    for x in range(121, width):
        if pixels[x, height - 1 - y] == int(sys.argv[2]):
            print('F', x, y)
)";
    const quor_test::CommandResult result =
        quor_test::runCommand(quor_test::python() + " '" + script + "' '" + gif + "' 10 2>&1");
    ASSERT_EQ(result.status, 0) << result.output;
    std::istringstream in(result.output);
    int width = 0, height = 0;
    in >> width >> height;
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    std::vector<int> column(height);
    for (int& index : column)
        in >> index;
    std::map<int, int> strokesByRow;
    std::string tag;
    int x = 0, y = 0;
    while (in >> tag >> x >> y)
        ++strokesByRow[y];

    // Inside the strip (away from its outline) the indices fall from the
    // block's last to its first, passing through every entry in order.
    std::vector<int> strip(column.begin() + 53, column.begin() + 298);
    for (size_t k = 1; k < strip.size(); ++k)
        ASSERT_LE(strip[k], strip[k - 1]) << "row " << 53 + k;
    EXPECT_GE(strip.front(), last - 3);
    EXPECT_LE(strip.back(), first + 3);
    std::set<int> seen(strip.begin(), strip.end());
    for (int index = strip.back(); index <= strip.front(); ++index)
        EXPECT_TRUE(seen.count(index)) << "index " << index << " is missing from the strip";
    for (int index : seen)
        EXPECT_TRUE(index >= first && index <= last) << index;
    // Outside the strip the window keeps its background.
    EXPECT_NE(column[20], column[150]);

    // Label strokes right of the bar: one near the row of each labelled value
    // (100 at y 50, 75, 50, 25 and 0 at y 300), none half-way between two.
    auto strokesNear = [&](int row, int below, int above) {
        int count = 0;
        for (int r = row - below; r <= row + above; ++r)
            count += strokesByRow.count(r) ? strokesByRow[r] : 0;
        return count;
    };
    for (int row : {50, 300})
        EXPECT_GT(strokesNear(row, 2, 12), 10) << "label strokes at row " << row;
    for (int row : {112, 175, 237})
        EXPECT_GT(strokesNear(row, 2, 12), 5) << "tick label at row " << row;
    for (int row : {81, 144, 206, 269})
        EXPECT_EQ(strokesNear(row, 3, 3), 0) << "no label half-way, row " << row;
}

// A variable with no value to show (every value missing in every frame: its range is the "not
// set" markers, or no number) has no numbers to label along the bar: one text at the bar's middle
// says so, and nothing is written at its ends.
TEST_F(ColourBarSnapshot, ABarWithNoValueToShowWritesNoNumbersAlongIt) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> ranges[] = {
        {kUnsetFloat, -kUnsetFloat}, {-kUnsetFloat, kUnsetFloat}, {nan, nan}};
    const std::string script = scratch_.file("rows.py");
    std::ofstream(script) << R"(
import sys
from PIL import Image
image = Image.open(sys.argv[1])
width, height = image.size
pixels = image.load()
# The rows (from the window's bottom) right of the bar, up to just above its top, that hold strokes
# of the foreground colour.
print(' '.join(str(y) for y in range(0, 306)
               if any(pixels[x, height - 1 - y] == 10 for x in range(121, width))))
)";
    for (const auto& [max, min] : ranges) {
        SCOPED_TRACE(std::to_string(max) + " " + std::to_string(min));
        ScaledOperator* op = TemperatureOperator(max, min);
        ASSERT_NE(op, nullptr);
        auto* bar = new (ML_HERE) ColorBar_c(op, 100, 50, 120, 300);
        const std::string gif = scratch_.file("empty.gif");
        ASSERT_EQ(SGLDumpGif(0, gif.c_str()), 1);
        delete bar;
        const quor_test::CommandResult result =
            quor_test::runCommand(quor_test::python() + " '" + script + "' '" + gif + "' 2>&1");
        ASSERT_EQ(result.status, 0) << result.output;
        std::istringstream in(result.output);
        std::vector<int> rows;
        for (int row = 0; in >> row;)
            rows.push_back(row);
        // The text at the middle (y 175), and no other beside the bar.
        ASSERT_FALSE(rows.empty());
        EXPECT_GE(rows.front(), 160) << result.output;
        EXPECT_LE(rows.back(), 195) << result.output;
    }
}

// A picture of twice the window's size, as printing and picture files draw
// it: the strip, the variable's name over its units and the value labels
// stand where the window's own picture has them, scaled.
TEST_F(ColourBarSnapshot, AtTwiceTheWindowsSizeEveryPartStandsWhereTheWindowHasIt) {
    ScaledOperator* op = TemperatureOperator();
    ASSERT_NE(op, nullptr);
    new (ML_HERE) ColorBar_c(op, 100, 50, 120, 300);
    const std::string window = scratch_.file("window.gif");
    ASSERT_EQ(SGLDumpGif(0, window.c_str()), 1);

    // The same window's scene drawn into a picture twice its size.
    SGLServerHooks hooks{};
    hooks.redrawAll = [] {
        SGLPictureScale twice(2.0f);
        SGLClear();
        DrawColorBars();
    };
    SGLSetServerHooks(hooks);
    ASSERT_EQ(SGLOpenWindow(2, 0, 0, 2 * kWidth, 2 * kHeight, 0, 0), 1);
    SGLSetWindow(2);
    const std::string twice = scratch_.file("twice.gif");
    ASSERT_EQ(SGLDumpGif(0, twice.c_str()), 1);

    const std::string script = scratch_.file("compare.py");
    std::ofstream(script) << R"(
import sys
import numpy
from PIL import Image
def load(path):
    with Image.open(path) as image:
        return numpy.array(image)
small, large = load(sys.argv[1]), load(sys.argv[2])
h, w = small.shape
def shrink(mask):
    return mask.reshape(h, 2, w, 2).any(axis=(1, 3))
def share(a, b):
    grown = numpy.zeros_like(b)
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            grown |= numpy.roll(numpy.roll(b, dy, 0), dx, 1)
    return (a & grown).sum() / max(a.sum(), 1)
def rows(mask):
    found = numpy.nonzero(mask.any(axis=1))[0]
    runs = []
    for r in found:
        if runs and r - runs[-1][1] <= 1:
            runs[-1][1] = r
        else:
            runs.append([r, r])
    return runs
text, big = small == 10, shrink(large == 10)
strip = (small >= 32) & (small < 256)
print('text', text.sum(), share(text, big), share(big, text))
print('strip', share(strip, shrink(large >= 32)), share(shrink(large >= 32), strip))
# The name and units right of the bar, between its top's value label (y 300
# from the bottom) and its title.
a, b = rows(text[h - 356:h - 316, 121:]), rows(big[h - 356:h - 316, 121:])
off = max(abs(x - y) for p, q in zip(a, b) for x, y in zip(p, q)) if len(a) == len(b) else 99
print('names', len(a), len(b), off)
)";
    const quor_test::CommandResult result = quor_test::runCommand(
        quor_test::python() + " '" + script + "' '" + window + "' '" + twice + "' 2>&1");
    ASSERT_EQ(result.status, 0) << result.output;
    std::istringstream in(result.output);
    std::string tag;
    double count = 0, seen = 0, back = 0;
    in >> tag >> count >> seen >> back;
    EXPECT_GT(count, 300) << result.output;
    EXPECT_GT(seen, 0.97) << result.output;
    EXPECT_GT(back, 0.97) << result.output;
    in >> tag >> seen >> back;
    EXPECT_GT(seen, 0.99) << result.output;
    EXPECT_GT(back, 0.99) << result.output;
    // The name over the units, apart, at the same rows.
    int lines = 0, linesTwice = 0, off = 0;
    in >> tag >> lines >> linesTwice >> off;
    EXPECT_EQ(lines, 2) << result.output;
    EXPECT_EQ(linesTwice, 2) << result.output;
    EXPECT_LE(off, 1) << result.output;
}

// Vertical bars whose legend, as the bar lays it out, would leave the
// window: long value labels beside a bar in the middle, a bar at the
// window's right edge, a bar up to its top (its title and name go under it).
// Every text stays inside, clear of a band at the window's edges, and each
// value's label stands at its value's row: right of the bar where it is
// held, else left of it.
TEST_F(ColourBarSnapshot, EveryTextOfTheLegendStaysInsideTheWindow) {
    struct Case {
        const char* what;
        int digits;
        int x0, y0, x1, y1;
        // Labels of the values 0 .. 100, evenly along the bar, and their side.
        int labels;
        bool left;
    };
    const Case cases[] = {
        {"17 digits beside a bar in the middle", 17, 100, 50, 120, 300, 5, false},
        {"a bar at the right edge", 4, 268, 50, 288, 300, 5, true},
        {"17 digits on a bar up to the top", 17, 100, 120, 120, 410, 5, false},
    };
    const std::string script = scratch_.file("inside.py");
    std::ofstream(script) << R"(
import sys
import numpy
from PIL import Image
with Image.open(sys.argv[1]) as image:
    pixels = numpy.array(image)[:, :int(sys.argv[2])]
height, width = pixels.shape
ink = pixels != pixels[0, 0]
band = 5
print(int(ink[:band].sum() + ink[-band:].sum() + ink[:, :band].sum() + ink[:, -band:].sum()))
left, right = int(sys.argv[3]), int(sys.argv[4])
# Ink beside the strip near each value's row (rows from the foot), left and right.
for row in sys.argv[5:]:
    rows = ink[max(height - 1 - int(row) - 14, 0):height - 1 - int(row) + 4]
    print(int(rows[:, :left - 1].sum()), int(rows[:, right + 2:].sum()))
)";
    ScaledOperator* op = TemperatureOperator();
    ASSERT_NE(op, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerNumberFormat().Significance(c.digits);
        auto* bar = new (ML_HERE) ColorBar_c(op, c.x0, c.y0, c.x1, c.y1);
        const std::string gif = scratch_.file("inside.gif");
        const int dumped = SGLDumpGif(0, gif.c_str());
        delete bar;
        ServerNumberFormat().Significance(4);
        ASSERT_EQ(dumped, 1);
        std::string command = quor_test::python() + " '" + script + "' '" + gif + "' " +
                              std::to_string(kWidth) + " " + std::to_string(c.x0) + " " +
                              std::to_string(c.x1);
        std::vector<int> rows;
        for (int k = 0; k < c.labels; ++k)
            rows.push_back(c.y0 + k * (c.y1 - c.y0) / (c.labels - 1));
        for (int row : rows)
            command += " " + std::to_string(row);
        const quor_test::CommandResult result = quor_test::runCommand(command + " 2>&1");
        ASSERT_EQ(result.status, 0) << result.output;
        std::istringstream in(result.output);
        int inBand = -1;
        in >> inBand;
        EXPECT_EQ(inBand, 0) << "legend pixels in the band at the window's edges";
        for (int row : rows) {
            int left = 0, right = 0;
            in >> left >> right;
            EXPECT_GT(c.left ? left : right, 10) << "no label at row " << row;
            EXPECT_EQ(c.left ? right : left, 0) << "a label on the other side at row " << row;
        }
    }
}

} // namespace
