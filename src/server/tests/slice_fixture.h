/*
 * Supplies data sets that compute their contents from functions, and a test base that builds
 * slices on them. A test makes a grid or mesh, adjusts its public functions and switches, and
 * passes a request to Make; the slice then gets coordinates and values through the overridden data
 * set methods, which cache what they compute. Functions should be set before the first read,
 * because a cached block does not notice a change. The helpers at the end copy a slice's buffers
 * out, so that a test holds nothing acquired. Calls to four of the drawing functions go into logs
 * that are cleared in SetUp.
 */
#pragma once

// Fixtures of the slice tests: in-memory data sets whose coordinates and
// values are given by functions the tests choose (a structured grid and a
// layered mesh), inside a data class of their own, on the linked server so
// that back-messages can be read.

#include "model_fixture.h"

#include "server/data_class.h"
#include "server/data_containers.h"
#include "server/data_grid.h"
#include "server/data_objects.h"
#include "server/data_variables.h"
#include "server/frame_list.h"
#include "server/memory_manager.h"
#include "server/object_names.h"
#include "server/operators.h"
#include "server/slice.h"
#include "server/slice_kinds.h"
#include "server/slicer.h"
#include "server/time_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace slice_test {

// A point's coordinates and a value at grid point (i, j, k) of a frame.
using PointFn = std::function<DataPoint(int i, int j, int k, int frame)>;
using ValueFn = std::function<float(int i, int j, int k, int frame)>;

// A structured grid of nx x ny x nz points in ordering 3 with scalars "T" and
// "S" and the vector "W" of components T, S and NULL. Its frames are the
// given times (a frame list); it counts its reads.
class SliceGrid : public DataGridded {
public:
    // Enters the grid in both lists of the class, so a test has no further step to take. With
    // empty times the grid gets no frame list here.
    SliceGrid(const char* name, Dataclass* dataClass, int nx, int ny, int nz,
              std::vector<double> times = {0.0})
        : DataGridded(name, nullptr, dataClass, 0), nx(nx), ny(ny), nz(nz) {
        kind_ = DataSetKind::Gridded;
        Scalars().Append(new DataScalar(0, "T", "K", "", 1, nullptr, -1, 1));
        Scalars().Append(new DataScalar(1, "S", "psu", "", 1, nullptr, -1, 1));
        auto* wind = new DataVector(0, "W", 1, nullptr, -1);
        wind->xName = "T";
        wind->yName = "S";
        wind->zName = "NULL";
        Vectors().Append(wind);
        if (!times.empty())
            Frames() = new FrameList_c(static_cast<int>(times.size()), times.data(), name);
        dataClass->dataSets.Append(this);
        dataClass->gridded.Append(this);
        point = [](int i, int j, int k, int) {
            return DataPoint{static_cast<float>(i), static_cast<float>(j), static_cast<float>(k)};
        };
        // Each index has its own decimal digit while i, j and k stay below 10, so a wrong index
        // can be read off the value: (3, 2, 1) in frame 0 gives 123.
        value = [](int i, int j, int k, int frame) {
            return static_cast<float>(i + 10 * j + 100 * k + 1000 * frame);
        };
    }

    int LocationsVary() override { return moving; }
    double GetVarUpdateTime(int scalar) override { return stamps[scalar]; }
    void GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                   float& zmin) override {
        // Starts from a real point instead of zero, so that a range that does not contain 0 comes
        // out right. Frame 0 is used even when the grid moves.
        xmax = xmin = point(0, 0, 0, 0).x;
        ymax = ymin = point(0, 0, 0, 0).y;
        zmax = zmin = point(0, 0, 0, 0).z;
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    const DataPoint p = point(i, j, k, 0);
                    xmax = std::max(xmax, p.x), xmin = std::min(xmin, p.x);
                    ymax = std::max(ymax, p.y), ymin = std::min(ymin, p.y);
                    zmax = std::max(zmax, p.z), zmin = std::min(zmin, p.z);
                }
    }
    // i runs fastest, then j, then k. This has to match the layout in which Block and
    // GetCoordinates fill their data.
    int GetPointIndex(int, int i, int j, int k) override { return (k * ny + j) * nx + i; }
    float CellSize(int) override { return 1.0f; }
    int GetNX(int) override { return nx; }
    int GetNY(int) override { return ny; }
    int GetNZ(int) override { return nz; }
    // Inverse of GetPointIndex. With nx = 5 and ny = 4, point (3, 2, 1) has index (1 * 4 + 2) * 5
    // + 3 = 33, and 33 splits into 33 % 5 = 3, 33 / 5 % 4 = 2 and 33 / 20 = 1.
    void SplitPointIndex(int index, int, int& i, int& j, int& k) override {
        i = index % nx;
        j = index / nx % ny;
        k = index / (nx * ny);
    }
    void DrawOutline(int, int) override {}
    int GetMaxMinPointIndex(int i, int j, int k) override { return GetPointIndex(0, i, j, k); }
    void GetScalarMaxMinFields(int scalar, DataContainXD_c** first,
                               DataContainXD_c** second) override {
        // With the switch off both pointers are null, which lets a test run a slice on a data set
        // without these fields.
        if (!haveMaxMin) {
            *first = *second = nullptr;
            return;
        }
        // The grid keeps ownership of the two blocks. The next call replaces them, whichever
        // scalar it asks for, so pointers from an earlier call are no longer valid.
        maximum = Block(scalar, [&](int i, int j, int k) {
            float best = value(i, j, k, 0);
            for (int f = 1; f < FrameCount(); ++f)
                best = std::max(best, Value(scalar, i, j, k, f));
            return best;
        });
        minimum = Block(scalar, [&](int i, int j, int k) {
            float best = value(i, j, k, 0);
            for (int f = 1; f < FrameCount(); ++f)
                best = std::min(best, Value(scalar, i, j, k, f));
            return best;
        });
        *first = maximum.get();
        *second = minimum.get();
    }
    void ReleaseScalarMaxMinFields(int) override {}
    void GetScalarGlobalMaxMin(int, float& first, float& second) override {
        // Set by the test and not computed from the values; both are 0 until then.
        first = globalMax;
        second = globalMin;
    }
    void GetVectorMaxMinFields(int, DataContainXD_c** first, DataContainXD_c** second) override {
        *first = *second = nullptr;
    }
    void ReleaseVectorMaxMinFields(int) override {}
    // Like the adapters, the same block while its frame stays.
    DataContainXD_c* GetCoordinates(int, int frame) override {
        // A grid that does not move maps every frame to 0, so one block serves them all and is
        // built once. A moving grid holds one frame at a time: asking for another frees the block
        // handed out before.
        const int f = moving ? frame : 0;
        if (points && pointsFrame == f)
            return points.get();
        ++coordinateReads;
        pointsFrame = f;
        points = std::make_unique<DataPoints_c>(nx, ny, nz);
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i)
                    points->data[(k * ny + j) * nx + i] = point(i, j, k, f);
        return points.get();
    }
    void ReleaseCoordinates(int, int) override {}
    DataContainXD_c* GetScalarData(int scalar, int frame) override {
        // Comes before the count, so a read that yields nothing does not raise valueReads.
        if (noValues)
            return nullptr;
        // One block is held, for one scalar, frame and stamp. Changing stamps[scalar] forces a new
        // read; replacing the value function alone does not, because the function is not part of
        // the key.
        if (values && valuesScalar == scalar && valuesFrame == frame &&
            valuesStamp == stamps[scalar])
            return values.get();
        ++valueReads;
        valuesScalar = scalar;
        valuesFrame = frame;
        valuesStamp = stamps[scalar];
        values = Block(scalar, [&](int i, int j, int k) { return Value(scalar, i, j, k, frame); });
        return values.get();
    }
    void ReleaseScalarData(int, int) override {}

    // Scalar 1 is the negative of the function's result, so a mix-up of the two scalars shows in
    // the sign.
    float Value(int scalar, int i, int j, int k, int frame) const {
        const float v = value(i, j, k, frame);
        return scalar == 0 ? v : -v;
    }
    // A grid without a frame list counts as having one frame, so loops over frames still have
    // frame 0.
    int FrameCount() { return GetFrameList() ? GetFrameList()->GetNumFrames() : 1; }

    int nx, ny, nz;
    // Reported by LocationsVary, and makes GetCoordinates take the frame into account.
    int moving = 0;
    int haveMaxMin = 1;
    int noValues = 0;
    float globalMax = 0.0f, globalMin = 0.0f;
    // One update time for each of the two scalars. A test changes an entry to make the values look
    // newer, both to callers of GetVarUpdateTime and to the value cache.
    double stamps[2] = {1.0, 1.0};
    // This and valueReads go up when a block is built, not when the cached one is returned, so a
    // test can tell how many real reads a slice caused.
    int coordinateReads = 0;
    int valueReads = 0;
    PointFn point;
    ValueFn value;

private:
    // The scalar number is not used here; the fill function has to select the scalar itself.
    std::unique_ptr<DataValues_c> Block(int, const std::function<float(int, int, int)>& fill) {
        auto block = std::make_unique<DataValues_c>(nx, ny, nz);
        for (int k = 0; k < nz; ++k)
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i)
                    block->data[(k * ny + j) * nx + i] = fill(i, j, k);
        return block;
    }

    std::unique_ptr<DataPoints_c> points;
    int pointsFrame = -99;
    std::unique_ptr<DataValues_c> values, maximum, minimum;
    int valuesScalar = -1, valuesFrame = -99;
    double valuesStamp = -1.0;
};

// A layered mesh: the nodes of a rows x columns lattice split into two
// triangles per square, repeated in `layers` layers at the heights the
// tests give (layer k of node n: height(n, k)). Scalar "T".
class SliceMesh : public TINGrid {
public:
    // The sizes have to be in place before BuildTriangles runs, which the initialisers ensure. The
    // mesh enters itself in the lists of the class and has a single frame at time 0.
    SliceMesh(const char* name, Dataclass* dataClass, int columns, int rows, int layers)
        : TINGrid(name, nullptr, dataClass, 0), columns(columns), rows(rows), layers(layers) {
        kind_ = DataSetKind::TIN;
        Scalars().Append(new DataScalar(0, "T", "K", "", 1, nullptr, -1, 1));
        const double time = 0.0;
        Frames() = new FrameList_c(1, &time, name);
        dataClass->dataSets.Append(this);
        dataClass->tins.Append(this);
        height = [](int, int k) { return static_cast<float>(10 * k); };
        // Layers count in hundreds, so node 4 of layer 2 gives 204. The two parts stay distinct
        // while a layer has at most 100 nodes.
        value = [](int n, int k) { return static_cast<float>(n + 100 * k); };
        BuildTriangles();
    }

    void GetBounds(float& xmax, float& xmin, float& ymax, float& ymin, float& zmax,
                   float& zmin) override {
        // x is the column and y the row of the lattice. The z range is read at node 0, so it
        // describes heights that are the same across a layer and grow with k.
        xmax = static_cast<float>(columns - 1), xmin = 0;
        ymax = static_cast<float>(rows - 1), ymin = 0;
        zmax = height(0, layers - 1), zmin = height(0, 0);
    }
    double GetVarUpdateTime(int) override { return 1.0; }
    // A point is a node in a layer: i carries the node number and j plays no part, which is why
    // GetNY gives 1.
    int GetPointIndex(int, int i, int, int k) override { return k * Nodes() + i; }
    float CellSize(int) override { return 1.0f; }
    int GetNX(int) override { return Nodes(); }
    int GetNY(int) override { return 1; }
    int GetNZ(int) override { return layers; }
    void SplitPointIndex(int index, int, int& i, int& j, int& k) override {
        i = index % Nodes();
        j = 0;
        k = index / Nodes();
    }
    void DrawCurrentOutline() override {}
    void DrawOutline(int, int) override {}
    int GetMaxMinPointIndex(int i, int, int k) override { return k * Nodes() + i; }
    void GetScalarMaxMinFields(int, DataContainXD_c** first, DataContainXD_c** second) override {
        *first = *second = nullptr;
    }
    void ReleaseScalarMaxMinFields(int) override {}
    void GetVectorMaxMinFields(int, DataContainXD_c** first, DataContainXD_c** second) override {
        *first = *second = nullptr;
    }
    void ReleaseVectorMaxMinFields(int) override {}
    // Built at the first call and kept whatever the frame, so a test has to set height before a
    // slice reads the mesh. With 3 columns, node 5 lies at x = 5 % 3 = 2 and y = 5 / 3 = 1.
    DataContainXD_c* GetCoordinates(int, int) override {
        if (points)
            return points.get();
        points = std::make_unique<DataPoints_c>(Nodes(), layers);
        for (int k = 0; k < layers; ++k)
            for (int n = 0; n < Nodes(); ++n)
                points->data[k * Nodes() + n] = {static_cast<float>(n % columns),
                                                 static_cast<float>(n / columns), height(n, k)};
        return points.get();
    }
    void ReleaseCoordinates(int, int) override {}
    // Kept from the first call like the coordinates. The scalar and frame are ignored, since the
    // mesh has one of each.
    DataContainXD_c* GetScalarData(int, int) override {
        if (values)
            return values.get();
        values = std::make_unique<DataValues_c>(Nodes(), layers);
        for (int k = 0; k < layers; ++k)
            for (int n = 0; n < Nodes(); ++n)
                values->data[k * Nodes() + n] = value(n, k);
        return values.get();
    }
    void ReleaseScalarData(int, int) override {}
    // Hands out the vector's own storage. The count covers the triangles of all layers, not of
    // one; TrianglesPerLayer is the share of a single layer.
    TINTriangle* GetTriangles(int, int, int& count) override {
        count = static_cast<int>(triangles.size());
        return triangles.data();
    }
    void ReleaseTriangles(int, int) override {}
    // Answers with zero counts and null pointers, so a caller finds nothing to go through.
    TINPrism* GetIsoData(int, int, int& prisms, TINEdge** edges, int& edgeCount) override {
        prisms = edgeCount = 0;
        *edges = nullptr;
        return nullptr;
    }
    void ReleaseIsoData(int, int) override {}
    int GetNodesPerLayer(int, int) override { return Nodes(); }
    int GetNumNodes(int, int) override { return Nodes() * layers; }
    int GetNumLayers(int, int) override { return layers; }
    int GetNumTriangles(int, int) override { return static_cast<int>(triangles.size()); }
    int GetTrianglesPerLayer(int, int) override { return PerLayer(); }

    int Nodes() const { return columns * rows; }
    // Two triangles for each square of the lattice: 3 columns by 3 rows have 4 squares and give 8.
    int PerLayer() const { return 2 * (columns - 1) * (rows - 1); }

    int columns, rows, layers;
    std::function<float(int node, int layer)> height;
    std::function<float(int node, int layer)> value;
    std::vector<TINTriangle> triangles;

private:
    // Square (c, r) gives triangles {p, q, s} and {q, r, s}; neighbours by
    // search, the same for every layer with node and triangle numbers moved.
    void BuildTriangles() {
        // One layer is built and linked first and then copied with shifted numbers, so the
        // quadratic search below runs over a single layer.
        std::vector<TINTriangle> layer;
        for (int r = 0; r + 1 < rows; ++r)
            for (int c = 0; c + 1 < columns; ++c) {
                // With 3 columns the first square has p = 0, q = 1, s = 3 and t = 4. It gives {0,
                // 1, 3} and {1, 4, 3}, which share the diagonal from 1 to 3.
                const int p = c + columns * r, q = p + 1, s = p + columns, t = s + 1;
                layer.push_back({p, q, s, -1, -1, -1});
                layer.push_back({q, t, s, -1, -1, -1});
            }
        // Finds the other triangle that holds both nodes a and b. The triangle itself has to be
        // skipped because it holds them too. An inner edge belongs to two triangles, so the first
        // hit is the neighbour; -1 marks an edge on the border.
        auto across = [&](size_t self, int a, int b) {
            for (size_t o = 0; o < layer.size(); ++o) {
                if (o == self)
                    continue;
                const int v[3] = {layer[o].node0, layer[o].node1, layer[o].node2};
                int hits = 0;
                for (int x : v)
                    hits += (x == a || x == b);
                if (hits == 2)
                    return static_cast<int32_t>(o);
            }
            return -1;
        };
        for (size_t t = 0; t < layer.size(); ++t) {
            layer[t].across01 = across(t, layer[t].node0, layer[t].node1);
            layer[t].across02 = across(t, layer[t].node0, layer[t].node2);
            layer[t].across12 = across(t, layer[t].node1, layer[t].node2);
        }
        // Appending layer by layer puts triangle t of layer k at index t + k * PerLayer(), the
        // numbering that the shifted neighbours rely on.
        for (int k = 0; k < layers; ++k)
            for (const TINTriangle& t : layer) {
                // Triangle numbers move by PerLayer() and node numbers by Nodes(), while -1 has to
                // stay as it is. In the second layer of a 3 x 3 lattice, {0, 1, 3} becomes {9, 10,
                // 12} and its neighbour 1 becomes 9.
                auto move = [&](int32_t n) { return n < 0 ? n : n + k * PerLayer(); };
                triangles.push_back({t.node0 + k * Nodes(), t.node1 + k * Nodes(),
                                     t.node2 + k * Nodes(), move(t.across01), move(t.across02),
                                     move(t.across12)});
            }
    }

    std::unique_ptr<DataPoints_c> points;
    std::unique_ptr<DataValues_c> values;
};

// Keeps the points of the polylines and lines drawn while installed (on top
// of the recording drawing table, which puts the table back at its end).
struct CapturedLines {
    // A static inside a function, so the drawing lambdas can reach the log without capturing
    // anything. It lasts as long as the process, not just for one test.
    static std::vector<std::vector<SGLPoint3>>& Polylines() {
        static std::vector<std::vector<SGLPoint3>> lines;
        return lines;
    }
    static std::vector<std::vector<SGLPoint3>>& Lines() {
        static std::vector<std::vector<SGLPoint3>> lines;
        return lines;
    }
    // "Polyline(n)", "Line", "XorMode(on,buffer)", "SetColor(c)" in order.
    static std::vector<std::string>& Calls() {
        static std::vector<std::string> calls;
        return calls;
    }
    // Matches at the start of an entry, so "Line" does not count "Polyline(5)", while "Polyline"
    // counts polylines of any length.
    static size_t Count(const std::string& prefix) {
        size_t n = 0;
        for (const std::string& call : Calls())
            n += call.rfind(prefix, 0) == 0;
        return n;
    }
    static void Clear() {
        Polylines().clear();
        Lines().clear();
        Calls().clear();
    }
    // Clears first because entries of an earlier test would still be there. Four functions of the
    // table are then replaced; the others stay as they were.
    static void Install() {
        Clear();
        SGLTable.Polyline = [](const SGLPoint3* points, int count, const SGLPoint3*) {
            // Copies the points, so the log does not depend on how long the caller keeps its
            // buffer.
            Polylines().emplace_back(points, points + count);
            Calls().push_back("Polyline(" + std::to_string(count) + ")");
        };
        SGLTable.Line = [](float x0, float y0, float z0, float x1, float y1, float z1) {
            // Stored as a list of two points, the same form as a polyline, so both logs can be
            // checked alike.
            Lines().push_back({{x0, y0, z0}, {x1, y1, z1}});
            Calls().push_back("Line");
        };
        SGLTable.XorMode = [](int on, int buffer) {
            Calls().push_back("XorMode(" + std::to_string(on) + "," + std::to_string(buffer) + ")");
        };
        SGLTable.SetColor = [](int index) {
            Calls().push_back("SetColor(" + std::to_string(index) + ")");
        };
    }
};

// A slice request as the front end sends it.
inline SliceRequest_t Request(const char* name, int32_t dataSetId, int32_t sliceKind, int32_t axis,
                              double position, int32_t requestKind = 4) {
    // sliceKind comes before axis in the arguments, and both are int32_t, so swapping them still
    // compiles. The class id is left for Make to fill in, and lattice and angles are for the test
    // to set.
    SliceRequest_t request;
    request.name = name;
    request.objectClass = ObjectSlice;
    request.dataSetId = dataSetId;
    request.request.requestKind = requestKind;
    request.request.axis = axis;
    request.request.sliceKind = sliceKind;
    request.request.position = position;
    return request;
}

// A loaded data file whose classes the tests fill.
class SliceDataFile : public DataFile {
public:
    explicit SliceDataFile(const char* name) : DataFile(1, name, kFileTolix) {}
    // Nothing to read: the tests add the classes, and the data sets enter themselves.
    void Build() override {}
    Dataclass* AddClass(const char* name) {
        auto* dataClass = new Dataclass(name, this);
        Classes().Append(dataClass);
        return dataClass;
    }
};

class SliceTest : public model_test::ModelTest {
protected:
    // The data file and its class come last, after slices and line capture are installed. The
    // grids and meshes of a test are made in dataClass_, so they cannot be built before this has
    // run.
    void SetUp() override {
        ModelTest::SetUp();
        SetMemoryLimits(-1);
        InstallSlices();
        CapturedLines::Install();
        file_ = new SliceDataFile("slices.dat");
        dataClass_ = file_->AddClass("Ocean");
    }
    void TearDown() override {
        // The scene's end takes the slicer, then the data with the slices
        // built on it.
        EndScene();
        ModelTest::TearDown();
    }

    // The caller gets a plain pointer and does not delete it: the grid is in the lists of its
    // class and goes with the data at the scene's end.
    SliceGrid* Grid(const char* name, int nx, int ny, int nz, std::vector<double> times = {0.0}) {
        return new SliceGrid(name, dataClass_, nx, ny, nz, std::move(times));
    }
    SliceMesh* Mesh(const char* name, int columns, int rows, int layers) {
        return new SliceMesh(name, dataClass_, columns, rows, layers);
    }
    // Works on a copy, so the caller's request stays unchanged and can be used again. The plane
    // data may be left out for slices across an axis. The result should be checked for null before
    // use.
    Slice_c* Make(const SliceRequest_t& request, const ArbSliceData_t* data = nullptr) {
        SliceRequest_t copy = request;
        copy.dataClassId = dataClass_->GetId();
        return CreateSliceFromRequest(copy, dataClass_->GetId(), data);
    }

    SliceDataFile* file_ = nullptr;
    Dataclass* dataClass_ = nullptr;
};

// Copies of what a slice hands out.
inline std::vector<float> XYZ(Slice_c* slice) {
    // Acquiring and releasing take the slice's own index of the data set, while the point count
    // takes the data set's id. The two must not be mixed up.
    const int key = slice->DataSetIndex(slice->GetDataSetId());
    const float* xyz = slice->AcquireXYZ(key, 0);
    // Three floats for each point. The copy has to be complete before the release, after which the
    // buffer may no longer be used.
    std::vector<float> copy(xyz, xyz + 3 * slice->AllPointCount(slice->GetDataSetId(), 0));
    slice->ReleaseXYZ(key, 0);
    return copy;
}
// Every point's value: the lattice points', then the cell centres'.
inline std::vector<float> Values(Slice_c* slice, int variable = 0) {
    const int key = slice->DataSetIndex(slice->GetDataSetId());
    const float* values = slice->AcquireValuesWithCentres(key, variable);
    std::vector<float> copy(values, values + slice->AllPointCount(slice->GetDataSetId(), 0));
    // The same release serves values acquired with or without the centres, but key and variable
    // have to match those of the acquire.
    slice->ReleaseValues(key, variable);
    return copy;
}
// Triangles are acquired for one variable, so the variable goes to both acquire and release; their
// number is asked for without it. A count of zero gives an empty vector.
inline std::vector<SliceTriangle_t> Triangles(Slice_c* slice, int variable = 0) {
    const int key = slice->DataSetIndex(slice->GetDataSetId());
    const SliceTriangle_t* triangles = slice->AcquireTriangles(key, variable);
    std::vector<SliceTriangle_t> copy(triangles,
                                      triangles + slice->TriangleCount(slice->GetDataSetId(), 0));
    slice->ReleaseTriangles(key, variable);
    return copy;
}

} // namespace slice_test
