/*
 * Checks stream line tracing on small lattices where the right answer is known beforehand: a
 * rotating field must give circles, a uniform one straight lines and a calm one nothing. The
 * helpers sample a function at the lattice vertices, wrap the arrays in a surface that only points
 * at them, and hand it to Build; the tests then read the lines and arrowheads back from the set.
 * One fixture builds a fine lattice once and shares the result between tests that only read it.
 * The store tests skip tracing and register points by hand, always in the order BeginBuild,
 * StartLine, AddPoint.
 */
#include "server/stream_lines.h"

#include "lattice_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

namespace {

using lattice_test::Lattice;
using lattice_test::MakeLattice;

// A vector field sampled at every vertex of a lattice.
struct Field {
    // Entry i of both vectors belongs to lattice vertex i, so they must stay equally long.
    std::vector<float> x, y;
};

// Calls f with the x and y of each vertex in index order and appends what it writes to u and v,
// which keeps the samples aligned with the vertex numbers. The z coordinate is not passed on.
template <class F> Field Sample(const Lattice& lattice, F f) {
    Field field;
    for (int32_t i = 0; i < lattice.VertexCount(); ++i) {
        // Positions are packed as x, y, z, so vertex i starts at float 3 * i.
        const float* p = &lattice.positions[3 * static_cast<size_t>(i)];
        float u = 0.0f, v = 0.0f;
        f(p[0], p[1], u, v);
        field.x.push_back(u);
        field.y.push_back(v);
    }
    return field;
}

// The surface borrows the vectors' storage and copies none of it. Lattice and field must outlive
// its use and must not be resized meanwhile, so pass named objects, not temporaries.
StreamSurface Surface(const Lattice& lattice, const Field& field) {
    StreamSurface surface;
    surface.triangles = lattice.triangles.data();
    surface.triangleCount = lattice.TriangleCount();
    surface.positions = lattice.positions.data();
    surface.vertexCount = lattice.VertexCount();
    surface.components[0] = field.x.data();
    surface.components[1] = field.y.data();
    // The axis is the coordinate that is constant over the plane: 2 for x-y here, 1 for the
    // vertical plane tested further down.
    surface.axis = 2;
    // The bounds are fixed at -1 to 1 rather than read from the lattice, so lattices passed in
    // should span that range. The unit is then sqrt(8) / 1202, about 0.00235.
    surface.lengthUnit = StreamLengthUnit(1.0f, -1.0f, 1.0f, -1.0f);
    return surface;
}

StreamOptions Options(float density, int quality = 1) {
    StreamOptions options = DefaultStreamOptions();
    options.density = density;
    options.quality = quality;
    return options;
}

constexpr float kUp[3] = {0.0f, 0.0f, 1.0f};

// The velocity is at right angles to the radius, so the exact stream lines are circles round the
// origin, run anticlockwise. At (0.5, 0) it is (0, 0.5); at the origin it vanishes.
void Rotation(float x, float y, float& u, float& v) {
    u = -y;
    v = x;
}

// Squared distance from p to the segment a-b in x-y.
float SegmentDistance2(const SGLPoint3& p, const SGLPoint3& a, const SGLPoint3& b) {
    const float ux = b.x - a.x, uy = b.y - a.y;
    const float wx = p.x - a.x, wy = p.y - a.y;
    const float uu = ux * ux + uy * uy;
    // Projects p onto the line through a and b, with t = 0 at a and 1 at b. A segment of zero
    // length would divide by zero, so it is measured from a instead.
    float t = uu > 0.0f ? (wx * ux + wy * uy) / uu : 0.0f;
    // Beyond either end the nearest point is the end itself. For a = (0, 0), b = (2, 0), p = (3,
    // 1), t is 6 / 4 = 1.5, cut to 1, and the result is 1 + 1 = 2.
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = wx - t * ux, dy = wy - t * uy;
    return dx * dx + dy * dy;
}

// The objects are static because the suite set-up is; a test that changed them would affect the
// tests that run after it.
class RotationLines : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // 101 vertices over a width of 2 lie 0.02 apart. The arrowhead test uses that 0.02 in its
        // step length, so change both together.
        lattice_ = new Lattice(MakeLattice(101, 101, -1.0f, 1.0f));
        field_ = new Field(Sample(*lattice_, Rotation));
        set_ = new StreamLineSet_c;
        set_->Build(Surface(*lattice_, *field_), Options(500.0f), 1.0, kUp, 1.0f);
    }
    static void TearDownTestSuite() {
        // Deleted in reverse order of creation, since the set was built from pointers into the
        // other two.
        delete set_;
        delete field_;
        delete lattice_;
    }
    static Lattice* lattice_;
    static Field* field_;
    static StreamLineSet_c* set_;
};
Lattice* RotationLines::lattice_ = nullptr;
Field* RotationLines::field_ = nullptr;
StreamLineSet_c* RotationLines::set_ = nullptr;

TEST_F(RotationLines, EachLineKeepsItsRadius) {
    ASSERT_TRUE(set_->IsValid());
    const StreamLineStore_c& store = set_->Store();
    // Without a minimum number of lines the loop below could pass by checking nothing.
    ASSERT_GT(store.LineCount(), 20);
    for (int l = 0; l < store.LineCount(); ++l) {
        const StreamLineStore_c::Line& line = store.LineAt(l);
        // Starting values that the first point replaces, whatever its radius.
        float lo = std::numeric_limits<float>::max(), hi = 0.0f;
        for (int k = 0; k < line.count; ++k) {
            const float r = std::hypot(line.first[k].x, line.first[k].y);
            lo = std::min(lo, r);
            hi = std::max(hi, r);
            ASSERT_EQ(line.first[k].z, 0.0f);
        }
        // The drift is relative to the largest radius, so small circles are held to the same
        // standard as large ones. Radii from 0.500 to 0.504 give 0.0079 and pass; 0.500 to 0.506
        // give 0.0119 and fail, as an outward spiral would.
        EXPECT_LT((hi - lo) / hi, 0.01f) << "line " << l << " from r " << lo << " to " << hi;
    }
}

TEST_F(RotationLines, DifferentLinesStayApart) {
    const StreamLineStore_c& store = set_->Store();
    const float d = set_->TraceSeparation();
    // The separation is the bucket size and a divisor below, so zero has to stop the test here.
    ASSERT_GT(d, 0.0f);
    // Points in buckets of the separation; each point is checked against the
    // segments of every other seed's lines in the nine buckets around it.
    struct Segment {
        // Lines from the same seed may touch, as a continued record does with the one before it,
        // so they are told apart from others by this number.
        int seed;
        SGLPoint3 a, b;
    };
    std::map<std::pair<int, int>, std::vector<Segment>> buckets;
    // Rounding down matters at negative coordinates: a plain cast would put -0.5 and 0.5 both in
    // bucket 0, making it twice as wide as the rest.
    const auto key = [d](const SGLPoint3& p) {
        return std::make_pair(static_cast<int>(std::floor(p.x / d)),
                              static_cast<int>(std::floor(p.y / d)));
    };
    for (int l = 0; l < store.LineCount(); ++l) {
        const StreamLineStore_c::Line& line = store.LineAt(l);
        // Starts at the second point, as a segment needs two. Each segment is filed once, under
        // its newer end, which relies on steps being short beside the separation: about 0.0047
        // against 0.0165 here.
        for (int k = 1; k < line.count; ++k)
            buckets[key(line.first[k])].push_back({line.seedTriangle, line.first[k - 1], line.first[k]});
    }
    // Stays at the largest float if no other seed's segment turns up in the searched buckets,
    // which then counts as far enough apart.
    float closest = std::numeric_limits<float>::max();
    for (int l = 0; l < store.LineCount(); ++l) {
        const StreamLineStore_c::Line& line = store.LineAt(l);
        for (int k = 0; k < line.count; ++k) {
            const auto [bx, by] = key(line.first[k]);
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    // Looking up with find keeps the search from inserting empty buckets into the
                    // map.
                    auto found = buckets.find({bx + dx, by + dy});
                    if (found == buckets.end())
                        continue;
                    for (const Segment& segment : found->second)
                        if (segment.seed != line.seedTriangle) {
                            const float d2 = SegmentDistance2(line.first[k], segment.a, segment.b);
                            closest = std::min(closest, d2);
                        }
                }
        }
    }
    // Distances are compared squared in the loop and the root is taken once here. The limit allows
    // ten per cent below the separation, about 0.0148 instead of 0.0165.
    EXPECT_GE(std::sqrt(closest), 0.9f * d);
}

TEST_F(RotationLines, ArrowheadsFollowTheirSpacing) {
    const StreamLineStore_c& store = set_->Store();
    const float unit = set_->LengthUnit();
    ASSERT_GT(set_->Arrows().size(), 10u);
    // Where each tip lies along its line, as arc length from the seed.
    // A record that continues a full chunk's line carries its arc length on.
    std::map<std::tuple<float, float>, std::pair<int, float>> along;
    // Index of the record that began the current line; its continuation records share it, so their
    // tips are grouped together.
    int logical = -1;
    float s = 0.0f;
    for (int l = 0; l < store.LineCount(); ++l) {
        const StreamLineStore_c::Line& line = store.LineAt(l);
        bool continues = false;
        if (l > 0) {
            const StreamLineStore_c::Line& before = store.LineAt(l - 1);
            const SGLPoint3& last = before.first[before.count - 1];
            // A continuation repeats the last point of the full chunk exactly, so comparing
            // without a tolerance is right. A record with the same seed that starts elsewhere is a
            // separate line and measures from zero again.
            continues = before.seedTriangle == line.seedTriangle && last.x == line.first[0].x &&
                        last.y == line.first[0].y;
        }
        if (!continues) {
            logical = l;
            s = 0.0f;
        }
        // The first point adds no length. In a continuation it is the repeated point, so the arc
        // length runs on without a gap or a double count.
        for (int k = 0; k < line.count; ++k) {
            if (k > 0)
                s += std::hypot(line.first[k].x - line.first[k - 1].x,
                                line.first[k].y - line.first[k - 1].y);
            // The key is the exact pair of coordinates, which works only because a tip has the
            // same float values as a point of its line. If a point occurs twice, the later record
            // replaces the earlier.
            along[{line.first[k].x, line.first[k].y}] = {logical, s};
        }
    }
    std::map<int, std::vector<float>> tipsOfLine;
    for (const StreamArrow_t& arrow : set_->Arrows()) {
        auto found = along.find({arrow.tip.x, arrow.tip.y});
        ASSERT_NE(found, along.end()) << "an arrowhead's tip is a point of its line";
        tipsOfLine[found->second.first].push_back(found->second.second);
        // Wings 6.25 units behind the tip and 5 to either side.
        const float wing = std::hypot(arrow.left.x - arrow.tip.x, arrow.left.y - arrow.tip.y);
        // The wing length is sqrt(6.25 * 6.25 + 5 * 5), about 8.004 units or 0.0188 here.
        EXPECT_NEAR(wing, unit * std::hypot(6.25f, 5.0f), unit * 0.01f);
    }
    // The expected tracing step: 0.33 of the lattice spacing over sqrt(2), about 0.00467. Tips sit
    // on traced points, so their spacing can only be right to within a few steps.
    const float step = 0.33f * 0.02f / std::sqrt(2.0f);
    for (auto& [line, tips] : tipsOfLine) {
        // Neighbouring differences mean something only in ascending order, and the order of the
        // arrows in the set is not relied on.
        std::sort(tips.begin(), tips.end());
        // The tip of a line traced backwards is one step behind the newer point.
        EXPECT_GE(tips.front(), 62.5f * unit - 2.0f * step) << "line " << line;
        for (size_t i = 1; i < tips.size(); ++i) {
            // 125 units are about 0.2941. A gap may fall short only by rounding but may overshoot
            // by up to four steps, to about 0.3128, because a tip waits for the next traced point.
            EXPECT_GE(tips[i] - tips[i - 1], 125.0f * unit - 0.01f * step) << "line " << line;
            EXPECT_LE(tips[i] - tips[i - 1], 125.0f * unit + 4.0f * step) << "line " << line;
        }
    }
}

TEST(StreamLineSet, SpacingFollowsTheDensity) {
    const Lattice lattice = MakeLattice(21, 21, -1.0f, 1.0f);
    const Field field = Sample(lattice, Rotation);
    const float unit = StreamLengthUnit(1.0f, -1.0f, 1.0f, -1.0f);
    const struct {
        float density;
        // Both expected separations are in length units. At density 500 they are 10 and 7 units,
        // about 0.0235 and 0.0165; in each row the tracing distance is 0.7 of the seed distance.
        float seedUnits, traceUnits;
    } cases[] = {{500.0f, 10.0f, 7.0f}, {0.0f, 60.0f, 42.0f}, {1000.0f, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        StreamLineSet_c set;
        set.Build(Surface(lattice, field), Options(c.density), 1.0, kUp, 1.0f);
        EXPECT_NEAR(set.SeedSeparation(), c.seedUnits * unit, 1e-6f) << c.density;
        EXPECT_NEAR(set.TraceSeparation(), c.traceUnits * unit, 1e-6f) << c.density;
    }
}

TEST(StreamLengthUnit, MeasuresThePartOfTheBoundsInTheGraphicsCube) {
    // 1/1202 of the diagonal of the bounds' part in the cube (x and y within
    // 450 of the centre): a global grid's far side, projected tens of cubes
    // away, takes no part; bounds that miss the cube on an axis count whole
    // on it.
    const double cube = 900.0 * std::sqrt(2.0) / 1202.0;
    // In the third row x is cut from 35600 to 450 on both sides, leaving a 900 by 900 square. In
    // the last, x from 1000 to 2000 misses the cube and counts as its full 1000, giving
    // hypot(1000, 300) / 1202, about 0.869.
    const struct {
        float xmax, xmin, ymax, ymin;
        double unit;
    } cases[] = {
        {1.0f, -1.0f, 1.0f, -1.0f, std::sqrt(8.0) / 1202.0},
        {450.0f, -450.0f, 450.0f, -450.0f, cube},
        {35600.0f, -35600.0f, 450.0f, -450.0f, cube},
        {35600.0f, -35600.0f, 35600.0f, -35600.0f, cube},
        {2000.0f, 1000.0f, 300.0f, 0.0f, std::hypot(1000.0, 300.0) / 1202.0},
    };
    // The tolerance scales with the expected unit, as the rows range from about 0.002 to more than
    // 1.
    for (const auto& c : cases)
        EXPECT_NEAR(StreamLengthUnit(c.xmax, c.xmin, c.ymax, c.ymin), c.unit, 1e-6 * c.unit)
            << c.xmax << " " << c.xmin << " " << c.ymax << " " << c.ymin;
}

TEST(StreamLineSet, DensestSettingRejectsNothing) {
    // A point on a registered line is not too close at separation 0; only a
    // triangle that lists its full 25 points refuses.
    const Lattice lattice = MakeLattice(3, 3, 0.0f, 1.0f);
    StreamLineStore_c store;
    store.BeginBuild(lattice.triangles.data(), lattice.TriangleCount(), lattice.positions.data(),
                     0, 1);
    store.StartLine(0);
    store.AddPoint({0.1f, 0.1f, 0.0f}, 0);
    store.AddPoint({0.2f, 0.1f, 0.0f}, 0);
    // Halfway between the two registered points, so its distance to their segment is zero up to
    // rounding.
    const SGLPoint3 onLine = {0.15f, 0.1f, 0.0f};
    EXPECT_FALSE(store.IsTooClose(onLine, nullptr, 0.0f, 0, 1, 0, 0));
    EXPECT_TRUE(store.IsTooClose(onLine, nullptr, 0.01f, 0, 1, 0, 0));
    for (int k = 2; k < StreamLineStore_c::kTriangleEntries; ++k)
        store.AddPoint({0.3f, 0.1f + 0.001f * static_cast<float>(k), 0.0f}, 0);
    // Two points were added before the loop and 23 in it, which fills the triangle exactly.
    EXPECT_EQ(store.EntryCount(0), 25);
    // This point is far from all the registered ones and the separation is 0, so only the full
    // triangle can cause the refusal.
    EXPECT_TRUE(store.IsTooClose({0.9f, 0.9f, 0.0f}, nullptr, 0.0f, 0, 1, 0, 0));

    // Over a whole field, the densest setting traces a line from every seed
    // candidate that a line has not already passed through.
    const Lattice big = MakeLattice(31, 31, -1.0f, 1.0f);
    const Field field = Sample(big, [](float, float, float& u, float& v) {
        u = 1.0f;
        v = 0.3f;
    });
    StreamLineSet_c dense;
    dense.Build(Surface(big, field), Options(1000.0f), 1.0, kUp, 1.0f);
    StreamLineSet_c middle;
    middle.Build(Surface(big, field), Options(500.0f), 1.0, kUp, 1.0f);
    EXPECT_GT(dense.Store().LineCount(), middle.Store().LineCount());
}

TEST(StreamLineStore, LineIndexesBeyondSixteenBits) {
    const Lattice lattice = MakeLattice(3, 3, 0.0f, 1.0f);
    StreamLineStore_c store;
    store.BeginBuild(lattice.triangles.data(), lattice.TriangleCount(), lattice.positions.data(),
                     0, 1);
    // 70,000 one-point lines registered in triangle 5, then a segment in
    // triangle 0 under line index 70,000.
    for (int l = 0; l < 70000; ++l) {
        store.StartLine(5);
        store.AddPoint({0.9f, 0.9f, 0.0f}, 5);
    }
    store.StartLine(0);
    store.AddPoint({0.1f, 0.1f, 0.0f}, 0);
    store.AddPoint({0.3f, 0.1f, 0.0f}, 0);
    ASSERT_EQ(store.LineCount(), 70001);
    // The entries of triangle 0 name line 70,000: its segment is found, and
    // it is left out as the caller's own line near its newest point.
    const SGLPoint3 near = {0.2f, 0.11f, 0.0f};
    // No line has index 70,001, so the segment counts as somebody else's. The point is 0.01 above
    // it, inside the separation of 0.02.
    EXPECT_TRUE(store.IsTooClose(near, nullptr, 0.02f, 0, 70001, 0, 0));
    EXPECT_FALSE(store.IsTooClose(near, nullptr, 0.02f, 0, 70000, 2, 0));
    // Line 70000 - 65536 = 4464 is another line entirely.
    EXPECT_TRUE(store.IsTooClose(near, nullptr, 0.02f, 0, 4464, 2, 0));
}

TEST(StreamLineStore, FullChunkContinuesTheLine) {
    const Lattice lattice = MakeLattice(3, 3, 0.0f, 1.0f);
    StreamLineStore_c store;
    store.BeginBuild(lattice.triangles.data(), lattice.TriangleCount(), lattice.positions.data(),
                     0, 1);
    store.StartLine(3);
    for (int k = 0; k < 1500; ++k)
        store.AddPoint({0.001f * static_cast<float>(k), 0.5f, 0.0f}, -1);
    // StartLine was called once, so the second record was opened by AddPoint when the first chunk
    // filled up.
    ASSERT_EQ(store.LineCount(), 2);
    ASSERT_EQ(store.ChunkCount(), 2);
    const StreamLineStore_c::Line& first = store.LineAt(0);
    const StreamLineStore_c::Line& second = store.LineAt(1);
    EXPECT_EQ(first.count, 1024);
    // The 476 points left over plus the repeated joint make 477.
    EXPECT_EQ(second.count, 1500 - 1024 + 1);
    EXPECT_EQ(second.seedTriangle, 3);
    EXPECT_EQ(second.first[0].x, first.first[1023].x);
    // A new line starts in a fresh chunk when ten slots or fewer remain.
    store.Clear();
    store.StartLine(0);
    // 1014 of 1024 slots used leaves exactly ten, the largest remainder that still sends the next
    // line to a new chunk.
    for (int k = 0; k < 1014; ++k)
        store.AddPoint({0.0f, 0.0f, 0.0f}, -1);
    store.StartLine(0);
    EXPECT_EQ(store.ChunkCount(), 2);
}

// Velocities that are missing at some vertices: a line never takes a point
// from them and ends where it meets them.
TEST(StreamLineSet, MissingVelocityEndsTheLine) {
    // The last value is the first float below -9.95e36, which tests the limit on the negative side
    // as closely as a float can.
    const float missing[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), 9.96921e36f,
                             std::nextafter(-9.95e36f, -INFINITY)};
    for (float bad : missing) {
        // 41 vertices over a width of 2 lie 0.05 apart, so the test for x within 0.01 of zero
        // picks just the middle column.
        const Lattice lattice = MakeLattice(41, 41, -1.0f, 1.0f);
        // The flow runs straight along x, so lines on the left head directly into the wall.
        Field field = Sample(lattice, [](float, float, float& u, float& v) {
            u = 1.0f;
            v = 0.0f;
        });
        // A wall of missing values along x = 0, in one component only.
        for (int32_t i = 0; i < lattice.VertexCount(); ++i)
            if (std::fabs(lattice.positions[3 * static_cast<size_t>(i)]) < 0.01f)
                field.y[static_cast<size_t>(i)] = bad;
        StreamLineSet_c set;
        set.Build(Surface(lattice, field), Options(500.0f), 1.0, kUp, 1.0f);
        const StreamLineStore_c& store = set.Store();
        ASSERT_GT(store.LineCount(), 0) << bad;
        int leftLines = 0;
        for (int l = 0; l < store.LineCount(); ++l) {
            const StreamLineStore_c::Line& line = store.LineAt(l);
            // Both values lie outside the lattice, so the first point replaces them.
            float lo = 2.0f, hi = -2.0f;
            for (int k = 0; k < line.count; ++k) {
                ASSERT_TRUE(std::isfinite(line.first[k].x) && std::isfinite(line.first[k].y))
                    << bad;
                lo = std::min(lo, line.first[k].x);
                hi = std::max(hi, line.first[k].x);
            }
            // No line crosses the wall: the cells beside it cannot be entered.
            EXPECT_FALSE(lo < -0.02f && hi > 0.02f) << bad << " line " << l;
            // Counts lines wholly left of the wall, to show that the missing column stops lines
            // there without emptying that half.
            if (hi < 0.0f)
                ++leftLines;
        }
        EXPECT_GT(leftLines, 0) << bad;
    }
}

TEST(StreamLineSet, CalmFieldHasNoLines) {
    const Lattice lattice = MakeLattice(11, 11, -1.0f, 1.0f);
    const Field field = Sample(lattice, [](float, float, float& u, float& v) { u = v = 0.0f; });
    StreamLineSet_c set;
    set.Build(Surface(lattice, field), Options(500.0f), 1.0, kUp, 1.0f);
    // A field without lines is still a valid result, not a failed build.
    EXPECT_TRUE(set.IsValid());
    EXPECT_EQ(set.Store().LineCount(), 0);
    EXPECT_TRUE(set.Arrows().empty());
}

TEST(StreamLineSet, LinesEndAtTheBorderAndInVerticalPlanes) {
    // A uniform flow along the first in-plane axis of a plane of constant y:
    // every line runs straight across in x at its own height z.
    const Lattice lattice = MakeLattice(21, 21, -1.0f, 1.0f, 0, 2, 0.5f);
    Field field;
    field.x.assign(static_cast<size_t>(lattice.VertexCount()), 2.0f);
    field.y.assign(static_cast<size_t>(lattice.VertexCount()), 0.0f);
    std::vector<float> z(static_cast<size_t>(lattice.VertexCount()), 0.0f);
    StreamSurface surface = Surface(lattice, field);
    // Velocity along y has no part in a plane of constant y, so its slot is emptied and the second
    // in-plane component goes into slot 2.
    surface.components[1] = nullptr;
    surface.components[2] = z.data();
    surface.axis = 1;
    const float normal[3] = {0.0f, 1.0f, 0.0f};
    StreamLineSet_c set;
    // The stretch of 2 turns lattice heights of -1 to 1 into -2 to 2, hence the limit on z below.
    set.Build(surface, Options(500.0f), 1.0, normal, 2.0f);
    EXPECT_EQ(set.UAxis(), 0);
    EXPECT_EQ(set.VAxis(), 2);
    ASSERT_GT(set.Store().LineCount(), 0);
    for (int l = 0; l < set.Store().LineCount(); ++l) {
        const StreamLineStore_c::Line& line = set.Store().LineAt(l);
        for (int k = 0; k < line.count; ++k) {
            EXPECT_FLOAT_EQ(line.first[k].y, 0.5f);
            EXPECT_FLOAT_EQ(line.first[k].z, line.first[0].z);
            // Heights carry the vertical stretch; a step may leave the border.
            EXPECT_LE(std::fabs(line.first[k].x), 1.04f);
            EXPECT_LE(std::fabs(line.first[k].z), 2.0f);
        }
    }
}

TEST(StreamLineSet, RebuildsForDataOptionsAndStretchButNotLineWidth) {
    const Lattice lattice = MakeLattice(11, 11, -1.0f, 1.0f);
    const Field field = Sample(lattice, Rotation);
    StreamLineSet_c set;
    const StreamOptions options = Options(500.0f);
    EXPECT_TRUE(set.NeedsRebuild(options, 1.0, 1.0f));
    set.Build(Surface(lattice, field), options, 1.0, kUp, 1.0f);
    // The baseline: the same arguments ask for no rebuild. Each later check changes one thing from
    // here, so a different answer can only come from that change.
    EXPECT_FALSE(set.NeedsRebuild(options, 1.0, 1.0f));
    StreamOptions wider = options;
    wider.lineWidth = 3;
    EXPECT_FALSE(set.NeedsRebuild(wider, 1.0, 1.0f));
    StreamOptions denser = options;
    denser.density = 600.0f;
    EXPECT_TRUE(set.NeedsRebuild(denser, 1.0, 1.0f));
    StreamOptions texted = options;
    std::strcpy(texted.text.data(), "OTHER");
    EXPECT_TRUE(set.NeedsRebuild(texted, 1.0, 1.0f));
    EXPECT_TRUE(set.NeedsRebuild(options, 2.0, 1.0f));
    EXPECT_TRUE(set.NeedsRebuild(options, 1.0, 1.5f));
}

TEST(StreamOptions, NormalisationFillsWhatIsUnset) {
    StreamOptions options = UnsetStreamOptions();
    // Slots 0 and 1, the two named in the call, are filled with 1, while slot 2 ends at the
    // largest float.
    NormalizeStreamOptions(0, 1, options);
    EXPECT_EQ(options.multiplier[0], 1.0f);
    EXPECT_EQ(options.multiplier[1], 1.0f);
    EXPECT_EQ(options.multiplier[2], std::numeric_limits<float>::max());
    EXPECT_EQ(options.quality, 1);
    EXPECT_EQ(options.lineWidth, 0);
    options = UnsetStreamOptions();
    // A value given by the caller must survive normalisation while the first multiplier is still
    // filled in.
    options.multiplier[2] = 4.0f;
    NormalizeStreamOptions(3, 3, options);
    EXPECT_EQ(options.multiplier[0], 1.0f);
    EXPECT_EQ(options.multiplier[2], 4.0f);
    EXPECT_STREQ(options.text.data(), "NONE");
    EXPECT_EQ(options.reserved, -1);
}

TEST(StreamArrow, PointsDownstreamEitherWay) {
    const float up[3] = {0.0f, 0.0f, 1.0f};
    const SGLPoint3 R = {0.0f, 0.0f, 0.0f};
    const SGLPoint3 Q = {1.0f, 0.0f, 0.0f};
    const StreamArrow_t forward = MakeStreamArrow(up, R, Q, 1, 0.1f);
    EXPECT_FLOAT_EQ(forward.tip.x, 1.0f);
    EXPECT_FLOAT_EQ(forward.left.x, 1.0f - 0.625f);
    // Only the size of the offset is fixed here, 5 * 0.1 = 0.5; the next check requires the other
    // wing to mirror it.
    EXPECT_FLOAT_EQ(std::fabs(forward.left.y), 0.5f);
    EXPECT_FLOAT_EQ(forward.left.y, -forward.right.y);
    // With direction -1 the flow runs from Q to R, so the tip moves to R and the wings trail 6.25
    // * 0.1 = 0.625 towards Q.
    const StreamArrow_t backward = MakeStreamArrow(up, R, Q, -1, 0.1f);
    EXPECT_FLOAT_EQ(backward.tip.x, 0.0f);
    EXPECT_FLOAT_EQ(backward.left.x, 0.625f);
    // Two equal points give no direction. The wings must then collapse onto the tip rather than
    // become NaN from a division by zero length.
    const StreamArrow_t still = MakeStreamArrow(up, R, R, 1, 0.1f);
    EXPECT_FLOAT_EQ(still.left.x, 0.0f);
    EXPECT_FLOAT_EQ(still.right.y, 0.0f);
}

} // namespace
