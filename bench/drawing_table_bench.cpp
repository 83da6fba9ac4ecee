// Drawing through the table against a bare OpenGL loop in the same
// off-screen context, and a snapshot of a 1600 x 1200 window.

#include "sgl/server_hooks.h"
#include "sgl/sgl.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int triangleCount = 1000000;
// Must divide triangleCount evenly: both drawing loops submit a full batch from each start index,
// so a remainder would read past the end of the mesh. Here that gives 100 batches per frame.
constexpr int batch = 10000;

struct Mesh {
    // points and colours run in parallel, one entry per vertex; triangles refer to both by index.
    std::vector<SGLPoint3> points;
    std::vector<int> colours;
    std::vector<SGLTriangle> triangles;
};

// Small triangles spread over the view, three vertices each.
const Mesh& TestMesh() {
    // Built once, on the first call, and the callers fetch it before their timed loops. The fixed
    // seed gives both benchmarks the same triangles.
    static const Mesh mesh = [] {
        Mesh m;
        std::mt19937 random(17);
        std::uniform_real_distribution<float> place(-150.0f, 150.0f);
        std::uniform_int_distribution<int> colour(32, 202);
        m.points.reserve(3 * triangleCount);
        for (int t = 0; t < triangleCount; ++t) {
            const float x = place(random), y = place(random);
            m.points.push_back({x, y, 0});
            m.points.push_back({x + 6, y, 0});
            m.points.push_back({x + 3, y + 5, 0});
            for (int k = 0; k < 3; ++k)
                m.colours.push_back(colour(random));
            // Vertices are not shared: triangle 2 uses points 6, 7 and 8.
            m.triangles.push_back({{3 * t, 3 * t + 1, 3 * t + 2}, {-1, -1, -1}});
        }
        return m;
    }();
    return mesh;
}

void OpenWindow(int width, int height) {
    static bool initialised = false;
    if (!initialised) {
        // Has to precede SGLInitGraphics, since Mesa's llvmpipe reads its thread count when it
        // starts up. The final 0 keeps a value already set in the environment.
        setenv("LP_NUM_THREADS", "2", 0);
        SGLInitGraphics();
        initialised = true;
    }
    // Initialisation happens once per process, but each benchmark gets a fresh window 1 of its own
    // size.
    SGLCloseAllWindows();
    SGLOpenWindow(1, 0, 0, width, height, 0, 0);
    SGLSetWindow(1);
    SGLResetModelMatrix();
    SGLSmoothShading(1);
}

void TableTriangles(benchmark::State& state) {
    OpenWindow(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const Mesh& mesh = TestMesh();
    for (auto _ : state) {
        SGLClear();
        // Only the triangle pointer advances; vertex indices count from the start of the mesh, so
        // points and colours are passed whole.
        for (int first = 0; first < triangleCount; first += batch)
            SGLColorTriangles(mesh.triangles.data() + first, batch, mesh.points.data(),
                              mesh.colours.data(), nullptr);
        // Waits until OpenGL has finished drawing, so the time covers the rendering and not just
        // the queuing of commands.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * triangleCount);
}

// The same triangles and colours sent straight to OpenGL.
void BareTriangles(benchmark::State& state) {
    OpenWindow(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const Mesh& mesh = TestMesh();
    for (auto _ : state) {
        SGLClear();
        for (int first = 0; first < triangleCount; first += batch) {
            glBegin(GL_TRIANGLES);
            for (int t = first; t < first + batch; ++t)
                for (int k = 0; k < 3; ++k) {
                    const int v = mesh.triangles[t].vertex[k];
                    // The colour number serves directly as a grey level; the mesh keeps it within
                    // 32 to 202, so it fits a byte.
                    const GLubyte c = static_cast<GLubyte>(mesh.colours[v]);
                    glColor4ub(c, c, c, 255);
                    glVertex3f(mesh.points[v].x, mesh.points[v].y, mesh.points[v].z);
                }
            glEnd();
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * triangleCount);
}

// A full-window smooth-shaded picture to snapshot.
void SnapshotScene() {
    SGLClear();
    const SGLPoint3 corners[4] = {{-300, -200, 0}, {300, -200, 0}, {300, 200, 0}, {-300, 200, 0}};
    const int colours[4] = {32, 90, 150, 202};
    const SGLTriangle two[2] = {{{0, 1, 2}, {-1, -1, -1}}, {{0, 2, 3}, {-1, -1, -1}}};
    SGLColorTriangles(two, 2, corners, colours, nullptr);
}

void Snapshot(benchmark::State& state) {
    OpenWindow(1600, 1200);
    SGLServerHooks hooks{};
    // The scene is not drawn directly here; it reaches the library only through this hook.
    hooks.redrawAll = SnapshotScene;
    SGLSetServerHooks(hooks);
    const std::string path = "drawing_table_bench_snapshot.gif";
    for (auto _ : state) {
        if (!SGLDumpGif(1, path.c_str()))
            state.SkipWithError("snapshot not written");
    }
    // Every iteration writes the same path, so one removal is enough.
    std::remove(path.c_str());
    SGLResetServerHooks();
}

} // namespace

// The arguments are window width and height.
BENCHMARK(TableTriangles)->Args({800, 600})->Args({1600, 1200})->Unit(benchmark::kMillisecond);
BENCHMARK(BareTriangles)->Args({800, 600})->Args({1600, 1200})->Unit(benchmark::kMillisecond);
BENCHMARK(Snapshot)->Unit(benchmark::kMillisecond);
