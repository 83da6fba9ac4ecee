// The demo scene of scripts/run-demo (the sample data set and its scene file,
// at the sixth of its twelve frames) redrawn with no frame change in an
// off-screen window, 640 x 480 and
// 1024 x 768, against a bare OSMesa program drawing the same primitives: the
// triangles, lines and points of one redraw, captured through OpenGL's
// feedback mode in window coordinates, drawn from vertex arrays in an OSMesa
// context of its own with one state change per kind of primitive. Both run
// with the same Mesa threads (LP_NUM_THREADS as given, else the server's
// choice); frames per second and the primitives drawn are reported.

#include "server/config_blocks.h"
#include "server/config_file.h"
#include "server/data_file.h"
#include "server/main_loop.h"
#include "server/map_object.h"
#include "server/memory_manager.h"
#include "server/message_output.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/start_up.h"
#include "server/time_line.h"
#include "server/tolix_data_file.h"
#include "server/view_settings.h"

#include "sgl/sgl.h"
#include "sgl/stroke_text.h"

#include "link/palette.h"

#include "program_runs.h"

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The server as a stand-alone run sets it up, with the demo scene loaded.
struct DemoScene {
    DemoScene() {
        folder = std::filesystem::temp_directory_path() / "quor_demo_redraw_bench";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const std::string sample = (folder / "Sample").string();
        if (bench::RunProgram({QUOR_TOLIX_SAMPLE, sample}) != 0)
            return;
        std::string header;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name.rfind("sample", 0) == 0 && name.size() > 4 &&
                name.compare(name.size() - 4, 4, ".tlx") == 0)
                header = entry.path().string();
        }
        const std::string scene = (folder / "scene.cfg").string();
        if (header.empty() || bench::RunProgram({QUOR_SAMPLE_SCENE, header, scene}) != 0)
            return;

        ServerState& server = Server();
        server.twoPassDrawing = 1;
        SetStandAloneMode(1);
        SetMessageOutputSink(&BackMessageOutputSink());
        InstallTolixAdapters();
        InstallMaps();
        server.rootFolder = QUOR_BUILD_ROOT;
        server.inputFolder = folder.string();
        server.outputFolder = folder.string();
        InstallServerParts();
        constexpr int kColorRecords = 256;
        auto* table = MLmalloc(sizeof(ColorRecord) * kColorRecords, __FILE__, __LINE__);
        std::memset(table, 0, sizeof(ColorRecord) * kColorRecords);
        server.colorTable = static_cast<ColorRecord*>(table);
        const std::string fonts = std::string(QUOR_BUILD_ROOT) + "/fonts/";
        STFontLoad((fonts + "meteo.fnt").c_str(), 0);
        STFontLoad((fonts + "romancs.fnt").c_str(), 1);
        Open(640, 480);
        server.displaySwitches[kSwitchBoundsBoxes] = 1;
        ReadConfigFile(scene.c_str());
        // The sixth of the twelve frames: the plume, the coloured ground
        // field and its labelled contours all show.
        for (int frame = 0; frame < 5; ++frame)
            TimeLineNext(1);
        ready = true;
    }
    ~DemoScene() {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }

    // A window of the size; the view of the one before it is kept.
    void Open(int w, int h) {
        if (w == width && h == height)
            return;
        float view[16];
        const bool keep = width > 0;
        if (keep)
            SGLGetModelMatrix(view);
        SGLCloseAllWindows();
        SGLOpenWindow(1, 0, 0, w, h, 0, 0);
        SGLSetWindow(1);
        Server().windowCount = 1;
        if (keep) {
            SGLSetModelMatrix(view);
            UpdateClipPlanes();
        }
        width = w;
        height = h;
    }

    std::filesystem::path folder;
    bool ready = false;
    int width = 0;
    int height = 0;
};

DemoScene& Scene() {
    static DemoScene scene;
    return scene;
}

// ---- One redraw's primitives, through the feedback mode -----------------------------------

struct Vertex {
    float x, y, z;
    float r, g, b, a;
};

// Triangles with and without colour writes, lines by width, points.
struct Primitives {
    std::vector<Vertex> triangles;
    std::vector<Vertex> hidden; // drawn with colour writes off: depth only
    std::map<int, std::vector<Vertex>> lines;
    std::vector<Vertex> points;
    size_t Lines() const {
        size_t n = 0;
        for (const auto& [width, vertices] : lines)
            n += vertices.size() / 2;
        return n;
    }
};

// Markers in the feedback buffer for the state the feedback does not show.
constexpr float kWidthMark = 1000.0f;
constexpr float kMaskMark = 2000.0f;
void (*tableSetLineWidth)(int) = nullptr;
void (*tableSetWriteMask)(int) = nullptr;

Primitives Capture(int width, int height) {
    DemoScene& scene = Scene();
    scene.Open(width, height);
    RedrawAll();
    tableSetLineWidth = SGLTable.SetLineWidth;
    tableSetWriteMask = SGLTable.SetWriteMask;
    SGLTable.SetLineWidth = [](int w) {
        tableSetLineWidth(w);
        glPassThrough(kWidthMark + static_cast<float>(w));
    };
    SGLTable.SetWriteMask = [](int mask) {
        tableSetWriteMask(mask);
        glPassThrough(kMaskMark + ((mask & 0xFF) != 0 ? 1.0f : 0.0f));
    };
    std::vector<float> buffer(1 << 22);
    GLint used = -1;
    for (int attempt = 0; attempt < 6 && used < 0; ++attempt) {
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
        glRenderMode(GL_FEEDBACK);
        glPassThrough(kWidthMark + static_cast<float>(SGLGetLineWidth()));
        RedrawAll();
        used = glRenderMode(GL_RENDER);
        if (used < 0)
            buffer.resize(buffer.size() * 4);
    }
    SGLTable.SetLineWidth = tableSetLineWidth;
    SGLTable.SetWriteMask = tableSetWriteMask;
    Primitives primitives;
    int lineWidth = 1;
    bool colour = true;
    const auto vertex = [&](size_t& k) {
        Vertex v{buffer[k],     buffer[k + 1], buffer[k + 2], buffer[k + 3],
                 buffer[k + 4], buffer[k + 5], buffer[k + 6]};
        k += 7;
        return v;
    };
    for (size_t k = 0; used > 0 && k < static_cast<size_t>(used);) {
        const auto token = static_cast<GLenum>(buffer[k++]);
        switch (token) {
        case GL_PASS_THROUGH_TOKEN: {
            const float mark = buffer[k++];
            if (mark >= kMaskMark)
                colour = mark > kMaskMark;
            else
                lineWidth = static_cast<int>(mark - kWidthMark);
            break;
        }
        case GL_POLYGON_TOKEN: {
            const auto n = static_cast<size_t>(buffer[k++]);
            std::vector<Vertex> polygon;
            for (size_t i = 0; i < n; ++i)
                polygon.push_back(vertex(k));
            auto& target = colour ? primitives.triangles : primitives.hidden;
            for (size_t i = 1; i + 1 < n; ++i)
                target.insert(target.end(), {polygon[0], polygon[i], polygon[i + 1]});
            break;
        }
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN: {
            const Vertex a = vertex(k);
            const Vertex b = vertex(k);
            primitives.lines[lineWidth].insert(primitives.lines[lineWidth].end(), {a, b});
            break;
        }
        case GL_POINT_TOKEN:
            primitives.points.push_back(vertex(k));
            break;
        case GL_BITMAP_TOKEN:
        case GL_DRAW_PIXEL_TOKEN:
        case GL_COPY_PIXEL_TOKEN:
            vertex(k);
            break;
        default:
            k = static_cast<size_t>(used);
            break;
        }
    }
    return primitives;
}

// ---- The bare program ---------------------------------------------------------------------

class BareProgram {
public:
    BareProgram(int width, int height) : width_(width), height_(height) {
        context_ = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
        pixels_.resize(static_cast<size_t>(width) * height * 4);
    }
    ~BareProgram() {
        if (context_ != nullptr)
            OSMesaDestroyContext(context_);
    }
    bool MakeCurrent() {
        if (context_ == nullptr ||
            !OSMesaMakeCurrent(context_, pixels_.data(), GL_UNSIGNED_BYTE, width_, height_))
            return false;
        glViewport(0, 0, width_, height_);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Window x and y, and the depth as it is: z 0 to 1.
        glOrtho(0, width_, 0, height_, 0, -1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_DITHER);
        glShadeModel(GL_SMOOTH);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_COLOR_ARRAY);
        return true;
    }
    void Draw(const Primitives& p) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const auto draw = [](GLenum mode, const std::vector<Vertex>& vertices) {
            if (vertices.empty())
                return;
            glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &vertices[0].x);
            glColorPointer(4, GL_FLOAT, sizeof(Vertex), &vertices[0].r);
            glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
        };
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        draw(GL_TRIANGLES, p.hidden);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        draw(GL_TRIANGLES, p.triangles);
        for (const auto& [width, vertices] : p.lines) {
            glLineWidth(static_cast<float>(width));
            draw(GL_LINES, vertices);
        }
        draw(GL_POINTS, p.points);
        glFinish();
    }

private:
    int width_;
    int height_;
    OSMesaContext context_ = nullptr;
    std::vector<unsigned char> pixels_;
};

void Report(benchmark::State& state, const Primitives& p) {
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles"] = static_cast<double>((p.triangles.size() + p.hidden.size()) / 3);
    state.counters["lines"] = static_cast<double>(p.Lines());
    state.counters["points"] = static_cast<double>(p.points.size());
}

// The primitives of one redraw at the size the benchmark names; false, with
// the benchmark skipped, when the demo scene could not be made.
bool CaptureAtSize(benchmark::State& state, int& width, int& height, Primitives& primitives) {
    if (!Scene().ready) {
        state.SkipWithError("the demo scene could not be made");
        return false;
    }
    width = static_cast<int>(state.range(0));
    height = static_cast<int>(state.range(1));
    primitives = Capture(width, height);
    return true;
}

void BM_DemoRedraw(benchmark::State& state) {
    int width = 0, height = 0;
    Primitives primitives;
    if (!CaptureAtSize(state, width, height, primitives))
        return;
    SGLSetWindow(1);
    for (auto _ : state)
        RedrawAll();
    Report(state, primitives);
    if (const char* picture = std::getenv("QUOR_DEMO_PICTURE"))
        SGLDumpGif(1, (std::string(picture) + "-" + std::to_string(width) + ".gif").c_str());
}

void BM_BareOSMesa(benchmark::State& state) {
    int width = 0, height = 0;
    Primitives primitives;
    if (!CaptureAtSize(state, width, height, primitives))
        return;
    BareProgram bare(width, height);
    if (!bare.MakeCurrent()) {
        state.SkipWithError("no OSMesa context");
        return;
    }
    for (auto _ : state)
        bare.Draw(primitives);
    Report(state, primitives);
    // The server's window is current again for the next benchmark.
    SGLSetWindow(1);
    SGLLoadColorMaps();
}

// Wall time: Mesa draws on its own threads.
BENCHMARK(BM_DemoRedraw)
    ->ArgNames({"width", "height"})
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_BareOSMesa)
    ->ArgNames({"width", "height"})
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
