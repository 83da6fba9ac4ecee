#include "server/arrow_glyphs.h"

#include "glyph_recording.h"

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using glyph_test::GlyphRecorder;
using glyph_test::Shape;

constexpr float kVertical[3] = {0.0f, 0.0f, 1.0f};

struct BarbCount {
    int flags = 0;
    int full = 0;
    int half = 0;
    bool staff = false;
    bool point = false;
};

// Draws one barb of a westerly wind of the speed and counts its parts: the
// first line is the staff, later lines are barbs (a half barb is half as
// long as a full one).
BarbCount CountBarb(float speed) {
    GlyphRecorder recorder;
    const float v[3] = {speed, 0.0f, 0.0f};
    DrawWindBarb(22, {0.0f, 0.0f, 0.0f}, kVertical, v, 1.0f, 0, 0.1f, 0);
    BarbCount count;
    bool first = true;
    for (const Shape& shape : recorder.shapes) {
        if (shape.kind == "point")
            count.point = true;
        if (shape.kind == "polygon")
            ++count.flags;
        if (shape.kind != "line")
            continue;
        if (first) {
            count.staff = true;
            first = false;
            continue;
        }
        const float length = std::hypot(shape.points[1].x - shape.points[0].x,
                                         shape.points[1].y - shape.points[0].y);
        // A full barb's outer end lies 0.3333 x 0.75 off the staff.
        if (length > 0.2f)
            ++count.full;
        else
            ++count.half;
    }
    return count;
}

TEST(WindBarb, CountsEqualMatplotlibRounding) {
    // Speeds that are not ties of the rounding to 5 units: between them a
    // step that is no multiple of 2.5.
    std::vector<float> speeds;
    for (float speed = 1.13f; speed < 400.0f; speed += 0.77f) {
        const float fraction = std::fmod(speed, 5.0f);
        if (std::fabs(fraction - 2.5f) > 0.02f)
            speeds.push_back(speed);
    }
    speeds.push_back(998.9f);
    quor_test::ScratchDir scratch;
    {
        std::ofstream list(scratch.file("speeds.txt"));
        list.precision(9);
        for (float speed : speeds)
            list << speed << "\n";
        std::ofstream script(scratch.file("tails.py"));
        script << "import sys\n"
                  "import numpy as np\n"
                  "from matplotlib.quiver import Barbs\n"
                  "mag = np.loadtxt(sys.argv[1], dtype=np.float64)\n"
                  "flags, barbs, halves, empty = Barbs._find_tails(None, mag, rounding=True,\n"
                  "    half=5, full=10, flag=50)\n"
                  "for f, b, h in zip(flags, barbs, halves):\n"
                  "    print(int(f), int(b), int(bool(h)))\n";
    }
    const quor_test::CommandResult result =
        quor_test::runCommand(quor_test::python() + " " + scratch.file("tails.py") + " " +
                              scratch.file("speeds.txt"));
    ASSERT_EQ(result.status, 0) << result.output;
    std::istringstream reference(result.output);
    for (float speed : speeds) {
        int flags = 0, full = 0, half = 0;
        ASSERT_TRUE(reference >> flags >> full >> half) << "at " << speed;
        const BarbCount drawn = CountBarb(speed);
        EXPECT_EQ(drawn.flags, flags) << "flags at " << speed;
        EXPECT_EQ(drawn.full, full) << "barbs at " << speed;
        EXPECT_EQ(drawn.half, half) << "half barbs at " << speed;
    }
}

TEST(WindBarb, PositionsAlongTheStaff) {
    // Position n of a barb: its inner end lies n x 0.15 of the staff in from
    // the staff's end; the staff runs from the station against the wind.
    const struct {
        float speed;
        std::vector<float> barbAt; // inner ends, as fractions from the staff end
        int flags;
    } cases[] = {
        {7.5f, {0.0f}, 0},
        {12.5f, {0.0f, 0.15f}, 0},
        {2.5f, {0.15f}, 0},
        {65.0f, {0.30f, 0.45f}, 1},
        {97.0f, {0.30f, 0.45f, 0.60f, 0.75f, 0.90f}, 1},
        {47.5f, {}, 1},
    };
    for (const auto& c : cases) {
        GlyphRecorder recorder;
        const float v[3] = {c.speed, 0.0f, 0.0f};
        DrawWindBarb(22, {10.0f, 0.0f, 0.0f}, kVertical, v, 2.0f, 0, 0.1f, 0);
        ASSERT_FALSE(recorder.shapes.empty());
        const Shape& staff = recorder.shapes.front();
        ASSERT_EQ(staff.kind, "line");
        EXPECT_FLOAT_EQ(staff.points[1].x, 10.0f - 1.5f) << c.speed;
        std::vector<float> at;
        for (size_t i = 1; i < recorder.shapes.size(); ++i)
            if (recorder.shapes[i].kind == "line")
                at.push_back((recorder.shapes[i].points[0].x - 8.5f) / 1.5f);
        ASSERT_EQ(at.size(), c.barbAt.size()) << c.speed;
        for (size_t i = 0; i < at.size(); ++i)
            EXPECT_NEAR(at[i], c.barbAt[i], 1e-5f) << c.speed;
        EXPECT_EQ(recorder.Count("polygon"), c.flags) << c.speed;
        for (const Shape& shape : recorder.shapes)
            EXPECT_EQ(shape.colour, 22);
    }
}

TEST(WindBarb, CalmMissingAndPicking) {
    {
        GlyphRecorder recorder;
        const float v[3] = {0.5f, 0.0f, 0.0f};
        DrawWindBarb(22, {1.0f, 2.0f, 3.0f}, kVertical, v, 1.0f, 1, 0.1f, 0);
        ASSERT_EQ(recorder.shapes.size(), 1u);
        EXPECT_EQ(recorder.shapes[0].kind, "point");
    }
    {
        GlyphRecorder recorder;
        const float v[3] = {1.0f, 0.0f, 0.0f};
        DrawWindBarb(22, {0.0f, 0.0f, 0.0f}, kVertical, v, 1.0f, 0, 0.1f, 0);
        ASSERT_EQ(recorder.shapes.size(), 1u) << "a bare staff";
    }
    for (int mark : {0, 1}) {
        GlyphRecorder recorder;
        const float v[3] = {999.0f, 0.0f, 0.0f};
        DrawWindBarb(22, {0.0f, 0.0f, 0.0f}, kVertical, v, 1.0f, mark, 0.1f, 0);
        EXPECT_EQ(recorder.Count("line"), mark ? 4 : 0);
        for (const Shape& shape : recorder.shapes)
            EXPECT_EQ(shape.colour, kBadDataMarkerColor);
    }
    {
        // Picking covers the staff and the side the barbs are on.
        GlyphRecorder recorder;
        const float v[3] = {30.0f, 0.0f, 0.0f};
        DrawWindBarb(22, {0.0f, 0.0f, 0.0f}, kVertical, v, 1.0f, 0, 0.1f, 1);
        ASSERT_EQ(recorder.shapes.size(), 1u);
        EXPECT_EQ(recorder.shapes[0].kind, "polygon");
        EXPECT_EQ(recorder.shapes[0].points.size(), 4u);
    }
    {
        // An off vector along the staff: the barbs collapse onto it.
        GlyphRecorder recorder;
        const float along[3] = {1.0f, 0.0f, 0.0f};
        const float v[3] = {20.0f, 0.0f, 0.0f};
        DrawWindBarb(22, {0.0f, 0.0f, 0.0f}, along, v, 1.0f, 0, 0.1f, 0);
        for (const Shape& shape : recorder.shapes)
            for (const SGLPoint3& p : shape.points)
                EXPECT_FLOAT_EQ(p.y, 0.0f);
    }
}

TEST(LineArrow, HeadsInThePlanesOfTheDominantAxis) {
    const struct {
        SGLPoint3 tip;
        int heads;
        int flatAxis[2]; // the coordinate the two wing pairs keep fixed
    } cases[] = {
        {{1.0f, 0.2f, 0.1f}, 2, {1, 2}},  // x dominant: x-z and x-y planes
        {{0.1f, 1.0f, 0.2f}, 2, {0, 2}},  // y dominant: y-z and x-y planes
        {{0.2f, 0.1f, 1.0f}, 2, {0, 1}},  // z dominant: y-z and x-z planes
        {{1.0f, 1.0f, 0.5f}, 2, {1, 2}},  // a tie goes to x
        {{0.0f, 0.0f, 0.0f}, 2, {1, 2}},  // no length: x, collapsed on the tip
    };
    for (const auto& c : cases) {
        GlyphRecorder recorder;
        DrawLineArrow(22, {0.0f, 0.0f, 0.0f}, c.tip, 0);
        ASSERT_EQ(recorder.Count("line"), 1);
        ASSERT_EQ(recorder.Count("polyline"), c.heads);
        int head = 0;
        for (const Shape& shape : recorder.shapes) {
            if (shape.kind != "polyline")
                continue;
            ASSERT_EQ(shape.points.size(), 3u);
            const auto coordinate = [](const SGLPoint3& p, int axis) {
                return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
            };
            // The wings lie a quarter of the shaft back from the tip, at
            // 0.1 of the shaft to either side in the plane.
            const SGLPoint3& tip = shape.points[1];
            EXPECT_FLOAT_EQ(tip.x, c.tip.x);
            const SGLPoint3& wing = shape.points[0];
            const SGLPoint3& other = shape.points[2];
            EXPECT_NEAR(0.5f * (wing.x + other.x), 0.75f * c.tip.x, 1e-6f);
            EXPECT_NEAR(0.5f * (wing.z + other.z), 0.75f * c.tip.z, 1e-6f);
            // Both wings of a pair lie in a coordinate plane through the head.
            const int fixed = c.flatAxis[head];
            EXPECT_FLOAT_EQ(coordinate(wing, fixed), coordinate(other, fixed));
            ++head;
            for (const SGLPoint3& p : shape.points)
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        }
        for (const Shape& shape : recorder.shapes)
            EXPECT_EQ(shape.colour, 22);
    }
    // Picking draws filled heads and no shaft.
    GlyphRecorder recorder;
    DrawLineArrow(22, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 1);
    EXPECT_EQ(recorder.Count("line"), 0);
    EXPECT_EQ(recorder.Count("polygon"), 2);
}

TEST(BadDataMarker, FourDiagonalsInTheMarkerColour) {
    GlyphRecorder recorder;
    DrawBadDataMarker({1.0f, 2.0f, 3.0f}, 0.5f, 0);
    ASSERT_EQ(recorder.Count("line"), 4);
    for (const Shape& shape : recorder.shapes) {
        EXPECT_EQ(shape.colour, kBadDataMarkerColor);
        EXPECT_FLOAT_EQ(std::fabs(shape.points[0].x - shape.points[1].x), 1.0f);
        EXPECT_FLOAT_EQ(std::fabs(shape.points[0].z - shape.points[1].z), 1.0f);
        EXPECT_FLOAT_EQ(0.5f * (shape.points[0].y + shape.points[1].y), 2.0f);
    }
    GlyphRecorder picking;
    DrawBadDataMarker({1.0f, 2.0f, 3.0f}, 0.5f, 1);
    EXPECT_TRUE(picking.shapes.empty());
}

} // namespace
