/*
 * Checks slices cut through a volume at an index or a coordinate: where the plane falls, which
 * values and triangles result, and what is kept between reads. Each test builds a grid whose
 * points and values come from replaceable functions, makes a slice by request, and compares the
 * slice's arrays with the grid's own. The lattice points come first in those arrays, first axis
 * fastest, followed by one centre per cell; the triangles are four to a cell. Cached values follow
 * the grid's stamps and cached ranges its frame list, so a test that swaps a function must change
 * one of these before new data shows.
 */
#include "slice_fixture.h"

#include "server/server_errors.h"

#include "ssclib/nanq.h"

#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace {

using namespace slice_test;

// Every inner edge of a triangle list is shared by exactly two triangles that
// name each other across it; an edge named -1 belongs to one triangle only.
void ExpectMutualNeighbours(const std::vector<SliceTriangle_t>& triangles) {
    // The first pass lists the triangles on each edge, and the second compares those lists with
    // the neighbours the triangles name. The check thus rests on vertices alone and not on the
    // order in which the triangles were made.
    std::map<std::pair<int, int>, std::vector<int>> owners;
    // Neighbouring triangles may run along a shared edge in opposite directions. Ordering the ends
    // gives both the same key.
    auto edge = [](int a, int b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
    // neighbour 0 across A-B, 1 across C-A, 2 across B-C.
    auto ends = [](const SliceTriangle_t& t, int side) {
        const int a = t.vertex[0], b = t.vertex[1], c = t.vertex[2];
        return side == 0   ? std::make_pair(a, b)
               : side == 1 ? std::make_pair(c, a)
                           : std::make_pair(b, c);
    };
    for (size_t t = 0; t < triangles.size(); ++t)
        for (int side = 0; side < 3; ++side) {
            const auto e = ends(triangles[t], side);
            owners[edge(e.first, e.second)].push_back(static_cast<int>(t));
        }
    for (size_t t = 0; t < triangles.size(); ++t) {
        for (int side = 0; side < 3; ++side) {
            const auto e = ends(triangles[t], side);
            const std::vector<int>& sharing = owners[edge(e.first, e.second)];
            const int across = triangles[t].neighbour[side];
            // An edge with one owner lies on the border, where the neighbour must be -1.
            if (sharing.size() == 1) {
                EXPECT_EQ(across, -1) << "triangle " << t << " side " << side;
                continue;
            }
            // A failed ASSERT leaves only this helper; the calling test goes on with its next
            // statement.
            ASSERT_EQ(sharing.size(), 2u) << "edge shared by more than two triangles";
            const int other = sharing[0] == static_cast<int>(t) ? sharing[1] : sharing[0];
            ASSERT_EQ(across, other) << "triangle " << t << " side " << side;
            // The other triangle names this one across the same edge.
            bool back = false;
            // The shared edge can be a different side of the other triangle, so its three sides
            // are searched for the same pair of ends.
            for (int s = 0; s < 3; ++s) {
                const auto f = ends(triangles[static_cast<size_t>(other)], s);
                if (edge(f.first, f.second) == edge(e.first, e.second))
                    back =
                        triangles[static_cast<size_t>(other)].neighbour[s] == static_cast<int>(t);
            }
            EXPECT_TRUE(back) << "triangle " << other << " does not name " << t;
        }
    }
}

// Slider 250 on 11 levels lies at (500 - 250) / 1000 * 10 = 2.5 counted from zero, so levels 2 and
// 3 count half each. The 5 x 4 points are followed by 4 * 3 = 12 centres.
TEST_F(SliceTest, IndexSliceBetweenTwoLevelsAveragesThem) {
    SliceGrid* grid = Grid("Sea", 5, 4, 11);
    Slice_c* slice = Make(Request("Level", grid->GetId(), SliceKindIndex, 2, 250.0));
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->GetObjectClass(), ObjectSlice);
    EXPECT_EQ(slice->FirstCount(grid), 5);
    EXPECT_EQ(slice->SecondCount(grid), 4);
    const std::vector<float> values = Values(slice);
    const std::vector<float> xyz = XYZ(slice);
    ASSERT_EQ(values.size(), 20u + 12u);
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i) {
            const int p = i + 5 * j;
            EXPECT_FLOAT_EQ(values[p],
                            0.5f * (grid->Value(0, i, j, 2, 0) + grid->Value(0, i, j, 3, 0)));
            EXPECT_FLOAT_EQ(xyz[3 * p + 2], 2.5f);
            EXPECT_FLOAT_EQ(xyz[3 * p], static_cast<float>(i));
        }
    // The second scalar is read on its own.
    EXPECT_FLOAT_EQ(Values(slice, 1)[0],
                    -0.5f * (grid->Value(0, 0, 0, 2, 0) + grid->Value(0, 0, 0, 3, 0)));
}

TEST_F(SliceTest, IndexPositionsFollowTheSlider) {
    // Axis 2 through 11 levels: {slider, lo, hi, r}; beyond the grid: error.
    struct Case {
        double slider;
        int lo, hi;
        float r;
        bool fails;
    };
    // The position is (500 - slider) / 100 on these 11 levels. Slider -600 gives 11, one past the
    // end, and is held at plane 10; -1600 gives 21 and is refused. On the last plane hi equals lo,
    // since there is no plane above it.
    const Case cases[] = {{0, 5, 6, 0.0f, false},      {250, 2, 3, 0.5f, false},
                          {-500, 10, 10, 0.0f, false}, {-600, 10, 10, 0.0f, false},
                          {500, 0, 1, 0.0f, false},    {-1600, 0, 0, 0.0f, true}};
    SliceGrid* grid = Grid("Sea", 3, 3, 11);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        const std::string name = "Cut " + std::to_string(n++);
        auto* slice = dynamic_cast<SliceIndex_c*>(
            Make(Request(name.c_str(), grid->GetId(), SliceKindIndex, 2, c.slider)));
        ASSERT_NE(slice, nullptr);
        // The outputs start at -1, a value that no case expects, so one left unwritten is noticed.
        int hi = -1, lo = -1;
        float r = -1.0f;
        // Making the slice succeeds even here. The bad position raises the error later, when it is
        // asked for and again when values are read.
        if (c.fails) {
            EXPECT_THROW(slice->PlanePosition(grid, -1, 0, &hi, &lo, &r), ErrSlice_BadRatio);
            EXPECT_THROW(Values(slice), ErrSlice_BadRatio);
            continue;
        }
        slice->PlanePosition(grid, -1, 0, &hi, &lo, &r);
        EXPECT_EQ(lo, c.lo);
        EXPECT_EQ(hi, c.hi);
        EXPECT_FLOAT_EQ(r, c.r);
    }
    // One point along the cut direction: position 0 on plane 0.
    SliceGrid* flat = Grid("Flat", 3, 3, 1);
    // With a single level there is no interval to divide, so both planes are 0 and r is 0.
    auto* single =
        dynamic_cast<SliceIndex_c*>(Make(Request("Single", flat->GetId(), SliceKindIndex, 2, 0)));
    int hi = -1, lo = -1;
    float r = -1.0f;
    single->PlanePosition(flat, -1, 0, &hi, &lo, &r);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    EXPECT_FLOAT_EQ(r, 0.0f);
}

// The same four heights are used rising and falling. Slider 300 means 100 in both, because the
// range runs from the lowest to the highest coordinate whatever their order: (500 - 300) / 1000 *
// 500.
TEST_F(SliceTest, CoordinateSliceTakesTheFirstBracketingInterval) {
    const float heights[] = {0, 100, 250, 500};
    for (bool decreasing : {false, true}) {
        SCOPED_TRACE(decreasing);
        SliceGrid* grid = Grid(decreasing ? "Down" : "Up", 2, 2, 4);
        grid->point = [&](int i, int j, int k, int) {
            return DataPoint{static_cast<float>(i), static_cast<float>(j),
                             heights[decreasing ? 3 - k : k]};
        };
        auto* slice = dynamic_cast<SliceCoord_c*>(
            Make(Request(decreasing ? "H1" : "H2", grid->GetId(), SliceKindCoordinate, 2, 300.0)));
        ASSERT_NE(slice, nullptr);
        EXPECT_FLOAT_EQ(slice->GetPosition(), 100.0f);
        int hi = -1, lo = -1;
        float r = -1.0f;
        slice->PlanePosition(grid, -1, 0, &hi, &lo, &r);
        if (!decreasing) {
            EXPECT_EQ(lo, 0);
            EXPECT_EQ(hi, 1);
            // 100 ends [0, 100] and also starts [100, 250]. The search stops at the first, which
            // gives r = 1 on plane 0 rather than r = 0 on plane 1.
            EXPECT_FLOAT_EQ(r, 1.0f);
        } else {
            // 500, 250, 100, 0: the first interval holding 100 is [250, 100].
            EXPECT_EQ(lo, 1);
            EXPECT_EQ(hi, 2);
            // Falling heights are handled with the signs reversed: (250 - 100) / (250 - 100) = 1.
            EXPECT_FLOAT_EQ(r, 1.0f);
        }
        for (float z : std::vector<float>{XYZ(slice)[2], XYZ(slice)[5]})
            EXPECT_FLOAT_EQ(z, 100.0f);
    }
}

TEST_F(SliceTest, CoordinateSliceNearTheEndsSnapsAndFarOutsideFails) {
    SliceGrid* grid = Grid("Sea", 2, 2, 3);
    grid->point = [](int i, int j, int k, int) {
        return DataPoint{static_cast<float>(i), static_cast<float>(j), static_cast<float>(10 * k)};
    };
    // Range 0..20, step 0.02: slider 500.5 lies 0.5 steps below 0 and snaps.
    auto* near = dynamic_cast<SliceCoord_c*>(
        Make(Request("Near", grid->GetId(), SliceKindCoordinate, 2, 500.5)));
    EXPECT_FLOAT_EQ(near->GetPosition(), 0.0f);
    auto* top = dynamic_cast<SliceCoord_c*>(
        Make(Request("Top", grid->GetId(), SliceKindCoordinate, 2, -500.6)));
    // Slider -500.6 is 0.6 steps beyond the top, (500 + 500.6) * 0.02 = 20.012, and is drawn back
    // to 20.
    EXPECT_FLOAT_EQ(top->GetPosition(), 20.0f);
    auto* far = dynamic_cast<SliceCoord_c*>(
        Make(Request("Far", grid->GetId(), SliceKindCoordinate, 2, 600)));
    // Slider 600 is 100 steps outside, (500 - 600) * 0.02 = -2. The position is kept as it is, and
    // reading the coordinates fails.
    EXPECT_FLOAT_EQ(far->GetPosition(), -2.0f);
    EXPECT_THROW(XYZ(far), ErrSlice_BadRatio);
}

TEST_F(SliceTest, LatticeTrianglesAreMutualNeighboursAndCloseEveryInnerEdge) {
    // The shapes include a single cell, whose triangles border only each other and the outside,
    // and a strip one cell wide, where each cell has outside edges on both long sides.
    for (auto [nx, ny] : std::vector<std::pair<int, int>>{{2, 2}, {5, 4}, {7, 3}, {2, 9}}) {
        SCOPED_TRACE(nx * 100 + ny);
        SliceGrid* grid = Grid(("G" + std::to_string(nx) + std::to_string(ny)).c_str(), nx, ny, 3);
        Slice_c* slice = Make(Request(("S" + std::to_string(nx) + std::to_string(ny)).c_str(),
                                      grid->GetId(), SliceKindIndex, 2, 0));
        const std::vector<SliceTriangle_t> triangles = Triangles(slice);
        // Four triangles for each cell. A 5 x 4 lattice has 12 cells and so 48 triangles; the
        // last, 47, belongs to cell 47 / 4 = 11 and has centre 20 + 11 = 31.
        ASSERT_EQ(triangles.size(), static_cast<size_t>(4 * (nx - 1) * (ny - 1)));
        ExpectMutualNeighbours(triangles);
        // Every triangle's third vertex is its cell's centre.
        for (size_t t = 0; t < triangles.size(); ++t)
            EXPECT_EQ(triangles[t].vertex[2], nx * ny + static_cast<int>(t / 4));
    }
}

TEST_F(SliceTest, OutlineOfARectangularSliceIsOneClosedLoop) {
    SliceGrid* grid = Grid("Sea", 5, 4, 3);
    Slice_c* slice = Make(Request("Ring", grid->GetId(), SliceKindIndex, 2, 0));
    CapturedLines::Clear();
    slice->DrawOutline();
    const auto lines = CapturedLines::Polylines();
    ASSERT_EQ(lines.size(), 1u);
    const auto& points = lines[0];
    // The four sides are drawn with both of their corners, 5 + 4 + 5 + 4 = 18 points. The four
    // corners appear twice, one of them as the closing point, which leaves 14 distinct ones.
    ASSERT_EQ(points.size(), static_cast<size_t>(2 * (5 + 4)));
    EXPECT_EQ(points.front().x, points.back().x);
    EXPECT_EQ(points.front().y, points.back().y);
    // It walks the border: every step moves to a neighbouring lattice point
    // (or stays, at the corners), and it visits all 14 border points.
    std::set<std::pair<float, float>> visited;
    for (size_t i = 0; i < points.size(); ++i) {
        visited.insert({points[i].x, points[i].y});
        if (i > 0) {
            // The sum of the x and y steps is 1 along a side and 0 where a corner repeats. A
            // diagonal step would give 2 and fail.
            EXPECT_LE(std::fabs(points[i].x - points[i - 1].x) +
                          std::fabs(points[i].y - points[i - 1].y),
                      1.0f);
        }
    }
    EXPECT_EQ(visited.size(), 14u);
    float xmax, xmin, ymax, ymin;
    // The maximum comes before the minimum for each axis in the argument list.
    slice->OutlineRange(&xmax, &xmin, &ymax, &ymin);
    EXPECT_EQ(xmax, 4.0f);
    EXPECT_EQ(xmin, 0.0f);
    EXPECT_EQ(ymax, 3.0f);
    EXPECT_EQ(ymin, 0.0f);
}

TEST_F(SliceTest, CellCentresAverageByTheRulesOfValidCorners) {
    // Corner values of one cell a=(0,0), b=(1,0), c=(1,1), d=(0,1).
    const float nan = NANQ_c::NaN.f;
    // The first float beyond the limit of valid data: missing.
    const float tooLarge = std::nextafter(9.95e36f, INFINITY);
    struct Case {
        float a, b, c, d, centre;
    };
    // In the two saddle cases neither diagonal's mean is 3: the first has (4 + 5) / 2 = 4.5 and (1
    // + 2) / 2 = 1.5. Only the mean of all four corners gives the expected centre.
    const Case cases[] = {
        {4, 1, 5, 2, 3.0f},                               // saddle: a, c above b, d: mean of four
        {1, 4, 2, 5, 3.0f},                               // saddle the other way
        {1, 2, 4, 3, 2.5f},                               // |b - d| = 1 < |a - c| = 3: (b + d) / 2
        {1, 2, 3, 6, 2.0f},                               // |b - d| = 4 > |a - c| = 2: (a + c) / 2
        {1, 2, 3, 2, 2.0f},                               // equal differences: (a + c) / 2
        {1, 2, 3, nan, 2.0f},                             // three valid: their mean
        {1, 2, tooLarge, 3, 2.0f}, {1, nan, 3, nan, nan}, // two valid: none
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        SliceGrid* grid = Grid(("C" + std::to_string(n)).c_str(), 2, 2, 1);
        // The lambda copies the case, because the grid keeps the function after this pass of the
        // loop. Corners run round the cell, so d sits at i = 0, j = 1 and c at i = 1, j = 1.
        grid->value = [c](int i, int j, int, int) {
            return i == 0 ? (j == 0 ? c.a : c.d) : (j == 0 ? c.b : c.c);
        };
        Slice_c* slice = Make(
            Request(("Cell " + std::to_string(n++)).c_str(), grid->GetId(), SliceKindIndex, 2, 0));
        // The cell has four lattice points, numbered 0 to 3, so its centre is value 4.
        const float centre = Values(slice)[4];
        // NaN is unequal to itself, so the missing centre needs a test of its own.
        if (std::isnan(c.centre))
            EXPECT_TRUE(std::isnan(centre));
        else
            EXPECT_FLOAT_EQ(centre, c.centre);
    }
}

TEST_F(SliceTest, ValuesAreCachedPerFrameAndRebuiltWhenTheStampChanges) {
    SliceGrid* grid = Grid("Sea", 3, 3, 3, {0.0, 3600.0});
    Slice_c* slice = Make(Request("Mid", grid->GetId(), SliceKindIndex, 2, 0));
    const float first = Values(slice)[0];
    // The fixture counts its reads, which shows a cached answer apart from a fresh one that
    // happens to be equal.
    const int reads = grid->valueReads;
    EXPECT_EQ(Values(slice)[0], first);
    EXPECT_EQ(grid->valueReads, reads);
    // The stamp of frame 0 is what tells the slice that its values are out of date. With the new
    // function alone, the cached values would still be returned.
    grid->stamps[0] = 2.0;
    grid->value = [](int, int, int, int) { return 7.0f; };
    EXPECT_EQ(Values(slice)[0], 7.0f);
    EXPECT_EQ(grid->valueReads, reads + 1);
    // Coordinates of a fixed geometry are read once.
    const int coordinateReads = grid->coordinateReads;
    XYZ(slice);
    XYZ(slice);
    // At most one read is allowed for the two calls, since the coordinates may or may not have
    // been read already.
    EXPECT_LE(grid->coordinateReads, coordinateReads + 1);
}

// Centres are computed on demand and stored behind the lattice values in one block. The risk is in
// the refresh: once the lattice has been refilled, centres made from the old data must not be
// handed out.
TEST_F(SliceTest, CellCentreValuesAreMadeWhenAnOperatorAsksAndAgainForNewData) {
    SliceGrid* grid = Grid("Sea", 4, 3, 3, {0.0, 3600.0});
    grid->value = [](int i, int j, int, int) { return float(i + 10 * j); };
    Slice_c* slice = Make(Request("Mid", grid->GetId(), SliceKindIndex, 2, 0));
    const int key = slice->DataSetIndex(grid->GetId());
    const int32_t lattice = slice->GridPointCount(grid);
    ASSERT_EQ(lattice, 12);
    // The lattice alone first; the centres when asked, from the same block.
    const float* values = slice->AcquireValues(key, 0);
    // Point 5 is 1 + 4 * 1, so i = 1 and j = 1, and the value is 1 + 10 = 11.
    EXPECT_EQ(values[5], 11.0f);
    slice->ReleaseValues(key, 0);
    const float* full = slice->AcquireValuesWithCentres(key, 0);
    // The block has room for the centres from the start, so asking for them does not move the
    // values.
    EXPECT_EQ(full, values);
    // Cell (1, 0) between 1, 2, 12, 11: the diagonals differ alike.
    EXPECT_FLOAT_EQ(full[lattice + 1], 6.5f);
    slice->ReleaseValues(key, 0);
    // New data: the same block is filled again, and the centres follow.
    grid->stamps[0] = 2.0;
    grid->value = [](int i, int j, int, int) { return float(2 * i + 20 * j); };
    values = slice->AcquireValues(key, 0);
    // This read refreshes the lattice without asking for centres: 2 * 1 + 20 * 1 = 22. The old
    // centres are still to be replaced at this point.
    EXPECT_EQ(values[5], 22.0f);
    slice->ReleaseValues(key, 0);
    const std::vector<float> all = Values(slice);
    // Corners 2, 4, 24 and 22 give 13; a stale centre would still read 6.5.
    EXPECT_FLOAT_EQ(all[static_cast<size_t>(lattice) + 1], 13.0f);
    // There are 3 cells to a row, so the centre of cell (i, j) is i + 3 * j places after the
    // lattice. It lies half a cell on in both directions, which adds 1 and 10.
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(all[static_cast<size_t>(lattice + i + 3 * j)],
                            float(2 * i + 1 + 20 * j + 10))
                << i << " " << j;
}

TEST_F(SliceTest, ReadOutOfPointsAndTrianglesOfAVerticalSlice) {
    // A J-plane (axis 1) at 2.5 of 6 points; m = 5 along I.
    SliceGrid* grid = Grid("Sea", 5, 6, 3);
    Slice_c* slice = Make(Request("Wall", grid->GetId(), SliceKindIndex, 1, 0));
    IJKRow_t rows[3];
    slice->GetIJKdata(7, rows);
    // Point 7 is 2 + 5 * 1, so I = 2 and K = 1 from zero, shown as 3 and 2. J is the plane itself,
    // 2.5 from zero and 3.5 from one.
    EXPECT_FLOAT_EQ(rows[0].value, 3.0f);
    EXPECT_FLOAT_EQ(rows[1].value, 3.5f);
    EXPECT_FLOAT_EQ(rows[2].value, 2.0f);
    EXPECT_STREQ(static_cast<const char*>(rows[0].name), "I-index");
    EXPECT_STREQ(static_cast<const char*>(rows[2].description), "'K' dataset index");
    // Triangle 0: the lower edge of cell (0, 0), at the triangle's centre, a sixth of a cell
    // inwards.
    slice->GetIJKdata(15, rows);
    EXPECT_FLOAT_EQ(rows[0].value, 1.5f);
    EXPECT_FLOAT_EQ(rows[2].value, 1.0f + 1.0f / 6.0f);
    // 4 * 2 = 8 cells give 32 triangles after the 15 points, so this is the first element past the
    // end.
    slice->GetIJKdata(15 + 8 * 4, rows);
    EXPECT_TRUE(std::isnan(rows[0].value));
    // Point and triangle centroids; NaN past the triangles.
    float xyz[3];
    slice->GetDataXYZ(15, xyz);
    EXPECT_FLOAT_EQ(xyz[0], (0.0f + 1.0f + 0.5f) / 3.0f);
    slice->GetDataXYZ(15 + 8 * 4, xyz);
    EXPECT_TRUE(std::isnan(xyz[0]));
    // The value at point 7 is the mean of J planes 2 and 3 at I = 2, K = 1.
    EXPECT_FLOAT_EQ(slice->GetValueAt(0, 0, 7),
                    0.5f * (grid->Value(0, 2, 2, 1, 0) + grid->Value(0, 2, 3, 1, 0)));
}

TEST_F(SliceTest, RangesComeFromTheMaxMinFieldsAndAreKeptUntilFramesChange) {
    SliceGrid* grid = Grid("Sea", 3, 3, 5, {0.0, 3600.0, 7200.0});
    // Slider 500 is level 0 and -500 is level 4, so the two slices have clearly different ranges.
    Slice_c* low = Make(Request("Low", grid->GetId(), SliceKindIndex, 2, 500));
    Slice_c* high = Make(Request("High", grid->GetId(), SliceKindIndex, 2, -500));
    low->SetScaling(1);
    float max = 0, min = 0;
    low->GetScalarRange("T", &max, &min);
    // With scaling 1 the range belongs to this slice alone, but it spans the frames: the maximum
    // is taken from frame 2 and the minimum from frame 0.
    EXPECT_FLOAT_EQ(max, grid->Value(0, 2, 2, 0, 2));
    EXPECT_FLOAT_EQ(min, grid->Value(0, 0, 0, 0, 0));
    // Over all slices.
    low->SetScaling(0);
    low->GetScalarRange("T", &max, &min);
    // With scaling 0 the maximum comes from level 4, which only the other slice holds.
    EXPECT_FLOAT_EQ(max, grid->Value(0, 2, 2, 4, 2));
    EXPECT_FLOAT_EQ(min, grid->Value(0, 0, 0, 0, 0));
    high->SetScaling(0);
    EXPECT_THROW(high->GetScalarRange("Nothing", &max, &min), ErrSlice_NoMaxMin);
    // The vector W = (T, S, none): length of the maxima vs the minima.
    high->GetVectorRange("W", &max, &min);
    EXPECT_EQ(min, 0.0f);
    EXPECT_GT(max, 0.0f);
    // A new frame makes the range be computed again.
    const float kept = grid->Value(0, 2, 2, 0, 2);
    // The expected old maximum has to be taken before this line replaces the function. From here
    // on each frame holds one value: 0, 5, 10 and, once added, 15.
    grid->value = [](int, int, int, int frame) { return 5.0f * frame; };
    low->SetScaling(1);
    low->GetScalarRange("T", &max, &min);
    EXPECT_FLOAT_EQ(max, kept);
    const double times[] = {0.0, 3600.0, 7200.0, 10800.0};
    // The changed frame list is what drops the kept range. The new maximum is 5 * 3 = 15, from the
    // added frame.
    grid->GetFrameList()->SetTimes(4, times);
    low->GetScalarRange("T", &max, &min);
    EXPECT_FLOAT_EQ(max, 15.0f);
}

TEST_F(SliceTest, HorizontalColumnsHoldEveryLevel) {
    SliceGrid* grid = Grid("Sea", 4, 3, 20);
    Slice_c* slice = Make(Request("Floor", grid->GetId(), SliceKindIndex, 2, 0));
    float column[200];
    int count = 0;
    const int scalarId = grid->Scalars()[0]->GetId();
    ASSERT_EQ(slice->GetColumn(scalarId, 5, column, &count, 200), 1);
    EXPECT_EQ(count, 20);
    // Point 5 on a 4 x 3 lattice is (1, 1), and the column holds that point's value at each of the
    // 20 levels, although the slice itself lies between two of them.
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(column[k], grid->Value(0, 1, 1, k, 0));
    // The last argument is the room in the array. A column longer than that is cut short, and the
    // call still returns 1.
    ASSERT_EQ(slice->GetColumn(scalarId, 5, column, &count, 5), 1);
    EXPECT_EQ(count, 5);
    // A triangle of an inner cell: the column of its edge and centre.
    ASSERT_EQ(slice->GetColumn(scalarId, 12 + 0, column, &count, 200), 1);
    // 3 * 2 cells give 24 triangles after the 12 points, so element 36 does not exist and the call
    // returns 0.
    EXPECT_EQ(slice->GetColumn(scalarId, 12 + 24, column, &count, 200), 0);
}

} // namespace

namespace {

using namespace slice_test;

TEST_F(SliceTest, ThePlaneOfAnIndexSliceIsComputedOnceFromThreeCorners) {
    SliceGrid* grid = Grid("Sea", 4, 3, 6);
    Slice_c* slice = Make(Request("Level", grid->GetId(), SliceKindIndex, 2, 0));
    const float* plane = slice->GetPlane();
    // The normal may point either way along z, so its size is tested here and the distance below
    // is divided by it. Slider 0 on 6 levels lies at 5 / 2 = 2.5.
    EXPECT_FLOAT_EQ(std::fabs(plane[2]), 1.0f);
    EXPECT_FLOAT_EQ(plane[0], 0.0f);
    EXPECT_FLOAT_EQ(plane[1], 0.0f);
    EXPECT_FLOAT_EQ(plane[3] / plane[2], 2.5f);
    // Kept: later reads of other coordinates do not move it.
    grid->point = [](int i, int j, int k, int) {
        return DataPoint{static_cast<float>(i), static_cast<float>(k), static_cast<float>(j)};
    };
    EXPECT_EQ(slice->GetPlane()[3], plane[3]);
}

TEST_F(SliceTest, VerticalColumnsRunAlongTheSlicesSecondAxis) {
    SliceGrid* grid = Grid("Sea", 5, 6, 7);
    Slice_c* slice = Make(Request("Wall", grid->GetId(), SliceKindIndex, 1, 500));
    const int scalarId = grid->Scalars()[0]->GetId();
    float column[16];
    int count = 0;
    // Point 3 of the J = 0 plane: column I = 3 through every K.
    ASSERT_EQ(slice->GetColumn(scalarId, 3, column, &count, 16), 1);
    ASSERT_EQ(count, 7);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(column[k], grid->Value(0, 3, 0, k, 0));
    // Triangle 1 of cell (0, 0) stands on the cell's right edge (I = 1) and
    // triangle 0 on its lower edge: both are between columns 0 and 1.
    const int points = 5 * 7;
    ASSERT_EQ(slice->GetColumn(scalarId, points + 0, column, &count, 16), 1);
    // The centre of triangle 0 is half way between I = 0 and I = 1, so the two columns count
    // equally.
    EXPECT_FLOAT_EQ(column[2], 0.5f * (grid->Value(0, 0, 0, 2, 0) + grid->Value(0, 1, 0, 2, 0)));
    // 4 * 6 cells give 96 triangles after the 35 points, which makes this the first element past
    // the end.
    EXPECT_EQ(slice->GetColumn(scalarId, points + 4 * 4 * 6, column, &count, 16), 0);
    // A scalar id that the grid does not have is answered with 0 rather than an exception.
    EXPECT_EQ(slice->GetColumn(-12345, 3, column, &count, 16), 0);
}

} // namespace
