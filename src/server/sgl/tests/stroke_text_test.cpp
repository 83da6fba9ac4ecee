/*
 * Tests stroke text by the drawing calls it makes. Small font files are written to a scratch
 * folder and loaded, RecordingTable swaps entries of SGLTable for recorders, and the recorded
 * points are compared with coordinates worked out by hand. Font, size, position and modes belong
 * to the process and not to an object, so the fixture sets them again before each test. Settings
 * come before the draw they are meant for, and a drawn string leaves its end for the next one to
 * continue from. The last test compares the built fonts with the Hershey data.
 */
#include "sgl/stroke_text.h"

#include "message_recorder.h"
#include "sgl/server_hooks.h"
#include "sgl/sgl.h"
#include "testing/test_support.h"

#include "server/program_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One call of the drawing table as the text code made it.
struct Call {
    std::string entry;
    std::vector<SGLPoint3> points;
    // The number of points for Polyline and Polygon, the argument for the other entries.
    int value = 0;
};

// The table holds plain function pointers, so its recorders cannot capture an object and reach the
// list through this pointer. It is null outside the life of a RecordingTable, and two of them must
// not live at once.
std::vector<Call>* calls = nullptr;
// What GetWriteMask answers. It follows SetWriteMask, so that text code which saves the mask and
// puts it back can be seen to restore 255.
int recordedMask = 255;
int recordedStretch = 1;

// Replaces the table's entries that text drawing uses with recorders for
// the life of the object.
class RecordingTable {
public:
    // The copy is taken before any entry is replaced. Entries not replaced below keep their usual
    // functions.
    RecordingTable() : saved_(SGLTable) {
        calls = &calls_;
        recordedMask = 255;
        recordedStretch = 1;
        SGLTable.Polyline = [](const SGLPoint3* points, int count, const SGLPoint3*) {
            calls->push_back({"Polyline", std::vector<SGLPoint3>(points, points + count), count});
        };
        SGLTable.Polygon = [](int count, const SGLPoint3* points) {
            calls->push_back({"Polygon", std::vector<SGLPoint3>(points, points + count), count});
        };
        SGLTable.SetColor = [](int index) { calls->push_back({"SetColor", {}, index}); };
        SGLTable.IdentityMatrix = [](int on) { calls->push_back({"IdentityMatrix", {}, on}); };
        SGLTable.GetWriteMask = [] { return recordedMask; };
        SGLTable.SetWriteMask = [](int mask) {
            recordedMask = mask;
            calls->push_back({"SetWriteMask", {}, mask});
        };
        SGLTable.GetZStretch = [] { return recordedStretch; };
        // Kept for GetZStretch but not recorded, so the stretch does not show in the sequence of
        // calls.
        SGLTable.SetZStretch = [](int on) { recordedStretch = on; };
        SGLTable.TransformPoint = [](float* point, int) {
            point[0] += 100;
            point[1] += 200;
        };
    }
    ~RecordingTable() {
        SGLTable = saved_;
        calls = nullptr;
    }
    // The calls of one entry in the order they were made. They are copies, so a list taken earlier
    // does not grow with later drawing.
    std::vector<Call> Of(const std::string& entry) const {
        std::vector<Call> found;
        for (const auto& call : calls_)
            if (call.entry == entry)
                found.push_back(call);
        return found;
    }
    std::vector<Call> calls_;

private:
    SGLTable_t saved_;
};

// Extents are signed distances from the glyph's origin, so the width is right - left: 5 - (-5) =
// 10 for the space of SmallFont.
struct GlyphSpec {
    int right;
    int left;
    std::vector<std::pair<int, int>> words; // x = -128 lifts the pen
};

// Writes a font file of the given glyphs (glyph 0 is the space).
void WriteFont(const std::string& path, const std::vector<GlyphSpec>& spec) {
    std::ofstream out(path, std::ios::binary);
    for (const auto& glyph : spec) {
        // The count includes the pair of extents as one word and is written high byte first. 'A'
        // with its four words gives 5 and takes 4 + 8 = 12 bytes; an empty glyph gives 1 and takes
        // 4.
        const int n = static_cast<int>(glyph.words.size()) + 1;
        out.put(static_cast<char>(n >> 8)).put(static_cast<char>(n & 0xFF));
        out.put(static_cast<char>(glyph.right)).put(static_cast<char>(glyph.left));
        for (const auto& [x, y] : glyph.words)
            out.put(static_cast<char>(x)).put(static_cast<char>(y));
    }
}

// A font whose space is 10 wide and whose 'A' (glyph 33) has a stroke of
// one point, a pen-up and a stroke of two points; every other glyph is empty.
std::vector<GlyphSpec> SmallFont() {
    // A glyph's number is its character code less 32, so 34 glyphs reach from the space to 'A' (65
    // - 32 = 33).
    std::vector<GlyphSpec> spec(34, GlyphSpec{0, 0, {}});
    spec[0] = {5, -5, {}};
    spec[33] = {6, -4, {{1, 2}, {-128, 0}, {-3, -2}, {3, 8}}};
    return spec;
}

// Each test starts from the same text state.
class StrokeText : public testing::Test {
protected:
    void SetUp() override {
        SetServerProgramName("quorWIN");
        WriteFont(dir.file("small.fnt"), SmallFont());
        // A failure here ends the set-up, and the test body is then not run.
        ASSERT_EQ(STFontLoad(dir.file("small.fnt").c_str(), 5), 1);
        STFontSet(5);
        STSetSize(1);
        STSetCentered(0);
        STSetGlyphBoxes(0);
        STSetTextDepth(0);
        STSetBoxDepth(0);
        STSetColor(7);
        STResetTransform();
        STSetPosition(0, 0, 0);
        STDrawMode = 0;
    }
    quor_test::ScratchDir dir;
};

void ExpectPoint(const SGLPoint3& p, float x, float y, float z) {
    EXPECT_FLOAT_EQ(p.x, x);
    EXPECT_FLOAT_EQ(p.y, y);
    EXPECT_FLOAT_EQ(p.z, z);
}

} // namespace

TEST_F(StrokeText, WidthsComeFromTheExtents) {
    EXPECT_FLOAT_EQ(STTextWidth(" "), 10);
    EXPECT_FLOAT_EQ(STTextWidth("A"), 10);
    // 'B' would be glyph 34, one past the end of this font.
    EXPECT_FLOAT_EQ(STTextWidth("B"), 0);
    STSetSize(2.5f);
    // Two letters and a space are 30 wide, times 2.5 is 75; the control character adds nothing.
    EXPECT_FLOAT_EQ(STTextWidth("A A\x01"), 75);
}

TEST_F(StrokeText, GlyphStrokesArePlacedAlongTheLine) {
    RecordingTable table;
    STSetSize(2);
    STSetPosition(10, 20, 3);
    STDrawText(" A");
    // The space advances 2 x 5 + 2 x 5; 'A' adds its left extent 2 x 4.
    const auto lines = table.Of("Polyline");
    // The pen-up splits 'A' into two polylines. Its origin lies at x = 10 + 20 + 8 = 38, and the
    // lone point (1, 2) is doubled to (2, 4) from there.
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].points.size(), 1u);
    ExpectPoint(lines[0].points[0], 10 + 28 + 2, 20 + 4, 3);
    ASSERT_EQ(lines[1].points.size(), 2u);
    ExpectPoint(lines[1].points[0], 10 + 28 - 6, 20 - 4, 3);
    ExpectPoint(lines[1].points[1], 10 + 28 + 6, 20 + 16, 3);
    const auto colours = table.Of("SetColor");
    ASSERT_FALSE(colours.empty());
    EXPECT_EQ(colours.back().value, 7);
}

TEST_F(StrokeText, CentredTextStartsHalfItsWidthLeft) {
    RecordingTable table;
    STSetCentered(1);
    STDrawText("AA"); // 20 wide: starts at -10
    const auto lines = table.Of("Polyline");
    // Two strokes for each letter, so entry 2 is the first stroke of the second 'A'.
    ASSERT_EQ(lines.size(), 4u);
    ExpectPoint(lines[0].points[0], -10 + 4 + 1, 2, 0);
    ExpectPoint(lines[2].points[0], -10 + 14 + 1, 2, 0);
}

TEST_F(StrokeText, SecondStringContinuesTheLineAndModeTwoDrawsNothing) {
    RecordingTable table;
    STDrawText("A");
    STDrawText("A");
    auto lines = table.Of("Polyline");
    ASSERT_EQ(lines.size(), 4u);
    ExpectPoint(lines[2].points[0], 10 + 4 + 1, 2, 0);

    STDrawMode = 2;
    STDrawText("A");
    // The list still holds the four strokes of the first two strings, so an unchanged count means
    // that nothing was drawn.
    EXPECT_EQ(table.Of("Polyline").size(), 4u);
    STRestoreMode(0);
    STDrawText("A");
    lines = table.Of("Polyline");
    ASSERT_EQ(lines.size(), 6u);
    // Mode 2 left the advance where it was.
    ExpectPoint(lines[4].points[0], 20 + 4 + 1, 2, 0);
}

TEST_F(StrokeText, OrientationTurnsTheGlyphAboutTheOrigin) {
    RecordingTable table;
    STSetPosition(50, 0, 0);
    // The glyph is turned first and moved to the position after that. The other order would turn
    // (55, 2) into (-2, 55).
    STSetOrientation(static_cast<float>(M_PI / 2), 'z');
    STDrawText("A");
    const auto lines = table.Of("Polyline");
    ASSERT_EQ(lines.size(), 2u);
    // (5, 2) turned a quarter about z is (-2, 5).
    EXPECT_NEAR(lines[0].points[0].x, 50 - 2, 1e-4);
    EXPECT_NEAR(lines[0].points[0].y, 5, 1e-4);
}

TEST_F(StrokeText, BillboardTextFacesTheViewer) {
    RecordingTable table;
    STSetBillboard(1);
    STSetPosition(1, 2, 3); // the recorder moves it by (100, 200)
    STDrawText("A");
    const auto lines = table.Of("Polyline");
    ASSERT_EQ(lines.size(), 2u);
    ExpectPoint(lines[0].points[0], 101 + 4 + 1, 202 + 2, 3);
    const auto matrices = table.Of("IdentityMatrix");
    // The identity matrix is switched on for the string and off again after it, because the
    // position has already been through the model matrix.
    ASSERT_EQ(matrices.size(), 2u);
    EXPECT_EQ(matrices[0].value, 1);
    EXPECT_EQ(matrices[1].value, 0);
    float x, y, z;
    // The position reads back as the moved one, not as the one that was set.
    STGetPosition(&x, &y, &z);
    EXPECT_FLOAT_EQ(x, 101);
    EXPECT_FLOAT_EQ(y, 202);
    STResetTransform();
    STGetPosition(&x, &y, &z);
    EXPECT_FLOAT_EQ(x, 0);
}

TEST_F(StrokeText, GlyphBoxesWriteDepthOnlyAndPadTheEnds) {
    RecordingTable table;
    STSetGlyphBoxes(1);
    STSetBoxDepth(-1);
    STDrawText("AA");
    const auto boxes = table.Of("Polygon");
    // The letters' cells run from 0 to 10 and from 10 to 20. Only the outer ends are padded by 4,
    // so the boxes meet at x = 10 without overlapping.
    ASSERT_EQ(boxes.size(), 2u);
    // y of 'A' runs from -2 to 8; boxes reach 4 further.
    ExpectPoint(boxes[0].points[0], -4, -6, -1);
    ExpectPoint(boxes[0].points[2], 10, 12, -1);
    ExpectPoint(boxes[1].points[0], 10, -6, -1);
    ExpectPoint(boxes[1].points[2], 24, 12, -1);
    // One change of state for all the boxes of the string, then the strokes
    // of both glyphs in the text colour.
    std::vector<std::string> sequence;
    // Compares across entries, so the order of state changes and drawing counts. Point counts are
    // left out of the text for the two figure entries.
    for (const Call& call : table.calls_)
        sequence.push_back(call.entry + (call.entry == "Polygon" || call.entry == "Polyline"
                                             ? ""
                                             : "(" + std::to_string(call.value) + ")"));
    const std::vector<std::string> expected = {
        "SetWriteMask(0)",   "SetColor(" + std::to_string(SGLServer().backgroundColorIndex()) + ")",
        "Polygon",           "Polygon",
        "SetWriteMask(255)", "SetColor(7)",
        "Polyline",          "Polyline",
        "Polyline",          "Polyline"};
    EXPECT_EQ(sequence, expected);
}

TEST_F(StrokeText, BillboardStringsChangeTheMatrixOncePerString) {
    RecordingTable table;
    STSetBillboard(1);
    STSetGlyphBoxes(1);
    STSetPosition(0, 0, 0);
    STDrawText("AAA");
    // One switch on and one off for three letters; the write mask likewise is set once to 0 and
    // once back.
    EXPECT_EQ(table.Of("IdentityMatrix").size(), 2u);
    EXPECT_EQ(table.Of("SetWriteMask").size(), 2u);
    EXPECT_EQ(table.Of("Polygon").size(), 3u);
    EXPECT_EQ(table.Of("Polyline").size(), 6u);
    // A glyph drawn on its own still sets its own state.
    STDrawGlyphBox(33, 1, 1);
    // The single box brings another pair of mask changes and another pair of matrix changes, two
    // more of each.
    EXPECT_EQ(table.Of("SetWriteMask").size(), 4u);
    EXPECT_EQ(table.Of("IdentityMatrix").size(), 4u);
}

TEST_F(StrokeText, TextBoxCoversTheWholeString) {
    RecordingTable table;
    STSetTextDepth(2);
    STDrawTextBox("AA");
    const auto boxes = table.Of("Polygon");
    ASSERT_EQ(boxes.size(), 1u);
    // Left: 4 + (-3) - 4; right: 20 + 3 + 4; y from -2 - 4 to 8 + 4.
    ExpectPoint(boxes[0].points[0], -3, -6, 2);
    // The corners run from bottom left up and round to bottom right. Their z is the text depth 2,
    // as the box depth is still 0 from the set-up.
    ExpectPoint(boxes[0].points[1], -3, 12, 2);
    ExpectPoint(boxes[0].points[2], 27, 12, 2);
    ExpectPoint(boxes[0].points[3], 27, -6, 2);
    const auto colours = table.Of("SetColor");
    ASSERT_EQ(colours.size(), 1u);
    // The box has a colour of its own and not the text colour 7.
    EXPECT_EQ(colours[0].value, 50);
}

// The extent is the box round the points the text's strokes are drawn
// through, whatever the size and the centring; a text without strokes has
// none.
TEST_F(StrokeText, ExtentBoxesTheStrokesTheTextDraws) {
    const struct {
        const char* text;
        float size;
        int centred;
    } cases[] = {{"A", 1, 0}, {" A A", 2.5f, 0}, {"AA ", 0.5f, 1}, {"A\x01A", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        STSetSize(c.size);
        STSetCentered(c.centred);
        float left = 0, bottom = 0, right = 0, top = 0;
        // Measured before the recorders are in place and before the position is set: the extent is
        // relative to the start of the text, which is why the drawing below starts at 0, 0.
        ASSERT_TRUE(STTextExtent(c.text, &left, &bottom, &right, &top));
        RecordingTable table;
        // Needed in each round, because the string drawn in the round before has moved the line
        // on.
        STSetPosition(0, 0, 0);
        STDrawText(c.text);
        // Starts inside out so that the first point sets all four sides. For "A" at size 1 the
        // origin is at x = 4 and the box becomes 1 to 7 across and -2 to 8 up.
        float box[4] = {1e9f, 1e9f, -1e9f, -1e9f};
        for (const Call& line : table.Of("Polyline")) {
            for (const SGLPoint3& p : line.points) {
                box[0] = std::min(box[0], p.x);
                box[1] = std::min(box[1], p.y);
                box[2] = std::max(box[2], p.x);
                box[3] = std::max(box[3], p.y);
            }
        }
        EXPECT_FLOAT_EQ(left, box[0]);
        EXPECT_FLOAT_EQ(bottom, box[1]);
        EXPECT_FLOAT_EQ(right, box[2]);
        EXPECT_FLOAT_EQ(top, box[3]);
    }
    float left = 7;
    float unused = 0;
    // Spaces and a glyph the font lacks have no strokes. The answer is then false and left keeps
    // its 7, as it does for a null text.
    EXPECT_FALSE(STTextExtent("  B", &left, &unused, &unused, &unused));
    EXPECT_FALSE(STTextExtent(nullptr, &left, &unused, &unused, &unused));
    EXPECT_FLOAT_EQ(left, 7);
}

TEST_F(StrokeText, BadFontIndicesAreRefused) {
    sgl_test::MessageRecorder recorder;
    EXPECT_EQ(STFontLoad(dir.file("small.fnt").c_str(), 32), 0);
    STFontSet(32);
    EXPECT_EQ(recorder.Count("quorWIN: STFontLoad: font index 32 out of range\n"), 1);
    EXPECT_EQ(recorder.Count("quorWIN: STFontSet: font index 32 out of range\n"), 1);
    // The current font stayed.
    EXPECT_FLOAT_EQ(STTextWidth(" "), 10);
    // Index 6 is in range, so this 0 comes from the missing file.
    EXPECT_EQ(STFontLoad(dir.file("absent.fnt").c_str(), 6), 0);
}

TEST_F(StrokeText, ShortFileKeepsTheGlyphsReadCompletely) {
    auto spec = SmallFont();
    WriteFont(dir.file("short.fnt"), spec);
    // Cut the file inside the last record ('A').
    const auto size = std::filesystem::file_size(dir.file("short.fnt"));
    // The file has 33 records of 4 bytes and the 12 bytes of 'A', 144 in all. At 141 the head of
    // the last record is still there but its strokes are not complete.
    std::filesystem::resize_file(dir.file("short.fnt"), size - 3);
    ASSERT_EQ(STFontLoad(dir.file("short.fnt").c_str(), 7), 1);
    STFontSet(7);
    EXPECT_FLOAT_EQ(STTextWidth(" "), 10);
    // The extents of 'A' were in the file, yet its width is 0: a record cut short is dropped
    // whole.
    EXPECT_FLOAT_EQ(STTextWidth("A"), 0);
}

// The fonts the build makes: 96 glyphs each, widths as the Hershey data's
// extents say.
TEST(StrokeFonts, GeneratedFontsCarryTheSourceExtents) {
    const struct {
        const char* font;
        const char* source;
    } fonts[] = {{"meteo.fnt", "rowmans.jhf"}, {"romancs.fnt", "rowmand.jhf"}};
    for (const auto& f : fonts) {
        const std::string path = std::string(QUOR_BINARY_DIR) + "/fonts/" + f.font;
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        int records = 0;
        unsigned char head[4];
        while (in.read(reinterpret_cast<char*>(head), 4)) {
            const int n = head[0] << 8 | head[1];
            // Steps over the words after the extents, which the count includes, hence n - 1. A
            // count of 5 skips 8 bytes.
            in.seekg(2 * (n - 1), std::ios::cur);
            ++records;
        }
        EXPECT_EQ(records, 96) << f.font;

        ASSERT_EQ(STFontLoad(path.c_str(), 9), 1);
        STFontSet(9);
        STSetSize(1);
        std::ifstream source(std::string("/usr/share/hershey-fonts/") + f.source);
        std::string line;
        int c = 32;
        while (std::getline(source, line) && c < 128) {
            // The source gives its extents in columns 8 and 9 as letters counted from 'R'. 'M' and
            // 'W' are 5 to the left and 5 to the right, a width of 10.
            const int width = std::abs(line[8] - 'R') + std::abs(line[9] - 'R');
            const char text[2] = {static_cast<char>(c), 0};
            EXPECT_FLOAT_EQ(STTextWidth(text), width) << f.font << " character " << c;
            ++c;
        }
        // Shows that all 96 characters were compared. A source file that is missing or too short
        // would end the loop early.
        EXPECT_EQ(c, 128);
    }
}
