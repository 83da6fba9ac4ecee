// The map readers on a real coastline (GMT's low-resolution shoreline of the
// whole world, written as a DXF release 12 file of polylines): reading it
// against GDAL's OGR reading the same file in its own process
// (bench/map_peers.py: every feature with its geometry, in processor
// seconds, the points counted on both sides), warm and in a fresh process,
// with plain file reading as the floor; and draping the coastline onto a
// tilted surface of 200 x 200 nodes.
#include "server/map_object.h"

#include "maplib/dlgmap.h"

#include "program_runs.h"
#include "run_folder.h"
#include "testing/test_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Coastline {
    std::string folder;
    std::string dxf;
    size_t bytes = 0;
    size_t points = 0;
    bool made = false;
};

// A folder of this run's own in the temporary folder, removed when the program ends.
const std::filesystem::path& Scratch() {
    static const quor_test::ScratchDir folder;
    return folder.path();
}

// Writes the coastline once: GMT's segments, each a POLYLINE on layer COAST.
const Coastline& TheCoastline() {
    static Coastline coast = [] {
        Coastline c;
        c.folder = Scratch().string();
        const std::string text = c.folder + "/coast.txt";
        if (bench::RunProgram({"gmt", "coast", "-Rd", "-Dl", "-W", "-M"}, text.c_str()) != 0)
            return c;
        std::ifstream in(text);
        c.dxf = c.folder + "/coast.dxf";
        std::ofstream out(c.dxf);
        out << "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLAYER\n 70\n1\n  0\nLAYER\n  2\nCOAST\n"
               " 70\n0\n 62\n2\n  6\nCONTINUOUS\n  0\nENDTAB\n  0\nENDSEC\n"
               "  0\nSECTION\n  2\nENTITIES\n";
        std::string row;
        bool open = false;
        while (std::getline(in, row)) {
            if (row.empty())
                continue;
            if (row[0] == '>') {
                if (open)
                    out << "  0\nSEQEND\n";
                out << "  0\nPOLYLINE\n  8\nCOAST\n 66\n1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n0\n";
                open = true;
                continue;
            }
            std::istringstream values(row);
            double x = 0.0, y = 0.0;
            if (!(values >> x >> y) || !open)
                continue;
            out << "  0\nVERTEX\n  8\nCOAST\n 10\n" << x << "\n 20\n" << y << "\n 30\n0.0\n";
            ++c.points;
        }
        if (open)
            out << "  0\nSEQEND\n";
        out << "  0\nENDSEC\n  0\nEOF\n";
        out.close();
        c.bytes = std::filesystem::file_size(c.dxf);
        c.made = true;
        return c;
    }();
    return coast;
}

// The points of every segment of a map file, as the map objects read it.
size_t ReadPoints(const std::string& path) {
    dlgmap reader(path.c_str());
    MapSegment segment;
    size_t points = 0;
    while (reader.good()) {
        if (reader.ReadSegment(segment) == 0)
            points += segment.points.size();
    }
    return points;
}

void BM_CoastlineDxfRead(benchmark::State& state) {
    const Coastline& coast = TheCoastline();
    if (!coast.made) {
        state.SkipWithError("gmt coast gave no coastline");
        return;
    }
    size_t points = 0;
    for (auto _ : state) {
        points = ReadPoints(coast.dxf);
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = static_cast<double>(points);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * coast.bytes));
}
BENCHMARK(BM_CoastlineDxfRead)->Unit(benchmark::kMillisecond);

// One read in a new process of this program (--fresh <file>), from its start.
void BM_CoastlineDxfReadFresh(benchmark::State& state) {
    const Coastline& coast = TheCoastline();
    if (!coast.made) {
        state.SkipWithError("gmt coast gave no coastline");
        return;
    }
    const std::string output = coast.folder + "/fresh.txt";
    double seconds = 0.0;
    size_t points = 0;
    for (auto _ : state) {
        if (bench::RunProgram({"/proc/self/exe", "--fresh", coast.dxf}, output.c_str()) != 0) {
            state.SkipWithError("the fresh read failed");
            return;
        }
        std::ifstream answer(output);
        answer >> seconds >> points;
        state.SetIterationTime(seconds);
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_CoastlineDxfReadFresh)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

struct PeerRead {
    double seconds = -1.0;
    size_t points = 0;
};

// GDAL's reads of the same file, by "fresh" and "warm".
const std::map<std::string, PeerRead>& GdalReads() {
    static const std::map<std::string, PeerRead> reads = [] {
        std::map<std::string, PeerRead> found;
        const Coastline& coast = TheCoastline();
        if (!coast.made)
            return found;
        const std::string output = coast.folder + "/gdal.txt";
        // Debian's own interpreter, which has GDAL's Python bindings.
        if (bench::RunProgram({"/usr/bin/python3", QUOR_MAP_PEERS, coast.dxf}, output.c_str()) != 0)
            return found;
        std::ifstream lines(output);
        std::string peer, mode;
        PeerRead read;
        while (lines >> peer >> mode >> read.seconds >> read.points)
            found[mode] = read;
        return found;
    }();
    return reads;
}

void ReportGdal(benchmark::State& state, const char* mode) {
    const auto found = GdalReads().find(mode);
    if (found == GdalReads().end()) {
        state.SkipWithError("GDAL could not be run");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(found->second.seconds);
    state.counters["points"] = static_cast<double>(found->second.points);
}

void BM_CoastlineGdal(benchmark::State& state) {
    ReportGdal(state, "warm");
}
void BM_CoastlineGdalFresh(benchmark::State& state) {
    ReportGdal(state, "fresh");
}
BENCHMARK(BM_CoastlineGdal)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CoastlineGdalFresh)->Unit(benchmark::kMillisecond)->UseManualTime();

// The floor: the file's bytes read once, as a reader must.
void BM_CoastlineFileBandwidth(benchmark::State& state) {
    const Coastline& coast = TheCoastline();
    if (!coast.made) {
        state.SkipWithError("gmt coast gave no coastline");
        return;
    }
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        std::FILE* in = std::fopen(coast.dxf.c_str(), "rb");
        size_t total = 0;
        size_t got = 0;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0)
            total += got;
        std::fclose(in);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * coast.bytes));
}
BENCHMARK(BM_CoastlineFileBandwidth)->Unit(benchmark::kMillisecond);

class CountingSink : public DrapedLineSink {
public:
    void StartLine(int32_t) override { ++lines; }
    void AddPoint(const float*) override { ++points; }
    size_t lines = 0;
    size_t points = 0;
};

// The coastline (over the whole display cube) draped onto a tilted surface
// of 200 x 200 nodes covering the cube, two triangles a cell.
void BM_CoastlineDrape(benchmark::State& state) {
    const Coastline& coast = TheCoastline();
    if (!coast.made) {
        state.SkipWithError("gmt coast gave no coastline");
        return;
    }
    MapPart_c part(coast.dxf.c_str());
    part.Read(nullptr);
    const int n = 200;
    std::vector<float> nodes;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const float x = -450.0f + 900.0f * i / (n - 1);
            const float y = -450.0f + 900.0f * j / (n - 1);
            nodes.insert(nodes.end(), {x, y, 0.2f * x + 0.1f * y});
        }
    const int cells = n - 1;
    std::vector<int32_t> triangles;
    auto lower = [](int i, int j) { return 2 * (j * cells + i); };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            const int32_t a = j * n + i, b = a + 1, c = a + n + 1, d = a + n;
            // Lower triangle (a, b, c): across a-b the cell below, across a-c
            // the upper triangle, across b-c the cell to the right.
            triangles.insert(triangles.end(),
                             {a, b, c, j > 0 ? lower(i, j - 1) + 1 : -1, lower(i, j) + 1,
                              i + 1 < cells ? lower(i + 1, j) + 1 : -1});
            // Upper triangle (a, c, d): across a-c the lower one, across a-d
            // the cell to the left, across c-d the cell above.
            triangles.insert(triangles.end(), {a, c, d, lower(i, j), i > 0 ? lower(i - 1, j) : -1,
                                               j + 1 < cells ? lower(i, j + 1) : -1});
        }
    DrapeSurface surface;
    surface.nodes = nodes.data();
    surface.nodeCount = n * n;
    surface.triangles = triangles.data();
    surface.triangleCount = 2 * cells * cells;
    surface.xmin = surface.ymin = -450.0f;
    surface.xmax = surface.ymax = 450.0f;
    CountingSink sink;
    for (auto _ : state) {
        sink = CountingSink();
        part.Drape(surface, sink);
        benchmark::DoNotOptimize(sink.points);
    }
    state.counters["lines"] = static_cast<double>(sink.lines);
    state.counters["draped points"] = static_cast<double>(sink.points);
}
BENCHMARK(BM_CoastlineDrape)->Unit(benchmark::kMillisecond);

} // namespace

// With --fresh <file>: one read in this new process, and its processor
// seconds and points on standard output.
int main(int argc, char** argv) {
    if (!bench::EnterRunFolder(argc, argv))
        return 1;
    if (argc == 3 && std::strcmp(argv[1], "--fresh") == 0) {
        const double start = bench::ProcessSeconds();
        const size_t points = ReadPoints(argv[2]);
        std::printf("%.6f %zu\n", bench::ProcessSeconds() - start, points);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
