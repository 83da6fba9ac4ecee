// The read-outs of a picked isosurface triangle: the value of a variable at
// the triangle's centre and its fractional grid indices, interpolated in the
// data set's grid, and the grid hold the probe keeps while it lives.

#include "object_model_fixture.h"

#include "server/data_objects.h"
#include "server/isosurface.h"
#include "server/object_config.h"
#include "server/object_names.h"
#include "server/operators.h"

#include "link/command_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The linear field the read-outs are checked against, in the grid's own
// coordinates.
float LinearField(float x, float y, float z) {
    return 2.0f * x - 3.0f * y + 0.5f * z + 7.0f;
}

class IsosurfaceProbe : public model_test::ObjectModelTest {
protected:
    // A 9^3 grid whose nodes stand at (i - 100, j, k) without a frame list,
    // a sphere of radius 3 about its centre as the surface of variable 0,
    // and then the linear field as the values every variable reads.
    void MakeSurface() {
        const std::string path = scratch_.file("data.txt");
        model_test::WriteDataFile(path, {"grid g class=c scalars=T,S"});
        ASSERT_NE(Load(path, 1), nullptr);
        for (int i = 0; i < DataSet::All().Count(); ++i)
            if (auto* g = dynamic_cast<model_test::TestGrid*>(DataSet::All()[i]))
                grid_ = g;
        ASSERT_NE(grid_, nullptr);
        const int n = 9;
        grid_->nx = grid_->ny = grid_->nz = n;
        const float bounds[6] = {-92.0f, -100.0f, 8.0f, 0.0f, 8.0f, 0.0f};
        std::copy(bounds, bounds + 6, grid_->bounds);
        grid_->values = std::make_unique<DataValues_c>(n, n, n);
        const float c = (n - 1) * 0.5f;
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    grid_->values->At(i, j, k) =
                        (i - c) * (i - c) + (j - c) * (j - c) + (k - c) * (k - c);
        BackMessages();

        CreateObjectCmd request;
        request.name = "Iso";
        request.objectClass = ObjectIsosurface;
        request.dataClassId = grid_->GetDataClass()->GetId();
        request.dataSetId = grid_->GetId();
        object_ = dynamic_cast<GridIsosurface*>(CreateObject(request));
        ASSERT_NE(object_, nullptr);
        object_->variable = 0;
        object_->isoValue = 9.0f;
        int vertices = 0;
        object_->GetIsoData(&vertices, &triangles_);
        object_->ReleaseIsoData();
        ASSERT_GT(triangles_, 50);

        // The surface stays cached (the update time is unchanged) while the
        // values now follow the linear field.
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    grid_->values->At(i, j, k) = LinearField(i - 100.0f, j, k);
    }

    int Count(const std::vector<std::string>& calls, const std::string& what) const {
        return static_cast<int>(
            std::count_if(calls.begin(), calls.end(),
                          [&](const std::string& c) { return c.rfind(what, 0) == 0; }));
    }
    // Coordinates acquired and not given back.
    int GridHolds() const {
        return Count(grid_->coordinateCalls, "get ") - Count(grid_->coordinateCalls, "release ");
    }
    int GridAcquires() const { return Count(grid_->coordinateCalls, "get "); }

    model_test::TestGrid* grid_ = nullptr;
    GridIsosurface* object_ = nullptr;
    int triangles_ = 0;
};

TEST_F(IsosurfaceProbe, ValueAndIndicesAtTriangleCentresFollowALinearField) {
    MakeSurface();
    const int step = triangles_ / 23 + 1;
    int checked = 0;
    for (int t = 0; t < triangles_; t += step) {
        float centre[3];
        object_->GetDataXYZ(t, centre);
        ASSERT_FALSE(std::isnan(centre[0])) << t;
        const float expected = LinearField(centre[0], centre[1], centre[2]);
        EXPECT_NEAR(object_->GetValueAt(0, 0, t), expected, 2e-4f * std::fabs(expected) + 1e-4f)
            << "triangle " << t;
        // The second variable reads the same values.
        EXPECT_NEAR(object_->GetValueAt(0, 1, t), expected, 2e-4f * std::fabs(expected) + 1e-4f);

        IJKRow_t rows[3];
        object_->GetIJKdata(t, rows);
        EXPECT_NEAR(rows[0].value, centre[0] + 100.0f + 1.0f, 1e-4f) << "triangle " << t;
        EXPECT_NEAR(rows[1].value, centre[1] + 1.0f, 1e-4f);
        EXPECT_NEAR(rows[2].value, centre[2] + 1.0f, 1e-4f);
        ++checked;
    }
    EXPECT_GE(checked, 20);

    IJKRow_t rows[3];
    object_->GetIJKdata(0, rows);
    const char* names[3] = {"I-index", "J-index", "K-index"};
    const char* descriptions[3] = {"'I' dataset index", "'J' dataset index", "'K' dataset index"};
    for (int n = 0; n < 3; ++n) {
        EXPECT_STREQ(static_cast<const char*>(rows[n].name), names[n]);
        EXPECT_STREQ(static_cast<const char*>(rows[n].units), "N/A");
        EXPECT_STREQ(static_cast<const char*>(rows[n].description), descriptions[n]);
    }
}

TEST_F(IsosurfaceProbe, TheProbeHoldsTheGridOnceAndGivesItBack) {
    MakeSurface();
    const int before = GridHolds();
    EXPECT_EQ(before, 0);

    // The first read-out of a triangle takes the grid once and keeps it.
    object_->GetValueAt(0, 0, 3);
    EXPECT_EQ(GridHolds(), before + 1);
    const int acquires = GridAcquires();
    // The same triangle again, by either read-out: the same interpolator.
    object_->GetValueAt(0, 0, 3);
    IJKRow_t rows[3];
    object_->GetIJKdata(3, rows);
    EXPECT_EQ(GridAcquires(), acquires);
    EXPECT_EQ(GridHolds(), before + 1);

    // Another triangle: the old hold goes back before the new one is taken.
    object_->GetIJKdata(10, rows);
    EXPECT_EQ(GridAcquires(), acquires + 1);
    EXPECT_EQ(GridHolds(), before + 1);

    // A new surface (now of the linear field: a plane through the grid's
    // middle) drops the probe and its hold.
    object_->isoValue = LinearField(-96.0f, 4.0f, 4.0f);
    int vertices = 0, triangles = 0;
    object_->GetIsoData(&vertices, &triangles);
    object_->ReleaseIsoData();
    ASSERT_GT(triangles, 10);
    EXPECT_EQ(GridHolds(), before);
    // Triangle 10 of the new surface lies elsewhere: a new probe, right
    // there.
    float centre[3];
    object_->GetDataXYZ(10, centre);
    const float expected = LinearField(centre[0], centre[1], centre[2]);
    EXPECT_NEAR(object_->GetValueAt(0, 0, 10), expected, 2e-4f * std::fabs(expected) + 1e-4f);
    EXPECT_EQ(GridHolds(), before + 1);

    // Removing the object gives the grid back.
    RemoveObject(object_->GetId());
    object_ = nullptr;
    EXPECT_EQ(GridHolds(), before);
}

TEST_F(IsosurfaceProbe, ReadOutsWithoutAPointOrValuesAreNaN) {
    MakeSurface();
    struct Case {
        const char* what;
        int variable;
        int32_t index;
    };
    const Case cases[] = {
        {"index past the last triangle", 0, 1 << 20},
        {"negative index", 0, -1},
        {"negative variable", -1, 0},
        {"variable past the last", 7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(std::isnan(object_->GetValueAt(0, c.variable, c.index))) << c.what;
        IJKRow_t rows[3];
        object_->GetIJKdata(c.index, rows);
        if (c.index < 0 || c.index >= triangles_) {
            for (int n = 0; n < 3; ++n)
                EXPECT_TRUE(std::isnan(rows[n].value)) << c.what;
        }
    }
    // A data set that yields no values.
    grid_->values.reset();
    EXPECT_TRUE(std::isnan(object_->GetValueAt(0, 0, 0)));
    // No variable chosen: no surface, no point.
    object_->variable = -1;
    IJKRow_t rows[3];
    object_->GetIJKdata(0, rows);
    EXPECT_TRUE(std::isnan(rows[0].value));
    EXPECT_STREQ(static_cast<const char*>(rows[0].name), "I-index");
    // Every hold but the probe's went back.
    EXPECT_LE(GridHolds(), 1);
}

} // namespace
