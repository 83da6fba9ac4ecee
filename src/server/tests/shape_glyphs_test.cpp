/*
 * Makes glyphs by kind number and checks their scalar bytes, shape, colours, ramps and drawing.
 * Build turns points, values and options into vertices, triangles, an outline and colours, which
 * the tests compare with geometry worked out on their own. SetOptions comes before the ramp
 * functions and before Draw, whose calls an OperatorDrawing records.
 */
#include "server/shape_glyphs.h"

#include "operator_drawing.h"
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace {

using server_test::OperatorDrawing;
using server_test::ServerTest;

using ShapeGlyphs = ServerTest;

// Leaves each height as it is, so expected positions and bands follow from the points' own z.
const SceneHeightFn kFlatHeights = [](float, float, float height) { return height; };

std::vector<int> Bytes(const std::vector<float>& values, float maximum, float minimum,
                       bool descending) {
    const std::vector<uint8_t> bytes = ScalarRampBytes(
        values.data(), static_cast<int>(values.size()), maximum, minimum, descending);
    return {bytes.begin(), bytes.end()};
}

TEST_F(ShapeGlyphs, ScalarBytesSpanTheRangeAndMarkMissingValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> values;
        float maximum, minimum;
        bool descending;
        std::vector<int> bytes;
    };
    // A byte is the value's distance from the minimum times 254 over the range: 500 of 0 to 1000
    // gives 127. 255 lies outside the ramp and marks a missing value. In the narrow case 254 /
    // 2.54 makes 100 for a whole unit, so 0.9 gives 0, and 2.5 counts as 2 and gives 200.
    const Case cases[] = {
        {"ends of the range", {0.0f, 1000.0f, 500.0f}, 1000.0f, 0.0f, false, {0, 254, 127}},
        {"reversed ramp", {0.0f, 1000.0f}, 1000.0f, 0.0f, true, {254, 0}},
        {"missing values", {nan, 1e37f, -1e37f, 5.0f}, 10.0f, 0.0f, false, {255, 255, 255, 127}},
        {"constant scalar", {7.0f, 7.0f}, 7.0f, 7.0f, false, {0, 0}},
        {"constant scalar, reversed", {7.0f, 7.0f}, 7.0f, 7.0f, true, {0, 0}},
        // Below 254 units the whole-unit step shows.
        {"narrow range is stepped", {0.0f, 0.9f, 1.0f, 2.5f}, 2.54f, 0.0f, false, {0, 0, 100, 200}},
        // Wide ranges are scaled in float and stay within 0-254.
        {"wide range", {-1e6f, 0.0f, 1e6f, 2e6f}, 1e6f, -1e6f, false, {0, 127, 254, 254}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bytes(c.values, c.maximum, c.minimum, c.descending), c.bytes) << c.name;
}

// Every edge of the glyph's triangles is walked by its outline.
// The cube's faces are split along a diagonal, which is no edge of it.
void ExpectOutlineCoversEdges(const ShapeGlyphs_c& glyphs, float scale) {
    std::set<std::pair<int, int>> edges;
    for (const SGLTriangle& t : glyphs.Triangles())
        for (int k = 0; k < 3; ++k) {
            const int a = t.vertex[k];
            const int b = t.vertex[(k + 1) % 3];
            // The cube's corner numbers differ in exactly one bit along a true edge. Corners 0 and
            // 3 differ in two bits, so their line is a face diagonal.
            if (glyphs.Kind() == 1 && __builtin_popcount(static_cast<unsigned>(a ^ b)) != 1)
                continue;
            edges.insert({std::min(a, b), std::max(a, b)});
        }
    // Finds the vertex that, enlarged by the outline's scale, lies at an outline point; -1 when
    // none is within the tolerance.
    const auto vertexOf = [&](const Point3D& p) {
        for (size_t v = 0; v < glyphs.Vertices().size(); ++v)
            if (PointLength(glyphs.Vertices()[v] * scale - p) < 1e-4f)
                return static_cast<int>(v);
        return -1;
    };
    std::set<std::pair<int, int>> walked;
    const std::vector<Point3D>& outline = glyphs.Outline();
    // Written as k + 1 < size because the size is unsigned: size - 1 would wrap round for an empty
    // outline.
    for (size_t k = 0; k + 1 < outline.size(); ++k) {
        const int a = vertexOf(outline[k]);
        const int b = vertexOf(outline[k + 1]);
        // A failed ASSERT leaves only this function, so the caller goes on with the next solid.
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        EXPECT_TRUE(edges.count({std::min(a, b), std::max(a, b)})) << "not an edge";
        walked.insert({std::min(a, b), std::max(a, b)});
    }
    EXPECT_EQ(walked, edges);
}

TEST_F(ShapeGlyphs, SolidsHaveClosedOutwardSurfacesAndFullOutlines) {
    struct Case {
        int kind;
        // Three edges meet at each of a cube's 8 corners, so one line over all 12 edges must
        // repeat at least 3 of them: 15 segments, 16 points. For kind 3, with 6 edges, the same
        // count gives 8 points.
        size_t vertices, triangles, outlineMost;
        float factor, outlineScale;
    };
    for (const Case c : {Case{1, 8, 12, 16, 0.5f, 1.01f}, Case{2, 12, 20, 45, 0.55f, 1.0125f},
                         Case{3, 4, 4, 8, 0.866025f, 1.01f}}) {
        auto glyphs = MakeShapeGlyphs(c.kind);
        ASSERT_NE(glyphs, nullptr);
        ShapeOptions options;
        options.kind = c.kind;
        options.size = 2.0f;
        const Point3D position{0, 0, 0};
        const float value = 1.0f;
        glyphs->Build(nullptr, &position, &value, 1, options, 3.0f, {}, {}, kFlatHeights);
        EXPECT_EQ(glyphs->Vertices().size(), c.vertices) << c.kind;
        EXPECT_EQ(glyphs->Triangles().size(), c.triangles) << c.kind;
        EXPECT_LE(glyphs->Outline().size(), c.outlineMost) << c.kind;
        // Size times scale times factor, 2 * 3 * 0.5 = 3 for the cube. Its factor gives the half
        // edge, not the distance of a corner, hence the largest coordinate below.
        const float radius = 2.0f * 3.0f * c.factor;
        for (const Point3D& v : glyphs->Vertices()) {
            const float r = c.kind == 1 ? std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)})
                                        : PointLength(v);
            EXPECT_NEAR(r, radius, 1e-4f) << c.kind;
        }
        // Each triangle faces away from the centre.
        for (const SGLTriangle& t : glyphs->Triangles()) {
            const Point3D& a = glyphs->Vertices()[static_cast<size_t>(t.vertex[0])];
            const Point3D& b = glyphs->Vertices()[static_cast<size_t>(t.vertex[1])];
            const Point3D& d = glyphs->Vertices()[static_cast<size_t>(t.vertex[2])];
            const Point3D u = b - a, w = d - a;
            // The cross product of two sides is the triangle's normal. The solid is centred on the
            // origin, so a positive product with the triangle's centre means that the vertex order
            // makes it face outwards.
            const Point3D n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
            const Point3D centre = (a + b + d) * (1.0f / 3.0f);
            EXPECT_GT(n.x * centre.x + n.y * centre.y + n.z * centre.z, 0.0f) << c.kind;
            EXPECT_EQ(t.neighbour[0], -2);
        }
        ExpectOutlineCoversEdges(*glyphs, c.outlineScale);
    }
    // The numbers on either side of the kinds 1 to 4 used here give null.
    EXPECT_EQ(MakeShapeGlyphs(0), nullptr);
    EXPECT_EQ(MakeShapeGlyphs(5), nullptr);
}

TEST_F(ShapeGlyphs, HeightBandsAlternateAndAFlatBandIsOne) {
    const std::vector<Point3D> points = {{0, 0, 50}, {0, 0, 150}, {0, 0, 250}, {0, 0, -50}};
    const std::vector<float> values(points.size(), 1.0f);
    struct Case {
        float bandHeight;
        std::vector<short> colours;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Heights 50, 150, 250 and -50 fall in bands 0, 1, 2 and -1, and odd bands take colour 30.
    // Bands are rounded downwards: cutting -50 / 100 towards zero would give band 0 and colour 29.
    // With a band height of 0 or NaN all points share one colour.
    for (const Case& c : {Case{100.0f, {29, 30, 29, 30}}, Case{0.0f, {29, 29, 29, 29}},
                          Case{nan, {29, 29, 29, 29}}}) {
        auto glyphs = MakeShapeGlyphs(4);
        ShapeOptions options;
        options.kind = 4;
        options.heightBands = 1;
        options.bandHeight = c.bandHeight;
        glyphs->Build(nullptr, points.data(), values.data(), 4, options, 1.0f, {}, {},
                      kFlatHeights);
        EXPECT_EQ(glyphs->Colours(), c.colours) << c.bandHeight;
    }
}

TEST_F(ShapeGlyphs, TransparencyRampFollowsTheLevelWord) {
    auto glyphs = MakeShapeGlyphs(1);
    ShapeOptions options;
    // Turns a level word of 0 to 16 into a ramp value: 0 gives -254, 8 gives 0 and 16 gives 254.
    const auto ramp = [](int word) {
        return static_cast<int>(std::trunc((2.0f * static_cast<float>(word) - 16.0f) * 15.875f));
    };
    glyphs->SetOptions(options);
    for (int x : {0, 1, 127, 254}) {
        EXPECT_EQ(glyphs->TransparencyLevel(ramp(0), x), 0) << "word 0 keeps points opaque";
        // Even at word 16 a point with byte 0 stays opaque.
        EXPECT_EQ(glyphs->TransparencyLevel(ramp(16), x), x >= 1 ? 16 : 0);
    }
    EXPECT_EQ(glyphs->TransparencyLevel(ramp(8), 0), 0);
    EXPECT_EQ(glyphs->TransparencyLevel(ramp(8), 254), 16);
    EXPECT_FLOAT_EQ(glyphs->SizeFactor(0), 0.5f);
    EXPECT_FLOAT_EQ(glyphs->SizeFactor(254), 1.5f);
    options.reverseSize = 1;
    // Reversing swaps the ends, so byte 0 now has the factor that byte 254 had.
    glyphs->SetOptions(options);
    EXPECT_FLOAT_EQ(glyphs->SizeFactor(0), 1.5f);
}

TEST_F(ShapeGlyphs, CubesAreDrawnAtPassingPointsWithTheirColourAndOutline) {
    OperatorDrawing drawing;
    auto glyphs = MakeShapeGlyphs(1);
    ShapeOptions options;
    options.upper = 5.0f;
    // Coloured by height bands, so that no colour block is needed.
    options.heightBands = 1;
    // The points lie 10 apart, so a cube drawn at a wrong one would fail the check for an |x| of
    // 0.5.
    const std::vector<Point3D> points = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
    const std::vector<float> values = {1.0f, 9.0f, std::numeric_limits<float>::quiet_NaN()};
    glyphs->Build(nullptr, points.data(), values.data(), 3, options, 1.0f, {}, {}, kFlatHeights);
    glyphs->SetOptions(options);
    glyphs->Draw(0, points.data(), values.data(), kFlatHeights);
    // One point passes the limits (9 lies above, NaN never passes).
    EXPECT_EQ(drawing.CallsOf("ColorTriangles(12)").size(), 1u);
    EXPECT_EQ(drawing.triangles.corners.size(), 36u);
    // The glyph is a cube of half edge 0.5 around the first point.
    for (const SGLPoint3& p : drawing.triangles.corners)
        EXPECT_FLOAT_EQ(std::fabs(p.x), 0.5f);
    for (int colour : drawing.triangles.colours)
        EXPECT_EQ(colour, 29);
    EXPECT_EQ(drawing.CallsOf("Polyline(16)").size(), 1u);
    const std::vector<std::string> transparency = drawing.CallsOf("SetTransparency");
    ASSERT_FALSE(transparency.empty());
    // The last call sets transparency back to 0, so it does not carry over to what is drawn next.
    EXPECT_EQ(transparency.back(), "SetTransparency(0)");
}

} // namespace
