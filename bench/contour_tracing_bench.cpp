// Contour lines and bands of a 500 x 500 slice (about a million triangles:
// four per cell around its centre, with their neighbours, as slices hand
// them out) with 15 and 50 levels, over a smooth and a noisy field, against
// the peers of bench/contour_peers.py in the same run: matplotlib's triangle
// contour generator on the very same triangles, and contourpy on the same
// grid cut the same way. Each side is timed warm (the best of repeated runs
// in one process) and fresh (the first run in a new process), in processor
// seconds, with the lines and points it made and, with bands, the area the
// bands between the first and the last level cover; warm also with one list
// rebuilt, as the operator does per frame. Then the label placement of
// 50 and 15 levels on a wavy field, with and without labels.

#include "server/contour_list.h"
#include "server/polylines.h"

#include "sgl/stroke_text.h"

#include "testing/test_support.h"

#include "program_runs.h"
#include "run_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 500;
// Scene units: the slice spans -500 to 500 in x and y. The wavy field of the
// label placement spans ten times that: line lengths are summed in whole
// units, so lines need segments of a unit or more to carry labels.
constexpr float kScale = 500.0f;
constexpr float kWavyScale = 5000.0f;

struct Slice {
    std::vector<Point3D> positions;
    std::vector<float> values;
    std::vector<int32_t> triangles; // six words each
    int32_t count = 0;
    float maximum = 0.0f;
    float minimum = 0.0f;
};

enum Field { Smooth = 0, Noisy = 1, Wavy = 2 };

// Grid points, then cell centres; four triangles per cell.
Slice MakeSlice(Field field) {
    Slice slice;
    const float scale = field == Wavy ? kWavyScale : kScale;
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> noise(-0.15f, 0.15f);
    const auto value = [&](float x, float y) {
        switch (field) {
        case Smooth:
            return std::exp(-(x * x + y * y) * 2.0f) + 0.3f * x;
        case Noisy:
            return std::exp(-(x * x + y * y) * 2.0f) + 0.3f * x + noise(random);
        default:
            return std::sin(9.0f * x) * std::cos(7.0f * y) + 0.2f * std::sin(23.0f * x * y);
        }
    };
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            const float x = -1.0f + 2.0f * static_cast<float>(i) / (kSide - 1);
            const float y = -1.0f + 2.0f * static_cast<float>(j) / (kSide - 1);
            slice.positions.push_back({x * scale, y * scale, 0.0f});
            slice.values.push_back(value(x, y));
        }
    for (int j = 0; j + 1 < kSide; ++j)
        for (int i = 0; i + 1 < kSide; ++i) {
            const int a = j * kSide + i, b = a + 1, c = a + kSide + 1, d = a + kSide;
            const auto at = [&](int k) { return static_cast<size_t>(k); };
            const int m = static_cast<int>(slice.positions.size());
            slice.positions.push_back((slice.positions[at(a)] + slice.positions[at(c)]) * 0.5f);
            slice.values.push_back(0.25f * (slice.values[at(a)] + slice.values[at(b)] +
                                            slice.values[at(c)] + slice.values[at(d)]));
            // With the triangles across the sides 0-1, 2-0 and 1-2.
            const int t0 = 4 * (i + (kSide - 1) * j);
            const int row = 4 * (kSide - 1);
            slice.triangles.insert(slice.triangles.end(),
                                   {a, b, m, j > 0 ? t0 - row + 2 : -1, t0 + 3, t0 + 1});
            slice.triangles.insert(slice.triangles.end(),
                                   {b, c, m, i + 2 < kSide ? t0 + 7 : -1, t0, t0 + 2});
            slice.triangles.insert(slice.triangles.end(),
                                   {c, d, m, j + 2 < kSide ? t0 + row : -1, t0 + 1, t0 + 3});
            slice.triangles.insert(slice.triangles.end(),
                                   {d, a, m, i > 0 ? t0 - 3 : -1, t0 + 2, t0});
        }
    slice.count = static_cast<int32_t>(slice.triangles.size() / 6);
    slice.maximum = *std::max_element(slice.values.begin(), slice.values.end());
    slice.minimum = *std::min_element(slice.values.begin(), slice.values.end());
    return slice;
}

const Slice& TheSlice(Field field) {
    static std::map<int, Slice> slices;
    auto at = slices.find(field);
    if (at == slices.end())
        at = slices.emplace(field, MakeSlice(field)).first;
    return at->second;
}

// Levels spread evenly inside the range, highest first.
std::vector<float> Levels(const Slice& slice, int n) {
    std::vector<float> levels;
    const float step = (slice.maximum - slice.minimum) / static_cast<float>(n + 1);
    for (int k = 1; k <= n; ++k)
        levels.push_back(slice.maximum - step * static_cast<float>(k));
    return levels;
}

ContourOptions Options(const std::vector<float>& levels, int fill) {
    ContourOptions options;
    options.explicitLevels = 1;
    options.fill = fill;
    options.levelCount = static_cast<int32_t>(levels.size());
    for (size_t k = 0; k < levels.size(); ++k)
        options.levels[k] = levels[k];
    return options;
}

// A folder of this run's own in the temporary folder, removed when the program ends.
const std::filesystem::path& Scratch() {
    static const quor_test::ScratchDir folder;
    return folder.path();
}

// What a build made: lines and their points; with bands, the band pieces,
// the triangles filled whole, and the area of the bands between the first
// and the last level (in the slice's plane), which the peers' filled
// contours between the same levels cover too.
struct Made {
    int lines = 0;
    long points = 0;
    long pieces = 0;
    long whole = 0;
    double area = 0.0;
};

double TriangleArea(const Point3D& a, const Point3D& b, const Point3D& c) {
    return 0.5 * std::fabs(static_cast<double>(b.x - a.x) * (c.y - a.y) -
                           static_cast<double>(c.x - a.x) * (b.y - a.y));
}

Made Count(const ContourList_c& list, const Slice& slice) {
    Made made;
    for (int i = 0; i < list.LevelCount(); ++i) {
        const ContourLevel_c* level = list.Level(i);
        made.lines += level->Count();
        for (int k = 0; k < level->Count(); ++k)
            made.points += level->Line(k)->Count();
        const std::vector<Point3D> pieces = level->FillTriangles();
        const std::vector<int32_t>& whole = level->WholeTriangles();
        made.pieces += static_cast<long>(pieces.size() / 3);
        made.whole += static_cast<long>(whole.size());
        if (i == 0)
            continue;
        for (size_t k = 0; k + 2 < pieces.size(); k += 3)
            made.area += TriangleArea(pieces[k], pieces[k + 1], pieces[k + 2]);
        for (int32_t t : whole) {
            const int32_t* tri = &slice.triangles[6 * static_cast<size_t>(t)];
            made.area += TriangleArea(slice.positions[static_cast<size_t>(tri[0])],
                                      slice.positions[static_cast<size_t>(tri[1])],
                                      slice.positions[static_cast<size_t>(tri[2])]);
        }
    }
    return made;
}

void ReportMade(benchmark::State& state, const Made& made) {
    state.counters["lines"] = made.lines;
    state.counters["points"] = static_cast<double>(made.points);
    state.counters["pieces"] = static_cast<double>(made.pieces);
    state.counters["whole"] = static_cast<double>(made.whole);
    state.counters["area"] = made.area;
}

// Builds of the row's contours: with a new list each time, or with one list
// built again and again, as the contour operator rebuilds its list for every
// new frame (the list keeps the blocks of its points between builds).
void TimeBuilds(benchmark::State& state, bool oneList) {
    const auto field = static_cast<Field>(state.range(0));
    const int levelCount = static_cast<int>(state.range(1));
    const int fill = static_cast<int>(state.range(2));
    const Slice& slice = TheSlice(field);
    const ContourOptions options = Options(Levels(slice, levelCount), fill);
    ContourSurface surface;
    auto kept = std::make_unique<ContourList_c>();
    Made made;
    for (auto _ : state) {
        if (!oneList)
            kept = std::make_unique<ContourList_c>();
        kept->Build(surface, slice.positions.data(), slice.values.data(), slice.triangles.data(),
                    slice.count, options, slice.maximum, slice.minimum, 1.0);
        state.PauseTiming();
        made = Count(*kept, slice);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * slice.count);
    ReportMade(state, made);
}

void BM_Contours(benchmark::State& state) {
    TimeBuilds(state, false);
}
void BM_ContoursRebuilt(benchmark::State& state) {
    TimeBuilds(state, true);
}

// ---- Runs in a fresh process -----------------------------------------------------------------

// Runs a program without a shell and gives back what it printed.
std::string Printed(const std::vector<std::string>& words) {
    const std::string output = (Scratch() / "output.txt").string();
    bench::RunProgram(words, output.c_str());
    std::ifstream stream(output);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// This program, started again with --fresh: one build, timed from its start.
void BM_ContoursFresh(benchmark::State& state) {
    const std::string field = std::to_string(state.range(0));
    const std::string levels = std::to_string(state.range(1));
    const std::string fill = std::to_string(state.range(2));
    double seconds = 0.0;
    Made made;
    for (auto _ : state) {
        std::istringstream answer(Printed({"/proc/self/exe", "--fresh", field, levels, fill}));
        if (!(answer >> seconds >> made.lines >> made.points >> made.pieces >> made.whole >>
              made.area)) {
            state.SkipWithError("the fresh run gave no time");
            return;
        }
        state.SetIterationTime(seconds);
    }
    ReportMade(state, made);
}

// ---- The peers ------------------------------------------------------------------------------

struct PeerRun {
    double seconds = 0.0;
    int lines = 0;
    long points = 0;
    double area = 0.0;
};

template <class T> void WriteArray(const std::filesystem::path& path, const T* data, size_t n) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n * sizeof(T)));
}

// The peers' measurements by "<peer>/<field>/<levels>/<fill>/<threads>/<mode>".
std::map<std::string, PeerRun>& PeerRuns() {
    static std::map<std::string, PeerRun> runs = [] {
        std::map<std::string, PeerRun> measured;
        for (Field field : {Smooth, Noisy}) {
            const Slice& slice = TheSlice(field);
            const std::string name = field == Smooth ? "smooth" : "noisy";
            WriteArray(Scratch() / (name + ".xyz"), &slice.positions[0].x,
                       3 * slice.positions.size());
            WriteArray(Scratch() / (name + ".values"), slice.values.data(), slice.values.size());
            std::vector<int32_t> corners;
            for (int32_t t = 0; t < slice.count; ++t)
                corners.insert(corners.end(), slice.triangles.begin() + 6 * t,
                               slice.triangles.begin() + 6 * t + 3);
            WriteArray(Scratch() / (name + ".triangles"), corners.data(), corners.size());
            for (int n : {15, 50}) {
                const std::vector<float> levels = Levels(slice, n);
                WriteArray(Scratch() / (name + "." + std::to_string(n) + ".levels"), levels.data(),
                           levels.size());
            }
        }
        std::ofstream(Scratch() / "side") << kSide;
        // Debian's own interpreter, which has matplotlib and contourpy.
        std::istringstream lines(
            Printed({"/usr/bin/python3", QUOR_CONTOUR_PEERS, Scratch().string()}));
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string peer, name, mode;
            int n = 0, fill = 0, threads = 0;
            PeerRun run;
            if (fields >> peer >> name >> n >> fill >> threads >> mode >> run.seconds >>
                run.lines >> run.points >> run.area)
                measured[peer + "/" + name + "/" + std::to_string(n) + "/" + std::to_string(fill) +
                         "/" + (threads == 1 ? "1" : "all") + "/" + mode] = run;
        }
        return measured;
    }();
    return runs;
}

void ReportPeer(benchmark::State& state, const std::string& peer, const char* threads,
                const char* mode) {
    const std::string key = peer + "/" + (state.range(0) == Smooth ? "smooth" : "noisy") + "/" +
                            std::to_string(state.range(1)) + "/" + std::to_string(state.range(2)) +
                            "/" + threads + "/" + mode;
    const auto found = PeerRuns().find(key);
    if (found == PeerRuns().end()) {
        state.SkipWithError("the peer could not be run");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(found->second.seconds);
    state.SetItemsProcessed(state.iterations() * TheSlice(Smooth).count);
    state.counters["lines"] = found->second.lines;
    state.counters["points"] = static_cast<double>(found->second.points);
    state.counters["area"] = found->second.area;
}

void BM_Matplotlib(benchmark::State& state) {
    ReportPeer(state, "matplotlib", "1", "warm");
}
void BM_MatplotlibFresh(benchmark::State& state) {
    ReportPeer(state, "matplotlib", "1", "fresh");
}
void BM_Contourpy(benchmark::State& state) {
    ReportPeer(state, "contourpy", "1", "warm");
}
void BM_ContourpyFresh(benchmark::State& state) {
    ReportPeer(state, "contourpy", "1", "fresh");
}
// contourpy's threaded algorithm on every core; the tracer uses one thread
// whatever the machine has.
void BM_ContourpyAllCores(benchmark::State& state) {
    ReportPeer(state, "contourpy", "all", "warm");
}

void ContourArguments(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"noisy", "levels", "fill"});
    for (int field : {Smooth, Noisy})
        for (int n : {15, 50})
            for (int fill : {0, 1})
                bench->Args({field, n, fill});
}

// Processor time on every row: the peers are timed the same way.
BENCHMARK(BM_Contours)->Apply(ContourArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContoursRebuilt)->Apply(ContourArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContoursFresh)
    ->Apply(ContourArguments)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_Matplotlib)->Apply(ContourArguments)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_MatplotlibFresh)
    ->Apply(ContourArguments)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_Contourpy)->Apply(ContourArguments)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ContourpyFresh)
    ->Apply(ContourArguments)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_ContourpyAllCores)
    ->Apply(ContourArguments)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// ---- Labels ---------------------------------------------------------------------------------

// A build of the wavy field with labels placed at a quarter of their usual
// size, so that they fit between the levels; without labels the font is one
// that has no glyphs, so that no text has a width.
void BM_LabelPlacement(benchmark::State& state) {
    static const int loaded = STFontLoad(QUOR_FONT_PATH, 0);
    if (!loaded) {
        state.SkipWithError("no stroke font");
        return;
    }
    const bool labelled = state.range(1) != 0;
    STFontSet(labelled ? 0 : 1);
    const Slice& slice = TheSlice(Wavy);
    ContourOptions options = Options(Levels(slice, static_cast<int>(state.range(0))), 0);
    options.labelPlaceSize = 0.25f;
    ContourSurface surface;
    surface.extent[0] = kWavyScale;
    surface.extent[1] = -kWavyScale;
    surface.extent[2] = kWavyScale;
    surface.extent[3] = -kWavyScale;
    size_t labels = 0;
    Made made;
    for (auto _ : state) {
        auto* list = new ContourList_c();
        list->Build(surface, slice.positions.data(), slice.values.data(), slice.triangles.data(),
                    slice.count, options, slice.maximum, slice.minimum, 1.0);
        labels = list->Labels().size();
        made = Count(*list, slice);
        delete list;
    }
    STFontSet(0);
    state.counters["labels"] = static_cast<double>(labels);
    state.counters["lines"] = made.lines;
    state.counters["points"] = static_cast<double>(made.points);
    if (labelled && labels == 0)
        state.SkipWithError("no label was placed");
}
BENCHMARK(BM_LabelPlacement)
    ->ArgNames({"levels", "labels"})
    ->Args({50, 1})
    ->Args({50, 0})
    ->Args({15, 1})
    ->Args({15, 0})
    ->Unit(benchmark::kMillisecond);

} // namespace

// With --fresh <field> <levels> <fill>: one build in this new process, and
// its processor seconds, lines and points on standard output.
int main(int argc, char** argv) {
    if (!bench::EnterRunFolder(argc, argv))
        return 1;
    if (argc == 5 && std::strcmp(argv[1], "--fresh") == 0) {
        const auto field = static_cast<Field>(std::atoi(argv[2]));
        const Slice& slice = TheSlice(field);
        const ContourOptions options =
            Options(Levels(slice, std::atoi(argv[3])), std::atoi(argv[4]));
        ContourSurface surface;
        const double start = bench::ProcessSeconds();
        auto list = std::make_unique<ContourList_c>();
        list->Build(surface, slice.positions.data(), slice.values.data(), slice.triangles.data(),
                    slice.count, options, slice.maximum, slice.minimum, 1.0);
        const double seconds = bench::ProcessSeconds() - start;
        const Made made = Count(*list, slice);
        std::printf("%.6f %d %ld %ld %ld %.3f\n", seconds, made.lines, made.points, made.pieces,
                    made.whole, made.area);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
