// Schemes of each kind written, closed and opened again: what the kinds read
// back of their own structure, and files whose structure does not hold
// together.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cmath>
#include <string>
#include <vector>

#include "scheme_fixture.h"
#include "tolix/element.h"
#include "tolix/variable.h"

namespace {

// Writes schemes through the fixture's data set, closes it, opens the header file again and
// compares what the reopened schemes say about their groups, lines, tags, sources and mesh. The
// fixture's open data set is the shared state: paths have to be taken from it before it is
// destroyed, and its scheme pointers are not used afterwards. Three tests change the closed files
// with plain netCDF calls before the second opening, to see how a scheme reacts to a file that
// lacks something or contradicts itself.
struct KindsReopen : SchemeFixture {
    // Set by Reopen, or by the test itself where Reopen is not used. It outlives the data set, so
    // the files can be opened a further time.
    std::string header;

    // Closes the data set written so far and opens it again for reading.
    std::unique_ptr<TXDataSet> Reopen() {
        // The name comes from the open data set, so it has to be taken before the reset on the
        // next line.
        header = path(dataSet->GetTxkaFileName());
        dataSet.reset();
        auto set = std::make_unique<TXDataSet>(header.c_str(), 2);
        // A fatal ASSERT needs a void function, so an invalid set is only recorded here and still
        // returned to the caller.
        EXPECT_EQ(set->Is_Valid(), 1) << latestMessage(set->err);
        return set;
    }

    // A mesh of 4 nodes and 2 triangles in 3 layers, one frame.
    void WriteMesh(const char* name, int timeFlag, const int32_t* triangles) {
        char file[64];
        // The name is copied into a writable array for the file name argument. snprintf cuts it at
        // 63 characters, while the scheme name itself is passed on whole.
        std::snprintf(file, sizeof file, "%s", name);
        auto* tin =
            dynamic_cast<txTIN_c*>(dataSet->CreateTIN(name, file, "Estuary", nullptr, nullptr));
        // The cast gives null both for a failed creation and for a scheme of another type. A fatal
        // failure returns from WriteMesh only, which is why the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(tin, nullptr) << latestMessage(dataSet->err);
        ASSERT_GE(tin->ConfigureTIN(timeFlag, 4, 2, 3), 0) << latestMessage(tin->err);
        ASSERT_EQ(tin->ConfigureLocations(0, 1, "meters"), 1) << latestMessage(tin->err);
        ASSERT_GE(tin->DefineScalar("Depth", nullptr, "m", nullptr, 1), 0);
        ASSERT_EQ(tin->EndDefine(), 1) << latestMessage(tin->err);
        // x and y have one value per node of a layer, z one per node of the whole mesh: 4 nodes
        // times 3 layers gives 12.
        float x[4] = {0, 10, 20, 30}, y[4] = {5, 6, 7, 8}, z[12];
        for (int p = 0; p < 12; ++p)
            z[p] = -static_cast<float>(p);
        ASSERT_EQ(tin->SetXYLocations(0, 3, x, y), 1) << latestMessage(tin->err);
        ASSERT_EQ(tin->SetZLocations(0, 11, z), 1) << latestMessage(tin->err);
        // Only a mesh set up as changing is given a size per frame. The -1 stands for the next
        // frame, here frame 0, so this has to come before StartFrameWrite.
        if (timeFlag != 0) {
            ASSERT_EQ(tin->SetNextFrameSize(4, 2, -1), 1) << latestMessage(tin->err);
        }
        ASSERT_EQ(tin->StartFrameWrite(0), 1) << latestMessage(tin->err);
        // Just the two triangles of the base layer are written. A reader gets them back for all
        // three layers, with node ids shifted per layer.
        ASSERT_EQ(tin->WriteTINNodeIDs(0, 1, triangles), 1) << latestMessage(tin->err);
        // Node p gets p + 0.5, so node 11 holds 11.5, the value the extremes test looks for.
        float depth[12];
        for (int p = 0; p < 12; ++p)
            depth[p] = static_cast<float>(p) + 0.5f;
        ASSERT_EQ(tin->WriteScalarArray("Depth", 0, 11, depth), 1) << latestMessage(tin->err);
        ASSERT_EQ(tin->EndCurrentFrame(), 1) << latestMessage(tin->err);
        // A frame that exists cannot be sized again.
        EXPECT_EQ(tin->SetNextFrameSize(4, 2, 0), -1);
        EXPECT_EQ(latestMessage(tin->err), "FrameNumber: 0 has already been set.");
    }
};

// Follows a discrete scheme through groups, lines whose count differs between frames and a
// variable with several values per point, then asks it for tags and substances it was never given.
TEST_F(KindsReopen, DiscreteGroupsLinesAndTags) {
    TXDiscrete* scheme = MakeDiscrete("Wells", 8);
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->ConfigureLocations(0, 2, nullptr), 1);
    ASSERT_GE(scheme->DefineGroup("wells", 12, 3, nullptr), 0);
    // Starts with two lines and lets the count change. AreLinesTimeVariable must report that 1
    // after reopening.
    ASSERT_GE(scheme->ConfigureLines(2, 1), 0);
    ASSERT_GE(scheme->DefineVariable("Samples", nullptr, NC_SHORT, 4, 1, 1), 0);
    ASSERT_EQ(scheme->EndDefine(), 1) << latestMessage(scheme->err);
    // 12 entries of 3 members make 36 values, each twice its index. Entry 11, member 1 is index 11
    // * 3 + 1 = 34 and so holds 68.
    std::vector<int32_t> members(36);
    for (size_t i = 0; i < members.size(); ++i)
        members[i] = static_cast<int32_t>(i * 2);
    ASSERT_EQ(scheme->WriteGroup("wells", 0, 11, 0, 2, members.data()), 1);
    // Replaces 24, 26 and 28, which the full write above put into entry 4. Reading -1 and -3 later
    // proves that the single-entry write reached the right row.
    const int32_t entry4[3] = {-1, -2, -3};
    // The group's name with or without its prefix names the same variable.
    ASSERT_EQ(scheme->WriteGroup("Group-wells", 4, 0, 2, entry4), 1) << latestMessage(scheme->err);
    // Two lines in the first frame, three in the second.
    ASSERT_EQ(scheme->StartFrameWrite(0), 1) << latestMessage(scheme->err);
    // Two node ids per line: the lines run from 3 to 4 and from 4 to 5.
    const int32_t firstLines[4] = {3, 4, 4, 5};
    ASSERT_EQ(scheme->WriteLineNodeIDs(0, 1, firstLines), 1) << latestMessage(scheme->err);
    const short samples[4] = {11, 12, 13, 14};
    ASSERT_EQ(scheme->WriteVarPoint("Samples", 5, 4, samples), 1) << latestMessage(scheme->err);
    ASSERT_EQ(scheme->EndCurrentFrame(), 1) << latestMessage(scheme->err);
    // Frame 0 is closed by now, so -1 means frame 1. Naming frame 0 outright must fail, because
    // its line count is already settled.
    ASSERT_EQ(scheme->SetNumLinesforFrame(3, -1), 1) << latestMessage(scheme->err);
    EXPECT_EQ(scheme->SetNumLinesforFrame(3, 0), -1);
    EXPECT_EQ(latestMessage(scheme->err), "FrameNumber: 0 has already been set.");
    ASSERT_EQ(scheme->StartFrameWrite(1), 1) << latestMessage(scheme->err);
    const int32_t lines[6] = {0, 7, 1, 6, 2, 5};
    ASSERT_EQ(scheme->WriteLineNodeIDs(0, 2, lines), 1) << latestMessage(scheme->err);
    ASSERT_EQ(scheme->EndCurrentFrame(), 1) << latestMessage(scheme->err);

    // The writing data set is destroyed here. From this point only pointers obtained from the new
    // set may be used.
    auto set = Reopen();
    auto* back = dynamic_cast<TXDiscrete*>(set->OpenScheme("Wells", 0));
    ASSERT_NE(back, nullptr) << latestMessage(set->err);
    EXPECT_EQ(back->GetNumGroups(), 1);
    char groupName[TXNameSize];
    int entries = 0, depth = 0;
    int32_t fill = 0;
    EXPECT_GE(back->GroupInq(0, groupName, &entries, &depth, &fill), 0);
    // The name comes back without the "Group-" prefix that the variable itself carries.
    EXPECT_STREQ(groupName, "wells");
    EXPECT_EQ(entries, 12);
    EXPECT_EQ(depth, 3);
    // Only the one flag bit is compared, so other flags of the record do not matter. It shows that
    // the variable was recognised as a group when the file was opened.
    EXPECT_EQ(back->GetVarRec("Group-wells", ~0u)->GetVarFlags() & TXVarGroupFound,
              TXVarGroupFound);
    int32_t row[3] = {};
    ASSERT_EQ(back->GetGroupEntry("wells", 4, 0, 2, row), 1) << latestMessage(back->err);
    EXPECT_EQ(row[0], -1);
    EXPECT_EQ(row[2], -3);
    // Members 1 to 2 of entry 11 are asked for, so row[0] is member 1 with the value 68.
    ASSERT_EQ(back->GetGroupEntry("wells", 11, 1, 2, row), 1);
    EXPECT_EQ(row[0], 68);
    // WriteGroup took the prefixed name, but GetGroupEntry accepts only the bare one and answers
    // with code 6.
    EXPECT_EQ(back->GetGroupEntry("Group-wells", 4, 0, 2, row), -1);
    EXPECT_EQ(latestMessage(back->err), "Group-wells is not a Group");
    EXPECT_EQ(latestCode(back->err), 6);

    EXPECT_EQ(back->DoLinesExist(), 1);
    EXPECT_EQ(back->AreLinesTimeVariable(), 1);
    EXPECT_EQ(back->GetNumLines(0), 2);
    EXPECT_EQ(back->GetNumLines(1), 3);
    int32_t lineIds[6] = {};
    // The frames are read in reverse, 1 before 0, so the line ids must follow the frame chosen
    // last and not the order of writing.
    ASSERT_EQ(back->ReadFrame(1, 2), 1);
    ASSERT_EQ(back->GetLineNodeIDs(0, 2, lineIds), 1) << latestMessage(back->err);
    EXPECT_EQ(std::vector<int32_t>(lineIds, lineIds + 6), std::vector<int32_t>(lines, lines + 6));
    ASSERT_EQ(back->ReadFrame(0, 2), 1);
    ASSERT_EQ(back->GetLineNodeIDs(0, 1, lineIds), 1) << latestMessage(back->err);
    // Frame 0 has two lines and fills only four ids. The last two places still hold values of
    // frame 1 and are left out of the comparison.
    EXPECT_EQ(std::vector<int32_t>(lineIds, lineIds + 4),
              std::vector<int32_t>(firstLines, firstLines + 4));
    EXPECT_EQ(back->DoTagsExist(), 0);
    short readSamples[4] = {};
    ASSERT_EQ(back->GetVar("Samples", 5, 5, 0, 3, readSamples), 1);
    EXPECT_EQ(std::vector<short>(readSamples, readSamples + 4),
              std::vector<short>(samples, samples + 4));
    short ids[8];
    EXPECT_EQ(back->GetSubstance(0, 7, ids), -1);
    EXPECT_EQ(latestMessage(back->err), "No Substances in Scheme");
    EXPECT_EQ(latestCode(back->err), 30);
}

// A tag element without its text variable must count as no tags at all, while the scheme itself
// still opens.
TEST_F(KindsReopen, TagsWithoutTheirTextsAreNoTags) {
    TXDiscrete* scheme = MakeDiscrete("Tagged", 4);
    ASSERT_NE(scheme, nullptr);
    ASSERT_EQ(scheme->ConfigureLocations(0, 2, nullptr), 1);
    ASSERT_GE(scheme->ConfigureTags("Names", 2, 0, 0, 8), 0);
    ASSERT_EQ(scheme->EndDefine(), 1);
    // Both paths are taken while the data set is open, since the scheme and the set that supply
    // them are gone after the reset.
    const std::string file = BaseFile(scheme);
    const std::string headerFile = path(dataSet->GetTxkaFileName());
    dataSet.reset();
    // Another writer's file: the element is there, its texts are not.
    int ncid = -1;
    ASSERT_EQ(nc_open(file.c_str(), NC_WRITE, &ncid), NC_NOERR);
    // netCDF changes the structure of a classic file in define mode. nc_close leaves that mode by
    // itself, so no nc_enddef is needed.
    ASSERT_EQ(nc_redef(ncid), NC_NOERR);
    int varid = -1;
    ASSERT_EQ(nc_inq_varid(ncid, "Tag-Strings", &varid), NC_NOERR);
    ASSERT_EQ(nc_rename_var(ncid, varid, "Tag-Other"), NC_NOERR);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);

    TXDataSet set(headerFile.c_str(), 2);
    auto* back = dynamic_cast<TXDiscrete*>(set.OpenScheme("Tagged", 0));
    ASSERT_NE(back, nullptr) << latestMessage(set.err);
    EXPECT_EQ(back->DoTagsExist(), 0);
    EXPECT_EQ(back->GetTagElementID(), -1);
    EXPECT_EQ(back->GetNumTags(0), -1);
    EXPECT_EQ(latestMessage(back->err), "Tags not configured");
}

// Checks that source numbers, substances and particle ids return in the right columns, using two
// particles whose values all differ.
TEST_F(KindsReopen, ParticleSourcesAndIds) {
    char file[] = "Plume";
    auto* plume = dynamic_cast<TXParticle*>(
        dataSet->CreateParticle("Plume", file, "Plume", 2, nullptr, nullptr));
    ASSERT_NE(plume, nullptr);
    ASSERT_EQ(plume->ConfigureLocations(1, 1, "meters"), 1);
    ASSERT_EQ(plume->ConfigureSubstances(1), 1) << latestMessage(plume->err);
    ASSERT_EQ(plume->ConfigureParticles(5, 1), 1);
    // Sources are numbered in the order they are defined: "stack" becomes 0 and "vent" 1, the
    // number that SourceInq must return for "vent" below.
    ASSERT_EQ(plume->DefineSource("stack", nullptr, nullptr, 0, 1, 2, 3, nullptr, nullptr), 1);
    ASSERT_EQ(plume->DefineSource("vent", nullptr, nullptr, 0, 4, 5, 6, nullptr, nullptr), 1);
    ASSERT_EQ(plume->EndDefine(), 1) << latestMessage(plume->err);
    ASSERT_EQ(plume->StartFrameWrite(0, 2), 1) << latestMessage(plume->err);
    // The arguments after the index are substance, source and id. Particle 0 therefore has
    // substance 2, comes from "vent" and carries id 77.
    ASSERT_EQ(plume->WriteParticle(0, short{2}, short{1}, 77), 1) << latestMessage(plume->err);
    ASSERT_EQ(plume->WriteParticle(1, short{0}, short{0}, 78), 1) << latestMessage(plume->err);
    // Coordinates are interleaved per particle, so particle 1 lies at 4, 5, 6 and its z is 6.
    float xyz[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(plume->SetXYZLocations(0, 1, xyz), 1) << latestMessage(plume->err);
    ASSERT_EQ(plume->EndCurrentFrame(), 1) << latestMessage(plume->err);

    auto set = Reopen();
    auto* back = dynamic_cast<TXParticle*>(set->OpenScheme("Plume", 0));
    ASSERT_NE(back, nullptr) << latestMessage(set->err);
    EXPECT_EQ(back->GetNumSources(), 2);
    EXPECT_EQ(back->SourceInq("vent", nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(back->GetParticleIDConfig(), 1);
    ASSERT_EQ(back->ReadFrame(0, 2), 1);
    short sources[2] = {}, substances[2] = {};
    int32_t ids[2] = {};
    ASSERT_EQ(back->GetSource(0, 1, sources), 1);
    ASSERT_EQ(back->GetPartID(0, 1, ids), 1);
    ASSERT_EQ(back->GetSubstance(0, 1, substances), 1) << latestMessage(back->err);
    EXPECT_EQ(sources[0], 1);
    EXPECT_EQ(sources[1], 0);
    EXPECT_EQ(ids[0], 77);
    EXPECT_EQ(ids[1], 78);
    EXPECT_EQ(substances[0], 2);
    float location[3] = {};
    ASSERT_EQ(back->GetPointLocation(1, location), 1) << latestMessage(back->err);
    EXPECT_EQ(location[2], 6.0f);
}

// A missing source count is reported as an error but does not stop the scheme from opening; it
// then has zero sources.
TEST_F(KindsReopen, ParticleHeaderWithoutSourceCount) {
    char file[] = "Plume";
    auto* plume = dynamic_cast<TXParticle*>(
        dataSet->CreateParticle("Plume", file, "Plume", 2, nullptr, nullptr));
    ASSERT_NE(plume, nullptr);
    ASSERT_EQ(plume->ConfigureLocations(0, 1, "meters"), 1);
    ASSERT_EQ(plume->EndDefine(), 1);
    header = path(dataSet->GetTxkaFileName());
    dataSet.reset();
    int ncid = -1, entry = -1;
    ASSERT_EQ(nc_open(header.c_str(), NC_WRITE, &ncid), NC_NOERR);
    // The header holds one variable per scheme, and "Scheme-0" is the entry of the first. Its
    // attribute can only be deleted in define mode.
    ASSERT_EQ(nc_inq_varid(ncid, "Scheme-0", &entry), NC_NOERR);
    ASSERT_EQ(nc_redef(ncid), NC_NOERR);
    ASSERT_EQ(nc_del_att(ncid, entry, "NumberofSources"), NC_NOERR);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);

    TXDataSet set(header.c_str(), 2);
    // A scheme object owned by the test lets its own error record be read. Declared after the set,
    // it is also destroyed before it.
    TXParticle scheme;
    ASSERT_EQ(set.OpenScheme("Plume", &scheme, 0), 1) << latestMessage(scheme.err);
    EXPECT_EQ(scheme.GetNumSources(), 0);
    EXPECT_EQ(scheme.err.Is_Err(), 1);
    EXPECT_EQ(latestMessage(scheme.err),
              "Unable to find Source Information: Scheme 'Plume' of " + header +
                  ": Scheme-0:NumberofSources is missing, which the entry of a scheme of type "
                  "\"Particle\" (Scheme-0:SchemeType) holds");
}

// Reads a mesh of constant size back: node positions, extremes per node and the limits of the
// triangle query.
TEST_F(KindsReopen, MeshLayersAndExtremes) {
    const int32_t triangles[6] = {0, 1, 2, 1, 2, 3};
    ASSERT_NO_FATAL_FAILURE(WriteMesh("Fixed", 0, triangles));
    auto set = Reopen();
    auto* tin = dynamic_cast<txTIN_c*>(set->OpenScheme("Fixed", 0));
    ASSERT_NE(tin, nullptr) << latestMessage(set->err);
    EXPECT_EQ(tin->GetNumLayers(0), 3);
    EXPECT_EQ(tin->IsTINTimeVariable(), 0);
    EXPECT_EQ(tin->CanVarMaxMinsExist(), 1);
    EXPECT_EQ(tin->GetTotalNumTriangles(0), 6);
    // Node 9 lies above layer node 1 with its own depth.
    float x = 0, y = 0, z = 0;
    ASSERT_EQ(tin->GetPointLocation(9, &x, &y, &z), 1) << latestMessage(tin->err);
    // Node 9 is 2 * 4 + 1: layer 2, layer node 1. Its x and y are entry 1 of the layer arrays, its
    // z entry 9 of the full one.
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(y, 6.0f);
    EXPECT_EQ(z, -9.0f);
    // Extremes of the locations come from the layer, per node.
    float maxX[12] = {};
    ASSERT_EQ(tin->GetVarMaxMin(tin->GetXLocID(), 1, 0, -9, 0, 0, 0, 0, maxX), 1)
        << latestMessage(tin->err);
    // Nodes 4 and 11 map to layer nodes 0 and 3, whose x values are 0 and 30. The end -9 in the
    // call stands for the last node.
    EXPECT_EQ(maxX[4], 0.0f);
    EXPECT_EQ(maxX[11], 30.0f);
    float depth[12] = {};
    ASSERT_EQ(tin->GetVarMaxMin(tin->GetVarID("Depth", ~0u), 1, 0, 11, 0, 0, 0, 0, depth), 1)
        << latestMessage(tin->err);
    EXPECT_EQ(depth[11], 11.5f);
    // Triangle and layer ranges are checked.
    int32_t ids[3 * 2 * 3];
    // Triangles run from 0 to 1 and layers from 0 to 2. Each row breaks a single bound, so the
    // message must name exactly that one.
    struct Range {
        int32_t first, last, firstLayer, lastLayer;
        const char* message;
    } ranges[] = {{0, 2, 0, 2, "ToTriangle out of range"},
                  {0, 1, 0, 3, "ToLayer out of range"},
                  {-1, 1, 0, 2, "FromTriangle out of range"},
                  {0, 1, -1, 2, "FromLayer out of range"}};
    for (const Range& r : ranges) {
        EXPECT_EQ(tin->GetTINNodeIDs(r.first, r.last, r.firstLayer, r.lastLayer, ids), -1);
        EXPECT_EQ(latestMessage(tin->err), r.message);
    }
    // Layers 1 to 2 land at their places in the full array, not at its start. Layer 1 begins at
    // index 1 * 2 * 3 = 6 with node 4, and index 17 is node 3 of layer 2, which is 11.
    ASSERT_EQ(tin->GetTINNodeIDs(0, -9, 1, 2, ids), 1);
    EXPECT_EQ(ids[6], 4);
    EXPECT_EQ(ids[17], 11);
}

// Frames of a changing mesh may differ in node count, so extremes per node are not offered: Depth
// keeps global extremes only and the query for locations must fail with code 44.
TEST_F(KindsReopen, ChangingMeshHasNoLocationRecords) {
    const int32_t triangles[6] = {0, 1, 2, 1, 2, 3};
    ASSERT_NO_FATAL_FAILURE(WriteMesh("Tidal", 1, triangles));
    auto set = Reopen();
    auto* tin = dynamic_cast<txTIN_c*>(set->OpenScheme("Tidal", 0));
    ASSERT_NE(tin, nullptr) << latestMessage(set->err);
    EXPECT_EQ(tin->CanVarMaxMinsExist(), 0);
    EXPECT_EQ(tin->GetVarRec("Depth", ~0u)->GetMaxMinRecordType(), TXMaxMinGlobalOnly);
    float out[12];
    EXPECT_EQ(tin->GetVarMaxMin(tin->GetXLocID(), 1, 0, -9, 0, 0, 0, 0, out), -1);
    EXPECT_EQ(latestMessage(tin->err), "Time Variable TIN has no MaxMin records for locations");
    EXPECT_EQ(latestCode(tin->err), 44);
}

// A mesh file whose layer description and tables disagree, or whose
// triangles name nodes outside the layer, is refused rather than read past
// its tables.
TEST_F(KindsReopen, InconsistentMeshFilesAreRefused) {
    // Node 7 exists in the mesh of 12 nodes but not in a layer, whose ids end at 3. Writing
    // accepts it; the refusal comes when the triangles are read.
    const int32_t outside[6] = {0, 1, 2, 1, 2, 7};
    ASSERT_NO_FATAL_FAILURE(WriteMesh("Outside", 0, outside));
    const int32_t triangles[6] = {0, 1, 2, 1, 2, 3};
    ASSERT_NO_FATAL_FAILURE(WriteMesh("Layers", 0, triangles));
    // Index 1 is "Layers", the second scheme created. The path is needed for the netCDF edit below
    // and must be taken before Reopen destroys the data set.
    const std::string layersFile =
        path(dataSet->GetSchemeInfo(1)->openScheme->GetFileName()) + ".1";
    auto set = Reopen();
    auto* tin = dynamic_cast<txTIN_c*>(set->OpenScheme("Outside", 0));
    ASSERT_NE(tin, nullptr) << latestMessage(set->err);
    int32_t ids[18];
    EXPECT_EQ(tin->GetTINNodeIDs(0, 1, 0, 2, ids), -1);
    EXPECT_EQ(latestMessage(tin->err),
              "Node ID 7 of a triangle is not a node of the layer (4 nodes)");
    EXPECT_EQ(latestCode(tin->err), 25);
    // Closes the reading set before the mesh file is opened for writing.
    set.reset();

    // Five layers claimed for twelve nodes of four per layer.
    int ncid = -1;
    ASSERT_EQ(nc_open(layersFile.c_str(), NC_WRITE, &ncid), NC_NOERR) << layersFile;
    const int layers = 5;
    // Replacing an attribute by one of the same type and length is allowed outside define mode, so
    // no nc_redef is needed.
    ASSERT_EQ(nc_put_att_int(ncid, NC_GLOBAL, "NumberofTINLayers", NC_INT, 1, &layers), NC_NOERR);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
    TXDataSet reopened(header.c_str(), 2);
    txTIN_c mesh;
    // Five layers of 4 nodes would need 20 nodes where the file has 12, so already the opening
    // must fail, and the scheme object must stay invalid.
    EXPECT_EQ(reopened.OpenScheme("Layers", &mesh, 0), -1);
    EXPECT_EQ(latestMessage(mesh.err),
              "Not a Valid TIN: frame 0 has 4 nodes per layer, 5 layers, 12 nodes");
    EXPECT_EQ(mesh.Is_Valid(), -1);
}

} // namespace
