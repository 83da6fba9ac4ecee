// Contour lines and bands of a 500 x 500 slice (about a million triangles:
// four per cell around its centre) with 15 and 50 levels, over a smooth and
// a noisy field, against matplotlib's triangle contour generator run on the
// very same triangulation in the same run; and the label placement of 50
// levels on a wavy field.

#include "server/contour_list.h"
#include "server/polylines.h"

#include "sgl/stroke_text.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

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
            for (const auto& [p, q] : {std::pair{a, b}, {b, c}, {c, d}, {d, a}})
                slice.triangles.insert(slice.triangles.end(), {p, q, m, -1, -1, -1});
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

ContourOptions_t Options(const std::vector<float>& levels, int fill) {
    ContourOptions_t options;
    options.explicitLevels = 1;
    options.fill = fill;
    options.levelCount = static_cast<int32_t>(levels.size());
    for (size_t k = 0; k < levels.size(); ++k)
        options.levels[k] = levels[k];
    return options;
}

void BM_Contours(benchmark::State& state) {
    const auto field = static_cast<Field>(state.range(0));
    const int levelCount = static_cast<int>(state.range(1));
    const int fill = static_cast<int>(state.range(2));
    const Slice& slice = TheSlice(field);
    const ContourOptions_t options = Options(Levels(slice, levelCount), fill);
    ContourSurface surface;
    for (auto _ : state) {
        auto* list = new ContourList_c();
        list->Build(surface, slice.positions.data(), slice.values.data(), slice.triangles.data(),
                    slice.count, options, slice.maximum, slice.minimum, 1.0);
        benchmark::DoNotOptimize(list->LevelCount());
        delete list;
    }
    state.SetItemsProcessed(state.iterations() * slice.count);
}

// ---- The peer: matplotlib's triangle contour generator ------------------------------------

const char* const PeerScript = R"(
import sys, time, timeit
import numpy as np
import matplotlib
matplotlib.use("Agg")
from matplotlib.tri import Triangulation
from matplotlib import _tri
folder = sys.argv[1]
for field in ("smooth", "noisy"):
    xyz = np.fromfile(f"{folder}/{field}.xyz", dtype=np.float32).reshape(-1, 3).astype(float)
    z = np.fromfile(f"{folder}/{field}.values", dtype=np.float32).astype(float)
    t = np.fromfile(f"{folder}/{field}.triangles", dtype=np.int32).reshape(-1, 3)
    tri = Triangulation(xyz[:, 0], xyz[:, 1], t)
    for n in (15, 50):
        levels = np.fromfile(f"{folder}/{field}.{n}.levels", dtype=np.float32).astype(float)
        def lines():
            g = _tri.TriContourGenerator(tri.get_cpp_triangulation(), z)
            for level in levels:
                g.create_contour(level)
        def bands():
            g = _tri.TriContourGenerator(tri.get_cpp_triangulation(), z)
            for level in levels:
                g.create_contour(level)
            for k in range(1, len(levels)):
                g.create_filled_contour(levels[k], levels[k - 1])
        tri.get_cpp_triangulation()
        # Processor time, as the benchmark reports its own, so that a busy
        # machine slows neither side more than the other.
        clock = time.process_time
        print(field, n, 0, min(timeit.repeat(lines, number=1, repeat=3, timer=clock)))
        print(field, n, 1, min(timeit.repeat(bands, number=1, repeat=3, timer=clock)))
)";

const std::filesystem::path& Scratch() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() / "quor_contour_bench";
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

template <class T> void WriteArray(const std::filesystem::path& path, const T* data, size_t n) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n * sizeof(T)));
}

std::map<std::string, double>& PeerTimes() {
    static std::map<std::string, double> times = [] {
        std::map<std::string, double> measured;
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
        const auto script = Scratch() / "contour_peer.py";
        std::ofstream(script) << PeerScript;
        const std::string output = (Scratch() / "peer_times.txt").string();
        const std::string scriptPath = script.string();
        const std::string folder = Scratch().string();
        // Debian's own interpreter, without a shell; its lines go to a file.
        char* argv[] = {const_cast<char*>("/usr/bin/python3"),
                        const_cast<char*>(scriptPath.c_str()), const_cast<char*>(folder.c_str()),
                        nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t child = -1;
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv, environ) == 0) {
            int status = 0;
            waitpid(child, &status, 0);
        }
        posix_spawn_file_actions_destroy(&actions);
        std::ifstream lines(output);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string name;
            int n = 0, fill = 0;
            double seconds = 0.0;
            if (fields >> name >> n >> fill >> seconds)
                measured[name + "/" + std::to_string(n) + "/" + std::to_string(fill)] = seconds;
        }
        return measured;
    }();
    return times;
}

void BM_Matplotlib(benchmark::State& state) {
    const std::string key = std::string(state.range(0) == Smooth ? "smooth" : "noisy") + "/" +
                            std::to_string(state.range(1)) + "/" + std::to_string(state.range(2));
    const auto found = PeerTimes().find(key);
    if (found == PeerTimes().end()) {
        state.SkipWithError("matplotlib could not be run");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(found->second);
    state.SetItemsProcessed(state.iterations() * TheSlice(Smooth).count);
}

void ContourArguments(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"noisy", "levels", "fill"});
    for (int field : {Smooth, Noisy})
        for (int n : {15, 50})
            for (int fill : {0, 1})
                bench->Args({field, n, fill});
}

// Processor time: the peer is timed the same way.
BENCHMARK(BM_Contours)->Apply(ContourArguments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Matplotlib)->Apply(ContourArguments)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- Labels ---------------------------------------------------------------------------------

void BM_LabelPlacement(benchmark::State& state) {
    static const int loaded = STFontLoad(QUOR_FONT_PATH, 0);
    if (!loaded) {
        state.SkipWithError("no stroke font");
        return;
    }
    STFontSet(0);
    const Slice& slice = TheSlice(Wavy);
    const ContourOptions_t options = Options(Levels(slice, 50), 0);
    ContourSurface surface;
    surface.extent[0] = kWavyScale;
    surface.extent[1] = -kWavyScale;
    surface.extent[2] = kWavyScale;
    surface.extent[3] = -kWavyScale;
    size_t labels = 0;
    for (auto _ : state) {
        auto* list = new ContourList_c();
        list->Build(surface, slice.positions.data(), slice.values.data(), slice.triangles.data(),
                    slice.count, options, slice.maximum, slice.minimum, 1.0);
        labels = list->Labels().size();
        delete list;
    }
    state.counters["labels"] = static_cast<double>(labels);
}
BENCHMARK(BM_LabelPlacement)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
