#include "listed_operators.h"
#include "object_kinds_fixture.h"
#include "slice_fixture.h"

#include "map_text.h"
#include "server/draped_lines.h"
#include "server/map_object.h"
#include "server/object_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

using map_test::Group;

using map_test::Tilt;

class MapsOnSlices : public slice_test::SliceTest {
protected:
    void SetUp() override {
        SliceTest::SetUp();
        InstallMaps();
        server_test::UseObjectKinds({ObjectMap, ObjectParticles, ObjectSetOfPoints, ObjectSlice});
        server_test::UseOperatorKinds({OperatorLabels, OperatorShowTags, OperatorParticles,
                                       OperatorMap, OperatorProjectGeometry});
    }
    void TearDown() override {
        SliceTest::TearDown();
        SetOperatorKinds({});
        SetObjectKinds({});
    }
};

TEST_F(MapsOnSlices, DrapedPointsLieOnATiltedSlice) {
    // A flat grid over the cube's -400..400 whose surface is tilted; its only
    // level is the slice.
    slice_test::SliceGrid* grid = Grid("Tilted", 21, 21, 1);
    grid->point = [](int i, int j, int, int) {
        const float x = -400.0f + 40.0f * i;
        const float y = -400.0f + 40.0f * j;
        return DataPoint{x, y, Tilt(x, y)};
    };
    Slice_c* slice = Make(slice_test::Request("Ground", grid->GetId(), SliceKindIndex, 2, 0));
    ASSERT_NE(slice, nullptr);

    // A Cartesian map over 0..1000 fills the cube's -450..450: a diagonal
    // across the slice, a line that leaves it and comes back, one outside it.
    std::string text = Group(0, "SECTION") + Group(2, "ENTITIES");
    auto polyline = [&text](std::initializer_list<std::pair<double, double>> points) {
        text += Group(0, "POLYLINE") + Group(70, "0");
        for (const auto& [x, y] : points)
            text +=
                Group(0, "VERTEX") + Group(10, std::to_string(x)) + Group(20, std::to_string(y));
        text += Group(0, "SEQEND");
    };
    polyline({{0, 0}, {100, 120}, {900, 880}, {1000, 1000}});
    polyline({{300, 500}, {700, 520}, {990, 530}, {700, 560}, {320, 580}});
    polyline({{990, 20}, {995, 40}});
    text += Group(0, "ENDSEC") + Group(0, "EOF");
    const std::string path = scratch_.file("drape.dxf");
    std::ofstream(path) << text;
    DataFile* file = LoadDataFile({kFileMap, path, 9});
    ASSERT_NE(file, nullptr);
    auto* map = dynamic_cast<MapObject_c*>(file->Classes()[0]->dataSets[0]->AttachedObjects()[0]);
    ASSERT_NE(map, nullptr);

    DrapedLineStore_c store;
    map->Drape(slice, grid, store);
    // The diagonal once; the second line twice (it leaves the slice past
    // x = 400 and comes back); the third never.
    ASSERT_EQ(store.LineCount(), 3);
    int points = 0;
    for (int l = 0; l < store.LineCount(); ++l) {
        const DrapedLineStore_c::Line& line = store.LineAt(l);
        EXPECT_EQ(line.colour, 19);
        for (int p = 0; p < line.count; ++p) {
            const float* xyz = line.first + 3 * p;
            EXPECT_NEAR(xyz[2], Tilt(xyz[0], xyz[1]), 1e-4f) << xyz[0] << " " << xyz[1];
            EXPECT_LE(std::fabs(xyz[0]), 400.01f);
            EXPECT_LE(std::fabs(xyz[1]), 400.01f);
            ++points;
        }
    }
    // Every cell edge the diagonal crosses adds a point.
    EXPECT_GT(store.LineAt(0).count, 40);
    EXPECT_GT(points, 60);
}

} // namespace
