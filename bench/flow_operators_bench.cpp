// Streamlines of a turning flow on a 300 x 300 slice lattice at the two
// densest settings (target: well under a second a frame on one core), and
// the arrows operator over 250,000 points a frame.

#include "server/arrows.h"
#include "server/coordinate_systems.h"
#include "server/data_discrete.h"
#include "server/data_objects.h"
#include "server/data_variables.h"
#include "server/stream_lines.h"

#include "lattice_fixture.h"

#include "sgl/sgl.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Drawing calls that do nothing, so that the operator's own work is measured.
void QuietDrawing() {
    // These assignments replace entries of the global table and nothing here puts the old ones
    // back, so the stubs stay in force after the call.
    SGLTable.SetColor = [](int) {};
    SGLTable.Line = [](float, float, float, float, float, float) {};
    SGLTable.Polyline = [](const SGLPoint3*, int, const SGLPoint3*) {};
    SGLTable.Polygon = [](int, const SGLPoint3*) {};
    SGLTable.Point = [](float, float, float) {};
    SGLTable.GetZStretch = [] { return 1; };
    SGLTable.SetZStretch = [](int) {};
}

// The range argument becomes the density, and each iteration builds a complete set of lines from
// the same surface. The lattice is static because the function runs again for each density and
// while the iteration count is being settled.
void StreamLinesOnTurningFlow(benchmark::State& state) {
    static const lattice_test::Lattice lattice = lattice_test::MakeLattice(300, 300, -1.0f, 1.0f);
    std::vector<float> u, v;
    // The velocity is (-y, x), a counterclockwise turn about the origin whose speed equals the
    // radius: at (0.5, 0) it is (0, 0.5), and at the centre it is zero.
    for (int32_t i = 0; i < lattice.VertexCount(); ++i) {
        u.push_back(-lattice.positions[3 * static_cast<size_t>(i) + 1]);
        v.push_back(lattice.positions[3 * static_cast<size_t>(i)]);
    }
    StreamSurface surface;
    // The surface is given pointers into the lattice and into u and v, so the vectors are filled
    // before data() is taken and must not grow while the surface is in use.
    surface.triangles = lattice.triangles.data();
    surface.triangleCount = lattice.TriangleCount();
    surface.positions = lattice.positions.data();
    surface.vertexCount = lattice.VertexCount();
    surface.components[0] = u.data();
    surface.components[1] = v.data();
    surface.axis = 2;
    // The extents repeat the lattice's range of -1 to 1, the larger value first, and have to
    // change together with the MakeLattice call.
    surface.lengthUnit = StreamLengthUnit(1.0f, -1.0f, 1.0f, -1.0f);
    StreamOptions options = DefaultStreamOptions();
    options.density = static_cast<float>(state.range(0));
    const float up[3] = {0.0f, 0.0f, 1.0f};
    int lines = 0;
    long points = 0;
    for (auto _ : state) {
        // A fresh set in each iteration keeps lines of an earlier build out of the result; its
        // construction and destruction are timed along with Build.
        StreamLineSet_c set;
        set.Build(surface, options, 1.0, up, 1.0f);
        lines = set.Store().LineCount();
        // Starting again from zero makes the counter report the points of one build rather than a
        // sum over the iterations.
        points = 0;
        for (int l = 0; l < lines; ++l)
            points += set.Store().LineAt(l).count;
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = lines;
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(StreamLinesOnTurningFlow)->Arg(1000)->Arg(900)->Unit(benchmark::kMillisecond);

// A discrete data set whose only part used here is its vector's names.
class Stations : public DataDiscrete {
public:
    Stations() : DataDiscrete("stations", nullptr, nullptr, 0) {}
    void GetBounds(float&, float&, float&, float&, float&, float&) override {}
    DataTagRecord* GetTagData(int) override { return nullptr; }
    void ReleaseTagData(int) override {}
    DataLineRecord* GetLineData(int) override { return nullptr; }
    void ReleaseLineData(int) override {}
    // The count is set to zero along with the null result, so a caller that loops over the count
    // reads nothing.
    float* GetLocations(int, int, int& count) override {
        count = 0;
        return nullptr;
    }
    void ReleaseLocations(int, int) override {}
    int GetNumPoints(int, int) override { return 0; }
    float* GetScalarData(int, int) override { return nullptr; }
    void ReleaseScalarData(int, int) override {}
    void GetScalarMaxMinFields(int, int& count, float**, float**) override { count = 0; }
    void ReleaseScalarMaxMinFields(int) override {}
    void GetVectorMaxMinFields(int, int& count, float**, float**) override { count = 0; }
    void ReleaseVectorMaxMinFields(int) override {}
    int GetMaxPoints(int) override { return 0; }
};

// Serves the same points for every frame out of its own vectors. The acquire methods hand out
// pointers into them, so the vectors must be filled before plotting starts.
class Points : public DataObject_c {
public:
    explicit Points(int32_t dataSetId) : DataObject_c("points", 1, ObjectSetOfPoints, dataSetId) {}
    void SaveConfig(RecordFile_c&, int) override {}
    float* AcquireXYZ(int, int) override { return xyz.data(); }
    // The index is not checked and must be 0, 1 or 2.
    float* AcquireValues(int, int variable) override { return values[variable].data(); }
    void ReleaseEdges(int) override {}
    DataEdges_t* AcquireEdges(int) override { return nullptr; }
    int32_t PointCount(int32_t, int) override { return static_cast<int32_t>(xyz.size() / 3); }
    void GetVectorRange(const char*, float* max, float* min) override {
        *max = 40.0f;
        *min = 0.0f;
    }
    // Coordinates are packed as x, y, z for each point, which is why PointCount divides the size
    // by three.
    std::vector<float> xyz;
    std::vector<float> values[3];
};

void ArrowsOverPoints(benchmark::State& state) {
    QuietDrawing();
    Stations stations;
    // The vector below refers to its components by these names, so the spellings must agree.
    for (const char* name : {"u", "v", "w"})
        stations.Scalars().Append(new DataScalar(0, name, "m/s", "", 1, nullptr, -1, 1));
    auto* wind = new DataVector(0, "wind", 1, nullptr, -1);
    wind->xName = "u";
    wind->yName = "v";
    wind->zName = "w";
    stations.Vectors().Append(wind);
    CoordCart_c coord(0, 500, 0, 500, 0, 10);
    // The data set's id ties the points to the stations object that Plot is given later.
    auto* points = new Points(stations.GetId());
    constexpr int kCount = 250000;
    for (int i = 0; i < kCount; ++i) {
        // The index is split into column and row of a 500 by 500 field: point 1234 lies at x =
        // 234, y = 2.
        const float x = static_cast<float>(i % 500);
        const float y = static_cast<float>(i / 500);
        points->xyz.insert(points->xyz.end(), {x, y, 1.0f});
        // Cosine and sine with the same factor give every vector a length of 20, half of the
        // maximum that GetVectorRange reports, while the direction turns by 0.01 radian per point,
        // a full circle in about 628 points.
        points->values[0].push_back(20.0f * std::cos(0.01f * static_cast<float>(i)));
        points->values[1].push_back(20.0f * std::sin(0.01f * static_cast<float>(i)));
        points->values[2].push_back(0.0f);
    }
    auto* arrows = new PointArrows_c("Arrows", points);
    arrows->SetVariableName("wind");
    OperatorOptionWords words{};
    ArrowOptions options;
    options.style = static_cast<int32_t>(state.range(0));
    // The options reach the operator as words, so the style has to be set before they are written.
    WriteOptions(words, options);
    arrows->SetOptions(words);
    PassRecord pass;
    for (auto _ : state)
        arrows->Plot(&stations, "wind", pass, OperatorDrawing);
    // Counts points, not frames, so the reported rate is points per second.
    state.SetItemsProcessed(state.iterations() * kCount);
    delete points;
}
BENCHMARK(ArrowsOverPoints)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
