/*
 * Supplies the known numbers, the file writer and the test base that the adapter tests share.
 * Small functions compute coordinates, values and texts from a frame and a point index, so a
 * writer and a test arrive at the same number without storing it. A writer call creates a scheme,
 * defines its layout and variables, ends the definition, stores the static arrays and then starts,
 * fills and ends one frame after another. A test closes the writer, loads the file by its header
 * path and finds the data set by name, while replaced service hooks collect the reported bounds in
 * one shared list.
 */
#pragma once

// Tolix data files for the adapter tests, written through the data library:
// a gridded scheme, a discrete scheme with lines and tags whose point count
// changes by frame, a particle scheme and a layered mesh whose layer size
// changes by frame. Each writer records what it wrote so that the tests can
// compare the adapters' reads with it.

#include "model_fixture.h"

#include "server/data_containers.h"
#include "server/data_file.h"
#include "server/derived_calculator.h"
#include "server/derived_jobs.h"
#include "server/tolix_data_file.h"
#include "server/tolix_discrete.h"
#include "server/tolix_grid.h"
#include "server/tolix_tin.h"

#include "testing/test_support.h"

#include "tolix/tolix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace adapter_test {

// The buffer starts zeroed and is filled only when Is_Err() is positive, so an object without an
// error gives an empty string. Pass the error object of whatever made the failing call: the data
// set's while a scheme is being created, as there is no scheme yet, and the scheme's own
// afterwards.
inline std::string LatestError(const TXErr& err) {
    char text[TXErrMessageBufferSize] = {};
    if (err.Is_Err() > 0)
        err.GetErr(text, nullptr, nullptr, nullptr, -1);
    return text;
}

// ---- What is written -----------------------------------------------------------------------

constexpr int kFrames = 3;
// Frames lie one hour apart, in seconds: frame 2 is at 1000007200.
inline double FrameTime(int f) {
    return 1.0e9 + 3600.0 * f;
}

// Grid "Field": GX x GY x GZ nodes, a time-varying scalar, a static one and
// a wind vector.
constexpr int GX = 4, GY = 3, GZ = 2, GN = GX * GY * GZ;
// The point index runs fastest along x, then y, then z. Point 17 has 17 % 4 = 1, 17 / 4 % 3 = 1
// and 17 / 12 = 1, so it lies at x 1000, y 500, z 10. The writer's arrays and the tests' loops
// both rely on this order.
inline float GridX(int p) {
    return static_cast<float>(p % GX) * 1000.0f;
}
inline float GridY(int p) {
    return static_cast<float>(p / GX % GY) * 500.0f;
}
inline float GridZ(int p) {
    return static_cast<float>(p / (GX * GY)) * 10.0f;
}
// Grows with the frame and with the point, so frame 0 holds the minimum of each point and the last
// frame its maximum; the highest of all is 270 + 3 + 5.75 = 278.75 at frame 2, point 23. The steps
// 1.5 and 0.25 are exact in binary, which lets tests compare with plain equality.
inline float Temperature(int f, int p) {
    return 270.0f + static_cast<float>(f) * 1.5f + static_cast<float>(p) * 0.25f;
}
// Takes no frame: the value is written once, outside the frames.
inline float Depth(int p) {
    return 100.0f + static_cast<float>(p);
}
// Runs from -2 to 2 and, with WindV from 0 to 3, makes the strongest wind fall in different frames
// for different points: point 0 has it in frame 0, point 1 in frame 2. A reader that took the
// extremes from one fixed frame would therefore be caught.
inline float WindU(int f, int p) {
    return static_cast<float>((p + f) % 5) - 2.0f;
}
inline float WindV(int f, int p) {
    return static_cast<float>((p * 3 + f) % 7) * 0.5f;
}

// Stations: 4 + f points that move, 3 fixed lines, 2 tags whose texts change.
constexpr int kLines = 3, kTags = 2, kTagLength = 8;
inline int StationCount(int f) {
    return 4 + f;
}
// Axis, point and frame each have their own digits, so a mixed-up value shows where it came from:
// frame 2, point 3, axis 1 gives 1302.
inline float StationCoord(int f, int p, int axis) {
    return static_cast<float>(axis * 1000 + p * 100 + f);
}
inline float Level(int f, int p) {
    return 10.0f * static_cast<float>(p) + static_cast<float>(f);
}
// Two point indexes per line: 0-1, 1-2 and 3-0. They stay below 4, the point count of the smallest
// frame, so the lines, which are written once, are valid in each frame.
inline const int32_t* LineNodes() {
    static const int32_t nodes[kLines * 2] = {0, 1, 1, 2, 3, 0};
    return nodes;
}
// The point that each tag hangs on. Like the line ends, these must exist in frame 0, which has
// points 0 to 3.
inline const int32_t* TagNodes() {
    static const int32_t nodes[kTags] = {3, 0};
    return nodes;
}
// Gives "North0" or "Gate2", for example. The text must fit in kTagLength characters, as the
// writer packs the texts into slots of fixed size.
inline std::string TagText(int f, int t) {
    return (t == 0 ? "North" : "Gate") + std::to_string(f);
}

// Gauges: points that do not move.
constexpr int kGauges = 5;
// The remainder keeps levels between 0 and 10 and makes them jump rather than rise: frame 2, point
// 3 gives (21 + 6) % 11 = 5.
inline float GaugeLevel(int f, int p) {
    return static_cast<float>((p * 7 + f * 3) % 11);
}

// Plume: 3 + f particles.
inline int Particles(int f) {
    return 3 + f;
}
// Frame 1, particle 2, axis 2 gives 200 + 20 + 1 = 221.
inline float ParticleCoord(int f, int p, int axis) {
    return static_cast<float>(axis * 100 + p * 10 + f);
}

// Estuary: 3 layers; frames 0 and 1 have 4 nodes and 2 triangles per layer,
// frame 2 has 5 nodes and 3 triangles.
constexpr int kLayers = 3;
// The size stays the same from frame 0 to 1 and changes from 1 to 2, so both kinds of step occur
// in one file. MeshTriangles and BaseTriangles switch at the same frame and must be kept in step
// with it.
inline int MeshNodes(int f) {
    return f < 2 ? 4 : 5;
}
inline int MeshTriangles(int f) {
    return f < 2 ? 2 : 3;
}
// Three node indexes per triangle, counted within one layer. The length must be three times
// MeshTriangles(f), and no index may reach MeshNodes(f): the highest is 3 with 4 nodes and 4 with
// 5.
inline std::vector<int32_t> BaseTriangles(int f) {
    if (f < 2)
        return {0, 1, 2, 1, 2, 3};
    return {0, 1, 2, 1, 3, 2, 2, 3, 4};
}
inline float LayerX(int f, int n) {
    return static_cast<float>(n * 100 + f);
}
inline float LayerY(int f, int n) {
    return static_cast<float>(n % 2 * 50 - f);
}
// The layer is p / nodes, so the node count must be that of the same frame. Point 4 is in layer 1
// when a layer has 4 nodes but still in layer 0 when it has 5.
inline float NodeZ(int f, int p, int nodes) {
    return -2.0f * static_cast<float>(p / nodes) - 0.1f * static_cast<float>(f);
}
// Here p counts through the layers one after another, so frame 2 runs up to point 14, with 30 +
// 1.4 + 2 = 33.4.
inline float Salinity(int f, int p) {
    return 30.0f + static_cast<float>(p) * 0.1f + static_cast<float>(f);
}

// The point index runs on through the layers: frame 2, point 5 gives 10 + 5 + 1 = 16.
inline float LagoonTemp(int f, int p) {
    return 10.0f + static_cast<float>(p) + 0.5f * static_cast<float>(f);
}

// ---- Writers -------------------------------------------------------------------------------

// A data file under the scratch folder; the header's path as a server would
// be given it. Each writer adds one scheme.
class TolixWriter {
public:
    // Checks here and in the writers that return a pointer are EXPECT ones, because the ASSERT
    // macros return without a value and so do not compile in a constructor or in such a function.
    // A failure is recorded and the code goes on.
    explicit TolixWriter(const std::string& path) {
        TXUseLibrarySchemeKinds();
        set_ = std::make_unique<TXDataSet>(path.c_str(), nullptr, "Test Lab", 1);
        EXPECT_EQ(set_->Is_Valid(), 1) << LatestError(set_->err);
        char full[TXDataSet::DirectorySize + TXDataSet::FileNameSize] = {};
        set_->GetFullCurrentPath(full);
        header_ = full;
        // BaseFile looks for the last forward slash in this path, so backslashes are replaced
        // once, here.
        std::replace(header_.begin(), header_.end(), '\\', '/');
    }
    // Kept as a separate string, so it stays usable after Close, which is when tests pass it to
    // the loader.
    const std::string& Header() const { return header_; }
    // Dereferences the data set, so it must not be called after Close.
    TXDataSet& Set() { return *set_; }
    // Closes the data file.
    void Close() { set_.reset(); }

    // coordSystem 1 (metres) or 2 (degrees, with the given x/y offsets); the first `frames`
    // frames written.
    TXGrid* Grid(const char* name, const char* dataClass, int coordSystem = 1, float xStart = 0.0f,
                 float xStep = 1000.0f, int frames = kFrames) {
        // The library gets a copy of the name in a local buffer; snprintf cuts it at 63 characters
        // and always ends it with a zero.
        char file[64];
        std::snprintf(file, sizeof file, "%s", name);
        // The cast gives null both when nothing was created and when the scheme is of another
        // kind. Either way the writer reports it and returns null, which callers must check.
        auto* grid = dynamic_cast<TXGrid*>(
            set_->CreateGrid(name, file, dataClass, GX, GY, GZ, "Test source", "Test model"));
        EXPECT_NE(grid, nullptr) << LatestError(set_->err);
        if (grid == nullptr)
            return nullptr;
        // The first argument tells whether locations change by frame: 0 here, as they are written
        // once below, and 1 in the writers whose points move.
        EXPECT_EQ(grid->ConfigureLocations(0, coordSystem, coordSystem == 2 ? "degrees" : "meters"),
                  1)
            << LatestError(grid->err);
        // The last argument marks a scalar as varying in time. Temp, U and V have 1 and are
        // written in each frame; Depth has 0 and is written once.
        EXPECT_GE(grid->DefineScalar("Temp", "Air temperature", "K", "Near ground", 1), 0);
        EXPECT_GE(grid->DefineScalar("Depth", nullptr, "m", nullptr, 0), 0);
        EXPECT_GE(grid->DefineScalar("U", nullptr, "m/s", nullptr, 1), 0);
        EXPECT_GE(grid->DefineScalar("V", nullptr, "m/s", nullptr, 1), 0);
        // The vector holds no data of its own: it names U and V as its components, and they are
        // defined just before it.
        EXPECT_GE(grid->DefineVector("Wind", nullptr, "U", "V", nullptr), 0)
            << LatestError(grid->err);
        // Ends the definition stage: variables and dimensions are set up above this call, and data
        // is written below it.
        EXPECT_EQ(grid->EndDefine(), 1) << LatestError(grid->err);
        std::vector<float> xyz(3 * GN), depth(GN);
        for (int p = 0; p < GN; ++p) {
            // With degrees, x starts at xStart and moves by xStep per column, and y runs 40, 41,
            // 42 by row. With metres both come from GridX and GridY, and xStart and xStep have no
            // effect. Heights are the same in both.
            xyz[3 * p] = coordSystem == 2 ? xStart + static_cast<float>(p % GX) * xStep : GridX(p);
            xyz[3 * p + 1] = coordSystem == 2 ? 40.0f + static_cast<float>(p / GX % GY) : GridY(p);
            xyz[3 * p + 2] = GridZ(p);
            depth[p] = Depth(p);
        }
        // Each pair 0, -9 covers a whole axis, so the array must hold all GN points, here as x, y,
        // z triples.
        EXPECT_EQ(grid->SetXYZLocations(0, -9, 0, -9, 0, -9, xyz.data()), 1)
            << LatestError(grid->err);
        EXPECT_EQ(grid->WriteScalarArray("Depth", 0, -9, 0, -9, 0, -9, depth.data()), 1)
            << LatestError(grid->err);
        // A smaller `frames` leaves the grid open with fewer frames; GridFrame can then append the
        // next ones.
        for (int f = 0; f < frames; ++f)
            GridFrame(grid, f);
        return grid;
    }
    // Appends one frame: -1 asks for the next one in the file, and f only chooses the time stamp
    // and the values. Calls must therefore come with f in rising order without gaps, or the
    // contents no longer match the frame number. As the function returns nothing it can use
    // ASSERT, which leaves at the first failure with the frame not ended.
    static void GridFrame(TXGrid* grid, int f) {
        ASSERT_EQ(grid->StartFrameWrite(-1), 1) << LatestError(grid->err);
        ASSERT_EQ(grid->SetTimeStamp(FrameTime(f)), 1);
        std::vector<float> t(GN), u(GN), v(GN);
        for (int p = 0; p < GN; ++p) {
            t[p] = Temperature(f, p);
            u[p] = WindU(f, p);
            v[p] = WindV(f, p);
        }
        ASSERT_EQ(grid->WriteScalarArray("Temp", 0, -9, 0, -9, 0, -9, t.data()), 1)
            << LatestError(grid->err);
        ASSERT_EQ(grid->WriteScalarArray("U", 0, -9, 0, -9, 0, -9, u.data()), 1);
        ASSERT_EQ(grid->WriteScalarArray("V", 0, -9, 0, -9, 0, -9, v.data()), 1);
        ASSERT_EQ(grid->EndCurrentFrame(), 1) << LatestError(grid->err);
    }

    TXDiscrete* Stations(const char* name, const char* dataClass) {
        char file[64];
        std::snprintf(file, sizeof file, "%s", name);
        // Created with the point count of frame 0; each later frame states its own count when it
        // starts.
        auto* stations = dynamic_cast<TXDiscrete*>(set_->CreateDiscrete(
            name, file, dataClass, StationCount(0), "Test source", "Test model"));
        EXPECT_NE(stations, nullptr) << LatestError(set_->err);
        if (stations == nullptr)
            return nullptr;
        EXPECT_EQ(stations->ConfigureLocations(1, 1, "meters"), 1) << LatestError(stations->err);
        EXPECT_GE(stations->DefineScalar("Level", nullptr, "m", "Water level", 1), 0);
        // The returned id is handed to the definition of Flow below, which gives that scalar one
        // value per line instead of one per point. The lines must therefore be configured first.
        const int lines = stations->ConfigureLines(kLines, 0);
        EXPECT_GE(lines, 0) << LatestError(stations->err);
        EXPECT_GE(stations->DefineScalar("Flow", nullptr, "m3/s", nullptr, 1, lines), 0);
        // The points that the tags hang on are written once before the frames, while the texts are
        // written anew in each frame.
        EXPECT_GE(stations->ConfigureTags("Station names", kTags, 0, 1, kTagLength), 0)
            << LatestError(stations->err);
        EXPECT_EQ(stations->EndDefine(), 1) << LatestError(stations->err);
        // Index ranges include their end, hence kLines - 1. The lines are fixed, so they are
        // written before the first frame.
        EXPECT_EQ(stations->WriteLineNodeIDs(0, kLines - 1, LineNodes()), 1)
            << LatestError(stations->err);
        EXPECT_EQ(stations->WriteTagNodeIDs(0, kTags - 1, TagNodes()), 1)
            << LatestError(stations->err);
        for (int f = 0; f < kFrames; ++f) {
            const int n = StationCount(f);
            // The frame is opened with its own count, 4, 5 or 6, and the arrays below are sized to
            // it.
            EXPECT_EQ(stations->StartFrameWrite(-1, n), 1) << LatestError(stations->err);
            stations->SetTimeStamp(FrameTime(f));
            std::vector<float> x(n), y(n), z(n), level(n), flow(kLines);
            for (int p = 0; p < n; ++p) {
                x[p] = StationCoord(f, p, 0);
                y[p] = StationCoord(f, p, 1);
                z[p] = StationCoord(f, p, 2);
                level[p] = Level(f, p);
            }
            for (int l = 0; l < kLines; ++l)
                flow[l] = static_cast<float>(l) - 0.5f * static_cast<float>(f);
            EXPECT_EQ(stations->SetXYZLocations(0, n - 1, x.data(), y.data(), z.data()), 1)
                << LatestError(stations->err);
            EXPECT_EQ(stations->WriteScalarArray("Level", 0, n - 1, level.data()), 1)
                << LatestError(stations->err);
            EXPECT_EQ(stations->WriteScalarArray("Flow", 0, kLines - 1, flow.data()), 1)
                << LatestError(stations->err);
            // One block holds the texts in slots of kTagLength + 1 = 9 characters, the last one
            // for the closing zero. In frame 2 "North2" starts at 0 and "Gate2" at 9. The block is
            // zeroed first so that short texts are padded with zeros.
            std::string texts(kTags * (kTagLength + 1), '\0');
            // Replaces exactly as many characters as the text has, so the block keeps its 18
            // characters and the second slot does not shift.
            for (int t = 0; t < kTags; ++t)
                texts.replace(static_cast<size_t>(t * (kTagLength + 1)), TagText(f, t).size(),
                              TagText(f, t));
            // The two index ranges are tags 0 to 1 and characters 0 to 8, closing zero included,
            // which matches the block's layout.
            EXPECT_EQ(
                stations->WriteVarArray("Tag-Strings", 0, kTags - 1, 0, kTagLength, texts.data()),
                1)
                << LatestError(stations->err);
            EXPECT_EQ(stations->EndCurrentFrame(), 1) << LatestError(stations->err);
        }
        return stations;
    }

    // Gauges: kGauges points that stay where they are, a level per frame.
    TXDiscrete* Gauges(const char* name, const char* dataClass) {
        char file[64];
        std::snprintf(file, sizeof file, "%s", name);
        auto* gauges = dynamic_cast<TXDiscrete*>(
            set_->CreateDiscrete(name, file, dataClass, kGauges, "Test source", "Test model"));
        EXPECT_NE(gauges, nullptr) << LatestError(set_->err);
        if (gauges == nullptr)
            return nullptr;
        // Locations are fixed, so they are written once before the frames, and a frame starts
        // without a point count.
        EXPECT_EQ(gauges->ConfigureLocations(0, 1, "meters"), 1) << LatestError(gauges->err);
        EXPECT_GE(gauges->DefineScalar("Level", nullptr, "m", nullptr, 1), 0);
        EXPECT_EQ(gauges->EndDefine(), 1) << LatestError(gauges->err);
        float x[kGauges], y[kGauges], z[kGauges];
        for (int p = 0; p < kGauges; ++p) {
            // Uses the station coordinates of frame 0, so a test can expect StationCoord(0, p,
            // axis) in each frame.
            x[p] = StationCoord(0, p, 0);
            y[p] = StationCoord(0, p, 1);
            z[p] = StationCoord(0, p, 2);
        }
        EXPECT_EQ(gauges->SetXYZLocations(0, kGauges - 1, x, y, z), 1) << LatestError(gauges->err);
        for (int f = 0; f < kFrames; ++f) {
            EXPECT_EQ(gauges->StartFrameWrite(-1), 1) << LatestError(gauges->err);
            gauges->SetTimeStamp(FrameTime(f));
            std::vector<float> level(kGauges);
            for (int p = 0; p < kGauges; ++p)
                level[p] = GaugeLevel(f, p);
            EXPECT_EQ(gauges->WriteScalarArray("Level", 0, kGauges - 1, level.data()), 1)
                << LatestError(gauges->err);
            EXPECT_EQ(gauges->EndCurrentFrame(), 1) << LatestError(gauges->err);
        }
        return gauges;
    }

    TXParticle* Plume(const char* name, const char* dataClass) {
        char file[64];
        std::snprintf(file, sizeof file, "%s", name);
        auto* plume = dynamic_cast<TXParticle*>(
            set_->CreateParticle(name, file, dataClass, Particles(0), nullptr, nullptr));
        EXPECT_NE(plume, nullptr) << LatestError(set_->err);
        if (plume == nullptr)
            return nullptr;
        EXPECT_EQ(plume->ConfigureLocations(1, 1, "meters"), 1) << LatestError(plume->err);
        EXPECT_EQ(plume->ConfigureParticles(1, 0), 1) << LatestError(plume->err);
        EXPECT_GE(plume->DefineScalar("Age", nullptr, "s", nullptr, 1), 0);
        EXPECT_EQ(plume->EndDefine(), 1) << LatestError(plume->err);
        for (int f = 0; f < kFrames; ++f) {
            const int n = Particles(f);
            // Each frame has one particle more than the one before, so the count is given at the
            // start and the arrays are sized to it.
            EXPECT_EQ(plume->StartFrameWrite(-1, n), 1) << LatestError(plume->err);
            plume->SetTimeStamp(FrameTime(f));
            std::vector<float> x(n), y(n), z(n), age(n);
            std::vector<int32_t> ids(n);
            for (int p = 0; p < n; ++p) {
                x[p] = ParticleCoord(f, p, 0);
                y[p] = ParticleCoord(f, p, 1);
                z[p] = ParticleCoord(f, p, 2);
                age[p] = static_cast<float>(f * 60 + p);
                // A particle keeps its id through the frames: 1000 is the first in each of them,
                // and the newcomer takes the next free number, 1003 in frame 1.
                ids[p] = 1000 + p;
            }
            EXPECT_EQ(plume->SetXYZLocations(0, n - 1, x.data(), y.data(), z.data()), 1)
                << LatestError(plume->err);
            // Only the ids are given; the two null arguments leave out the other arrays of this
            // call.
            EXPECT_EQ(plume->WriteParticle(0, n - 1, nullptr, nullptr, ids.data()), 1)
                << LatestError(plume->err);
            EXPECT_EQ(plume->WriteScalarArray("Age", 0, n - 1, age.data()), 1)
                << LatestError(plume->err);
            EXPECT_EQ(plume->EndCurrentFrame(), 1) << LatestError(plume->err);
        }
        return plume;
    }

    txTIN_c* Estuary(const char* name, const char* dataClass) {
        char file[64];
        std::snprintf(file, sizeof file, "%s", name);
        auto* tin =
            dynamic_cast<txTIN_c*>(set_->CreateTIN(name, file, dataClass, nullptr, nullptr));
        EXPECT_NE(tin, nullptr) << LatestError(set_->err);
        if (tin == nullptr)
            return nullptr;
        // The leading 1 goes with a mesh that changes by frame; Lagoon passes 0 for its fixed one.
        // The sizes are those of frame 0, per layer.
        EXPECT_GE(tin->ConfigureTIN(1, MeshNodes(0), MeshTriangles(0), kLayers), 0)
            << LatestError(tin->err);
        EXPECT_EQ(tin->ConfigureLocations(1, 1, "meters"), 1) << LatestError(tin->err);
        EXPECT_GE(tin->DefineScalar("Salinity", nullptr, "psu", nullptr, 1), 0);
        EXPECT_EQ(tin->EndDefine(), 1) << LatestError(tin->err);
        for (int f = 0; f < kFrames; ++f) {
            const int nodes = MeshNodes(f);
            const int triangles = MeshTriangles(f);
            const int points = nodes * kLayers;
            // Announces the size of the coming frame, so it has to be called before the frame
            // starts. Frame 2 then takes 5 nodes, 3 triangles and 5 x 3 = 15 points.
            EXPECT_EQ(tin->SetNextFrameSize(nodes, triangles, -1), 1) << LatestError(tin->err);
            EXPECT_EQ(tin->StartFrameWrite(-1), 1) << LatestError(tin->err);
            tin->SetTimeStamp(FrameTime(f));
            // The layers share their horizontal positions, so x and y have one entry per node,
            // while height and salinity have one per node and layer.
            std::vector<float> x(nodes), y(nodes), z(points), s(points);
            for (int n = 0; n < nodes; ++n) {
                x[n] = LayerX(f, n);
                y[n] = LayerY(f, n);
            }
            for (int p = 0; p < points; ++p) {
                z[p] = NodeZ(f, p, nodes);
                s[p] = Salinity(f, p);
            }
            EXPECT_EQ(tin->SetXYLocations(0, nodes - 1, x.data(), y.data()), 1)
                << LatestError(tin->err);
            EXPECT_EQ(tin->SetZLocations(0, points - 1, z.data()), 1) << LatestError(tin->err);
            // Only one layer's triangles are written. This happens within the frame because they
            // change with it.
            const std::vector<int32_t> base = BaseTriangles(f);
            EXPECT_EQ(tin->WriteTINNodeIDs(0, triangles - 1, base.data()), 1)
                << LatestError(tin->err);
            EXPECT_EQ(tin->WriteScalarArray("Salinity", 0, points - 1, s.data()), 1)
                << LatestError(tin->err);
            EXPECT_EQ(tin->EndCurrentFrame(), 1) << LatestError(tin->err);
        }
        return tin;
    }

    // Lagoon: a square of two triangles over 4 nodes in `layers` layers that
    // stay where they are; a temperature per frame, the first `frames` frames written.
    txTIN_c* Lagoon(const char* name, const char* dataClass, int layers, int frames = kFrames) {
        char file[64];
        std::snprintf(file, sizeof file, "%s", name);
        auto* tin =
            dynamic_cast<txTIN_c*>(set_->CreateTIN(name, file, dataClass, nullptr, nullptr));
        EXPECT_NE(tin, nullptr) << LatestError(set_->err);
        if (tin == nullptr)
            return nullptr;
        EXPECT_GE(tin->ConfigureTIN(0, 4, 2, layers), 0) << LatestError(tin->err);
        EXPECT_EQ(tin->ConfigureLocations(0, 1, "meters"), 1) << LatestError(tin->err);
        EXPECT_GE(tin->DefineScalar("Temp", nullptr, "C", nullptr, 1), 0);
        EXPECT_EQ(tin->EndDefine(), 1) << LatestError(tin->err);
        const int points = 4 * layers;
        std::vector<float> x = {0, 100, 0, 100}, y = {0, 0, 50, 50}, z(points);
        // Four points per layer, each layer 2 lower than the one before: 0, -2, -4.
        for (int p = 0; p < points; ++p)
            z[p] = -2.0f * static_cast<float>(p / 4);
        EXPECT_EQ(tin->SetXYLocations(0, 3, x.data(), y.data()), 1) << LatestError(tin->err);
        EXPECT_EQ(tin->SetZLocations(0, points - 1, z.data()), 1) << LatestError(tin->err);
        // The two triangles share the edge between nodes 1 and 2.
        const int32_t base[6] = {0, 1, 2, 2, 1, 3};
        EXPECT_EQ(tin->WriteTINNodeIDs(0, 1, base), 1) << LatestError(tin->err);
        for (int f = 0; f < frames; ++f)
            LagoonFrame(tin, f, layers);
        return tin;
    }
    // Appends the next frame, as GridFrame does for grids, so f must follow on from the frames
    // already written. `layers` must be the number the mesh was made with, because it sets how
    // many values are written.
    static void LagoonFrame(txTIN_c* tin, int f, int layers) {
        const int points = 4 * layers;
        EXPECT_EQ(tin->StartFrameWrite(-1), 1) << LatestError(tin->err);
        tin->SetTimeStamp(FrameTime(f));
        std::vector<float> t(points);
        for (int p = 0; p < points; ++p)
            t[p] = LagoonTemp(f, p);
        EXPECT_EQ(tin->WriteScalarArray("Temp", 0, points - 1, t.data()), 1)
            << LatestError(tin->err);
        EXPECT_EQ(tin->EndCurrentFrame(), 1) << LatestError(tin->err);
    }

    // The base data file of a scheme (where its static data and, with a
    // single data file, its frames are).
    std::string BaseFile(TXScheme* scheme) {
        // Joins the folder of the header path with the name that the library formats for file 0.
        // The folder keeps its closing slash; for a path without one, find_last_of gives npos,
        // adding 1 wraps to 0 and the folder is empty. Ask for the name before Close, while the
        // scheme is in use.
        char name[TX_FILE_NAME_SIZE];
        EXPECT_EQ(scheme->FormatDataFileName(name, 0), 1);
        std::string folder = header_.substr(0, header_.find_last_of('/') + 1);
        return folder + name;
    }

private:
    // Null once the file is closed; the header path below outlives it.
    std::unique_ptr<TXDataSet> set_;
    std::string header_;
};

// The data model of the server with the Tolix data files installed; what the
// adapters report to the bounds boxes is recorded.
struct BoxReport {
    // The hooks fill this by position, so the order, each maximum before its minimum, must stay
    // that of their arguments.
    float xmax, xmin, ymax, ymin, zmax, zmin;
    int geographic;
};

// Base of the adapter tests: sets up the model with the adapters installed, replaces two of their
// services by recorders, and puts the services back afterwards.
class AdapterTest : public model_test::ModelTest {
protected:
    // The list of reports is static and outlives a test, so it is cleared here. The services are
    // first set to the Tolix ones and then two are replaced; the other order would overwrite the
    // recorders. Both recorders append to the same list, so a report does not tell which of them
    // it came through.
    void SetUp() override {
        ModelTest::SetUp();
        InstallTolixAdapters();
        boxes().clear();
        AdapterServices() = TolixAdapterServices();
        AdapterServices().setBox = [](DataSet*, float xmax, float xmin, float ymax, float ymin,
                                      float zmax, float zmin, int geographic, const void*) {
            boxes().push_back({xmax, xmin, ymax, ymin, zmax, zmin, geographic});
        };
        AdapterServices().widenGlobal = [](float xmax, float xmin, float ymax, float ymin,
                                           float zmax, float zmin, int geographic) {
            boxes().push_back({xmax, xmin, ymax, ymin, zmax, zmin, geographic});
        };
        MLNewHandle(1, nullptr);
        MLEndPass();
        SetMemoryLimits(-1);
    }
    void TearDown() override {
        // Workers are waited for and their results collected before the data sets are unloaded, so
        // that no job is still working on a set that goes away.
        DerivedWaitForWorkers();
        DerivedCollect();
        // As the program's way out: the merged jobs go with the data sets they were merged into.
        UnloadAllDataFiles();
        EndScene();
        AdapterServices() = TolixAdapterServices();
        DerivedRemoveTempFolder();
        ModelTest::TearDown();
    }

    // Static because the recorders are lambdas without captures and have no test object to reach.
    // Being inside a function, the list needs no definition in a source file.
    static std::vector<BoxReport>& boxes() {
        static std::vector<BoxReport> reports;
        return reports;
    }

    std::string DataPath(const std::string& name) const { return scratch_.file(name); }

    // Loads through the load request, as the front end does.
    TolixDataFile* LoadTolix(const std::string& header, int32_t id = 7) {
        // Null when the load gives no data file or one of another kind, so tests check the result
        // first.
        return dynamic_cast<TolixDataFile*>(LoadDataFile({kFileTolix, header, id}));
    }

    // Stops at the first set with this name: if that one is not a T the result is null, even if a
    // later set of the same name would fit.
    template <class T> static T* FindSet(const char* name) {
        const ssInfArray<DataSet*>& sets = DataSet::All();
        for (int i = 0; i < sets.Count(); ++i)
            if (std::strcmp(sets[i]->GetNameText(), name) == 0)
                return dynamic_cast<T*>(sets[i]);
        return nullptr;
    }

    // Runs a Python script with Debian's interpreter; its standard output.
    std::string RunPython(const std::string& script) const {
        const std::string file = scratch_.file("check.py");
        // The stream is a temporary, destroyed at the end of this statement, so the script is
        // written out and closed before the interpreter starts.
        std::ofstream(file) << script;
        // Error output is joined to the standard output, so a failing script's traceback appears
        // in the failure message, and a warning would become part of the returned text.
        const auto result = quor_test::runCommand(quor_test::python() + " '" + file + "' 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }
};

} // namespace adapter_test
