// Pick latency of a scene of 1,000,000 triangles in an off-screen window of
// the OSMesa back end: one element pick (a selection-mode redraw of every
// triangle with its two names, answered by the back end on the CPU) against
// the same triangles and names through OpenGL's own selection mode in the
// same context, with the hit records of both counted; one ground pick (the
// refinement passes of the 10 x 10 plane grid); and the two together, as a
// click with the sounding or the location tool costs. Both sides run on one
// thread. The Fresh cases make one pick each, as the first of a process
// (bench/fresh_runs.py starts a process for each). Target: an element pick
// under 100 ms.

#include "server/coordinate_systems.h"
#include "server/data_objects.h"
#include "server/object_data_sets.h"
#include "server/picking.h"

#include "sgl/sgl.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kTriangles = 1000000;
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// Triangles as a picked object draws them: each its own element.
class TriangleSoup : public DataObject_c {
public:
    TriangleSoup() : DataObject_c("soup", 0, ObjectIsosurface, 1) {
        std::mt19937 random(29);
        std::uniform_real_distribution<float> place(-170.0f, 170.0f);
        std::uniform_real_distribution<float> height(-50.0f, 50.0f);
        points_.reserve(3 * kTriangles);
        for (int t = 0; t < kTriangles; ++t) {
            const float x = place(random), y = place(random), z = height(random);
            points_.push_back({x, y, z});
            points_.push_back({x + 2.0f, y, z});
            points_.push_back({x + 1.0f, y + 1.7f, z});
        }
    }
    void SaveConfig(RecordFile_c&, int) override {}
    float* AcquireXYZ(int, int) override { return nullptr; }
    float* AcquireValues(int, int) override { return nullptr; }
    void ReleaseEdges(int) override {}
    DataEdges_t* AcquireEdges(int) override { return nullptr; }
    int32_t PointCount(int32_t, int) override { return 3 * kTriangles; }
    void DrawForPick(PassRecord&) override {
        PickName_c names;
        for (int t = 0; t < kTriangles; ++t) {
            names.SetElement(t);
            SGLPolygon(3, &points_[3 * static_cast<size_t>(t)]);
        }
    }
    const std::vector<SGLPoint3>& Points() const { return points_; }
    void GetDataXYZ(int32_t index, float xyz[3]) override {
        const SGLPoint3& p = points_[3 * static_cast<size_t>(index)];
        xyz[0] = p.x;
        xyz[1] = p.y;
        xyz[2] = p.z;
    }

private:
    std::vector<SGLPoint3> points_;
};

// One data set (id 1) that every object is attached to.
void InstallDataSet() {
    ObjectDataSetServices services{};
    services.kind = [](int32_t) { return DataSetKind::Gridded; };
    services.attachObject = [](int32_t, DataObject_c*) {};
    services.detachObject = [](int32_t, DataObject_c*) {};
    services.currentFrameId = [](int32_t, const char*, int32_t) { return int32_t{0}; };
    services.attachFrameUser = [](int32_t) {};
    services.detachFrameUser = [](int32_t) {};
    SetObjectDataSets(services);
}

struct Scene {
    Scene() {
        setenv("LP_NUM_THREADS", "1", 0);
        SGLInitGraphics();
        SGLSetZStretch(0);
        SGLOpenWindow(1, 0, 0, kWidth, kHeight, 0, 0);
        SGLSetWindow(1);
        SGLResetModelMatrix();
        SGLRotate(-40.0f, 'x');
        InstallDataSet();
        soup = new TriangleSoup();
    }
    TriangleSoup* soup;
    CoordCart_c coord{-1000, 1000, -1000, 1000, -1000, 1000};
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void BM_ElementPick(benchmark::State& state) {
    TheScene();
    int chosen = 0, element = -1, hits = 0;
    for (auto _ : state) {
        int object = -1;
        float point[3];
        chosen += PickNearest(kWidth / 2, kHeight / 2, &object, &element, point);
        state.PauseTiming();
        std::vector<int> objects, elements;
        hits = PickAll(kWidth / 2, kHeight / 2, objects, elements);
        state.ResumeTiming();
    }
    state.counters["chosen"] = chosen > 0 ? 1 : 0;
    state.counters["element"] = element;
    state.counters["hits"] = hits;
    state.counters["triangles"] = kTriangles;
}

// The same triangles with the same two names each, straight into OpenGL's
// selection mode in the same context and through the same pick region.
void BM_GLSelection(benchmark::State& state) {
    const std::vector<SGLPoint3>& points = TheScene().soup->Points();
    unsigned buffer[500];
    int hits = 0;
    for (auto _ : state) {
        // The back end's pick sets up the region's projection; OpenGL's own
        // selection mode then takes the primitives.
        SGLBeginPick(kWidth / 2, kHeight / 2, 1, 1, 500, buffer);
        glRenderMode(GL_RENDER);
        glSelectBuffer(500, buffer);
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(~0u);
        glLoadName(0);
        for (int t = 0; t < kTriangles; ++t) {
            if ((t & 0xFFFF) == 0)
                glLoadName(static_cast<GLuint>(t >> 16));
            glPushName(static_cast<GLuint>(t & 0xFFFF));
            glBegin(GL_POLYGON);
            for (int c = 0; c < 3; ++c) {
                const SGLPoint3& p = points[3 * static_cast<size_t>(t) + c];
                glVertex3f(p.x, p.y, p.z);
            }
            glEnd();
            glPopName();
        }
        hits = glRenderMode(GL_RENDER);
        SGLEndPick();
    }
    state.counters["hits"] = hits;
    state.counters["triangles"] = kTriangles;
}

BENCHMARK(BM_ElementPick)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_GLSelection)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// One pick each, as the first in a process.
BENCHMARK(BM_ElementPick)
    ->Name("BM_ElementPickFresh")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_GLSelection)
    ->Name("BM_GLSelectionFresh")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_GroundPick(benchmark::State& state) {
    TheScene();
    PickBox plane{};
    BuildPickPlane(plane);
    size_t found = 0;
    for (auto _ : state)
        found += PickPlanePoint(kWidth / 2, kHeight / 2, 0.01f, {plane}).size();
    state.counters["found"] = found > 0 ? 1 : 0;
}
BENCHMARK(BM_GroundPick)->Unit(benchmark::kMillisecond);

// The click of a sounding or location tool: both picks.
void BM_ClickPick(benchmark::State& state) {
    TheScene();
    PickBox plane{};
    BuildPickPlane(plane);
    for (auto _ : state) {
        int object = -1, element = -1;
        float point[3];
        benchmark::DoNotOptimize(PickNearest(kWidth / 2, kHeight / 2, &object, &element, point));
        benchmark::DoNotOptimize(PickPlanePoint(kWidth / 2, kHeight / 2, 0.01f, {plane}));
    }
    state.counters["target_ms"] = 200;
}
BENCHMARK(BM_ClickPick)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
