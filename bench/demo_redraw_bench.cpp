// The demo scene of scripts/run-demo (the sample data set and its scene file,
// at the sixth of its twelve frames) redrawn with no frame change in an
// off-screen window, 640 x 480 and
// 1024 x 768, against a bare OSMesa program drawing the same primitives: the
// triangles, lines and points of one redraw, captured through OpenGL's
// feedback mode in window coordinates, drawn from vertex arrays in an OSMesa
// context of its own with one state change per kind of primitive. Both run
// with the same Mesa threads (LP_NUM_THREADS as given, else the server's
// choice); frames per second, the processor time of all the process's
// threads per frame (steadier than the wall time on a loaded machine), the
// primitives drawn and, on each side, the draw calls and changes of state of
// one redraw are reported. bench/demo_redraw_runs.py runs the two in turn in
// fresh processes and gives medians and spread. BM_DemoSteps steps the scene
// through 48 frames (four times round its twelve) as the sample's control file
// does, each frame a step and a GIF picture written; its time is per frame.

#include "server/config_file.h"
#include "server/control_file.h"
#include "server/data_file.h"
#include "server/main_loop.h"
#include "server/map_object.h"
#include "server/memory_manager.h"
#include "server/message_output.h"
#include "server/scene.h"
#include "server/server_link.h"
#include "server/server_state.h"
#include "server/start_up.h"
#include "server/time_line.h"
#include "server/tolix_data_file.h"
#include "server/view_settings.h"

#include "sgl/sgl.h"
#include "sgl/stroke_text.h"

#include "picture/palette.h"

#include "program_runs.h"
#include "testing/test_support.h"

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The server as a stand-alone run sets it up, with the demo scene loaded.
struct DemoScene {
    DemoScene() {
        // The allocator set as the server sets it at its start.
        MLKeepFreedMemoryForReuse();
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
        ViewSettings::Current().twoPassDrawing = 1;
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
        ViewSettings::Current().displaySwitches[kSwitchBoundsBoxes] = 1;
        ReadConfigFile(scene.c_str());
        // The sixth of the twelve frames: the plume, the coloured ground
        // field and its labelled contours all show.
        for (int frame = 0; frame < 5; ++frame)
            TimeLineNext(1);
        ready = true;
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
        Redraws().windowCount = 1;
        if (keep) {
            SGLSetModelMatrix(view);
            UpdateClipPlanes();
        }
        width = w;
        height = h;
    }

    // The scene the demo is loaded into; kept to the end of the process, as a
    // run's scene is.
    ::Scene& shown = *new ::Scene;
    // A folder of this run's own in the temporary folder, removed with the scene: runs side by
    // side do not share it.
    quor_test::ScratchDir scratch;
    const std::filesystem::path& folder = scratch.path();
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

// The state a primitive is drawn in that the feedback does not show:
// triangles by colour writes and screen-door level, lines by width and
// stipple.
struct TriangleState {
    bool colour = true; // false: depth only (the glyphs' background boxes)
    int screenDoor = 0; // the transparency level in force, 0 for none
    auto operator<=>(const TriangleState&) const = default;
};
struct LineState {
    int width = 1;
    int stipple = 0; // the stipple index in force, 0 for solid lines
    auto operator<=>(const LineState&) const = default;
};

// One redraw's primitives by state, the patterns in force and the colour the
// picture is cleared to.
struct Primitives {
    std::map<TriangleState, std::vector<Vertex>> triangles;
    std::map<LineState, std::vector<Vertex>> lines;
    std::vector<Vertex> points;
    std::map<int, std::array<GLubyte, 128>> screenDoors; // by level
    std::map<int, std::pair<GLint, GLint>> lineStipples; // by index: pattern, repeat
    std::array<GLfloat, 4> clear{0, 0, 0, 1};
    size_t Triangles(bool depthOnly) const {
        size_t n = 0;
        for (const auto& [state, vertices] : triangles)
            if (depthOnly == !state.colour)
                n += vertices.size() / 3;
        return n;
    }
    size_t Lines(bool stippled) const {
        size_t n = 0;
        for (const auto& [state, vertices] : lines)
            if (stippled == (state.stipple != 0))
                n += vertices.size() / 2;
        return n;
    }
    size_t ScreenDoorTriangles() const {
        size_t n = 0;
        for (const auto& [state, vertices] : triangles)
            if (state.screenDoor != 0)
                n += vertices.size() / 3;
        return n;
    }
};

// Markers in the feedback buffer for the state the feedback does not show,
// each followed by its value.
constexpr float kWidthMark = 1000.0f;
constexpr float kMaskMark = 2000.0f;
constexpr float kScreenDoorMark = 3000.0f;
constexpr float kStippleMark = 4000.0f;
void (*tableSetLineWidth)(int) = nullptr;
void (*tableSetWriteMask)(int) = nullptr;
void (*tableSetTransparency)(int) = nullptr;
void (*tableSetStipple)(int) = nullptr;
Primitives* capturing = nullptr;

// The screen-door and stipple patterns as the context has them after the
// table set them.
void MarkScreenDoor(int level) {
    if (!glIsEnabled(GL_POLYGON_STIPPLE)) {
        glPassThrough(kScreenDoorMark);
        return;
    }
    std::array<GLubyte, 128> pattern{};
    glGetPolygonStipple(pattern.data());
    capturing->screenDoors[level] = pattern;
    glPassThrough(kScreenDoorMark + static_cast<float>(level));
}
void MarkStipple(int index) {
    if (!glIsEnabled(GL_LINE_STIPPLE)) {
        glPassThrough(kStippleMark);
        return;
    }
    GLint pattern = 0, repeat = 1;
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
    glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &repeat);
    capturing->lineStipples[index] = {pattern, repeat};
    glPassThrough(kStippleMark + static_cast<float>(index));
}

Primitives Capture(int width, int height) {
    DemoScene& scene = Scene();
    scene.Open(width, height);
    RedrawAll(Scene().shown);
    Primitives primitives;
    capturing = &primitives;
    glGetFloatv(GL_COLOR_CLEAR_VALUE, primitives.clear.data());
    tableSetLineWidth = SGLTable.SetLineWidth;
    tableSetWriteMask = SGLTable.SetWriteMask;
    tableSetTransparency = SGLTable.SetTransparency;
    tableSetStipple = SGLTable.SetStipple;
    SGLTable.SetLineWidth = [](int w) {
        tableSetLineWidth(w);
        glPassThrough(kWidthMark + static_cast<float>(w));
    };
    SGLTable.SetWriteMask = [](int mask) {
        tableSetWriteMask(mask);
        glPassThrough(kMaskMark + ((mask & 0xFF) != 0 ? 1.0f : 0.0f));
    };
    SGLTable.SetTransparency = [](int level) {
        tableSetTransparency(level);
        MarkScreenDoor(level);
    };
    SGLTable.SetStipple = [](int index) {
        tableSetStipple(index);
        MarkStipple(index);
    };
    std::vector<float> buffer(1 << 22);
    GLint used = -1;
    for (int attempt = 0; attempt < 6 && used < 0; ++attempt) {
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
        glRenderMode(GL_FEEDBACK);
        glPassThrough(kWidthMark + static_cast<float>(SGLGetLineWidth()));
        glPassThrough(kScreenDoorMark);
        glPassThrough(kStippleMark);
        RedrawAll(Scene().shown);
        used = glRenderMode(GL_RENDER);
        if (used < 0)
            buffer.resize(buffer.size() * 4);
    }
    SGLTable.SetLineWidth = tableSetLineWidth;
    SGLTable.SetWriteMask = tableSetWriteMask;
    SGLTable.SetTransparency = tableSetTransparency;
    SGLTable.SetStipple = tableSetStipple;
    capturing = nullptr;
    TriangleState triangleState;
    LineState lineState;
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
            if (mark >= kStippleMark)
                lineState.stipple = static_cast<int>(mark - kStippleMark);
            else if (mark >= kScreenDoorMark)
                triangleState.screenDoor = static_cast<int>(mark - kScreenDoorMark);
            else if (mark >= kMaskMark)
                triangleState.colour = mark > kMaskMark;
            else
                lineState.width = static_cast<int>(mark - kWidthMark);
            break;
        }
        case GL_POLYGON_TOKEN: {
            const auto n = static_cast<size_t>(buffer[k++]);
            std::vector<Vertex> polygon;
            for (size_t i = 0; i < n; ++i)
                polygon.push_back(vertex(k));
            auto& target = primitives.triangles[triangleState];
            for (size_t i = 1; i + 1 < n; ++i)
                target.insert(target.end(), {polygon[0], polygon[i], polygon[i + 1]});
            break;
        }
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN: {
            const Vertex a = vertex(k);
            const Vertex b = vertex(k);
            auto& target = primitives.lines[lineState];
            target.insert(target.end(), {a, b});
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

// ---- Calls through the drawing table in one redraw -----------------------------------------

// A slot of the table replaced by one that counts its calls and passes them on.
template <auto Slot, class F> struct CountedSlot;
template <auto Slot, class R, class... A> struct CountedSlot<Slot, R (*)(A...)> {
    static inline R (*original)(A...) = nullptr;
    static inline long* calls = nullptr;
    static R Call(A... arguments) {
        ++*calls;
        return original(arguments...);
    }
    static void Install(long* counter) {
        calls = counter;
        original = SGLTable.*Slot;
        SGLTable.*Slot = &Call;
    }
    static void Remove() { SGLTable.*Slot = original; }
};

template <auto... Slots> struct SlotCounter {
    long calls = 0;
    template <auto Slot>
    using Counted = CountedSlot<Slot, std::remove_reference_t<decltype(SGLTable.*Slot)>>;
    void Install() { (Counted<Slots>::Install(&calls), ...); }
    void Remove() { (Counted<Slots>::Remove(), ...); }
};

// What draws, and what changes the state the drawing is done in.
using DrawCalls =
    SlotCounter<&SGLTable_t::Polygon, &SGLTable_t::Polyline, &SGLTable_t::Line,
                &SGLTable_t::ColorLine, &SGLTable_t::ColorPolygons, &SGLTable_t::ColorTriangles,
                &SGLTable_t::Point, &SGLTable_t::Points, &SGLTable_t::ColorPoints,
                &SGLTable_t::BeginLine, &SGLTable_t::Circle, &SGLTable_t::Disk,
                &SGLTable_t::OverlayPolyline, &SGLTable_t::OverlayColorPolygon>;
using StateCalls =
    SlotCounter<&SGLTable_t::SetColor, &SGLTable_t::SetWriteMask, &SGLTable_t::SetLineWidth,
                &SGLTable_t::SetStipple, &SGLTable_t::SetTransparency, &SGLTable_t::IdentityMatrix,
                &SGLTable_t::SetModelMatrix, &SGLTable_t::Translate, &SGLTable_t::Rotate,
                &SGLTable_t::Overlay, &SGLTable_t::SmoothShading, &SGLTable_t::SetZStretch>;

struct RedrawCalls {
    long draws = 0;
    long states = 0;
};

RedrawCalls CountRedrawCalls() {
    DrawCalls draws;
    StateCalls states;
    draws.Install();
    states.Install();
    RedrawAll(Scene().shown);
    states.Remove();
    draws.Remove();
    return {draws.calls, states.calls};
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
    // Its draw calls and changes of state per frame, as Draw makes them.
    static RedrawCalls Calls(const Primitives& p) {
        RedrawCalls calls;
        const auto groups = static_cast<long>(p.triangles.size() + p.lines.size());
        calls.draws = groups + (p.points.empty() ? 0 : 1);
        calls.states = 2 * groups + 2;
        return calls;
    }
    // The frame: each state's primitives from vertex arrays, with the same
    // colour writes, screen doors, widths and stipples as ours.
    void Draw(const Primitives& p) {
        glClearColor(p.clear[0], p.clear[1], p.clear[2], p.clear[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const auto draw = [](GLenum mode, const std::vector<Vertex>& vertices) {
            if (vertices.empty())
                return;
            glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &vertices[0].x);
            glColorPointer(4, GL_FLOAT, sizeof(Vertex), &vertices[0].r);
            glDrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
        };
        for (const auto& [state, vertices] : p.triangles) {
            const GLboolean colour = state.colour ? GL_TRUE : GL_FALSE;
            glColorMask(colour, colour, colour, colour);
            const auto door = p.screenDoors.find(state.screenDoor);
            if (door != p.screenDoors.end()) {
                glPolygonStipple(door->second.data());
                glEnable(GL_POLYGON_STIPPLE);
            } else {
                glDisable(GL_POLYGON_STIPPLE);
            }
            draw(GL_TRIANGLES, vertices);
        }
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_POLYGON_STIPPLE);
        for (const auto& [state, vertices] : p.lines) {
            glLineWidth(static_cast<float>(state.width));
            const auto stipple = p.lineStipples.find(state.stipple);
            if (stipple != p.lineStipples.end()) {
                glLineStipple(stipple->second.second, static_cast<GLushort>(stipple->second.first));
                glEnable(GL_LINE_STIPPLE);
            } else {
                glDisable(GL_LINE_STIPPLE);
            }
            draw(GL_LINES, vertices);
        }
        glDisable(GL_LINE_STIPPLE);
        draw(GL_POINTS, p.points);
        glFinish();
    }
    const std::vector<unsigned char>& Pixels() const { return pixels_; }

private:
    int width_;
    int height_;
    OSMesaContext context_ = nullptr;
    std::vector<unsigned char> pixels_;
};

// Counters of a run: rates, the processor time of all threads per frame, the
// primitives of one redraw (triangles written to depth only are the glyphs'
// background boxes) and the calls that drew them.
void Report(benchmark::State& state, const Primitives& p, double cpuSeconds,
            const RedrawCalls& calls) {
    const auto frames = static_cast<double>(state.iterations());
    state.counters["frames_per_second"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    // The wall time of a frame, in seconds.
    state.counters["frame_seconds"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["process_cpu_ms"] = frames > 0 ? 1e3 * cpuSeconds / frames : 0.0;
    state.counters["triangles"] = static_cast<double>(p.Triangles(false) + p.Triangles(true));
    state.counters["depth_only_triangles"] = static_cast<double>(p.Triangles(true));
    state.counters["screen_door_triangles"] = static_cast<double>(p.ScreenDoorTriangles());
    state.counters["lines"] = static_cast<double>(p.Lines(false) + p.Lines(true));
    state.counters["stippled_lines"] = static_cast<double>(p.Lines(true));
    state.counters["points"] = static_cast<double>(p.points.size());
    state.counters["draw_calls"] = static_cast<double>(calls.draws);
    state.counters["state_calls"] = static_cast<double>(calls.states);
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
    const RedrawCalls calls = CountRedrawCalls();
    const double start = bench::ProcessSeconds();
    for (auto _ : state)
        RedrawAll(Scene().shown);
    Report(state, primitives, bench::ProcessSeconds() - start, calls);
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
    // One frame first, as ours has drawn before it is timed: Mesa builds its
    // shaders at the first draw.
    bare.Draw(primitives);
    const double start = bench::ProcessSeconds();
    for (auto _ : state)
        bare.Draw(primitives);
    Report(state, primitives, bench::ProcessSeconds() - start, BareProgram::Calls(primitives));
    // The server's window is current again for the next benchmark; its
    // picture against the bare program's: the pixels whose colour differs.
    SGLSetWindow(1);
    SGLLoadColorMaps();
    RedrawAll(Scene().shown);
    std::vector<unsigned char> ours(bare.Pixels().size());
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, ours.data());
    size_t differing = 0;
    for (size_t k = 0; k + 3 < ours.size(); k += 4)
        differing += std::memcmp(&ours[k], &bare.Pixels()[k], 3) != 0;
    state.counters["pixels_differing"] = static_cast<double>(differing);
}

// The scene stepped as the sample's control file steps it: per frame the step to the next
// frame (the data files synced first) and the frame drawn into a GIF picture.
void BM_DemoSteps(benchmark::State& state) {
    int width = 0, height = 0;
    Primitives primitives;
    if (!CaptureAtSize(state, width, height, primitives))
        return;
    SGLSetWindow(1);
    const RedrawCalls calls = CountRedrawCalls();
    ControlFile control;
    const std::string dump = "Dump gif " + (Scene().folder / "step.gif").string();
    const double start = bench::ProcessSeconds();
    for (auto _ : state) {
        control.ExecuteLine(Scene().shown, "NextFrame");
        control.ExecuteLine(Scene().shown, dump.c_str());
    }
    Report(state, primitives, bench::ProcessSeconds() - start, calls);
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
BENCHMARK(BM_DemoSteps)
    ->ArgNames({"width", "height"})
    ->Args({1024, 768})
    ->Iterations(48)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
