// The sample data file of the data-file targets, made by the library itself
// so that every seed is a file the writers really produce.
#include "sample_data.h"

#include <netcdf.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "tolix/data_set.h"
#include "tolix/scheme_kinds.h"

namespace quor_fuzz {

namespace {

// Two small data files are written through the library's own classes, one with four different
// schemes and one with a single three-dimensional grid. Each scheme writer follows the same order:
// create the scheme, configure and define its variables, end the definition, write what is fixed,
// then open, fill and end each frame. The first call that fails makes the writer return false, and
// the public function then returns an empty name. Values come from node and frame numbers alone,
// so the same numbers are written on each run.
bool WriteGrid(TXDataSet& set) {
    char file[] = "Field";
    // The cast gives null both when creation failed and when the scheme is of another type, so the
    // one test below covers both.
    auto* grid = dynamic_cast<TXGrid*>(
        set.CreateGrid("Field", file, "Atmosphere", 4, 3, 1, "Sample source", "Sample model"));
    if (grid == nullptr || grid->ConfigureLocations(0, 1, "meters") != 1)
        return false;
    // The number is kept because packing is set up through it. It is tested for a negative value
    // further down the chain, before ConfigureVarPacking uses it.
    const int humidity = grid->DefineScalar("Humidity", nullptr, "%", nullptr, 1);
    // U and V have to be defined before the vector that names them, and EndDefine comes after all
    // definitions. Depth, unlike the others, is defined with a last argument of 0 and is written
    // once, outside the frames.
    if (grid->DefineScalar("Temp", "Air temperature", "K", "", 1) < 0 ||
        grid->DefineScalar("U", nullptr, "m/s", nullptr, 1) < 0 ||
        grid->DefineScalar("V", nullptr, "m/s", nullptr, 1) < 0 || humidity < 0 ||
        grid->ConfigureVarPacking(humidity, 0.0f, 100.0f, NC_SHORT) != 1 ||
        grid->DefineVector("Wind", "Wind", "U", "V", nullptr) < 0 ||
        grid->DefineScalar("Depth", "Water depth", "m", nullptr, 0) < 0 || grid->EndDefine() != 1)
        return false;
    std::vector<float> x(12), y(12), z(12, 0.0f), depth(12);
    // The 4 x 3 nodes run along x first: node 6 is column 2 of row 1, so it gets x = 200, y = 50
    // and depth 9.
    for (int p = 0; p < 12; ++p) {
        x[p] = 100.0f * static_cast<float>(p % 4);
        y[p] = 50.0f * static_cast<float>(p / 4);
        depth[p] = 3.0f + static_cast<float>(p);
    }
    if (grid->SetXYZLocations(0, -9, 0, -9, 0, 0, x.data(), y.data(), z.data()) != 1 ||
        grid->WriteScalarArray("Depth", 0, -9, 0, -9, 0, 0, depth.data()) != 1)
        return false;
    for (int frame = 0; frame < 2; ++frame) {
        if (grid->StartFrameWrite(-1) != 1)
            return false;
        std::vector<float> values(12);
        for (const char* name : {"Temp", "U", "V", "Humidity"}) {
            // The variable's first letter sets the fields apart: Temp at node 5 of frame 1 is (35
            // + 13 + 84) % 90 = 42. The remainder keeps values from 0 to 89, inside the 0 to 100
            // range that Humidity is packed for.
            for (int p = 0; p < 12; ++p)
                values[p] = static_cast<float>((p * 7 + frame * 13 + name[0]) % 90);
            if (grid->WriteScalarArray(name, 0, -9, 0, -9, 0, 0, values.data()) != 1)
                return false;
        }
        // The time stamp belongs to the open frame, so it is set before the frame is ended; the
        // two frames get 3600 and 7200.
        if (grid->SetTimeStamp(3600.0 * (frame + 1)) != 1 || grid->EndCurrentFrame() != 1)
            return false;
    }
    return true;
}

// Writes six stations with two lines between them over two frames. Locations are fixed and written
// once, while the lines and levels are written again in each frame. The Names tags are defined but
// given no values here.
bool WritePoints(TXDataSet& set) {
    char file[] = "Wells";
    auto* wells = dynamic_cast<TXDiscrete*>(
        set.CreateDiscrete("Wells", file, "Stations", 6, "Sample source", "Sample model"));
    if (wells == nullptr || wells->ConfigureLocations(0, 2, nullptr) != 1 ||
        wells->ConfigureLines(2, 1) < 0 || wells->ConfigureTags("Names", 2, 0, 0, 8) < 0 ||
        wells->DefineScalar("Level", nullptr, "m", nullptr, 1) < 0 || wells->EndDefine() != 1)
        return false;
    // Three coordinates for each of the six points; the remainder keeps them between 0 and 10, as
    // at k = 4, where 12 % 11 is 1.
    float xyz[18];
    for (int k = 0; k < 18; ++k)
        xyz[k] = static_cast<float>(k * 3 % 11);
    if (wells->SetXYZLocations(0, 5, xyz) != 1)
        return false;
    for (int frame = 0; frame < 2; ++frame) {
        if (wells->StartFrameWrite(frame) != 1)
            return false;
        // Two node numbers per line: 0-1 and 2-5 in the first frame, 0-2 and 2-4 in the second.
        // They must stay within points 0 to 5.
        const int32_t lines[4] = {0, 1 + frame, 2, 5 - frame};
        float level[6];
        for (int p = 0; p < 6; ++p)
            level[p] = 10.0f * static_cast<float>(frame) + static_cast<float>(p);
        if (wells->WriteLineNodeIDs(0, 1, lines) != 1 ||
            wells->WriteScalarArray("Level", 0, 5, level) != 1 || wells->EndCurrentFrame() != 1)
            return false;
    }
    return true;
}

// Writes a mesh of four nodes and two triangles in three layers, so x and y have 4 values while
// heights and depths have 4 * 3 = 12. A change to the node or layer count must be carried into
// these array sizes and the ranges 0 to 3 and 0 to 11.
bool WriteMesh(TXDataSet& set) {
    char file[] = "Estuary";
    auto* tin = dynamic_cast<txTIN_c*>(
        set.CreateTIN("Estuary", file, "Estuary", "Sample source", "Sample model"));
    if (tin == nullptr || tin->ConfigureTIN(0, 4, 2, 3) < 0 ||
        tin->ConfigureLocations(0, 1, "meters") != 1 ||
        tin->DefineScalar("Depth", nullptr, "m", nullptr, 1) < 0 || tin->EndDefine() != 1)
        return false;
    float x[4] = {0, 10, 20, 30}, y[4] = {5, 6, 7, 8}, z[12];
    for (int p = 0; p < 12; ++p)
        z[p] = -static_cast<float>(p);
    if (tin->SetXYLocations(0, 3, x, y) != 1 || tin->SetZLocations(0, 11, z) != 1)
        return false;
    // The two triangles share the edge between nodes 1 and 2, and every number is below the node
    // count of 4.
    const int32_t triangles[6] = {0, 1, 2, 1, 2, 3};
    // The triangles are written in frame 0 alone; the second frame adds only depths, such as 4.5
    // at p = 3.
    for (int frame = 0; frame < 2; ++frame) {
        float depth[12];
        for (int p = 0; p < 12; ++p)
            depth[p] = static_cast<float>(p + frame) + 0.5f;
        if (tin->StartFrameWrite(frame) != 1 ||
            (frame == 0 && tin->WriteTINNodeIDs(0, 1, triangles) != 1) ||
            tin->WriteScalarArray("Depth", 0, 11, depth) != 1 || tin->EndCurrentFrame() != 1)
            return false;
    }
    return true;
}

// A grid whose locations come from a GRIB grid definition: a window of 4 x 2
// nodes across the start of a global latitude/longitude grid, with a height
// over one frame. Its longitudes and latitudes are computed, not stored.
bool WriteGribGrid(TXDataSet& set) {
    char file[] = "Grib";
    auto* grid = dynamic_cast<TXGrid*>(
        set.CreateGrid("Grib", file, "Atmosphere", 4, 2, 1, "Sample source", "Sample model"));
    // The definition's octets: its length, type 0 (latitude/longitude), 12 x 3
    // nodes from latitude 60 and longitude 0 to 330, 30 degrees apart.
    const unsigned char gds[32] = {0,    0,    32,   0,    0,    0, 0, 12, 0, 3, 0,
                                   0xEA, 0x60, 0,    0,    0,    0, 0, 0,  0, 5, 9,
                                   16,   0x75, 0x30, 0x75, 0x30, 0, 0, 0,  0, 0};
    // Columns 10 to 1 by 1 (wrapping), rows 0 to 2 by 2: 4 x 2 of the 12 x 3.
    const int32_t w[13] = {10, 1, 1, 0, 2, 2, 4, 2, 12, 3, 0, 0, 1};
    // The window takes columns 10, 11, 0 and 1, at longitudes 300, 330, 0 and 30, and rows 0 and
    // 2. Its 4 x 2 size has to match the size given to CreateGrid. No location arrays follow,
    // because the definition supplies the positions.
    if (grid == nullptr ||
        grid->ConfigureGribGDS(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9],
                               sizeof gds, gds, 500.0f, w[10], w[11], w[12]) < 0 ||
        grid->ConfigureLocationsAsDynamic(1) != 1 ||
        grid->DefineScalar("Height", nullptr, "m", nullptr, 1) < 0 || grid->EndDefine() != 1)
        return false;
    // One value for each of the eight window nodes, not for the 36 of the full grid.
    const std::vector<float> height(8, 5500.0f);
    return grid->StartFrameWrite(0) == 1 &&
           grid->WriteScalarArray("Height", 0, -9, 0, -9, 0, 0, height.data()) == 1 &&
           grid->EndCurrentFrame() == 1;
}

// A gridded scheme of 5 x 4 x 3 nodes in metres with a temperature that
// rises towards one corner and a wind, over three frames an hour apart: what
// the server's targets draw isosurfaces, slices and arrows of.
bool WriteSceneGrid(TXDataSet& set) {
    char file[] = "Air";
    constexpr int nx = 5, ny = 4, nz = 3, n = nx * ny * nz;
    auto* grid = dynamic_cast<TXGrid*>(
        set.CreateGrid("Air", file, "Atmosphere", nx, ny, nz, "Sample source", "Sample model"));
    if (grid == nullptr || grid->ConfigureLocations(0, 1, "meters") != 1 ||
        grid->DefineScalar("Temp", "Air temperature", "K", "", 1) < 0 ||
        grid->DefineScalar("U", nullptr, "m/s", nullptr, 1) < 0 ||
        grid->DefineScalar("V", nullptr, "m/s", nullptr, 1) < 0 ||
        grid->DefineVector("Wind", "Wind", "U", "V", nullptr) < 0 || grid->EndDefine() != 1)
        return false;
    std::vector<float> x(n), y(n), z(n);
    // Nodes run along x, then y, then z: node 27 is column 2, row 1, layer 1, at x = 200, y = 100,
    // z = 50.
    for (int p = 0; p < n; ++p) {
        x[p] = 100.0f * static_cast<float>(p % nx);
        y[p] = 100.0f * static_cast<float>(p / nx % ny);
        z[p] = 50.0f * static_cast<float>(p / (nx * ny));
    }
    if (grid->SetXYZLocations(0, -9, 0, -9, 0, -9, x.data(), y.data(), z.data()) != 1)
        return false;
    for (int frame = 0; frame < 3; ++frame) {
        if (grid->StartFrameWrite(-1) != 1)
            return false;
        std::vector<float> temp(n), u(n), v(n);
        // At node 27 in frame 1 the temperature is 280 + 4 + 1.25 + 2 + 2 = 289.25. The v
        // component is 1, 0 and -1 in the three layers, so the wind turns with height, while u is
        // the same throughout a frame.
        for (int p = 0; p < n; ++p) {
            temp[p] = 280.0f + x[p] / 50.0f + y[p] / 80.0f + z[p] / 25.0f + 2.0f * frame;
            u[p] = 3.0f + static_cast<float>(frame);
            v[p] = 1.0f - z[p] / 50.0f;
        }
        if (grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, -9, temp.data()) != 1 ||
            grid->WriteScalarArray("U", 0, -9, 0, -9, 0, -9, u.data()) != 1 ||
            grid->WriteScalarArray("V", 0, -9, 0, -9, 0, -9, v.data()) != 1 ||
            grid->SetTimeStamp(3600.0 * (frame + 1)) != 1 || grid->EndCurrentFrame() != 1)
            return false;
    }
    return true;
}

} // namespace

// Returns the header's file name without its folder, which the caller has to put in front again,
// or an empty string on failure. Files begun before a failure are not removed here.
std::string WriteSceneDataFile(const std::string& folder) {
    TXUseLibrarySchemeKinds();
    const std::string base = (std::filesystem::path(folder) / "Scene").string();
    auto set = std::make_unique<TXDataSet>(base.c_str(), nullptr, "Scene Lab", 1);
    if (set->Is_Valid() != 1 || !WriteSceneGrid(*set))
        return "";
    // The name is copied while the set still exists; the set is then destroyed before returning,
    // so the caller does not open files that this object still holds.
    const std::string header = set->GetTxkaFileName();
    set.reset();
    return std::filesystem::path(header).filename().string();
}

// Works as WriteSceneDataFile does, with four schemes in one set. They are written in the order of
// the chain, and a failure in one leaves the later ones unwritten.
std::string WriteSampleDataFile(const std::string& folder) {
    TXUseLibrarySchemeKinds();
    const std::string base = (std::filesystem::path(folder) / "Sample").string();
    auto set = std::make_unique<TXDataSet>(base.c_str(), nullptr, "Sample Lab", 1);
    if (set->Is_Valid() != 1 || !WriteGrid(*set) || !WritePoints(*set) || !WriteMesh(*set) ||
        !WriteGribGrid(*set))
        return "";
    const std::string header = set->GetTxkaFileName();
    set.reset();
    return std::filesystem::path(header).filename().string();
}

} // namespace quor_fuzz
