// Runs the isosurface walks on fields read from raw files and writes the
// triangles, so that outside programs can compare them.
//
//   iso_dump grid nx ny nz ox oy oz sx sy sz values.f32 iso out.f32
//     a regular grid at origin + (i, j, k) * spacing, values with i fastest;
//   iso_dump mesh nodesPerLayer layers trianglesPerLayer nodes.f32 triangles.i32
//            values.f32 iso out.f32
//     a layered mesh: node coordinates (x, y, z per node, layer after layer),
//     the node triples of layer 0, the values in node order.
//
//   iso_dump sphere <data file> n
//     writes a data set of the data library: one n^3 grid "Sphere" on
//     [-1000, 1000] m^3 with the scalar "Bump", 1 - (x^2 + y^2 + z^2) in km^2,
//     highest at the centre.
//
// Output: nine float32 per triangle (its three corners), in native order.
#include "server/isosurface_extract.h"
#include "server/tin_topology.h"

#include "tolix/grid.h"
#include "tolix/tolix.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reads a file of raw values in this machine's byte order. A file that cannot be opened ends the
// program, so callers only have to check counts. fread counts whole items, so a cut-off last value
// is dropped: 10 bytes give two floats.
template <class T> std::vector<T> ReadAll(const char* path) {
    std::vector<T> data;
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "iso_dump: cannot read %s\n", path);
        std::exit(1);
    }
    T value;
    while (std::fread(&value, sizeof value, 1, in) == 1)
        data.push_back(value);
    std::fclose(in);
    return data;
}

void Write(const char* path, const std::vector<float>& corners) {
    std::FILE* out = std::fopen(path, "wb");
    // An empty surface makes an empty file.
    if (out == nullptr ||
        (!corners.empty() &&
         std::fwrite(corners.data(), sizeof(float), corners.size(), out) != corners.size())) {
        std::fprintf(stderr, "iso_dump: cannot write %s\n", path);
        std::exit(1);
    }
    std::fclose(out);
}

// Undoes the sharing of vertices: each triangle index is looked up and its three coordinates are
// copied out, so vertex 4 supplies floats 12 to 14. Neighbouring triangles then repeat their
// common corners, and the output can be read without an index table.
std::vector<float> Corners(const IsoData_c& result) {
    std::vector<float> corners;
    corners.reserve(static_cast<size_t>(result.triangleCount) * 9);
    for (int t = 0; t < result.triangleCount; ++t)
        for (int32_t v : result.triangles[t].vertex)
            for (int c = 0; c < 3; ++c)
                corners.push_back(result.vertices[3 * v + c]);
    return corners;
}

int Grid(char** argv) {
    const int nx = std::atoi(argv[2]), ny = std::atoi(argv[3]), nz = std::atoi(argv[4]);
    const float origin[3] = {std::strtof(argv[5], nullptr), std::strtof(argv[6], nullptr),
                             std::strtof(argv[7], nullptr)};
    const float spacing[3] = {std::strtof(argv[8], nullptr), std::strtof(argv[9], nullptr),
                              std::strtof(argv[10], nullptr)};
    const std::vector<float> values = ReadAll<float>(argv[11]);
    const float iso = std::strtof(argv[12], nullptr);
    // The product is taken in 64 bits. This test has to come before the fill loop, which indexes
    // values by nx, ny and nz without further checks.
    if (static_cast<int64_t>(values.size()) != static_cast<int64_t>(nx) * ny * nz) {
        std::fprintf(stderr, "iso_dump: %zu values for %d x %d x %d\n", values.size(), nx, ny, nz);
        return 1;
    }
    DataPoints_c grid(nx, ny, nz);
    DataValues_c field(nx, ny, nz);
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                // Points and values are filled at the same (i, j, k), as the extraction takes them
                // as a pair. With nx = 4 and ny = 3, (1, 2, 1) reads value (1 * 3 + 2) * 4 + 1 =
                // 21.
                grid.At(i, j, k) = {origin[0] + i * spacing[0], origin[1] + j * spacing[1],
                                    origin[2] + k * spacing[2]};
                field.At(i, j, k) = values[static_cast<size_t>((k * ny + j) * nx + i)];
            }
    std::unique_ptr<IsoData_c> result(ISOExtractGrid(grid, field, iso));
    Write(argv[13], Corners(*result));
    std::printf("%d triangles, %d vertices\n", result->triangleCount, result->vertexCount);
    return 0;
}

// Builds the mesh tables in an order where each step needs the one before: node numbers of all
// layers, triangles with neighbours, prisms, then edges. Points and values join them for the
// extraction.
int Mesh(char** argv) {
    const int perLayer = std::atoi(argv[2]), layers = std::atoi(argv[3]);
    const int trianglesPerLayer = std::atoi(argv[4]);
    const std::vector<float> xyz = ReadAll<float>(argv[5]);
    const std::vector<int32_t> layer0 = ReadAll<int32_t>(argv[6]);
    const std::vector<float> values = ReadAll<float>(argv[7]);
    const float iso = std::strtof(argv[8], nullptr);
    const int64_t nodes = static_cast<int64_t>(perLayer) * layers;
    if (static_cast<int64_t>(xyz.size()) != 3 * nodes ||
        static_cast<int64_t>(values.size()) != nodes ||
        static_cast<int64_t>(layer0.size()) != 3LL * trianglesPerLayer) {
        std::fprintf(stderr, "iso_dump: inputs do not fit the counts\n");
        return 1;
    }
    std::vector<int32_t> ids;
    // Layer 0's triples are repeated for each layer, shifted by the nodes below. With 100 nodes a
    // layer, node 7 becomes 207 in layer 2.
    for (int l = 0; l < layers; ++l)
        for (int32_t n : layer0)
            ids.push_back(n + l * perLayer);
    // The triples come straight from a file, so they are checked before the builders use them as
    // node numbers.
    if (!TINNodeIdsValid(ids.data(), trianglesPerLayer, layers, perLayer)) {
        std::fprintf(stderr, "iso_dump: node numbers out of range\n");
        return 1;
    }
    std::vector<TINTriangle> triangles(static_cast<size_t>(trianglesPerLayer) * layers);
    BuildTINTriangles(ids.data(), trianglesPerLayer, layers, perLayer, triangles.data());
    std::vector<TINPrism> prisms(static_cast<size_t>(TINPrismCount(trianglesPerLayer, layers)));
    // Filling the prisms also yields the number of edges, so the edge table can only be sized
    // after this call.
    const int64_t edgeCount = BuildTINPrisms(triangles.data(), trianglesPerLayer, layers,
                                             prisms.data());
    std::vector<TINEdge> edges(static_cast<size_t>(edgeCount));
    BuildTINEdges(triangles.data(), trianglesPerLayer, layers, prisms.data(), edges.data());
    DataPoints_c points(perLayer, layers);
    DataValues_c field(perLayer, layers);
    for (int64_t n = 0; n < nodes; ++n) {
        points.data[n] = {xyz[3 * n], xyz[3 * n + 1], xyz[3 * n + 2]};
        field.data[n] = values[static_cast<size_t>(n)];
    }
    std::unique_ptr<IsoData_c> result(ISOExtractTIN(
        points, field, triangles.data(), static_cast<int32_t>(triangles.size()), prisms.data(),
        static_cast<int32_t>(prisms.size()), edges.data(), static_cast<int32_t>(edgeCount), iso));
    Write(argv[9], Corners(*result));
    std::printf("%d triangles, %d vertices\n", result->triangleCount, result->vertexCount);
    return 0;
}

// Writes one frame of one grid. The library calls sit in || chains that stop at the first failure,
// so their order is the order of work: locations and scalar are defined, EndDefine closes the
// definition, the coordinates are written, then the frame is opened, filled, stamped and ended.
int Sphere(char** argv) {
    const int n = std::atoi(argv[3]);
    TXDataSet dataSet(argv[2], nullptr, "iso_dump", 1);
    if (dataSet.Is_Valid() != 1)
        return 1;
    char file[16] = "Sphere";
    // dynamic_cast gives null both for a null result and for an object of another type, so one
    // test covers both.
    auto* grid = dynamic_cast<TXGrid*>(
        dataSet.CreateGrid("Sphere", file, "Shapes", n, n, n, "iso_dump", "a sphere"));
    if (grid == nullptr || grid->ConfigureLocations(0, 1, "meters") != 1 ||
        grid->DefineScalar("Bump", "One less the squared distance", "km2", "", 1) < 0 || grid->EndDefine() != 1)
        return 1;
    const size_t count = static_cast<size_t>(n) * n * n;
    std::vector<float> x(count), y(count), z(count), r2(count);
    // n points leave n - 1 gaps: n = 21 gives a step of 100 m.
    const double h = 2000.0 / (n - 1);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const size_t at = static_cast<size_t>((k * n + j) * n + i);
                x[at] = static_cast<float>(-1000.0 + h * i);
                y[at] = static_cast<float>(-1000.0 + h * j);
                z[at] = static_cast<float>(-1000.0 + h * k);
                // The factor 1e-6 turns square metres into square kilometres. The value is 1 at
                // the centre, 0 at 1000 m from it and -2 in the corners, so iso 0 is a sphere that
                // touches the faces of the cube.
                r2[at] = 1.0f - (x[at] * x[at] + y[at] * y[at] + z[at] * z[at]) * 1e-6f;
            }
    if (grid->SetXYZLocations(0, -9, 0, -9, 0, -9, x.data(), y.data(), z.data()) != 1 ||
        grid->StartFrameWrite(-1) != 1 ||
        grid->WriteScalarArray("Bump", 0, -9, 0, -9, 0, -9, r2.data()) != 1 ||
        grid->SetTimeStamp(0.0) != 1 || grid->EndCurrentFrame() != 1)
        return 1;
    grid->EndModelling();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // The exact counts include the program and mode names; they are what lets Grid, Mesh and
    // Sphere use argv without looking at argc. Wrong usage ends with 2, failed work with 1.
    if (mode == "grid" && argc == 14)
        return Grid(argv);
    if (mode == "mesh" && argc == 10)
        return Mesh(argv);
    if (mode == "sphere" && argc == 4)
        return Sphere(argv);
    std::fprintf(stderr, "Usage: iso_dump grid nx ny nz ox oy oz sx sy sz values iso out\n"
                         "       iso_dump mesh perLayer layers trianglesPerLayer nodes triangles "
                         "values iso out\n");
    return 2;
}
