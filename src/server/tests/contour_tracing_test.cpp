#include "server/contour_list.h"
#include "server/polylines.h"
#include "server/view_settings.h"

#include "operator_drawing.h"
#include "scene_fixture.h"
#include "server_fixture.h"

#include "server/server_state.h"
#include "server/tin_topology.h"

#include "sgl/stroke_text.h"

#include "ssclib/significant_digits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using server_test::ServerTest;

class Polylines : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        TrimPolylinePool();
    }
    void TearDown() override {
        TrimPolylinePool();
        ServerTest::TearDown();
    }
};

constexpr Point3D kUp{0, 0, 1};

// Triangle records as slices hand them out: three vertex indices, then the
// triangles across the edges 0-1, 2-0 and 1-2 (-1 on the border).
std::vector<int32_t> WithNeighbours(const std::vector<std::array<int, 3>>& tris) {
    std::vector<int32_t> ids;
    int32_t nodes = 0;
    for (const auto& t : tris)
        for (int v : t) {
            ids.push_back(v);
            nodes = std::max(nodes, v + 1);
        }
    std::vector<TINTriangle> records(tris.size());
    BuildTINTriangles(ids.data(), static_cast<int32_t>(tris.size()), 1, nodes, records.data());
    std::vector<int32_t> words;
    for (const TINTriangle& r : records)
        words.insert(words.end(), {r.node0, r.node1, r.node2, r.across01, r.across02, r.across12});
    return words;
}

std::vector<Point3D> PointsOf(const Polyline_c* line) {
    return {line->Points(), line->Points() + line->Count()};
}

bool SamePoint(const Point3D& a, const Point3D& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

TEST_F(Polylines, SegmentsInAnyOrderAndDirectionJoinIntoOneLine) {
    // A line 0-1-2-3-4-5 along x, given as segments in scrambled order and
    // directions, including one that bridges two pieces.
    const auto p = [](float x) { return Point3D{x, 1.0f, 0.0f}; };
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> segments;
    };
    const Case cases[] = {
        {"forward", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}},
        {"backward", {{5, 4}, {4, 3}, {3, 2}, {2, 1}, {1, 0}}},
        {"prepended", {{2, 3}, {1, 2}, {0, 1}, {3, 4}, {4, 5}}},
        {"bridged", {{0, 1}, {4, 5}, {2, 1}, {4, 3}, {3, 2}}},
        {"reversed pieces", {{1, 0}, {5, 4}, {1, 2}, {3, 4}, {2, 3}}},
    };
    for (const Case& c : cases) {
        PolylineSet_c set(1);
        for (auto [a, b] : c.segments)
            set.AddSegment(p(static_cast<float>(a)), p(static_cast<float>(b)), kUp);
        ASSERT_EQ(set.Count(), 1) << c.name;
        std::vector<Point3D> points = PointsOf(set.Line(0));
        ASSERT_EQ(points.size(), 6u) << c.name;
        const bool ascending = points.front().x < points.back().x;
        for (int k = 0; k < 6; ++k)
            EXPECT_FLOAT_EQ(points[static_cast<size_t>(k)].x,
                            static_cast<float>(ascending ? k : 5 - k))
                << c.name;
        EXPECT_EQ(set.Line(0)->NormalCount(), 5) << c.name;
    }
}

TEST_F(Polylines, ClosingSegmentMakesARingWithEqualEnds) {
    PolylineSet_c set(1);
    const Point3D a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0};
    set.AddSegment(a, b, kUp);
    set.AddSegment(b, c, kUp);
    set.AddSegment(c, a, kUp);
    ASSERT_EQ(set.Count(), 1);
    const Polyline_c* ring = set.Line(0);
    ASSERT_EQ(ring->Count(), 4);
    EXPECT_TRUE(PointsEqual(ring->First(), ring->Last()));
}

TEST_F(Polylines, EndsJoinWithinTheRelativeTolerance) {
    struct Case {
        float other;
        int lines;
    };
    for (const Case c : {Case{1000.00006f, 1}, Case{1000.0005f, 2}}) {
        PolylineSet_c set(0);
        set.AddSegment({999, 0, 0}, {1000, 0, 0}, kUp);
        set.AddSegment({c.other, 0, 0}, {1001, 0, 0}, kUp);
        EXPECT_EQ(set.Count(), c.lines) << c.other;
    }
    EXPECT_TRUE(PointsEqual({0.0f, 0, 0}, {-0.0f, 0, 0}));
    EXPECT_FALSE(PointsEqual({1e-30f, 0, 0}, {-1e-30f, 0, 0}));
}

TEST_F(Polylines, PoolKeepsAtMostFiftyOneSpareLines) {
    // Lines return to the pool while it holds 50 or fewer.
    {
        PolylineSet_c set(0);
        for (int k = 0; k < 60; ++k)
            set.AddSegment({static_cast<float>(3 * k), 0, 0}, {static_cast<float>(3 * k + 1), 0, 0},
                           kUp);
        EXPECT_EQ(set.Count(), 60);
    }
    EXPECT_EQ(PolylinePoolCount(), 51);
    // New lines come from the pool first.
    PolylineSet_c set(0);
    set.AddSegment({0, 5, 0}, {1, 5, 0}, kUp);
    EXPECT_EQ(PolylinePoolCount(), 50);
    set.Clear();
    EXPECT_EQ(PolylinePoolCount(), 51);
    TrimPolylinePool();
    EXPECT_EQ(PolylinePoolCount(), 0);
}

TEST_F(Polylines, LinesAddedWholeKeepTheirPointsInTheArena) {
    PointArena arena;
    arena.Reserve(8);
    PolylineSet_c set(1);
    Point3D* points = nullptr;
    Point3D* normals = nullptr;
    Polyline_c* line = set.AddLine(3, &arena, points, normals);
    ASSERT_NE(normals, nullptr);
    for (int k = 0; k < 3; ++k)
        points[k] = {static_cast<float>(k), 0, 0};
    normals[0] = normals[1] = kUp;
    EXPECT_EQ(line->Points(), points) << "no copy of their own";
    EXPECT_EQ(line->NormalCount(), 2);
    // Growing copies them out first: the arena keeps what was written.
    line->AppendPoint({3, 0, 0}, {0, 1, 0});
    line->PrependPoint({-1, 0, 0}, {1, 0, 0});
    EXPECT_NE(line->Points(), points);
    ASSERT_EQ(line->Count(), 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(line->Point(k).x, static_cast<float>(k - 1));
    EXPECT_FLOAT_EQ(line->Normal(0).x, 1.0f);
    EXPECT_FLOAT_EQ(line->Normal(3).y, 1.0f);
    EXPECT_FLOAT_EQ(points[2].x, 2.0f);
    // A second line outgrows the reserve and gets a block of its own; a set
    // without normals hands out none.
    PolylineSet_c plain(0);
    Polyline_c* big = plain.AddLine(5, &arena, points, normals);
    EXPECT_EQ(normals, nullptr);
    EXPECT_EQ(big->NormalCount(), 0);
    for (int k = 0; k < 5; ++k)
        points[k] = {0, static_cast<float>(k), 0};
    EXPECT_FLOAT_EQ(big->Last().y, 4.0f);
    // Cleared lines go to the pool without the arena's points.
    set.Clear();
    plain.Clear();
    arena.Clear();
    PolylineSet_c again(1);
    again.AddSegment({0, 0, 0}, {1, 0, 0}, kUp);
    EXPECT_EQ(again.Line(0)->Count(), 2);
}

TEST_F(Polylines, LinesMadeInABlockAreNotPooled) {
    // Three lines fit the block; the fourth is made on its own. Clearing
    // destroys the block's lines in place and pools only the fourth.
    TrimPolylinePool();
    PointArena arena;
    {
        PolylineSet_c set(1);
        set.ReserveLines(3);
        for (int k = 0; k < 4; ++k) {
            Point3D* points = nullptr;
            Point3D* normals = nullptr;
            set.AddLine(2, &arena, points, normals);
            points[0] = {static_cast<float>(k), 0, 0};
            points[1] = {static_cast<float>(k), 1, 0};
            normals[0] = kUp;
        }
        ASSERT_EQ(set.Count(), 4);
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(set.Line(k)->First().x, static_cast<float>(k));
            EXPECT_FLOAT_EQ(set.Line(k)->Last().y, 1.0f);
            EXPECT_EQ(set.Line(k)->NormalCount(), 1);
        }
        set.Clear();
        EXPECT_EQ(PolylinePoolCount(), 1);
        // The set is usable again, with or without a new block.
        set.AddSegment({0, 0, 0}, {1, 0, 0}, kUp);
        set.ReserveLines(1);
        Point3D* points = nullptr;
        Point3D* normals = nullptr;
        set.AddLine(2, nullptr, points, normals);
        points[0] = points[1] = {5, 5, 0};
        EXPECT_EQ(set.Count(), 2);
    }
    EXPECT_EQ(PolylinePoolCount(), 1);
}

TEST_F(Polylines, ARewoundArenaKeepsItsBlockForAReserveOfAboutItsSize) {
    // A block of 100 points serves a reserve of 50 to 100 after a rewind,
    // as it stands; a smaller or larger one gets a block of its own, whose
    // last point can be written (the sanitizer build checks).
    struct Case {
        size_t next;
        bool kept;
    };
    for (const Case c : {Case{100, true}, Case{50, true}, Case{49, false}, Case{101, false}}) {
        PointArena arena;
        arena.Reserve(100);
        Point3D* first = arena.Take(10);
        first[0] = {1, 2, 3};
        arena.Take(200); // beyond the reserve: a block of its own
        arena.Rewind();
        arena.Reserve(c.next);
        Point3D* again = arena.Take(c.next);
        if (c.kept) {
            EXPECT_EQ(again, first) << c.next;
            EXPECT_FLOAT_EQ(again[0].z, 3.0f) << c.next;
        }
        again[c.next - 1] = {4, 5, 6};
        // A rewind without a reserve after it, then a clear, frees it all.
        arena.Rewind();
        arena.Clear();
        arena.Reserve(c.next);
        arena.Take(c.next)[0] = {7, 8, 9};
    }
}

TEST_F(Polylines, TotalLengthIsTruncatedAfterEverySegment) {
    Polyline_c line(0);
    for (float x : {0.0f, 0.6f, 1.2f, 1.8f})
        line.AppendPoint({x, 0, 0}, kUp);
    line.ComputeLengths();
    EXPECT_EQ(line.TotalLength(), 0);
    ASSERT_EQ(line.SegmentLengths().size(), 3u);
    EXPECT_NEAR(line.SegmentLengths()[1], 0.6f, 1e-6f);
    line.AppendPoint({5.0f, 0, 0}, kUp);
    EXPECT_EQ(line.TotalLength(), -1) << "a new point invalidates the length";
}

// ---- Levels and tracing ----------------------------------------------------------------------

class ContourTracing : public ServerTest {
protected:
    void TearDown() override {
        TrimPolylinePool();
        ServerTest::TearDown();
    }

    // Builds a list over the triangles (three vertex indices each).
    std::unique_ptr<ContourList_c> Trace(const std::vector<Point3D>& positions,
                                         const std::vector<float>& values,
                                         const std::vector<std::array<int, 3>>& tris,
                                         const ContourOptions& options, float maximum = 1.0f,
                                         float minimum = 0.0f) {
        triangles = WithNeighbours(tris);
        auto list = std::make_unique<ContourList_c>();
        list->Build(ContourSurface{}, positions.data(), values.data(), triangles.data(),
                    static_cast<int32_t>(tris.size()), options, maximum, minimum, 1.0);
        return list;
    }

    static ContourOptions Explicit(std::initializer_list<float> levels, int fill = 0) {
        ContourOptions options;
        options.explicitLevels = 1;
        options.fill = fill;
        int k = 0;
        for (float v : levels)
            options.levels[static_cast<size_t>(k++)] = v;
        options.levelCount = k;
        return options;
    }

    static std::vector<float> LevelValues(const ContourList_c& list) {
        std::vector<float> out;
        for (int i = 0; i < list.LevelCount(); ++i)
            out.push_back(list.Level(i)->Value());
        return out;
    }

    std::vector<int32_t> triangles;
};

TEST_F(ContourTracing, DefaultLevelsRoundTheRange) {
    const ContourOptions record = DefaultContourLevels(100.0f, 0.0f, 15);
    EXPECT_FLOAT_EQ(record.top, 100.0f);
    EXPECT_FLOAT_EQ(record.bottom, 0.0f);
    EXPECT_FLOAT_EQ(record.interval, 5.0f);
    EXPECT_EQ(record.lineWidth, 0);
    EXPECT_EQ(record.explicitLevels, 0);
    struct Case {
        double step;
        int e;
        double nice;
    };
    for (const Case c : {Case{6.6667, 0, 5.0}, Case{0.13, -1, 0.1}, Case{0.31, -1, 0.25},
                         Case{-42.0, 1, -50.0}, Case{0.0, 0, 0.0}, Case{1.8, 0, 2.0}})
        EXPECT_DOUBLE_EQ(NiceStep(c.step, c.e), c.nice) << c.step;
}

TEST_F(ContourTracing, AnUnusableRangeGivesNoDefaultLevels) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto [maximum, minimum] :
         {std::pair{-3.4028235e38f, 3.4028235e38f}, {nan, 0.0f}, {inf, 0.0f}, {1.0f, -inf}}) {
        const ContourOptions record = DefaultContourLevels(maximum, minimum, 15);
        EXPECT_TRUE(record == ContourOptions()) << maximum << " " << minimum;
    }
    // Such a record makes no levels.
    auto list =
        Trace({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0.0f, 1.0f, 0.5f}, {{0, 1, 2}}, ContourOptions());
    EXPECT_EQ(list->LevelCount(), 0);
}

TEST_F(ContourTracing, IntervalSeriesTruncatesItsBottom) {
    struct Case {
        float top, bottom, interval, minimum;
        std::vector<float> levels;
    };
    const Case cases[] = {
        {10, 0.9f, 2, 0, {10, 8, 6, 4, 2, 0}},
        {10, 0.9f, 2, 1, {10, 8, 6, 4, 2, 0, -2}},
        {1, 5, 1, 0, {}},
    };
    for (const Case& c : cases) {
        ContourOptions options;
        options.top = c.top;
        options.bottom = c.bottom;
        options.interval = c.interval;
        auto list = Trace({}, {}, {}, options, 10.0f, c.minimum);
        EXPECT_EQ(LevelValues(*list), c.levels) << c.minimum;
    }
    // Too many levels, a zero interval and an unset bottom all end at 50.
    for (auto [interval, bottom] : {std::pair{0.1f, -100.0f}, {0.0f, 0.0f}, {-1.0f, 0.0f}}) {
        ContourOptions options;
        options.top = 10.0f;
        options.bottom = bottom;
        options.interval = interval;
        EXPECT_EQ(Trace({}, {}, {}, options)->LevelCount(), 50) << interval;
    }
    ContourOptions unset;
    unset.top = 5.0f;
    unset.interval = 1.0f;
    EXPECT_EQ(Trace({}, {}, {}, unset)->LevelCount(), 0) << "an unset bottom lies above";
}

TEST_F(ContourTracing, ExplicitLevelCountIsClampedToTheRecord) {
    ContourOptions options = Explicit({3, 2, 1});
    for (auto [count, levels] : {std::pair{3, 3}, {70, 50}, {-4, 0}, {50, 50}}) {
        options.levelCount = count;
        EXPECT_EQ(Trace({}, {}, {}, options)->LevelCount(), levels) << count;
    }
}

TEST_F(ContourTracing, LevelLabelsFitTheirField) {
    // The most digits the formatter gives still fit a label whole.
    ServerNumberFormat().Significance(60);
    auto list = Trace({}, {}, {}, Explicit({1.0f / 3.0f, 123456.789f, -1.5e-30f}));
    ServerNumberFormat().Significance(4);
    SignificantDigits_c most;
    most.Significance(17);
    ASSERT_EQ(list->LevelCount(), 3);
    for (int i = 0; i < list->LevelCount(); ++i) {
        most = list->Level(i)->Value();
        EXPECT_LT(std::strlen(list->Level(i)->Label()), 32u);
        EXPECT_STREQ(list->Level(i)->Label(), static_cast<const char*>(most));
    }
}

TEST_F(ContourTracing, CrossingsOfOneTriangle) {
    const std::vector<Point3D> p = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    struct Case {
        const char* name;
        std::vector<float> values;
        float level;
        int segments;
    };
    const Case cases[] = {
        {"vertex 0 alone", {2, 0, 0}, 1, 1},
        {"vertex 2 alone", {0, 0, 2}, 1, 1},
        {"level at a vertex counts as above", {1, 0, 2}, 1, 1},
        {"level through two vertices, third below", {1, 1, 0}, 1, 1},
        {"level through two vertices, third above", {1, 1, 2}, 1, 0},
        {"touching one vertex, others above", {1, 2, 2}, 1, 0},
        {"missing corner", {std::numeric_limits<float>::quiet_NaN(), 0, 2}, 1, 0},
        {"huge corner", {1e37f, 0, 2}, 1, 0},
        {"all below", {0, 0.2f, 0.5f}, 1, 0},
    };
    for (const Case& c : cases) {
        auto list = Trace(p, c.values, {{0, 1, 2}}, Explicit({c.level}));
        int points = 0;
        for (int k = 0; k < list->Level(0)->Count(); ++k)
            points += list->Level(0)->Line(k)->Count() - 1;
        EXPECT_EQ(points, c.segments) << c.name;
    }
}

TEST_F(ContourTracing, FlatTrianglesFillTheBandTheyLieIn) {
    // Two flat triangles of whole negative depths, as bathymetry gives them,
    // and one at the top of the open first band.
    const std::vector<Point3D> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    struct Case {
        float value;
        int band;
    };
    for (const Case c :
         {Case{-20.0f, 2}, Case{-10.0f, 1}, Case{500.0f, 1}, Case{-30.0f, 3}, Case{-35.0f, -1}}) {
        auto list = Trace(p, {c.value, c.value, c.value}, {{0, 1, 2}},
                          Explicit({0.0f, -10.0f, -20.0f, -30.0f}, 1));
        for (int i = 0; i < list->LevelCount(); ++i) {
            EXPECT_EQ(list->Level(i)->WholeTriangles().size(), i == c.band ? 1u : 0u)
                << c.value << " band " << i;
            EXPECT_EQ(list->Level(i)->Count(), 0);
        }
    }
}

TEST_F(ContourTracing, BandPiecesCoverTheTriangleBetweenLevels) {
    // One triangle from 0 to 3 cut by levels 2.5, 1.5 and 0.5: the bands
    // between them hold exactly their share of its area.
    const std::vector<Point3D> p = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}};
    auto list = Trace(p, {0.0f, 3.0f, 0.0f}, {{0, 1, 2}}, Explicit({2.5f, 1.5f, 0.5f}, 1));
    const auto area = [&](int i) {
        double sum = 0.0;
        const auto& pieces = list->Level(i)->FillTriangles();
        for (size_t k = 0; k + 2 < pieces.size(); k += 3) {
            const Point3D u = pieces[k + 1] - pieces[k];
            const Point3D v = pieces[k + 2] - pieces[k];
            sum += 0.5 * std::fabs(u.x * v.y - u.y * v.x);
        }
        return sum;
    };
    // The value is x: the strip between x = a and x = b of the triangle
    // x + y <= 3 has area (3 - a)^2 / 2 - (3 - b)^2 / 2.
    const auto strip = [](double a, double b) {
        return ((3 - a) * (3 - a) - (3 - b) * (3 - b)) / 2;
    };
    EXPECT_NEAR(area(0), 0.0, 1e-9) << "nothing above the first level";
    EXPECT_NEAR(area(1), strip(1.5, 2.5), 1e-5);
    EXPECT_NEAR(area(2), strip(0.5, 1.5), 1e-5);
}

TEST_F(ContourTracing, BandPiecesBeyondTheirRoomKeepTheirOrder) {
    // Pieces appended past the room set aside for a level (or with none set
    // aside) move to a block of its own; none is lost or reordered.
    ContourList_c list;
    PointArena arena;
    arena.Reserve(64);
    for (const size_t room : {size_t{0}, size_t{1}, size_t{7}}) {
        ContourLevel_c level(0.5f, &list);
        level.ReserveFill(room, arena);
        // Triangles, and fans of four and five corners, which stand for the
        // triangles around their first corner.
        std::vector<Point3D> appended;
        int corners = 0;
        for (int k = 0; k < 40; ++k) {
            const float x = static_cast<float>(k);
            const Point3D fan[5] = {{x, 0, 0}, {x, 1, 0}, {x, 0, 1}, {x, 2, 2}, {x, 3, 1}};
            const int count = 3 + k % 3;
            if (count == 3) {
                corners += 3;
                EXPECT_EQ(level.AppendFillTriangle(fan[0], fan[1], fan[2]), corners)
                    << "room " << room;
            } else {
                corners += count;
                level.AppendFillFan(fan, count);
            }
            for (int m = 1; m + 1 < count; ++m)
                appended.insert(appended.end(), {fan[0], fan[m], fan[m + 1]});
        }
        const std::vector<Point3D> pieces = level.FillTriangles();
        ASSERT_EQ(pieces.size(), appended.size()) << "room " << room;
        for (size_t k = 0; k < pieces.size(); ++k)
            EXPECT_TRUE(pieces[k].x == appended[k].x && pieces[k].y == appended[k].y &&
                        pieces[k].z == appended[k].z)
                << "room " << room << ", corner " << k;
    }
}

TEST_F(ContourTracing, OnlyDrawingWordsChangeWithoutARebuild) {
    const std::vector<Point3D> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const ContourOptions options = Explicit({0.5f});
    auto list = Trace(p, {0, 1, 0}, {{0, 1, 2}}, options);
    const float stretch = ViewSettings::Current().verticalStretch;
    const int digits = ServerNumberFormat();
    EXPECT_EQ(list->IsOutOfDate(options, 1.0, 1.0f, 0.0f, stretch, digits), 0);
    ContourOptions drawing = options;
    drawing.lineWidth = 4;
    drawing.stipple = 2;
    drawing.labelDrawSize = 3.0f;
    EXPECT_EQ(list->IsOutOfDate(drawing, 1.0, 1.0f, 0.0f, stretch, digits), 0);
    EXPECT_EQ(list->Options().lineWidth, 4);
    ContourOptions rebuild = drawing;
    rebuild.fill = 1;
    EXPECT_EQ(list->IsOutOfDate(rebuild, 1.0, 1.0f, 0.0f, stretch, digits), 1);
    EXPECT_EQ(list->IsOutOfDate(drawing, 2.0, 1.0f, 0.0f, stretch, digits), 1) << "new data";
    EXPECT_EQ(list->IsOutOfDate(drawing, 1.0, 2.0f, 0.0f, stretch, digits), 1) << "new range";
    EXPECT_EQ(list->IsOutOfDate(drawing, 1.0, 1.0f, 0.0f, stretch * 2, digits), 1);
    EXPECT_EQ(list->IsOutOfDate(drawing, 1.0, 1.0f, 0.0f, stretch, digits + 1), 1);
    ContourList_c fresh;
    EXPECT_EQ(fresh.IsOutOfDate(options, -1.0, 1.0f, 0.0f, stretch, digits), 1);
}

// The slice's own triangulation of a grid: points, then cell centres, four
// triangles per cell.
struct GridMesh {
    std::vector<Point3D> positions;
    std::vector<float> values;
    std::vector<int32_t> triangles;
    int32_t count = 0;
};

// Centre values are the field's own, or the mean of the cell's corners.
enum class Centre { Field, Mean };

GridMesh MakeGridMesh(int side, const std::function<float(float, float)>& f, float scale = 1.0f,
                      Centre centre = Centre::Field) {
    GridMesh mesh;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            const float x = -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(side - 1);
            const float y = -1.0f + 2.0f * static_cast<float>(j) / static_cast<float>(side - 1);
            mesh.positions.push_back({x * scale, y * scale, 0.0f});
            mesh.values.push_back(f(x, y));
        }
    std::vector<std::array<int, 3>> tris;
    for (int j = 0; j + 1 < side; ++j)
        for (int i = 0; i + 1 < side; ++i) {
            const int a = j * side + i, b = a + 1, c = a + side + 1, d = a + side;
            const int m = static_cast<int>(mesh.positions.size());
            mesh.positions.push_back(
                (mesh.positions[static_cast<size_t>(a)] + mesh.positions[static_cast<size_t>(c)]) *
                0.5f);
            const auto at = [&](int k) { return mesh.values[static_cast<size_t>(k)]; };
            mesh.values.push_back(centre == Centre::Mean ? 0.25f * (at(a) + at(b) + at(c) + at(d))
                                                         : f(mesh.positions.back().x / scale,
                                                             mesh.positions.back().y / scale));
            for (const auto& [p, q] : {std::pair{a, b}, {b, c}, {c, d}, {d, a}})
                tris.push_back({p, q, m});
        }
    mesh.triangles = WithNeighbours(tris);
    mesh.count = static_cast<int32_t>(tris.size());
    return mesh;
}

TEST_F(ContourTracing, RampDrawsEvenlySpacedLinesInTheContourColours) {
    const GridMesh mesh = MakeGridMesh(21, [](float x, float) { return x; });
    ContourOptions options;
    options.top = 0.95f;
    // The bottom is truncated toward zero: -1.95 gives -1.
    options.bottom = -1.95f;
    options.interval = 0.1f;
    options.lineWidth = 3;
    for (int lineColourMode : {0, 1}) {
        ContourList_c list;
        list.Build(ContourSurface{}, mesh.positions.data(), mesh.values.data(),
                   mesh.triangles.data(), mesh.count, options, 1.0f, -1.0f, 1.0);
        ASSERT_EQ(list.LevelCount(), 20);
        server_test::OperatorDrawing drawing;
        list.Draw(lineColourMode, Point3D{0, 0, 0}, 0, nullptr, mesh.positions.data(),
                  mesh.triangles.data());
        ASSERT_EQ(drawing.lines.size(), 20u) << "one straight run per level";
        for (size_t k = 0; k < drawing.lines.size(); ++k) {
            const auto& line = drawing.lines[k];
            const float level = 0.95f - 0.1f * static_cast<float>(k);
            const int colour = lineColourMode ? (level >= 0 ? 23 : 24) : (level >= 0 ? 25 : 26);
            EXPECT_EQ(line.colour, colour) << level;
            float low = 2.0f, high = -2.0f;
            for (const SGLPoint3& p : line.points) {
                EXPECT_NEAR(p.x, level, 1e-5f);
                low = std::min(low, p.y);
                high = std::max(high, p.y);
            }
            EXPECT_FLOAT_EQ(low, -1.0f);
            EXPECT_FLOAT_EQ(high, 1.0f);
        }
        EXPECT_FALSE(drawing.CallsOf("SetLineWidth(3)").empty());
        // Negative levels over a coloured field are stippled.
        EXPECT_EQ(drawing.CallsOf("SetStipple(1)").size(), lineColourMode ? 10u : 0u);
    }
}

// Three explicit levels with the top at the first, so that the first band
// (from the first level up to the top) is empty.
ContourOptions ExplicitBelowTop() {
    ContourOptions options;
    options.explicitLevels = 1;
    options.fill = 1;
    options.levelCount = 3;
    options.levels[0] = 0.55f;
    options.levels[1] = 0.25f;
    options.levels[2] = -0.35f;
    options.top = 0.55f;
    return options;
}

// The area in the plane that a level's band covers: its whole triangles and
// its pieces.
double BandArea(const GridMesh& mesh, const ContourLevel_c& level) {
    double area = 0.0;
    for (int32_t t : level.WholeTriangles()) {
        const Point3D& a = mesh.positions[static_cast<size_t>(mesh.triangles[6 * t])];
        const Point3D& b = mesh.positions[static_cast<size_t>(mesh.triangles[6 * t + 1])];
        const Point3D& c = mesh.positions[static_cast<size_t>(mesh.triangles[6 * t + 2])];
        area += 0.5 * std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
    }
    const auto& pieces = level.FillTriangles();
    for (size_t k = 0; k + 2 < pieces.size(); k += 3) {
        const Point3D u = pieces[k + 1] - pieces[k];
        const Point3D v = pieces[k + 2] - pieces[k];
        area += 0.5 * std::fabs(u.x * v.y - u.y * v.x);
    }
    return area;
}

TEST_F(ContourTracing, BandsOfARampCoverTheirStrips) {
    const GridMesh mesh = MakeGridMesh(21, [](float x, float) { return x; });
    ContourList_c list;
    list.Build(ContourSurface{}, mesh.positions.data(), mesh.values.data(), mesh.triangles.data(),
               mesh.count, ExplicitBelowTop(), 1.0f, -1.0f, 1.0);
    const double expected[] = {0.0, 0.3 * 2.0, 0.6 * 2.0};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(BandArea(mesh, *list.Level(i)), expected[i], 1e-4) << "band " << i;
}

// The area of the part of a triangle whose linearly interpolated value lies
// between low and high: the triangle clipped by the two bounds in turn.
double AreaBetween(const Point3D (&p)[3], const float (&q)[3], double low, double high) {
    struct Corner {
        double x, y, v;
    };
    std::vector<Corner> polygon;
    for (int k = 0; k < 3; ++k)
        polygon.push_back({p[k].x, p[k].y, q[k]});
    const auto clip = [&](double bound, double sign) {
        std::vector<Corner> kept;
        for (size_t k = 0; k < polygon.size(); ++k) {
            const Corner& a = polygon[k];
            const Corner& b = polygon[(k + 1) % polygon.size()];
            const bool inA = sign * (a.v - bound) >= 0.0;
            const bool inB = sign * (b.v - bound) >= 0.0;
            if (inA)
                kept.push_back(a);
            if (inA != inB) {
                const double t = (bound - a.v) / (b.v - a.v);
                kept.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), bound});
            }
        }
        polygon = kept;
    };
    clip(low, 1.0);
    clip(high, -1.0);
    double area = 0.0;
    for (size_t k = 0; k < polygon.size(); ++k) {
        const Corner& a = polygon[k];
        const Corner& b = polygon[(k + 1) % polygon.size()];
        area += a.x * b.y - b.x * a.y;
    }
    return 0.5 * std::fabs(area);
}

TEST_F(ContourTracing, BandsOfANoisyFieldCoverTheValuesBetweenTheirLevels) {
    // Levels from high to low: every band after the first covers exactly the
    // places whose value lies between its level and the one before, whether
    // levels run past the data, repeat, lie close together or sit below a
    // top of their own.
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    const GridMesh mesh = MakeGridMesh(41, [&](float x, float y) {
        return std::sin(3.0f * x) * std::cos(2.0f * y) + noise(random);
    });
    const auto series = [](float top, float step, int count) {
        std::vector<float> levels;
        for (int k = 0; k < count; ++k)
            levels.push_back(top - step * static_cast<float>(k));
        return levels;
    };
    struct Case {
        const char* name;
        std::vector<float> levels;
        float top;
    };
    std::vector<float> repeated = series(0.9123f, 0.2f, 9);
    repeated.insert(repeated.begin() + 4, repeated[4]);
    const Case cases[] = {
        {"a dozen levels", series(0.9123f, 0.15f, 12), kUnsetFloat},
        {"a top between the first level and the data's highest", series(0.7123f, 0.15f, 10), 0.95f},
        {"levels past both ends of the data", series(1.6123f, 0.3f, 12), kUnsetFloat},
        {"a repeated level", repeated, kUnsetFloat},
        {"fifty close levels", series(1.1123f, 0.045f, 50), kUnsetFloat},
    };
    for (const Case& c : cases) {
        ContourOptions options;
        options.explicitLevels = 1;
        options.fill = 1;
        options.top = c.top;
        options.levelCount = static_cast<int32_t>(c.levels.size());
        std::copy(c.levels.begin(), c.levels.end(), options.levels.begin());
        ContourList_c list;
        list.Build(ContourSurface{}, mesh.positions.data(), mesh.values.data(),
                   mesh.triangles.data(), mesh.count, options, 1.2f, -1.2f, 1.0);
        ASSERT_EQ(list.LevelCount(), static_cast<int>(c.levels.size())) << c.name;
        for (int i = 1; i < list.LevelCount(); ++i) {
            double expected = 0.0;
            for (int32_t t = 0; t < mesh.count; ++t) {
                Point3D p[3];
                float q[3];
                for (int k = 0; k < 3; ++k) {
                    const auto v =
                        static_cast<size_t>(mesh.triangles[6 * static_cast<size_t>(t) + k]);
                    p[k] = mesh.positions[v];
                    q[k] = mesh.values[v];
                }
                expected += AreaBetween(p, q, c.levels[static_cast<size_t>(i)],
                                        c.levels[static_cast<size_t>(i) - 1]);
            }
            EXPECT_NEAR(BandArea(mesh, *list.Level(i)), expected, 1e-4) << c.name << ", band " << i;
        }
    }
}

TEST_F(ContourTracing, BandsDrawTheirWholeTrianglesThenTheirPieces) {
    // Each band draws its whole triangles, then every piece it lists, each
    // moved by the offset, one polygon of three corners apiece.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    const GridMesh mesh = MakeGridMesh(
        9, [&](float x, float y) { return x * y + noise(random); }, 4.0f);
    ContourList_c list;
    list.Build(ContourSurface{}, mesh.positions.data(), mesh.values.data(), mesh.triangles.data(),
               mesh.count, Explicit({0.6f, 0.2f, -0.1f, -0.5f}, 1), 1.5f, -1.5f, 1.0);
    const Point3D offset{0.5f, -0.25f, 2.0f};
    size_t pieces = 0;
    for (int i = 0; i < list.LevelCount(); ++i) {
        const ContourLevel_c& level = *list.Level(i);
        server_test::OperatorDrawing drawing;
        level.DrawFill(mesh.positions.data(), mesh.triangles.data(), offset);
        const std::vector<Point3D> listed = level.FillTriangles();
        const size_t whole = level.WholeTriangles().size();
        ASSERT_EQ(drawing.polygons.size(), whole + listed.size() / 3) << "band " << i;
        for (size_t k = 0; k < listed.size(); ++k) {
            const auto& polygon = drawing.polygons[whole + k / 3];
            ASSERT_EQ(polygon.size(), 3u);
            EXPECT_TRUE(SamePoint(polygon[k % 3], listed[k] + offset)) << "band " << i;
        }
        pieces += listed.size() / 3;
    }
    EXPECT_GT(pieces, 50u);
}

TEST_F(ContourTracing, AListBuiltAgainMatchesANewOne) {
    // One list built again and again, with more and fewer levels, with and
    // without bands, keeps its blocks of points between builds: each build
    // holds what a new list built the same way holds, point for point.
    std::mt19937 random(77);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    const GridMesh mesh = MakeGridMesh(33, [&](float x, float y) {
        return std::sin(3.0f * x) * std::cos(2.0f * y) + noise(random);
    });
    const auto options = [](int count, int fill) {
        ContourOptions o;
        o.explicitLevels = 1;
        o.fill = fill;
        o.levelCount = count;
        for (int k = 0; k < count; ++k)
            o.levels[static_cast<size_t>(k)] = 1.1f - 2.2f * static_cast<float>(k) / count;
        return o;
    };
    struct Case {
        int levels;
        int fill;
    };
    const Case cases[] = {{12, 1}, {50, 1}, {12, 1}, {12, 1}, {40, 0}, {45, 1}, {3, 0}, {50, 1}};
    ContourList_c rebuilt;
    for (const Case c : cases) {
        const ContourOptions o = options(c.levels, c.fill);
        rebuilt.Build(ContourSurface{}, mesh.positions.data(), mesh.values.data(),
                      mesh.triangles.data(), mesh.count, o, 1.5f, -1.5f, 1.0);
        ContourList_c fresh;
        fresh.Build(ContourSurface{}, mesh.positions.data(), mesh.values.data(),
                    mesh.triangles.data(), mesh.count, o, 1.5f, -1.5f, 1.0);
        char name[32];
        std::snprintf(name, sizeof name, "%d levels%s", c.levels, c.fill != 0 ? " with bands" : "");
        ASSERT_EQ(rebuilt.LevelCount(), fresh.LevelCount()) << name;
        size_t pieces = 0;
        for (int i = 0; i < fresh.LevelCount(); ++i) {
            const ContourLevel_c& a = *rebuilt.Level(i);
            const ContourLevel_c& b = *fresh.Level(i);
            ASSERT_EQ(a.Count(), b.Count()) << name << ", level " << i;
            for (int k = 0; k < b.Count(); ++k) {
                const std::vector<Point3D> pa = PointsOf(a.Line(k));
                const std::vector<Point3D> pb = PointsOf(b.Line(k));
                ASSERT_TRUE(std::equal(pa.begin(), pa.end(), pb.begin(), pb.end(), SamePoint))
                    << name << ", level " << i << ", line " << k;
                for (int m = 0; m < b.Line(k)->NormalCount(); ++m)
                    ASSERT_TRUE(PointsEqual(a.Line(k)->Normal(m), b.Line(k)->Normal(m)));
            }
            EXPECT_EQ(a.WholeTriangles(), b.WholeTriangles()) << name << ", level " << i;
            const std::vector<Point3D> pa = a.FillTriangles();
            const std::vector<Point3D> pb = b.FillTriangles();
            ASSERT_EQ(pa.size(), pb.size()) << name << ", level " << i;
            EXPECT_TRUE(std::equal(pa.begin(), pa.end(), pb.begin(), SamePoint)) << name;
            pieces += pb.size();
        }
        EXPECT_EQ(pieces > 0, c.fill != 0) << name;
    }
}

// ---- Joining lines ---------------------------------------------------------------------------

// The lines of one level as the segments of every crossed triangle, taken in
// triangle order and joined one by one by their equal end points.
std::vector<const Polyline_c*> LinesOf(const PolylineSet_c& set) {
    std::vector<const Polyline_c*> lines;
    for (int k = 0; k < set.Count(); ++k)
        lines.push_back(set.Line(k));
    return lines;
}

void JoinOneByOne(const GridMesh& mesh, const ContourLevel_c& level, PolylineSet_c& set) {
    const float l = level.Value();
    for (int32_t t = 0; t < mesh.count; ++t) {
        const int32_t* tri = mesh.triangles.data() + 6 * t;
        Point3D p[3];
        float q[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = mesh.positions[static_cast<size_t>(tri[k])];
            q[k] = mesh.values[static_cast<size_t>(tri[k])];
        }
        if (std::min({q[0], q[1], q[2]}) >= l || std::max({q[0], q[1], q[2]}) < l)
            continue;
        const auto crossing = [&](int a, int b) {
            return tri[a] <= tri[b] ? level.EdgeCrossing(p[a], p[b], q[a], q[b])
                                    : level.EdgeCrossing(p[b], p[a], q[b], q[a]);
        };
        const Point3D i01 = crossing(0, 1), i02 = crossing(0, 2), i12 = crossing(1, 2);
        const auto has = [](const Point3D& x) { return !PointsEqual(x, kNoPoint); };
        Point3D f, g;
        if (has(i01) && has(i02) && !PointsEqual(i01, i02))
            f = i01, g = i02;
        else if (has(i01) && has(i12) && !PointsEqual(i01, i12))
            f = i01, g = i12;
        else if (!has(i01) && has(i02) && has(i12) && !PointsEqual(i02, i12))
            f = i02, g = i12;
        else
            continue;
        Point3D n = Point3D{(p[1] - p[0]).y * (p[2] - p[0]).z - (p[1] - p[0]).z * (p[2] - p[0]).y,
                            (p[1] - p[0]).z * (p[2] - p[0]).x - (p[1] - p[0]).x * (p[2] - p[0]).z,
                            (p[1] - p[0]).x * (p[2] - p[0]).y - (p[1] - p[0]).y * (p[2] - p[0]).x};
        const float length = PointLength(n);
        n = length > 0.0f ? n * (1.0f / length) : Point3D{0, 0, 0};
        set.AddSegment(f, g, n);
    }
}

bool SamePoints(const Point3D& a, const Point3D& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

TEST_F(ContourTracing, LinesAreThoseOfSegmentsJoinedOneByOne) {
    // Where no crossing meets a vertex or another crossing, following the
    // triangles' neighbours gives the very lines, points, normals and order
    // that joining each triangle's segment by its end points gives.
    const GridMesh mesh = MakeGridMesh(
        33, [](float x, float y) { return std::sin(3.1f * x + 0.3f) * std::cos(2.3f * y - 0.1f); },
        7.0f);
    const ContourOptions options =
        Explicit({0.7123f, 0.4567f, 0.2011f, -0.0499f, -0.3003f, -0.6131f});
    ContourList_c list;
    list.Build(ContourSurface{}, mesh.positions.data(), mesh.values.data(), mesh.triangles.data(),
               mesh.count, options, 1.0f, -1.0f, 1.0);
    int lines = 0;
    for (int i = 0; i < list.LevelCount(); ++i) {
        const ContourLevel_c& level = *list.Level(i);
        PolylineSet_c reference(1);
        JoinOneByOne(mesh, level, reference);
        const auto ours = LinesOf(level);
        const auto theirs = LinesOf(reference);
        ASSERT_EQ(ours.size(), theirs.size()) << "level " << level.Value();
        for (size_t k = 0; k < ours.size(); ++k) {
            ASSERT_EQ(ours[k]->Count(), theirs[k]->Count()) << level.Value() << " line " << k;
            ASSERT_EQ(ours[k]->NormalCount(), theirs[k]->NormalCount());
            for (int j = 0; j < ours[k]->Count(); ++j)
                EXPECT_TRUE(SamePoints(ours[k]->Point(j), theirs[k]->Point(j))) << k << " " << j;
            for (int j = 0; j < ours[k]->NormalCount(); ++j)
                EXPECT_TRUE(SamePoints(ours[k]->Normal(j), theirs[k]->Normal(j))) << k << " " << j;
        }
        lines += static_cast<int>(ours.size());
    }
    EXPECT_GT(lines, 12) << "rings and open lines of several levels";
}

TEST_F(ContourTracing, LinesJoinOnlyAcrossEdgesTheTrianglesShare) {
    // A square of four triangles around a centre on the level whose corners
    // lie alternately above and below it: two lines cross the centre, each
    // through the two triangles that share an edge below the level. Lines
    // that merely meet in a point stay apart.
    const std::vector<Point3D> p = {{0, 0, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}};
    const std::vector<float> v = {0.0f, 1.0f, -1.0f, 1.0f, -1.0f};
    auto list = Trace(p, v, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}}, Explicit({0.0f}));
    const ContourLevel_c& level = *list->Level(0);
    ASSERT_EQ(level.Count(), 2);
    for (int k = 0; k < 2; ++k) {
        const Polyline_c& line = *level.Line(k);
        ASSERT_EQ(line.Count(), 3) << k;
        EXPECT_TRUE(SamePoints(line.Point(1), Point3D{0, 0, 0})) << "through the centre";
    }
}

TEST_F(ContourTracing, NeighboursThatDoNotNameEachOtherAreNotJoined) {
    // Two triangles on a common edge: joined when each names the other
    // across it; a one-sided or missing name leaves two lines.
    const std::vector<Point3D> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    const std::vector<float> v = {0.0f, 1.0f, 0.0f, 1.0f};
    struct Case {
        const char* name;
        int32_t firstAcross;  // the first triangle's word for its edge 1-2
        int32_t secondAcross; // the second's word for its edge 0-1
        int lines;
    };
    for (const Case c : {Case{"named both ways", 1, 0, 1}, Case{"named by one", 1, -1, 2},
                         Case{"named by neither", -1, -1, 2}, Case{"named out of range", 7, 0, 2},
                         Case{"named itself", 0, 1, 2}}) {
        triangles = {0, 1, 2, -1, -1, c.firstAcross, 2, 1, 3, c.secondAcross, -1, -1};
        ContourList_c list;
        list.Build(ContourSurface{}, p.data(), v.data(), triangles.data(), 2, Explicit({0.5f}),
                   1.0f, 0.0f, 1.0);
        EXPECT_EQ(list.Level(0)->Count(), c.lines) << c.name;
    }
}

TEST_F(ContourTracing, CrossingsOfEdgesWithAlmostEqualValuesJoin) {
    // Values far from zero that differ little from vertex to vertex, as air
    // pressure in pascals on a fine grid: every cut edge has its crossing,
    // so each level is one straight line across the grid.
    const GridMesh mesh = MakeGridMesh(201, [](float x, float) { return 101325.0f + 2.0f * x; });
    ContourList_c list;
    list.Build(ContourSurface{}, mesh.positions.data(), mesh.values.data(), mesh.triangles.data(),
               mesh.count, Explicit({101326.37f, 101325.21f, 101323.83f}), 101327.0f, 101323.0f,
               1.0);
    for (int i = 0; i < list.LevelCount(); ++i) {
        const ContourLevel_c& level = *list.Level(i);
        ASSERT_EQ(level.Count(), 1) << level.Value();
        const Polyline_c& line = *level.Line(0);
        const float x = (level.Value() - 101325.0f) / 2.0f;
        float low = 2.0f, high = -2.0f;
        for (int k = 0; k < line.Count(); ++k) {
            // Within a cell of the level's place: the values step by
            // 1/128 Pa in single precision.
            EXPECT_NEAR(line.Point(k).x, x, 0.02f);
            low = std::min(low, line.Point(k).y);
            high = std::max(high, line.Point(k).y);
        }
        EXPECT_FLOAT_EQ(low, -1.0f);
        EXPECT_FLOAT_EQ(high, 1.0f);
    }
}

TEST_F(ContourTracing, LinesOfFineSlicesHaveThePeersCountsOfLinesAndPoints) {
    // A bump on a slope over a slice a thousand units wide, its cell centres
    // the mean of their corners, with and without noise; levels spread evenly
    // over the range. The lines and points of one level are those the peers
    // draw on the same triangles: the smooth line crosses the whole slice in
    // one piece, and on the noisy field every crossing near a vertex keeps
    // its point (one went missing where two crossings nearly met).
    struct Case {
        const char* name;
        int side;
        float noise;
        int levels;
        int level;
        float value;
        int lines;
        int points;
    };
    for (const Case c : {Case{"smooth", 500, 0.0f, 50, 36, 0.07325268f, 1, 1824},
                         Case{"noisy", 150, 0.15f, 15, 9, 0.1680513f, 465, 8186}}) {
        std::mt19937 random(12345);
        std::uniform_real_distribution<float> noise(-c.noise, c.noise);
        const GridMesh mesh = MakeGridMesh(
            c.side,
            [&](float x, float y) {
                const float bump = std::exp(-(x * x + y * y) * 2.0f) + 0.3f * x;
                return c.noise > 0.0f ? bump + noise(random) : bump;
            },
            500.0f, Centre::Mean);
        const auto [low, high] = std::minmax_element(mesh.values.begin(), mesh.values.end());
        const float step = (*high - *low) / static_cast<float>(c.levels + 1);
        const float value = *high - step * static_cast<float>(c.level + 1);
        ASSERT_FLOAT_EQ(value, c.value) << c.name;
        auto list = std::make_unique<ContourList_c>();
        list->Build(ContourSurface{}, mesh.positions.data(), mesh.values.data(),
                    mesh.triangles.data(), mesh.count, Explicit({value}), *high, *low, 1.0);
        const ContourLevel_c& level = *list->Level(0);
        EXPECT_EQ(level.Count(), c.lines) << c.name;
        int points = 0;
        for (int k = 0; k < level.Count(); ++k)
            points += level.Line(k)->Count();
        EXPECT_EQ(points, c.points) << c.name;
    }
}

TEST_F(ContourTracing, ALevelThroughVerticesPassesEachOnce) {
    // x on a grid with a column of vertices at 0.5: the line runs through
    // them, each point once, however many triangles meet there.
    const GridMesh mesh = MakeGridMesh(21, [](float x, float) { return x; });
    auto list = std::make_unique<ContourList_c>();
    list->Build(ContourSurface{}, mesh.positions.data(), mesh.values.data(), mesh.triangles.data(),
                mesh.count, Explicit({0.5f}), 1.0f, -1.0f, 1.0);
    ASSERT_EQ(list->Level(0)->Count(), 1);
    const Polyline_c& line = *list->Level(0)->Line(0);
    EXPECT_EQ(line.Count(), 21);
    for (int k = 0; k < line.Count(); ++k) {
        EXPECT_EQ(line.Point(k).x, 0.5f);
        if (k > 0) {
            EXPECT_FALSE(SamePoints(line.Point(k), line.Point(k - 1))) << k;
        }
    }
}

// ---- Labels ----------------------------------------------------------------------------------

TEST_F(ContourTracing, DominantAxisAndAngles) {
    EXPECT_EQ(DominantAxis({0, 0, 0}, {1, 5, 2}), 1);
    EXPECT_EQ(DominantAxis({0, 0, 0}, {1, 5, 2}, 1), 2);
    EXPECT_EQ(DominantAxis({0, 0, 0}, {3, 3, 3}), 0) << "ties go to x";
    EXPECT_FLOAT_EQ(AngleAt({1, 0, 0}, {0, 0, 0}, {0, 1, 0}), 1.5707964f);
    EXPECT_FLOAT_EQ(AngleAt({0, 0, 0}, {0, 0, 0}, {0, 1, 0}), 0.0f);
    // A label on a horizontal surface: no tilt, the text along its span,
    // never upside down.
    for (auto [b, angle] : {std::pair{Point3D{2, 2, 0}, 0.7853982f},
                            {Point3D{-2, 2, 0}, -0.7853982f},
                            {Point3D{0, 2, 0}, 1.5707964f}}) {
        const ContourLabel_t label = MakeContourLabel({0, 0, 1}, {0, 0, 0}, b);
        EXPECT_FLOAT_EQ(label.tilt, 0.0f);
        EXPECT_NEAR(label.angle, angle, 1e-6);
        EXPECT_GT(label.angle, -1.5707964f);
        EXPECT_LE(label.angle, 1.5707964f);
    }
}

// A level of the list whose lines are given.
class LabelLevels : public ContourTracing {
protected:
    ContourLevel_c* AddLine(ContourList_c& list, ContourLevel_c& level,
                            const std::vector<Point3D>& points) {
        for (size_t k = 0; k + 1 < points.size(); ++k)
            level.AddSegment(points[k], points[k + 1], kUp);
        (void)list;
        return &level;
    }
};

TEST_F(LabelLevels, StartAtPointThreeOnLinesOfMoreThanElevenPoints) {
    for (int n : {11, 12}) {
        ContourList_c list;
        ContourLevel_c level(1.0f, &list);
        std::vector<Point3D> points;
        for (int k = 0; k < n; ++k)
            points.push_back({static_cast<float>(k), 0, 0});
        AddLine(list, level, points);
        level.PlaceLabels(2.0f, nullptr, nullptr, 0, 1);
        ASSERT_FALSE(list.Labels().empty()) << n;
        // The first span starts at the start point: its centre lies one text
        // width further on.
        EXPECT_FLOAT_EQ(list.Labels()[0].x, n > 11 ? 4.0f : 1.0f) << n;
    }
}

TEST_F(LabelLevels, LabelsOnOneLineAreTenWidthsApart) {
    ContourList_c list;
    ContourLevel_c level(1.0f, &list);
    std::vector<Point3D> points;
    for (int k = 0; k <= 200; ++k)
        points.push_back({static_cast<float>(k), 0, 0});
    AddLine(list, level, points);
    level.PlaceLabels(3.0f, nullptr, nullptr, 0, 1);
    ASSERT_GE(list.Labels().size(), 3u);
    for (size_t k = 1; k < list.Labels().size(); ++k)
        EXPECT_GE(list.Labels()[k].x - list.Labels()[k - 1].x, 10.0f * 3.0f);
    // A line shorter than three widths gets none.
    ContourList_c shortList;
    ContourLevel_c shortLevel(1.0f, &shortList);
    AddLine(shortList, shortLevel, {{0, 0, 0}, {4, 0, 0}, {8.9f, 0, 0}});
    shortLevel.PlaceLabels(3.0f, nullptr, nullptr, 0, 1);
    EXPECT_TRUE(shortList.Labels().empty());
}

TEST_F(LabelLevels, LabelsKeepAwayFromNeighbouringLevels) {
    ContourList_c list;
    ContourLevel_c level(1.0f, &list);
    ContourLevel_c neighbour(2.0f, &list);
    std::vector<Point3D> line, near;
    for (int k = 0; k <= 40; ++k) {
        line.push_back({static_cast<float>(k), 0, 0});
        // The neighbour comes within 0.3 widths over the first half only.
        near.push_back({static_cast<float>(k), k < 20 ? 0.5f : 5.0f, 0});
    }
    AddLine(list, level, line);
    AddLine(list, neighbour, near);
    level.PlaceLabels(2.0f, &neighbour, nullptr, 0, 1);
    ASSERT_FALSE(list.Labels().empty());
    for (const ContourLabel_t& label : list.Labels())
        EXPECT_GT(label.x, 19.0f);
}

TEST_F(LabelLevels, ACurvedRingGetsExactlyOneLabel) {
    ContourList_c list;
    ContourLevel_c level(1.0f, &list);
    std::vector<Point3D> ring;
    for (int k = 0; k <= 24; ++k) {
        const float a = 6.2831853f * static_cast<float>(k % 24) / 24.0f;
        ring.push_back({10.0f * std::cos(a), 10.0f * std::sin(a), 0});
    }
    AddLine(list, level, ring);
    // Every span of 15 units along a ring of radius 10 is far from straight.
    level.PlaceLabels(15.0f, nullptr, nullptr, 0, 1);
    EXPECT_EQ(list.Labels().size(), 1u);
}

TEST_F(ContourTracing, LabelsOnAParaboloidKeepApartAndNeverOverlap) {
    const std::string font = scratch_.file("contour_even.fnt");
    server_test::WriteEvenFont(font);
    ASSERT_EQ(STFontLoad(font.c_str(), 0), 1);
    STFontSet(0);
    // Scene units: lengths are whole numbers of them.
    const GridMesh mesh = MakeGridMesh(
        41, [](float x, float y) { return x * x + y * y; }, 500.0f);
    ContourOptions options;
    options.top = 1.9f;
    options.bottom = 0.0f;
    options.interval = 0.1f;
    ContourSurface surface;
    surface.extent[0] = 500.0f;
    surface.extent[1] = -500.0f;
    surface.extent[2] = 500.0f;
    surface.extent[3] = -500.0f;
    ContourList_c list;
    list.Build(surface, mesh.positions.data(), mesh.values.data(), mesh.triangles.data(),
               mesh.count, options, 2.0f, 0.0f, 1.0);
    std::remove(font.c_str());
    const auto& labels = list.Labels();
    ASSERT_GT(labels.size(), 5u);
    EXPECT_FLOAT_EQ(list.LabelHeight(), list.LabelUnit());
    STSetSize(list.LabelHeight() * 0.375f);
    for (size_t a = 0; a < labels.size(); ++a) {
        const float width = STTextWidth(labels[a].level->Label());
        // The label lies on its level's line.
        const float r2 =
            (labels[a].x * labels[a].x + labels[a].y * labels[a].y) / (500.0f * 500.0f);
        EXPECT_NEAR(r2, labels[a].level->Value(), 0.02f);
        for (size_t b = 0; b < a; ++b) {
            const float dx = labels[a].x - labels[b].x;
            const float dy = labels[a].y - labels[b].y;
            EXPECT_GE(std::sqrt(dx * dx + dy * dy), 0.999f * width) << a << " " << b;
        }
    }
}

TEST_F(LabelLevels, NoTextWidthPlacesNoLabels) {
    ContourList_c list;
    ContourLevel_c level(1.0f, &list);
    AddLine(list, level, {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}});
    level.PlaceLabels(0.0f, nullptr, nullptr, 0, 1);
    EXPECT_TRUE(list.Labels().empty());
}

} // namespace
