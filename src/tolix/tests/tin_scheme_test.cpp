// A layered triangulated mesh created through the data set: its layer
// dimensions, triangle elements and per-layer locations in the base file.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scheme_fixture.h"
#include "tolix/element.h"
#include "tolix/variable.h"

namespace {

// Adds a maker of TIN schemes to the shared fixture, which holds the data set and its files.
struct TinScheme : SchemeFixture {
    // Uses one name for both the scheme and its file; the file name is copied into a writable
    // array and cut at 63 characters. The result is null if creation fails or gives another kind.
    // A gtest ASSERT cannot be used in a function that returns a value, so the failure is only
    // recorded here and callers must test the pointer themselves.
    txTIN_c* MakeTIN(const char* name) {
        char file[64];
        std::snprintf(file, sizeof file, "%s", name);
        auto* tin = dynamic_cast<txTIN_c*>(
            dataSet->CreateTIN(name, file, "Estuary", "Test source", "Test model"));
        EXPECT_NE(tin, nullptr) << latestMessage(dataSet->err);
        return tin;
    }
};

// Follows the order a layered mesh needs: triangles, then locations, then scalars and lines, then
// EndDefine, and the data last. The file is inspected after the data set is gone.
TEST_F(TinScheme, LayersReachTheBaseFile) {
    txTIN_c* tin = MakeTIN("Estuary");
    ASSERT_NE(tin, nullptr);
    EXPECT_STREQ(tin->GetType(), "TIN");
    EXPECT_EQ(tin->CanVarMaxMinsExist(), -1); // no triangles yet
    EXPECT_EQ(tin->ConfigureLocations(0, 1, "meters"), -1);
    EXPECT_EQ(latestMessage(tin->err), "TIN must be configured before locations.");

    // A fixed mesh of 4 nodes and 2 triangles per layer in 3 layers, so the totals are 12 points
    // and 6 triangles. The header lines checked below rest on these products.
    const int triangles = tin->ConfigureTIN(0, 4, 2, 3);
    ASSERT_GE(triangles, 0) << latestMessage(tin->err);
    EXPECT_EQ(tin->GetTINElementID(), triangles);
    EXPECT_EQ(tin->GetNumLayers(0), 3);
    EXPECT_EQ(tin->GetNumNodesPerLayer(0), 4);
    EXPECT_EQ(tin->GetNumTrianglesPerLayer(0), 2);
    EXPECT_EQ(tin->GetTotalNumTriangles(0), 6);
    EXPECT_EQ(tin->IsTINTimeVariable(), 0);
    EXPECT_EQ(tin->CanVarMaxMinsExist(), 1);
    EXPECT_EQ(tin->GetLayerNodeID(), -1);
    mElement_c* all = tin->GetElement(triangles);
    ASSERT_NE(all, nullptr);
    // The element over all layers stores no node ids of its own and refers to the base layer's
    // element, from which they are computed.
    EXPECT_EQ(all->IsVirtualIndexing(), 1);
    EXPECT_EQ(all->GetBaseElementID(), tin->GetBaseTINElementID());

    ASSERT_EQ(tin->ConfigureLocations(0, 1, "meters"), 1) << latestMessage(tin->err);
    const int depth = tin->DefineScalar("Depth", nullptr, "m", nullptr, 1);
    ASSERT_GE(depth, 0);
    // A scalar on the 12 points and the X locations, which have just 4 values, both count as node
    // variables.
    EXPECT_EQ(tin->IsNodeVar(tin->GetVarRec(depth)), 1);
    EXPECT_EQ(tin->IsNodeVar(tin->GetVarRec(tin->GetXLocID())), 1);
    // The count is per layer: 2 lines in 3 layers give the 6 of "Element-Lines" in the file.
    const int lines = tin->ConfigureTINLines(2);
    ASSERT_GE(lines, 0) << latestMessage(tin->err);
    EXPECT_EQ(tin->GetLineElementID(), lines);
    // A second configuration answers the element there is, with the reason.
    tin->err.KillErr(-9);
    EXPECT_EQ(tin->ConfigureTINLines(3), lines);
    EXPECT_EQ(latestMessage(tin->err), "Lines already configured.");
    EXPECT_EQ(latestCode(tin->err), 44);
    // Element ids count from 0 and the lines came last, so the count is one more than their id.
    // The refused second call added none.
    EXPECT_EQ(tin->GetNumElementTypes(), lines + 1);
    EXPECT_EQ(tin->WriteLineNodeIDs(0, 0, nullptr), -1);
    ASSERT_EQ(tin->EndDefine(), 1) << latestMessage(tin->err);

    std::vector<float> x = {0, 100, 0, 100}, y = {0, 0, 50, 50}, z(12);
    // The integer division p / 4 gives the layer: points 0-3 get 0, 4-7 get -2 and 8-11 get -4.
    for (size_t p = 0; p < z.size(); ++p)
        z[p] = -2.0f * static_cast<float>(p / 4);
    // X and Y are given once for the 4 nodes of a layer, because layers share them; Z needs a
    // value for each of the 12 points. Both ends of the index ranges are included.
    ASSERT_EQ(tin->SetXYLocations(0, 3, x.data(), y.data()), 1) << latestMessage(tin->err);
    ASSERT_EQ(tin->SetZLocations(0, 11, z.data()), 1) << latestMessage(tin->err);
    // Two triangles of the base layer, three node ids each. The other layers need none.
    const int32_t base[6] = {0, 1, 2, 1, 2, 3};
    ASSERT_EQ(tin->WriteTINNodeIDs(0, 1, base), 1) << latestMessage(tin->err);
    // Both file names are taken while the scheme and data set still exist; the reset then ends
    // them before other programs read the files.
    const std::string file = BaseFile(tin);
    const std::string headerFile = path(dataSet->GetTxkaFileName());
    dataSet.reset();

    const std::string header = ncdumpHeader(file);
    // X and Y are sized by the nodes of a layer and Z by all points, with no frame dimension,
    // since the mesh is fixed. Lines are searched as parts of the text, so the open-ended
    // SchemeType line accepts anything after "TIN".
    for (const char* line : {
             "NumberofPoints = 12 ;",
             "NumNodesPerLayer = 4 ;",
             "Element-TIN-BaseTriangles = 2 ;",
             "Element-TIN-BaseTriangles-NumMembers = 3 ;",
             "Element-Lines = 6 ;",
             "int Element-TIN-BaseTriangles(Element-TIN-BaseTriangles, "
             "Element-TIN-BaseTriangles-NumMembers) ;",
             "float X-Loc(NumNodesPerLayer) ;",
             "X-Loc:long_name = \"X-Loc-Offsets\" ;",
             "X-Loc:Comment = \"Float offsets from the scheme\\'s XBase Attribute\" ;",
             "float Y-Loc(NumNodesPerLayer) ;",
             "float Z-Loc(NumberofPoints) ;",
             "Z-Loc:Comment = \"Float offsets from the scheme\\'s ZBase Attribute\" ;",
             "float Depth(FrameNumber, NumberofPoints) ;",
             ":SchemeType = \"TIN",
             ":NumberofTINLayers = 3 ;",
             ":TimeVarLocFlag = 0s ;",
         })
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
    // The triangles of every layer are computed from the base triangles: their
    // element keeps only its description, no member ids.
    for (const char* line : {"Element-TIN-Triangles = 6 ;", "int Element-TIN-Triangles ;",
                             "Element-TIN-Triangles:BaseElementID = 1s ;"})
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;

    // A separate reader confirms the stored values. Z index 9 is the second node of the third
    // layer, so -4.0 is expected. The time flag is read from the header file's entry as well,
    // since it is kept in both places.
    const std::string output = runPython(R"(
import netCDF4
nc = netCDF4.Dataset(')" + file + R"(')
print('x', list(nc['X-Loc'][:]), 'z', float(nc['Z-Loc'][9]))
print('tri', nc['Element-TIN-BaseTriangles'][:].tolist())
h = netCDF4.Dataset(')" + headerFile + R"(')
print('flag', int(h['Scheme-0'].TimeVarLocFlag))
)");
    for (const char* line :
         {"x [0.0, 100.0, 0.0, 100.0] z -4.0", "tri [[0, 1, 2], [1, 2, 3]]", "flag 0"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
}

TEST_F(TinScheme, TimeVaryingLayers) {
    txTIN_c* tin = MakeTIN("Tidal");
    ASSERT_NE(tin, nullptr);
    // The leading 1 marks a mesh that changes with time, here 5 nodes and 3 triangles in 2 layers.
    ASSERT_GE(tin->ConfigureTIN(1, 5, 3, 2), 0) << latestMessage(tin->err);
    EXPECT_EQ(tin->IsTINTimeVariable(), 1);
    // Only global max/mins for the scalars of a changing mesh.
    EXPECT_EQ(tin->CanVarMaxMinsExist(), 0);
    ASSERT_EQ(tin->ConfigureLocations(1, 1, "meters"), 1) << latestMessage(tin->err);
    ASSERT_EQ(tin->EndDefine(), 1) << latestMessage(tin->err);
    // Locations that vary need a frame being written.
    float x[5] = {};
    // No frame has been started, so the current write frame is still -1 and the locations have no
    // place to go.
    EXPECT_EQ(tin->SetXYLocations(0, 4, x, x), -1);
    EXPECT_EQ(latestMessage(tin->err), "CurrentWriteFrame (-1)");
    EXPECT_EQ(latestCode(tin->err), 7);
    const std::string file = BaseFile(tin);
    dataSet.reset();

    const std::string header = ncdumpHeader(file);
    // The frame dimension now leads both locations, unlike in the fixed mesh above.
    for (const char* line :
         {"float X-Loc(FrameNumber, NumNodesPerLayer) ;",
          "float Z-Loc(FrameNumber, NumberofPoints) ;", ":TimeVarLocFlag = 1s ;"})
        EXPECT_NE(header.find(line), std::string::npos) << line << "\n" << header;
}

TEST_F(TinScheme, RefusedSpecifications) {
    txTIN_c* tin = MakeTIN("Refused");
    ASSERT_NE(tin, nullptr);
    struct Case {
        int32_t nodes, triangles, layers;
        const char* message;
    } cases[] = {
        {4, 0, 3, "Invalid TIN specification Tris:0 Layers:3."},
        {4, 2, 0, "Invalid TIN specification Tris:2 Layers:0."},
        {0, 2, 3, "Invalid TIN specification Nodes:0 Tris:2 Layers:3."},
        {70000, 2, 70000, "Invalid TIN specification Nodes:70000 Tris:2 Layers:70000."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tin->ConfigureTIN(0, c.nodes, c.triangles, c.layers), -1);
        EXPECT_EQ(latestMessage(tin->err), c.message);
        EXPECT_EQ(latestCode(tin->err), 44);
    }
    const int32_t ids[3] = {0, 1, 2};
    // Four refusals have left the mesh unconfigured, so ids have no element to go to, and a valid
    // specification is still accepted afterwards.
    EXPECT_EQ(tin->WriteTINNodeIDs(0, 0, ids), -1);
    EXPECT_EQ(latestMessage(tin->err), "Tin not configured");
    ASSERT_GE(tin->ConfigureTIN(0, 3, 1, 1), 0);
    // Even the same specification is refused a second time with -1, whereas a repeated
    // ConfigureTINLines answers the id of the element there is.
    EXPECT_EQ(tin->ConfigureTIN(0, 3, 1, 1), -1);
    // A single line in one layer is not a line element.
    EXPECT_EQ(tin->ConfigureTINLines(1), -1);
}

// Create and Open on the plain mesh answer 1 even with a null data set, yet the object does not
// count as valid and nothing appears in the scratch directory.
TEST(Mesh, CreatesNothing) {
    quor_test::ScratchDir dir;
    txMesh_c mesh("Mesh", "mesh", 10);
    EXPECT_EQ(mesh.Create(0, 0, nullptr), 1);
    EXPECT_EQ(mesh.Open(nullptr, 0, 0, nullptr, 1, nullptr), 1);
    EXPECT_EQ(mesh.Is_Valid(), -1);
    EXPECT_EQ(mesh.DoLinesExist(), 0);
    EXPECT_EQ(mesh.GetNodeElementID(), -1);
    EXPECT_EQ(mesh.IsGriddedData(), -1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace
