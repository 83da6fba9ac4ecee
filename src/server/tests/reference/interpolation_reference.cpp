// Exports the server's interpolated values for the reference tests, which
// compare them with SciPy's interpolators.
//
//   interpolation_reference grid <folder>
//     grid.bin    int32 nx, ny, nz, then float32 x, y, z of every node, i
//                 fastest, then j, then k
//   interpolation_reference mesh <folder>
//     mesh.bin    int32 nodes per layer, triangles per layer, layers; float32
//                 x and y of the nodes; int32 three node numbers per triangle
//                 of the first layer; float32 height of every node, layer
//                 after layer
//   both read     values.bin  float32 value at every node, in node order
//                 points.bin  float32 x, y, z of every query point
//   and write     values_out.bin  float32 interpolated value per point (NaN
//                                 where there is none)
//   mesh writes   surfaces_out.bin  float32 height of every layer's surface
//                                   under every point (NaN outside the mesh)

#include "server/interpolated_values.h"
#include "server/interpolation.h"

#include "interpolation_fixture.h"

#include "ssclib/ss_error.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

template <class T> std::vector<T> Take(const std::vector<char>& bytes, size_t& at, size_t n) {
    if (at + n * sizeof(T) > bytes.size())
        throw std::runtime_error("file too short");
    std::vector<T> out(n);
    std::memcpy(out.data(), bytes.data() + at, n * sizeof(T));
    at += n * sizeof(T);
    return out;
}

void WriteFile(const std::string& path, const std::vector<float>& values) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()),
              static_cast<std::streamsize>(values.size() * sizeof(float)));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::vector<float> AllOf(const std::string& path) {
    const std::vector<char> bytes = ReadFile(path);
    size_t at = 0;
    return Take<float>(bytes, at, bytes.size() / sizeof(float));
}

int RunGrid(const std::string& folder) {
    const std::vector<char> bytes = ReadFile(folder + "/grid.bin");
    size_t at = 0;
    const std::vector<int32_t> n = Take<int32_t>(bytes, at, 3);
    const size_t nodes = static_cast<size_t>(n[0]) * n[1] * n[2];
    const std::vector<float> xyz = Take<float>(bytes, at, 3 * nodes);
    DataPoints_c grid(n[0], n[1], n[2]);
    std::memcpy(grid.data, xyz.data(), xyz.size() * sizeof(float));
    const std::vector<float> values = AllOf(folder + "/values.bin");
    const std::vector<float> points = AllOf(folder + "/points.bin");
    if (values.size() != nodes)
        throw std::runtime_error("one value per node expected");
    DVec3 low, high;
    interpolation_fixture::NodeBox(grid, low, high);
    const int count = static_cast<int>(points.size() / 3);
    GridValueInterp_c interp(low, high, &grid, points.data(), count);
    std::vector<float> out(static_cast<size_t>(count));
    interp.Values(values.data(), out.data());
    WriteFile(folder + "/values_out.bin", out);
    return 0;
}

int RunMesh(const std::string& folder) {
    const std::vector<char> bytes = ReadFile(folder + "/mesh.bin");
    size_t at = 0;
    const std::vector<int32_t> n = Take<int32_t>(bytes, at, 3);
    const size_t nodes = static_cast<size_t>(n[0]);
    const std::vector<float> x = Take<float>(bytes, at, nodes);
    const std::vector<float> y = Take<float>(bytes, at, nodes);
    const std::vector<int32_t> ids = Take<int32_t>(bytes, at, 3 * static_cast<size_t>(n[1]));
    const std::vector<float> heights = Take<float>(bytes, at, nodes * n[2]);
    for (int32_t id : ids)
        if (id < 0 || id >= n[0])
            throw std::runtime_error("triangle names a node outside the layer");
    interpolation_fixture::MemoryTIN tin(x, y, ids, heights, n[2]);
    const std::vector<float> values = AllOf(folder + "/values.bin");
    const std::vector<float> points = AllOf(folder + "/points.bin");
    if (values.size() != nodes * n[2])
        throw std::runtime_error("one value per node expected");
    DVec3 low, high;
    interpolation_fixture::NodeBox(tin.Nodes(), low, high);
    const int count = static_cast<int>(points.size() / 3);
    TINValueInterp_c interp(low, high, &tin, points.data(), count);
    std::vector<float> out(static_cast<size_t>(count));
    interp.Values(values.data(), out.data());
    WriteFile(folder + "/values_out.bin", out);

    // The surfaces under every point, through the walk and the surface
    // heights of the interpolator.
    std::vector<float> surfaces;
    InterpolateTIN_c walker(low, high, &tin, points.data(), count);
    if (!walker.AcquireMesh())
        throw std::runtime_error("mesh not available");
    int hint = 0;
    for (int p = 0; p < count; ++p) {
        const int t = walker.FindTriangle(&points[3 * static_cast<size_t>(p)], hint);
        for (int l = 0; l < n[2]; ++l)
            surfaces.push_back(t < 0 ? std::numeric_limits<float>::quiet_NaN()
                                     : static_cast<float>(walker.SurfaceHeight(
                                           &points[3 * static_cast<size_t>(p)],
                                           t + l * walker.TrianglesPerLayer())));
    }
    walker.ReleaseMesh();
    WriteFile(folder + "/surfaces_out.bin", surfaces);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s grid|mesh <folder>\n", argv[0]);
        return 2;
    }
    try {
        const std::string mode = argv[1];
        if (mode == "grid")
            return RunGrid(argv[2]);
        if (mode == "mesh")
            return RunMesh(argv[2]);
        std::fprintf(stderr, "unknown mode %s\n", argv[1]);
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    } catch (const ssError& error) {
        std::fprintf(stderr, "%s\n", static_cast<const char*>(error.GetText()));
        return 1;
    }
}
