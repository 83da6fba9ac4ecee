/*
 * Writes small triangulated meshes to disk, loads them as a client would, and compares what
 * TolixTIN hands out with values computed from the fixture's own formulas. Data runs from
 * TolixWriter through its files to LoadTolix, then out through the data set's Get and Release
 * calls. The writer must be closed before the load, and two of the tests alter the written file
 * with Python in between. What a Get returns is locked in the memory layer until its Release or
 * the next such Get. The outline test also swaps entries of the global SGLTable, so drawing ends
 * up as text in Strips().
 */
#include "tolix_fixture.h"

#include "mesh_fixture.h"

#include "server/coordinate_systems.h"
#include "server/data_variables.h"
#include "server/memory_handles.h"
#include "server/server_errors.h"
#include "server/tin_topology.h"

#include "ssclib/nanq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

namespace {

using namespace adapter_test;

class TolixTINTest : public AdapterTest {
protected:
    // Kept beyond Close(), since the tests still ask it for Header() when they load.
    std::unique_ptr<TolixWriter> writer_;
};

// What the outline draws: one text per strip, its points in order.
std::vector<std::string>& Strips() {
    // A function static, because the lambdas put into SGLTable capture nothing and so cannot reach
    // a member of the recorder. Two recorders alive at once would share this list.
    static std::vector<std::string> strips;
    return strips;
}

// Line strips drawn while it lives, recorded into Strips().
class StripRecorder {
public:
    // The table is copied before the body overwrites any entry, so the destructor can put all of
    // it back, even when a failed ASSERT leaves the test early.
    StripRecorder() : saved_(SGLTable) {
        Strips().clear();
        SGLTable.SetColor = [](int) {};
        SGLTable.BeginLine = [](float x, float y, float z) { Strips().push_back(Point(x, y, z)); };
        // Appends to the newest strip, so a BeginLine must have come first: back() on an empty
        // vector is undefined. BeginLine itself carries the first point of a strip.
        SGLTable.Vertex = [](float x, float y, float z) { Strips().back() += Point(x, y, z); };
        SGLTable.EndLine = [] {};
    }
    ~StripRecorder() { SGLTable = saved_; }

private:
    static std::string Point(float x, float y, float z) {
        char text[64];
        // %g keeps six significant digits, at most 12 characters for a float such as -1.23457e+38.
        // Three numbers with their punctuation take up to 40 characters and fit the buffer.
        // Expected texts must use the same format to compare equal.
        std::snprintf(text, sizeof text, "(%g,%g,%g)", x, y, z);
        return text;
    }
    SGLTable_t saved_;
};

TEST_F(TolixTINTest, AMeshWhoseLayerSizeChangesIsReadFrameByFrame) {
    writer_ = std::make_unique<TolixWriter>(DataPath("Model"));
    writer_->Estuary("Estuary", "Surface");
    writer_->Close();
    ASSERT_NE(LoadTolix(writer_->Header()), nullptr);
    auto* estuary = FindSet<TolixTIN>("Estuary");
    ASSERT_NE(estuary, nullptr);
    Coord_c* coord = estuary->GetCoordSystem();
    const int salinity = estuary->FindScalarIndex("Salinity");

    // The larger frame first, then the smaller ones: each container is sized
    // by its own frame.
    for (int f : {2, 0, 1}) {
        SCOPED_TRACE(f);
        const int nodes = MeshNodes(f);
        EXPECT_EQ(estuary->GetNodesPerLayer(-1, f), nodes);
        EXPECT_EQ(estuary->GetNumLayers(-1, f), kLayers);
        EXPECT_EQ(estuary->GetNumNodes(-1, f), nodes * kLayers);
        EXPECT_EQ(estuary->GetTrianglesPerLayer(-1, f), MeshTriangles(f));
        EXPECT_EQ(estuary->GetNX(f), nodes);
        EXPECT_EQ(estuary->GetNY(f), 1);
        EXPECT_EQ(estuary->GetNZ(f), kLayers);

        DataContainXD_c* points = estuary->GetCoordinates(-1, f);
        ASSERT_NE(points, nullptr);
        EXPECT_EQ(points->ordering, DataOrderLayered);
        EXPECT_EQ(points->nx, nodes);
        EXPECT_EQ(points->nz, kLayers);
        // Points are numbered layer by layer: p % nodes is the node within the layer and p / nodes
        // the layer. With 4 nodes, p = 7 would be node 3 of layer 1. LayerIndex turns that pair
        // into the container's own position.
        for (int p = 0; p < nodes * kLayers; ++p) {
            double cx = 0, cy = 0, cz = 0;
            coord->DataToCube(LayerX(f, p % nodes), LayerY(f, p % nodes), NodeZ(f, p, nodes), cx,
                              cy, cz);
            const DataPoint& got = points->Points()[points->LayerIndex(p % nodes, p / nodes)];
            // The cube position is computed in double but handed out as float, so the expectation
            // is narrowed before comparing.
            EXPECT_FLOAT_EQ(got.x, static_cast<float>(cx)) << p;
            EXPECT_FLOAT_EQ(got.y, static_cast<float>(cy)) << p;
            EXPECT_FLOAT_EQ(got.z, static_cast<float>(cz)) << p;
        }
        estuary->ReleaseCoordinates(-1, f);

        DataContainXD_c* values = estuary->GetScalarData(salinity, f);
        ASSERT_EQ(values->Count(), nodes * kLayers);
        for (int p = 0; p < nodes * kLayers; ++p)
            EXPECT_FLOAT_EQ(values->Values()[p], Salinity(f, p)) << p;
        estuary->ReleaseScalarData(salinity, f);

        int count = 0;
        TINTriangle* triangles = estuary->GetTriangles(-1, f, count);
        ASSERT_EQ(count, MeshTriangles(f) * kLayers);
        const std::vector<int32_t> base = BaseTriangles(f);
        for (int l = 0; l < kLayers; ++l)
            for (int t = 0; t < MeshTriangles(f); ++t) {
                // The triangles of layer l follow those of layer l - 1. The file holds only the
                // base layer's corners, so each further layer has the same corners shifted by the
                // number of nodes in a layer.
                const TINTriangle& triangle = triangles[t + l * MeshTriangles(f)];
                EXPECT_EQ(triangle.node0, base[3 * t] + l * nodes);
                EXPECT_EQ(triangle.node2, base[3 * t + 2] + l * nodes);
            }
        estuary->ReleaseTriangles(-1, f);

        int prisms = 0, edgeCount = 0;
        TINEdge* edges = nullptr;
        TINPrism* cells = estuary->GetIsoData(-1, f, prisms, &edges, edgeCount);
        // A prism spans a triangle and its copy one layer up, so n layers give n - 1 levels of
        // prisms.
        EXPECT_EQ(prisms, MeshTriangles(f) * (kLayers - 1));
        ASSERT_NE(cells, nullptr);
        mesh_fixture::Mesh mesh;
        mesh.nodesPerLayer = nodes;
        mesh.trianglesPerLayer = MeshTriangles(f);
        mesh.layers = kLayers;
        // The reference mesh is given explicit corner ids for every layer, built by the same shift
        // as above.
        for (int l = 0; l < kLayers; ++l)
            for (int32_t id : base)
                mesh.ids.push_back(id + l * nodes);
        const mesh_fixture::Reference reference = mesh_fixture::BuildReference(mesh);
        EXPECT_EQ(static_cast<size_t>(edgeCount), reference.edgeCells.size());
        EXPECT_EQ(estuary->GetEdgeCount(), edgeCount);
        // Edges are looked up by their pair of nodes, so their order does not matter, while the
        // order of the cells around an edge does. A pair the reference lacks makes at() throw.
        // Together with the equal counts this catches both extra and absent edges.
        for (int e = 0; e < edgeCount; ++e) {
            std::vector<int32_t> sharing;
            for (int n = 0; n < edges[e].CellCount(); ++n)
                sharing.push_back(edges[e].Cell(n));
            EXPECT_EQ(sharing, reference.edgeCells.at(
                                   mesh_fixture::PairKey(edges[e].nodeA, edges[e].nodeB)));
        }
        estuary->ReleaseIsoData(-1, f);
    }
    // A changing triangulation keeps no extremes of every point: the fields
    // are left as the caller had them.
    DataContainXD_c* max = nullptr;
    DataContainXD_c* min = nullptr;
    estuary->GetScalarMaxMinFields(salinity, &max, &min);
    EXPECT_EQ(max, nullptr);
    EXPECT_EQ(min, nullptr);
    EXPECT_EQ(estuary->CellSize(1), TolixTIN::kCellSize);
}

TEST_F(TolixTINTest, AStaticMeshOfOneLayerOrSeveral) {
    writer_ = std::make_unique<TolixWriter>(DataPath("Model"));
    writer_->Lagoon("Flat", "Lakes", 1);
    writer_->Lagoon("Deep", "Lakes", 3);
    writer_->Close();
    // Called for its effect: messages queued so far are taken off, so that the count of two below
    // belongs to the load alone.
    BackMessages();
    ASSERT_NE(LoadTolix(writer_->Header()), nullptr);
    const auto sets = Of<NewDataSetMsg>(BackMessages());
    ASSERT_EQ(sets.size(), 2u);
    // Announced in the order written. The number of layers decides the kind: one layer for Flat,
    // three for Deep.
    EXPECT_EQ(sets[0].kind, DataSetLayerMesh);
    EXPECT_EQ(sets[1].kind, DataSetLayersMesh);

    auto* flat = FindSet<TolixTIN>("Flat");
    ASSERT_NE(flat, nullptr);
    // Starting at -1 shows that the zeros below were written by the call. A single layer has
    // nothing above it to form a prism with.
    int prisms = -1, edgeCount = -1;
    TINEdge* edges = nullptr;
    flat->GetIsoData(-1, 0, prisms, &edges, edgeCount);
    EXPECT_EQ(prisms, 0);
    EXPECT_EQ(edgeCount, 0);
    flat->ReleaseIsoData(-1, 0);

    auto* deep = FindSet<TolixTIN>("Deep");
    ASSERT_NE(deep, nullptr);
    // Locations that do not vary: one container for every frame.
    DataContainXD_c* first = deep->GetCoordinates(-1, 0);
    deep->ReleaseCoordinates(-1, 0);
    // Only the address is compared: a second container per frame would give another pointer.
    EXPECT_EQ(deep->GetCoordinates(-1, 2), first);
    deep->ReleaseCoordinates(-1, 2);
    int i = -1, j = -1, k = -1;
    // Deep has 4 nodes in each of 3 layers, so 7 = 3 + 1 * 4 splits into node 3, row 0, layer 1. A
    // mesh has a single row, hence j is 0. GetPointIndex must undo the split.
    deep->SplitPointIndex(7, 0, i, j, k);
    EXPECT_EQ(std::vector<int>({i, j, k}), std::vector<int>({3, 0, 1}));
    EXPECT_EQ(deep->GetPointIndex(0, 3, 0, 1), 7);
    EXPECT_EQ(deep->GetMaxMinPointIndex(3, 0, 1), 0);

    const int temp = deep->FindScalarIndex("Temp");
    DataContainXD_c* max = nullptr;
    DataContainXD_c* min = nullptr;
    deep->GetScalarMaxMinFields(temp, &max, &min);
    ASSERT_NE(max, nullptr);
    ASSERT_NE(min, nullptr);
    for (int p = 0; p < 12; ++p) {
        // Taking the last frame as maximum and the first as minimum holds only while LagoonTemp
        // grows with the frame at every point.
        EXPECT_EQ(max->Values()[p], LagoonTemp(kFrames - 1, p));
        EXPECT_EQ(min->Values()[p], LagoonTemp(0, p));
    }
    deep->ReleaseScalarMaxMinFields(temp);
}

TEST_F(TolixTINTest, WhatIsHandedOutStaysLockedUntilReleasedOrAskedAgain) {
    writer_ = std::make_unique<TolixWriter>(DataPath("Model"));
    writer_->Lagoon("Deep", "Lakes", 3);
    writer_->Close();
    ASSERT_NE(LoadTolix(writer_->Header()), nullptr);
    auto* deep = FindSet<TolixTIN>("Deep");
    const int temp = deep->FindScalarIndex("Temp");
    auto* zero = static_cast<DataValues_c*>(deep->GetScalarData(temp, 0));
    // The handle number is kept, because the lock is looked up again after the second Get has
    // taken over.
    const unsigned zeroHandle = zero->OwnerHandle();
    ASSERT_NE(zeroHandle, 0u);
    EXPECT_EQ(MLFindHandle(zeroHandle)->locked, 1);
    // A second Get without a release lets the first go.
    auto* one = static_cast<DataValues_c*>(deep->GetScalarData(temp, 1));
    EXPECT_EQ(MLFindHandle(zeroHandle)->locked, 0);
    EXPECT_EQ(MLFindHandle(one->OwnerHandle())->locked, 1);
    EXPECT_EQ(one->data[5], LagoonTemp(1, 5));
    deep->ReleaseScalarData(temp, 1);
    EXPECT_EQ(MLFindHandle(one->OwnerHandle())->locked, 0);

    // Held while memory runs short, a container is not purged; released, it
    // is, and comes back when asked.
    auto* held = static_cast<DataValues_c*>(deep->GetScalarData(temp, 2));
    MLEndPass();
    MLEndPass();
    // Purges until nothing more can go, so the read below succeeds only if the lock kept the
    // container's memory.
    while (MLPurgeOne(2))
        ;
    EXPECT_EQ(held->data[3], LagoonTemp(2, 3));
    deep->ReleaseScalarData(temp, 2);
    MLEndPass();
    MLEndPass();
    while (MLPurgeOne(2))
        ;
    // The pointer is fetched anew, since the old one must not be used after a purge. Equal values
    // show that the frame was read again correctly.
    auto* back = static_cast<DataValues_c*>(deep->GetScalarData(temp, 2));
    EXPECT_EQ(back->data[3], LagoonTemp(2, 3));
    deep->ReleaseScalarData(temp, 2);
}

// Node 2's x location set to what is no coordinate (the value in Python).
class MissingNodeTest : public TolixTINTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingNodeTest, ANodeWhoseLocationIsMissingHasMissingValuesInEveryLayer) {
    writer_ = std::make_unique<TolixWriter>(DataPath("Model"));
    const std::string base = writer_->BaseFile(writer_->Lagoon("Deep", "Lakes", 3));
    writer_->Close();
    // Turning off masking and scaling makes netCDF4 hand over plain numbers, so v[2] is stored
    // exactly as given. The parameter is pasted in as Python source, which is why float('nan') can
    // be one. The file must already be closed by the writer.
    RunPython("import netCDF4\nnc = netCDF4.Dataset('" + base +
              "', 'a')\nx = nc['X-Loc']\nx.set_auto_maskandscale(False)\nv = x[:]\nv[2] = " +
              GetParam() + "\nx[:] = v\nnc.close()\n");
    ASSERT_NE(LoadTolix(writer_->Header()), nullptr);
    auto* deep = FindSet<TolixTIN>("Deep");
    ASSERT_NE(deep, nullptr);
    const int temp = deep->FindScalarIndex("Temp");
    // The coordinates handed out stay locked while the values are read.
    auto* points = static_cast<DataPoints_c*>(deep->GetCoordinates(-1, 0));
    auto* values = static_cast<DataValues_c*>(deep->GetScalarData(temp, 0));
    EXPECT_EQ(MLFindHandle(points->OwnerHandle())->locked, 1);
    for (int p = 0; p < 12; ++p) {
        SCOPED_TRACE(p);
        // With 4 nodes to a layer, node 2 is at p = 2, 6 and 10. The location is stored once for
        // the column, so one bad entry blanks all three layers, while the neighbours keep their
        // values.
        if (p % 4 == 2) {
            EXPECT_TRUE(std::isnan(points->data[p].x));
            EXPECT_TRUE(NANQ_c::IsMissing(values->data[p])) << values->data[p];
        } else {
            EXPECT_EQ(values->data[p], LagoonTemp(0, p));
        }
    }
    deep->ReleaseScalarData(temp, 0);
    deep->ReleaseCoordinates(-1, 0);
}

// Large positive, large negative and not-a-number values, so recognising one particular fill value
// is not enough to pass.
INSTANTIATE_TEST_SUITE_P(NoCoordinates, MissingNodeTest,
                         ::testing::Values("9.96921e36", "1e30", "-1e20", "float('nan')"));

TEST_F(TolixTINTest, TheOutlineJoinsTheBoundaryAtBottomAndTop) {
    writer_ = std::make_unique<TolixWriter>(DataPath("Model"));
    writer_->Lagoon("Deep", "Lakes", 3);
    writer_->Close();
    ASSERT_NE(LoadTolix(writer_->Header()), nullptr);
    auto* deep = FindSet<TolixTIN>("Deep");
    // Created after the load, and restores the table when the test ends.
    StripRecorder recorder;
    // Mode 2 builds the pieces and draws nothing.
    deep->DrawOutline(0, 2);
    EXPECT_TRUE(Strips().empty());
    deep->DrawOutline(1, 0);
    // Two closed loops, bottom and top, followed by one vertical edge for each of the four
    // boundary nodes.
    ASSERT_EQ(Strips().size(), 6u);
    DataContainXD_c* points = deep->GetCoordinates(-1, 0);
    // Formats a point just as the recorder does, so whole strips can be compared as text.
    auto node = [&](int n, int layer) {
        const DataPoint& p = points->Points()[points->LayerIndex(n, layer)];
        char text[64];
        std::snprintf(text, sizeof text, "(%g,%g,%g)", p.x, p.y, p.z);
        return std::string(text);
    };
    // The square's boundary: (0,1) (1,3) (3,2) (2,0), closed.
    const int loop[5] = {0, 1, 3, 2, 0};
    std::string bottom, top;
    for (int n : loop) {
        bottom += node(n, 0);
        top += node(n, 2);
    }
    EXPECT_EQ(Strips()[0], bottom);
    EXPECT_EQ(Strips()[1], top);
    // Vertical edges at loop points 0, 1, 2, 3.
    for (int q = 0; q < 4; ++q)
        EXPECT_EQ(Strips()[2 + q], node(loop[q], 0) + node(loop[q], 2)) << q;
    deep->ReleaseCoordinates(-1, 0);
}

TEST_F(TolixTINTest, AMeshNamingNodesOutsideItsLayerIsNotLoaded) {
    writer_ = std::make_unique<TolixWriter>(DataPath("Model"));
    txTIN_c* tin = writer_->Lagoon("Deep", "Lakes", 3);
    const std::string base = writer_->BaseFile(tin);
    writer_->Close();
    // Sets the third corner of the second triangle to 4, the first id past the layer's nodes 0 to
    // 3. Shifted to the top layer it would be 4 + 2 * 4 = 12, beyond the mesh's 12 points.
    RunPython("import netCDF4\nnc = netCDF4.Dataset('" + base +
              "', 'a')\nnc['Element-TIN-BaseTriangles'][1, 2] = 4\nnc.close()\n");
    BackMessages();
    EXPECT_EQ(LoadTolix(writer_->Header(), 9), nullptr);
    const std::vector<MsgFrame_c> frames = BackMessages();
    const auto loaded = Of<FileLoadedMsg>(frames);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].loaded, 0);
    bool reported = false;
    // Other popups may arrive as well; one naming the data set is enough.
    for (const auto& popup : Of<PopupMsg>(frames))
        reported = reported || popup.text.find("Error in TOLIX data set Deep") != std::string::npos;
    EXPECT_TRUE(reported);
    // A refused load must leave neither the file nor a half-built data set registered.
    EXPECT_EQ(DataFile::Loaded().Count(), 0);
    EXPECT_EQ(DataSet::All().Count(), 0);
}

} // namespace
