// Scheme files changed behind the library's back, as another writer or a
// damaged disk leaves them: every answer stays inside the caller's buffer and
// a file that cannot be read as it claims is refused with its error.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "netcdf/netcdf_names.h"
#include "ssclib/nanq.h"
#include "tolix/element.h"
#include "tolix/netcdf_io.h"
#include "tolix/scalars_vectors.h"
#include "tolix/typed_variables.h"
#include "tolix/variable.h"

namespace {

// Opens a netCDF file for writing in define mode, lets `edit` change it and
// closes it again.
void EditFile(const std::string& file, const std::function<void(int)>& edit) {
    int ncid = -1;
    // A failed assertion leaves only this helper, not the test that called it, so the test goes on
    // and fails later on what it reads.
    ASSERT_EQ(nc_open(file.c_str(), NC_WRITE, &ncid), NC_NOERR) << file;
    ASSERT_EQ(nc_redef(ncid), NC_NOERR);
    // An edit that also writes values must call nc_enddef itself, since classic files take data
    // only outside define mode; for the others nc_close ends define mode.
    edit(ncid);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

// A missing name is recorded as a failure without stopping the edit: ASSERT cannot be used in a
// function that returns a value, so this uses EXPECT.
int VarId(int ncid, const char* name) {
    int id = -1;
    EXPECT_EQ(nc_inq_varid(ncid, name, &id), NC_NOERR) << name;
    return id;
}

// The test grid of two frames, its base file edited before it is read again.
struct DamagedGrid : FrameFixture {
    // Returns null when the grid cannot be defined or the reader does not open the scheme, so
    // callers check the result before using it.
    TXScheme* WriteEditAndOpen(const std::function<void(int)>& edit) {
        TXGrid* grid = Define(0.0f);
        if (grid == nullptr)
            return nullptr;
        WriteFrame(grid, 0);
        WriteFrame(grid, 1);
        // The path is asked for while the grid's data set is still open; after the reset below,
        // the grid pointer is not used again.
        const std::string base = BaseFile(grid);
        // Closes the writer before the file is edited through netCDF directly, so that the two do
        // not hold it for writing at the same time and the reader starts from the edited file.
        dataSet.reset();
        EditFile(base, edit);
        return OpenReader();
    }
};

// Text that is too long is cut to fit, while numbers of the wrong count or type are refused and
// leave the destination untouched. Each destination starts at a value the attribute does not hold,
// so a partial write would show.
TEST_F(DamagedGrid, AttributeReadsKeepToTheirDestination) {
    const std::string longUnits(40, 'u');
    const float four[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    const std::string longCoordUnits(100, 'c');
    TXScheme* s = WriteEditAndOpen([&](int ncid) {
        const int temp = VarId(ncid, "Temp");
        nc_put_att_text(ncid, temp, "units", longUnits.size(), longUnits.c_str());
        nc_put_att_float(ncid, temp, "missing_value", NC_FLOAT, 4, four);
        const int u = VarId(ncid, "U");
        // The pair is spoilt in two different ways: the scale has four values where one is wanted,
        // while the offset is a single value and so can only be refused for its type, double.
        nc_put_att_float(ncid, u, "scale_factor", NC_FLOAT, 4, four);
        nc_put_att_double(ncid, u, "add_offset", NC_DOUBLE, 1, &NANQ_c::Fill.d);
        nc_put_att_text(ncid, NC_GLOBAL, "CoordUnits", longCoordUnits.size(),
                        longCoordUnits.c_str());
    });
    ASSERT_NE(s, nullptr) << latestMessage(readerSet->err);

    // Each destination is exactly as large as its interface says, on the
    // heap, so that a write past it is caught.
    auto units = std::make_unique<char[]>(TXVar_c::UnitsSize);
    // Cutting leaves room for the terminator, so at most UnitsSize - 1 letters come back. The
    // coordinate units further down follow the same rule with a buffer of 32: 31 of their 100
    // letters are answered.
    ASSERT_EQ(s->GetUnits("Temp", units.get()), 1) << latestMessage(s->err);
    EXPECT_EQ(std::string(units.get()), longUnits.substr(0, TXVar_c::UnitsSize - 1));

    auto missing = std::make_unique<float>(-1.0f);
    EXPECT_EQ(s->GetMissingValue("Temp", missing.get()), -1);
    EXPECT_EQ(latestMessage(s->err), "Temp - Missing Value, Variable Attribute Not Found");
    EXPECT_EQ(*missing, -1.0f);

    auto scale = std::make_unique<float>(-1.0f);
    auto offset = std::make_unique<float>(-1.0f);
    // Passing null for the half not wanted reads each attribute alone, so the refusal of the scale
    // cannot stand in for that of the offset.
    EXPECT_EQ(s->GetScaleOffset("U", scale.get(), nullptr), -1);
    EXPECT_EQ(latestMessage(s->err),
              "Var: U - scale_factor is not one value of the variable's type");
    EXPECT_EQ(latestCode(s->err), 44);
    EXPECT_EQ(s->GetScaleOffset("U", nullptr, offset.get()), -1);
    EXPECT_EQ(latestMessage(s->err), "Var: U - add_offset is not one value of the variable's type");
    EXPECT_EQ(*scale, -1.0f);
    EXPECT_EQ(*offset, -1.0f);
    // A variable without the pair still answers the neutral values.
    ASSERT_EQ(s->GetScaleOffset("Temp", scale.get(), offset.get()), 1);
    EXPECT_EQ(*scale, 1.0f);
    EXPECT_EQ(*offset, 0.0f);

    auto coordUnits = std::make_unique<char[]>(32);
    ASSERT_EQ(s->GetCoordUnits(coordUnits.get()), 1) << latestMessage(s->err);
    EXPECT_EQ(std::string(coordUnits.get()), longCoordUnits.substr(0, 31));

    // The checked read of an attribute of a given shape.
    auto one = std::make_unique<short>(7);
    // Type and count must both agree with what is stored, four floats: one short fails on both,
    // one float fails on the count, and four floats are answered.
    EXPECT_EQ(s->GetAttribute("Temp", "missing_value", NC_SHORT, 1, one.get(), 1), -1);
    EXPECT_EQ(latestMessage(s->err), "Attribute missing_value does not fit its destination");
    EXPECT_EQ(s->GetAttribute("Temp", "missing_value", NC_FLOAT, 1, one.get(), 1), -1);
    EXPECT_EQ(*one, 7);
    std::vector<float> all(4);
    ASSERT_EQ(s->GetAttribute("Temp", "missing_value", NC_FLOAT, 4, all.data(), 1), 1);
    EXPECT_EQ(all, std::vector<float>(four, four + 4));
}

TEST_F(DamagedGrid, PackingWithAScaleOfAnotherTypeIsReadAsStored) {
    // A byte "scale_factor" on short codes: the codes are read as they are
    // stored, one float each, and not unpacked by a byte-sized rule.
    TXScheme* s = WriteEditAndOpen([&](int ncid) {
        const int humidity = VarId(ncid, "Humidity");
        const signed char two = 2;
        nc_del_att(ncid, humidity, "scale_factor");
        nc_put_att_schar(ncid, humidity, "scale_factor", NC_BYTE, 1, &two);
    });
    ASSERT_NE(s, nullptr) << latestMessage(readerSet->err);
    TXVar_c* humidity = s->GetVarRec("Humidity", ~0u);
    ASSERT_NE(humidity, nullptr);
    // With no scale of a fitting type the variable does not count as packed, so the type it is
    // answered from is the stored one, short.
    EXPECT_EQ(humidity->GetTargetVarType(), NC_SHORT);
    EXPECT_EQ(humidity->HasScaleOffset(), 0);

    ASSERT_EQ(s->ReadFrame(1, 2), 1) << latestMessage(s->err);
    auto values = std::make_unique<float[]>(NX * NY);
    // An end of -9 stands for the last index of its dimension, so this one call fills all NX * NY
    // values, which are compared one by one below.
    ASSERT_EQ(s->GetScalar("Humidity", 0, -9, 0, -9, 0, 0, values.get()), 1)
        << latestMessage(s->err);

    // The same codes straight from the file.
    int ncid = -1;
    ASSERT_EQ(nc_open(BaseFile(s).c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    std::vector<short> codes(NX * NY);
    // Index 1 along the first dimension is the frame read above through the scheme. The counts run
    // frame, Y, X, so X varies fastest, and codes[k] and values[k] are the same point.
    const size_t start[3] = {1, 0, 0}, count[3] = {1, NY, NX};
    ASSERT_EQ(nc_get_vara_short(ncid, VarId(ncid, "Humidity"), start, count, codes.data()),
              NC_NOERR);
    nc_close(ncid);
    for (size_t k = 0; k < codes.size(); ++k)
        EXPECT_EQ(values[k], static_cast<float>(codes[k])) << k;
}

// Two outcomes are accepted for a scalar marked with these kinds: the scheme is refused as a
// whole, or it opens and the record's IsVector answer agrees with its real class.
TEST_F(DamagedGrid, KindFlagsOfAVectorOnAScalarAreNotTakenAsAVector) {
    for (int32_t kind : {0x10, 0x20010, 0x20018}) {
        SCOPED_TRACE(kind);
        // Each kind gets a data file of its own, named by the decimal value: 0x10 writes Kind16
        // and 0x20010 writes Kind131088. The set of the round before was closed by its edit.
        dataSet = std::make_unique<TXDataSet>(path("Kind" + std::to_string(kind)).c_str(), nullptr,
                                              "Test Lab", 1);
        header = path(dataSet->GetTxkaFileName());
        TXScheme* s = WriteEditAndOpen([&](int ncid) {
            nc_put_att_int(ncid, VarId(ncid, "Temp"), "TolixVarType", NC_INT, 1, &kind);
        });
        if (s == nullptr)
            continue; // refused as a whole
        const int temp = s->GetVarID("Temp", ~0u);
        ASSERT_GE(temp, 0);
        // What says it is a vector is one.
        TXVar_c* record = s->GetVarRec(temp);
        // Code that believes IsVector may treat the record as a TXVector_c, so the flag and the
        // dynamic type must agree in both directions.
        EXPECT_EQ(record->IsVector() == 1, dynamic_cast<TXVector_c*>(record) != nullptr);
        ASSERT_EQ(s->ReadFrame(1, 2), 1);
        auto values = std::make_unique<float[]>(NX * NY);
        // From here on the answers are not compared: these calls may succeed or fail, but must
        // return without reading or writing out of bounds for a record whose stored kind was
        // changed.
        s->GetVarMaxMin(temp, 1, 0, -9, 0, -9, 0, 0, values.get());
        char name[300], units[300], comment[300], longName[300];
        int global = 0, timeVarying = 0;
        s->ScalarInq(s->GetVarRec(temp), name, units, comment, longName, &global, &timeVarying);
        s->GetScalar(s->GetVarRec(temp), 0, -9, 0, -9, 0, 0, values.get());
        float high = 0, low = 0;
        s->GetGlobalMaxMin(temp, &high, &low);
        readerSet.reset();
    }
}

TEST_F(DamagedGrid, ScalarsWithoutFramesStoredInAnotherTypeAnswerMaxMinAsFloats) {
    // Another writer's scalars without frames, stored as double, short and
    // byte: the values are their own max and min, one float per point, and
    // a value past the valid range stands for none.
    struct Case {
        const char* name;
        nc_type type;
    };
    const Case cases[] = {{"Depth", NC_DOUBLE}, {"Level", NC_SHORT}, {"Class", NC_BYTE}};
    std::vector<double> stored(NX * NY);
    // Values stay within 0 to 99 so that the byte variable, which ends at 127, holds them exactly
    // and one expected array serves all three types.
    for (size_t k = 0; k < stored.size(); ++k)
        stored[k] = static_cast<double>(k % 100);
    // Still small enough for a float, whose largest value is about 3.4e38, so it is the valid
    // range and not the conversion that rules it out. Only the double variable gets it.
    const double pastTheRange = 1.0e38;
    TXScheme* s = WriteEditAndOpen([&](int ncid) {
        int dims[NC_MAX_VAR_DIMS];
        int ndims = 0;
        nc_inq_varndims(ncid, VarId(ncid, "Temp"), &ndims);
        nc_inq_vardimid(ncid, VarId(ncid, "Temp"), dims);
        const int32_t scalar = TXVarScalar;
        std::vector<int> ids;
        for (const Case& c : cases) {
            int id = -1;
            // Temp's dimensions without its first, the frame.
            ASSERT_EQ(nc_def_var(ncid, c.name, c.type, ndims - 1, dims + 1, &id), NC_NOERR);
            nc_put_att_int(ncid, id, "TolixVarType", NC_INT, 1, &scalar);
            ids.push_back(id);
        }
        // Ends define mode, because the values below can be written only in data mode. All three
        // variables are defined first, so this is needed just once.
        ASSERT_EQ(nc_enddef(ncid), NC_NOERR);
        for (int id : ids)
            ASSERT_EQ(nc_put_var_double(ncid, id, stored.data()), NC_NOERR);
        // The fourth point, along the last (fastest) dimension.
        std::vector<size_t> fourth(static_cast<size_t>(ndims - 1), 0);
        fourth.back() = 3;
        ASSERT_EQ(nc_put_var1_double(ncid, ids[0], fourth.data(), &pastTheRange), NC_NOERR);
    });
    ASSERT_NE(s, nullptr) << latestMessage(readerSet->err);
    ASSERT_EQ(s->ReadFrame(1, 2), 1) << latestMessage(s->err);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int id = s->GetVarID(c.name, ~0u);
        ASSERT_GE(id, 0) << latestMessage(s->err);
        // Establishes that no separate max/min record is used for these variables, so the calls
        // below have to derive both extremes from the values themselves.
        ASSERT_EQ(s->GetVarRec(id)->GetMaxMinRecordType(), TXMaxMinFromFrame);
        for (int wantMax : {1, 0}) {
            // Exactly room for the grid's points, guarded past its end.
            std::vector<float> values(NX * NY + 4, -1.0f);
            // Asking for the maximum and the minimum must give the same numbers, as each point has
            // a single value to draw them from.
            ASSERT_EQ(s->GetVarMaxMin(id, wantMax, 0, -9, 0, -9, 0, 0, values.data()), 1)
                << latestMessage(s->err);
            for (size_t k = 0; k < stored.size(); ++k) {
                // The point without a value answers the negated fill as its maximum and the plain
                // fill as its minimum, so the two requests differ here and nowhere else.
                if (k == 3 && c.type == NC_DOUBLE)
                    EXPECT_EQ(values[k], wantMax == 1 ? -NANQ_c::Fill.f : NANQ_c::Fill.f);
                else
                    EXPECT_EQ(values[k], static_cast<float>(stored[k])) << k;
            }
            // The stored values are never negative, so a -1 left in the four extra places shows
            // that nothing was written there.
            for (size_t k = stored.size(); k < values.size(); ++k)
                EXPECT_EQ(values[k], -1.0f) << "written past the points";
        }
    }
}

TEST_F(DamagedGrid, NumericAttributesOutsideTheirDestinationsRangeAreRefused) {
    // Each stored as a double: values no int holds, NaN among them.
    const double values[] = {7e35, 6.15e70, -3e10, 2147483648.0, std::nan("")};
    // 2147483648 is the closest miss: one more than the largest 32-bit int, 2147483647. NaN is in
    // the list because it compares false with both ends of a range, so a check written as two
    // comparisons for refusal would let it through.
    for (size_t n = 0; n < std::size(values); ++n) {
        SCOPED_TRACE(values[n]);
        dataSet = std::make_unique<TXDataSet>(path("Range" + std::to_string(n)).c_str(), nullptr,
                                              "Test Lab", 1);
        header = path(dataSet->GetTxkaFileName());
        TXScheme* s = WriteEditAndOpen([&](int ncid) {
            nc_del_att(ncid, VarId(ncid, "Temp"), "TolixVarType");
            nc_put_att_double(ncid, VarId(ncid, "Temp"), "TolixVarType", NC_DOUBLE, 1, &values[n]);
        });
        // The variable's kind says nothing usable: the variable is refused
        // with the reader's error.
        ASSERT_NE(s, nullptr) << latestMessage(readerSet->err);
        // The reason may lie beneath later errors, so the whole list is searched: Is_Err gives the
        // number of errors held and the last argument of GetErr picks one.
        bool told = false;
        for (int i = 0; i < s->err.Is_Err(); ++i) {
            char text[TXErrMessageBufferSize] = {};
            s->err.GetErr(text, nullptr, nullptr, nullptr, i);
            told |=
                std::string(text).find("Unable to Read TolixVarType for Temp") != std::string::npos;
        }
        EXPECT_TRUE(told) << latestMessage(s->err);
        s->err.KillErr(-9);
        // The scheme itself opens, but the variable is not to be found in it under its name,
        // rather than being listed with a made-up kind.
        EXPECT_LT(s->GetVarID("Temp", ~0u), 0);
        readerSet.reset();
    }
    // A value an int holds is taken as ever.
    dataSet = std::make_unique<TXDataSet>(path("InRange").c_str(), nullptr, "Test Lab", 1);
    header = path(dataSet->GetTxkaFileName());
    // The same kind of attribute, again stored as a double, but with a whole number in range. This
    // shows that the refusals above come from the value and not from the stored type.
    const double scalarKind = static_cast<double>(TXVarScalar | TXVarTimeVarying);
    TXScheme* s = WriteEditAndOpen([&](int ncid) {
        nc_del_att(ncid, VarId(ncid, "Temp"), "TolixVarType");
        nc_put_att_double(ncid, VarId(ncid, "Temp"), "TolixVarType", NC_DOUBLE, 1, &scalarKind);
    });
    ASSERT_NE(s, nullptr) << latestMessage(readerSet->err);
    EXPECT_GE(s->GetVarID("Temp", ~0u), 0);
}

// A layered mesh of 4 nodes and 2 triangles in 3 layers, and a point scheme
// with two lines, written and read again.
struct DamagedKinds : SchemeFixture {
    std::string header;

    // Nodes are shared by the layers in x and y but have a height in each: 4 positions and 4 * 3 =
    // 12 heights. The two base triangles repeat in 3 layers, which makes 6 layered ones.
    void WriteMesh() {
        char file[] = "Estuary";
        auto* tin = dynamic_cast<txTIN_c*>(
            dataSet->CreateTIN("Estuary", file, "Estuary", nullptr, nullptr));
        ASSERT_NE(tin, nullptr) << latestMessage(dataSet->err);
        ASSERT_GE(tin->ConfigureTIN(0, 4, 2, 3), 0) << latestMessage(tin->err);
        ASSERT_EQ(tin->ConfigureLocations(0, 1, "meters"), 1) << latestMessage(tin->err);
        ASSERT_GE(tin->DefineScalar("Depth", nullptr, "m", nullptr, 1), 0);
        ASSERT_EQ(tin->EndDefine(), 1) << latestMessage(tin->err);
        float x[4] = {0, 10, 20, 30}, y[4] = {5, 6, 7, 8}, z[12];
        for (int p = 0; p < 12; ++p)
            z[p] = -static_cast<float>(p);
        ASSERT_EQ(tin->SetXYLocations(0, 3, x, y), 1) << latestMessage(tin->err);
        ASSERT_EQ(tin->SetZLocations(0, 11, z), 1) << latestMessage(tin->err);
        ASSERT_EQ(tin->StartFrameWrite(0), 1) << latestMessage(tin->err);
        // Two triangles, nodes 0 1 2 and 1 2 3, which share the edge from 1 to 2. The range 0 to 1
        // in the call below is inclusive.
        const int32_t triangles[6] = {0, 1, 2, 1, 2, 3};
        ASSERT_EQ(tin->WriteTINNodeIDs(0, 1, triangles), 1) << latestMessage(tin->err);
        ASSERT_EQ(tin->EndCurrentFrame(), 1) << latestMessage(tin->err);
        // The second frame is published without triangles or values of its own; it is there so
        // that a test can change the header's count for a frame other than the first.
        ASSERT_EQ(tin->StartFrameWrite(1), 1) << latestMessage(tin->err);
        ASSERT_EQ(tin->EndCurrentFrame(), 1) << latestMessage(tin->err);
    }

    // Eight points with two lines of two nodes each. The lines are written in the first frame
    // only, the scalar in both, so either frame can be read for its values.
    void WriteLines() {
        TXDiscrete* wells = MakeDiscrete("Wells", 8);
        ASSERT_NE(wells, nullptr);
        ASSERT_EQ(wells->ConfigureLocations(0, 2, nullptr), 1) << latestMessage(wells->err);
        ASSERT_GE(wells->ConfigureLines(2, 0), 0) << latestMessage(wells->err);
        ASSERT_GE(wells->DefineScalar("Level", nullptr, "m", nullptr, 1), 0);
        ASSERT_EQ(wells->EndDefine(), 1) << latestMessage(wells->err);
        const float level[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_EQ(wells->StartFrameWrite(0), 1) << latestMessage(wells->err);
        // Node pairs one after the other: the first line joins points 3 and 4, the second 4 and 5.
        const int32_t lines[4] = {3, 4, 4, 5};
        ASSERT_EQ(wells->WriteLineNodeIDs(0, 1, lines), 1) << latestMessage(wells->err);
        ASSERT_EQ(wells->WriteScalarArray("Level", 0, 7, level), 1) << latestMessage(wells->err);
        ASSERT_EQ(wells->EndCurrentFrame(), 1) << latestMessage(wells->err);
        ASSERT_EQ(wells->StartFrameWrite(1), 1) << latestMessage(wells->err);
        ASSERT_EQ(wells->WriteScalarArray("Level", 0, 7, level), 1) << latestMessage(wells->err);
        ASSERT_EQ(wells->EndCurrentFrame(), 1) << latestMessage(wells->err);
    }

    // Closes the data set, edits the named scheme's base file and opens the
    // data file again for reading.
    std::unique_ptr<TXDataSet> EditAndReopen(const char* scheme,
                                             const std::function<void(int)>& edit) {
        char name[TX_FILE_NAME_SIZE] = {};
        // Opened on the writing data set only to learn the base file's name; this and the header's
        // path must both be taken before the reset.
        TXScheme* written = dataSet->OpenScheme(scheme, 0);
        EXPECT_NE(written, nullptr);
        if (written != nullptr)
            written->FormatDataFileName(name, 0);
        header = path(dataSet->GetTxkaFileName());
        dataSet.reset();
        // An empty function skips the edit, which leaves a plain close and reopen; tests that
        // damage the header instead of the base file use it that way.
        if (edit)
            EditFile(path(name), edit);
        auto set = std::make_unique<TXDataSet>(header.c_str(), 2);
        EXPECT_EQ(set->Is_Valid(), 1) << latestMessage(set->err);
        return set;
    }
};

// Sets the point count that the header gives for a frame of the data set's
// only scheme.
void SetHeaderPointCount(const std::string& header, size_t frame, int32_t count) {
    // The table is found by the ending of its name, as in Scheme-0--NumXPoints, whose last 12
    // characters are compared. With more than one scheme in the file the last match would be
    // taken. No data set should have the header open meanwhile.
    EditFile(header, [&](int ncid) {
        int variables = 0;
        ASSERT_EQ(nc_inq_nvars(ncid, &variables), NC_NOERR);
        int found = -1;
        for (int v = 0; v < variables; ++v) {
            char name[NC_MAX_NAME + 1] = {};
            nc_inq_varname(ncid, v, name);
            const std::string text = name;
            if (text.size() > 12 && text.compare(text.size() - 12, 12, "--NumXPoints") == 0)
                found = v;
        }
        ASSERT_GE(found, 0);
        // The count is data and not an attribute, so define mode, in which EditFile hands the file
        // over, must end before it is written. Frames are counted from 0.
        ASSERT_EQ(nc_enddef(ncid), NC_NOERR);
        const size_t at[1] = {frame};
        ASSERT_EQ(nc_put_var1_int(ncid, found, at, &count), NC_NOERR);
    });
}

// Checks that two ways to the same nodes agree: one element at a time by a single running number,
// and all at once by triangle and layer.
TEST_F(DamagedKinds, NodesOfLayeredTrianglesMatchTheirCount) {
    WriteMesh();
    auto set = EditAndReopen("Estuary", nullptr);
    auto* tin = dynamic_cast<txTIN_c*>(set->OpenScheme("Estuary", 0));
    ASSERT_NE(tin, nullptr) << latestMessage(set->err);
    ASSERT_EQ(tin->ReadFrame(0, 2), 1);
    mElement_c* all = tin->GetElement(tin->GetTINElementID());
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(all->GetNumNodesPerElement(), 3);
    // 2 triangles * 3 layers * 3 nodes = 18 numbers. Element t is compared with entries 3t to 3t +
    // 2, so element 5 takes 15 to 17.
    std::vector<int32_t> byLayer(18);
    ASSERT_EQ(tin->GetTINNodeIDs(0, 1, 0, 2, byLayer.data()), 1) << latestMessage(tin->err);
    for (int32_t t = 0; t < 6; ++t) {
        SCOPED_TRACE(t);
        auto nodes = std::make_unique<int32_t[]>(3);
        ASSERT_EQ(all->GetNodes(t, nodes.get()), 1) << latestMessage(tin->err);
        EXPECT_EQ(std::vector<int32_t>(nodes.get(), nodes.get() + 3),
                  std::vector<int32_t>(byLayer.begin() + 3 * t, byLayer.begin() + 3 * t + 3));
    }
    auto nodes = std::make_unique<int32_t[]>(3);
    // Valid element numbers run from 0 to 5, so 6 is the first one past the end.
    EXPECT_EQ(all->GetNodes(6, nodes.get()), -1);
    EXPECT_EQ(latestMessage(tin->err), "ToElement out of range");
    // The base triangles are the triangles of layer 0.
    mElement_c* base = tin->GetElement(tin->GetBaseTINElementID());
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->GetNumNodesPerElement(), 3);
    ASSERT_EQ(base->GetNodes(1, nodes.get()), 1) << latestMessage(tin->err);
    EXPECT_EQ(std::vector<int32_t>(nodes.get(), nodes.get() + 3), (std::vector<int32_t>{1, 2, 3}));
}

// Renaming a dimension hides it from a reader that looks it up by name, while the line data stays
// in the file. The scheme still opens and its frame can be read; the refusal comes when the lines
// are asked for.
TEST_F(DamagedKinds, LinesWithoutTheirDimensionsAreRefused) {
    struct Case {
        const char* what;
        const char* dimension; // renamed in the base file
        const char* message;
    };
    const Case cases[] = {
        {"member count", "Element-Lines-NumMembers",
         "Element: Element-Lines has no nodes per element"},
        {"line count", "Element-Lines", "Element: Element-Lines has no dimension of its elements"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dataSet = std::make_unique<TXDataSet>(path(std::string("Lines-") + c.what).c_str(), nullptr,
                                              "Test Lab", 1);
        WriteLines();
        auto set = EditAndReopen("Wells", [&](int ncid) {
            int dim = -1;
            ASSERT_EQ(nc_inq_dimid(ncid, c.dimension, &dim), NC_NOERR);
            ASSERT_EQ(nc_rename_dim(ncid, dim, "Renamed"), NC_NOERR);
        });
        auto* wells = dynamic_cast<TXDiscrete*>(set->OpenScheme("Wells", 0));
        ASSERT_NE(wells, nullptr) << latestMessage(set->err);
        ASSERT_EQ(wells->ReadFrame(0, 2), 1);
        mElement_c* lines = wells->GetElement(wells->GetLineElementID());
        ASSERT_NE(lines, nullptr);
        // A line has two nodes, yet there is room for one number here: the call has to fail before
        // it writes, and must not write on a guess of the count.
        auto one = std::make_unique<int32_t[]>(1);
        EXPECT_EQ(lines->GetNodes(0, one.get()), -1);
        EXPECT_EQ(latestMessage(wells->err), c.message);
        auto two = std::make_unique<int32_t[]>(2);
        EXPECT_EQ(lines->GetMembers(0, 0, 0, -9, two.get()), -1);
        // Only the loss of the dimension that counts the lines takes the number of elements away,
        // so this is not asked in the case that loses the member count.
        if (std::string(c.dimension) == "Element-Lines") {
            EXPECT_EQ(lines->GetNumElements(0), -1);
            EXPECT_EQ(latestMessage(wells->err), c.message);
        }
    }
}

TEST_F(DamagedKinds, BaseElementIdOfManyValuesIsRefused) {
    WriteLines();
    auto set = EditAndReopen("Wells", [&](int ncid) {
        // The attribute is overwritten with 64 values where the reader has room for one, so
        // reading it without checking its length would run past its destination.
        std::vector<short> many(64, -9);
        const int lines = VarId(ncid, "Element-Lines");
        ASSERT_EQ(nc_put_att_short(ncid, lines, "BaseElementID", NC_SHORT, 64, many.data()),
                  NC_NOERR);
    });
    // The lines have no base type the scheme can follow: it is not opened.
    TXDiscrete wells;
    EXPECT_EQ(set->OpenScheme("Wells", &wells, 0), -1);
    EXPECT_EQ(latestMessage(wells.err), "BaseElementID is invalid.");
    char text[TXErrMessageBufferSize];
    // The latest message tells only that the id is unusable. The cause, an attribute that does not
    // fit, is held elsewhere in the list, so every entry is looked at.
    bool refused = false;
    for (int k = 0; k < wells.err.Is_Err(); ++k) {
        wells.err.GetErr(text, nullptr, nullptr, nullptr, k);
        refused |= std::string(text) == "Attribute BaseElementID does not fit its destination";
    }
    EXPECT_TRUE(refused);
}

TEST_F(DamagedKinds, FramePointCountsOfTheHeaderMustFitTheFiles) {
    // The header gives other point counts for the second frame than the
    // files hold.  Fewer points in a frame of a point scheme are read as
    // that frame's points, and a reader sizes its buffers from them; counts
    // the files cannot hold, or a mesh whose layers no longer add up, are
    // refused when the scheme is opened.
    struct Case {
        const char* scheme;
        int32_t headerCount;
        const char* refusal; // empty when the scheme opens
    };
    const Case cases[] = {
        {"Wells", 5, ""},
        {"Wells", 9, "Scheme Corrupt : frame 1 has 9 points along X where its file holds 8"},
        {"Wells", 0, "Scheme Corrupt : frame 1 has 0 points along X where its file holds 8"},
        {"Estuary", 10, "Not a Valid TIN: frame 1 has 4 nodes per layer, 3 layers, 10 nodes"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + std::to_string(c.headerCount));
        dataSet = std::make_unique<TXDataSet>(path("Points" + std::to_string(n++)).c_str(), nullptr,
                                              "Test Lab", 1);
        if (std::string(c.scheme) == "Estuary")
            WriteMesh();
        else
            WriteLines();
        // Used here to close the writer and set the header's path. The reader it opens is closed
        // again before the count is changed, and a new one then reads the changed header.
        auto set = EditAndReopen(c.scheme, nullptr);
        set.reset();
        SetHeaderPointCount(header, 1, c.headerCount);
        set = std::make_unique<TXDataSet>(header.c_str(), 2);
        std::unique_ptr<TXDiscrete> kind;
        if (std::string(c.scheme) == "Estuary")
            kind = std::make_unique<txTIN_c>();
        else
            kind = std::make_unique<TXDiscrete>();
        // The object passed in must be of the scheme's kind, a mesh or a point scheme, and it
        // keeps the messages of a refused open. Only the case of 5 points goes on past the refusal
        // check.
        const int opened = set->OpenScheme(c.scheme, kind.get(), 0);
        if (c.refusal[0] != '\0') {
            EXPECT_EQ(opened, -1);
            // A refused count names the header's table and the frame's data file.
            const std::string named =
                std::string(c.scheme) == "Wells"
                    ? " (Scheme-0--NumXPoints of " + header + "; its file Wells.1.1)"
                    : "";
            EXPECT_EQ(latestMessage(kind->err), c.refusal + named);
            continue;
        }
        ASSERT_EQ(opened, 1) << latestMessage(kind->err);
        TXDiscrete* scheme = kind.get();
        ASSERT_EQ(scheme->ReadFrame(1, 2), 1);
        ASSERT_EQ(scheme->GetNumPoints(), c.headerCount);
        const size_t points = static_cast<size_t>(c.headerCount);
        // Interleaved as x, y, z for each point, 15 floats for 5 points, so x of point p is at 3p
        // and z at 3p + 2. The second call asks for the same locations in three separate arrays.
        auto xyz = std::make_unique<float[]>(3 * points);
        EXPECT_EQ(scheme->GetPointLocations(0, -9, xyz.get()), 1) << latestMessage(scheme->err);
        auto x = std::make_unique<float[]>(points);
        auto y = std::make_unique<float[]>(points);
        auto z = std::make_unique<float[]>(points);
        EXPECT_EQ(scheme->GetPointLocations(0, -9, x.get(), y.get(), z.get()), 1)
            << latestMessage(scheme->err);
        for (size_t p = 0; p < points; ++p) {
            EXPECT_EQ(xyz[3 * p], x[p]) << p;
            EXPECT_EQ(xyz[3 * p + 2], z[p]) << p;
        }
        // The values of a point scalar stop at the frame's count too.
        const int level = scheme->GetVarID("Level", ~0u);
        ASSERT_GE(level, 0);
        {
            auto values = std::make_unique<float[]>(points);
            EXPECT_EQ(scheme->GetScalar(scheme->GetVarRec(level), 0, -9, values.get()), 1);
            // Max/min records cover the most points of any frame.
            int32_t most = 0, fewest = 0;
            // Frame 0 still has its 8 points and frame 1 now has 5, so the two extremes differ,
            // and a buffer sized from the current frame would be too short for a max/min record.
            ASSERT_EQ(scheme->GetNumPointsMaxMin(&most, &fewest), 1);
            EXPECT_EQ(most, 8);
            EXPECT_EQ(fewest, c.headerCount);
            auto extremes = std::make_unique<float[]>(static_cast<size_t>(most));
            EXPECT_EQ(scheme->GetVarMaxMin(level, 1, 0, -9, 0, 0, 0, 0, extremes.get()), 1);
        }
    }
}

// A classic-format netCDF file made byte by byte, with names of any length
// (netCDF itself writes none longer than NC_MAX_NAME, but reads them).
struct ClassicFile {
    // The file starts with the letters CDF and the version byte 1, then the number of records,
    // which is zero. The length 4 is given explicitly to take exactly the four bytes of the mark.
    std::string bytes = std::string("CDF\x01", 4) + word(0);

    // Classic files store numbers with the highest byte first, whatever the machine: 3 becomes the
    // bytes 0 0 0 3.
    static std::string word(uint32_t v) {
        const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
        return std::string(b, 4);
    }
    // A name is its length, its letters and zero bytes up to a multiple of four. "d" gets three of
    // them; the outer remainder makes the padding 0, not 4, for a length that already fits. The
    // length counts the letters without the padding.
    static std::string name(const std::string& text) {
        return word(static_cast<uint32_t>(text.size())) + text +
               std::string((4 - text.size() % 4) % 4, '\0');
    }
    // One dimension of length 3, one global text attribute, one int
    // variable over the dimension with one text attribute.
    static std::string Make(const std::string& dim, const std::string& global,
                            const std::string& var, const std::string& att) {
        ClassicFile f;
        // Each list is a tag, a count and its entries: 0x0A marks dimensions, 0x0C attributes and
        // 0x0B variables. The order of the lists is fixed by the format: dimensions, global
        // attributes, variables.
        f.bytes += word(0x0A) + word(1) + name(dim) + word(3);
        f.bytes += word(0x0C) + word(1) + name(global) + word(NC_CHAR) + word(1) + "x" +
                   std::string(3, '\0');
        // After the variable's name come its number of dimensions, 1, and the index of that
        // dimension, 0. Its own attributes follow before its type, size and offset.
        f.bytes += word(0x0B) + word(1) + name(var) + word(1) + word(0);
        f.bytes += word(0x0C) + word(1) + name(att) + word(NC_CHAR) + word(2) + "ab" +
                   std::string(2, '\0');
        // Three words are still to come, type, size and this offset itself, so the data begins 12
        // bytes after what has been built so far. The size of 12 in the next line is a different
        // matter: three ints of 4 bytes.
        const uint32_t begin = static_cast<uint32_t>(f.bytes.size()) + 12;
        f.bytes += word(NC_INT) + word(12) + word(begin);
        f.bytes += word(1) + word(2) + word(3);
        return f.bytes;
    }
};

TEST(DamagedNames, HeadersWhoseNamesOrCountsDoNotFitAreRefusedAtOpen) {
    quor_test::ScratchDir dir;
    // The longest name that a buffer of NC_MAX_NAME + 1 characters holds with its terminator; one
    // letter more must already be refused.
    const std::string fits(NC_MAX_NAME, 'n');
    const std::string tooLong(NC_MAX_NAME + 1, 'n');
    const std::string far(1024, 'n');
    struct Case {
        const char* what;
        std::string bytes;
        bool opens;
    };
    // With the name "d" the start, record count, tag, list count and name length take 20 bytes,
    // and the padded name ends at 24. A cut at 26 therefore falls inside the dimension's length,
    // and a cut at 28 right after it. The four zero words added there stand for empty attribute
    // and variable lists, which makes a complete header.
    const Case cases[] = {
        {"all names fit", ClassicFile::Make(fits, fits, fits, fits), true},
        {"long dimension", ClassicFile::Make(far, "g", "v", "a"), false},
        {"long global attribute", ClassicFile::Make("d", tooLong, "v", "a"), false},
        {"long variable", ClassicFile::Make("d", "g", tooLong, "a"), false},
        {"long variable attribute", ClassicFile::Make("d", "g", "v", far), false},
        {"cut after a long name's length", ClassicFile::Make(far, "g", "v", "a").substr(0, 20),
         false},
        {"not netCDF", "plain text", false},
        {"header cut in its dimension list", ClassicFile::Make("d", "g", "v", "a").substr(0, 26),
         false},
        {"header alone, no data",
         ClassicFile::Make("d", "g", "v", "a").substr(0, 28) + ClassicFile::word(0) +
             ClassicFile::word(0) + ClassicFile::word(0) + ClassicFile::word(0),
         true},
        // Counts the file cannot hold, for which netCDF would allocate first.
        {"variable of a billion dimensions",
         std::string("CDF\x01", 4) + ClassicFile::word(0) + ClassicFile::word(0x0A) +
             ClassicFile::word(1) + ClassicFile::name("d") + ClassicFile::word(3) +
             ClassicFile::word(0) + ClassicFile::word(0) + ClassicFile::word(0x0B) +
             ClassicFile::word(1) + ClassicFile::name("v") + ClassicFile::word(1u << 30) +
             ClassicFile::word(0),
         false},
        {"attribute of a billion values",
         std::string("CDF\x01", 4) + ClassicFile::word(0) + ClassicFile::word(0) +
             ClassicFile::word(0) + ClassicFile::word(0x0C) + ClassicFile::word(1) +
             ClassicFile::name("g") + ClassicFile::word(NC_DOUBLE) + ClassicFile::word(1u << 30) +
             std::string(8, '\0'),
         false},
        {"a billion dimensions",
         std::string("CDF\x01", 4) + ClassicFile::word(0) + ClassicFile::word(0x0A) +
             ClassicFile::word(1u << 30) + ClassicFile::name("d") + ClassicFile::word(3),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.file("names.nc");
        // The unnamed stream closes at the end of this statement, so the file is fully written
        // before it is opened. Each case overwrites the one before.
        std::ofstream(file, std::ios::binary) << c.bytes;
        const int savedOptions = ncopts;
        // By default netCDF's version 2 calls print an error and end the program; zero makes them
        // return it instead. The old setting is put back at once, so other tests are not affected.
        ncopts = 0;
        const int ncid = TXOpenFile(file.c_str(), NC_NOWRITE);
        ncopts = savedOptions;
        EXPECT_EQ(ncid >= 0, c.opens);
        if (ncid >= 0) {
            char dimName[NC_MAX_NAME + 1] = {};
            long length = 0;
            // In the case where all names fit, this name fills the buffer to its last place before
            // the terminator.
            EXPECT_EQ(TXDimensionInq(ncid, 0, dimName, &length), 0);
            EXPECT_EQ(length, 3);
            TXCloseFile(ncid);
        }
    }
    // Only a header that can be read tells of its names.
    const std::string file = dir.file("other.nc");
    std::ofstream(file, std::ios::binary) << "plain text";
    // True means only that no name too long was found, not that the file can be opened: the same
    // text is refused by TXOpenFile above, and an absent file answers true as well.
    EXPECT_TRUE(TXNamesFitBuffers(file.c_str()));
    EXPECT_TRUE(TXNamesFitBuffers(dir.file("absent.nc").c_str()));
}

TEST_F(DamagedGrid, BaseFileWithALongDimensionNameIsNotOpened) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    const std::string base = BaseFile(grid);
    dataSet.reset();
    // The base file is replaced by a well-formed netCDF file whose only trouble is the dimension's
    // name, while the header still points to it. The refusal has to reach the caller as a scheme
    // that does not open.
    std::ofstream(base, std::ios::binary | std::ios::trunc)
        << ClassicFile::Make(std::string(1024, 'd'), "g", "v", "a");
    EXPECT_EQ(OpenReader(), nullptr);
}

TEST_F(DamagedGrid, GridCountsOfAFrameMustBeThoseOfItsFiles) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    WriteFrame(grid, 1);
    dataSet.reset();
    // Fewer points than the file holds are accepted for a point scheme, but not for a grid: 3
    // against 12 is refused.
    SetHeaderPointCount(header, 1, 3);
    TXGrid reader;
    TXDataSet set(header.c_str(), 2);
    EXPECT_EQ(set.OpenScheme("Field", &reader, 0), -1);
    EXPECT_EQ(latestMessage(reader.err),
              "Scheme Corrupt : frame 1 has 3 points along X where its file holds 12 "
              "(Scheme-0--NumXPoints of " +
                  header + "; its file Field.1.1)");
}

TEST_F(DamagedGrid, ARefusedUpdateLeavesTheFramesPointCountsAsTheyWere) {
    // A reader takes in the header's rows again while the header, damaged
    // since the reader opened it, gives the first frame counts that its files
    // cannot hold: the update is refused, and the frame keeps answering the
    // counts it had, which callers size their buffers from.
    struct Case {
        const char* what;
        bool openedBeforeTheFrames;
    };
    const Case cases[] = {
        {"a read of a frame the reader has not seen yet", true},
        {"a refresh of frames the reader has seen", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dataSet = std::make_unique<TXDataSet>(path("Follow" + std::to_string(n++)).c_str(), nullptr,
                                              "Test Lab", 1);
        char full[TXDataSet::DirectorySize + TXDataSet::FileNameSize] = {};
        dataSet->GetFullCurrentPath(full);
        header = full;
        std::replace(header.begin(), header.end(), '\\', '/');
        TXGrid* grid = Define(0.0f);
        ASSERT_NE(grid, nullptr);
        // The two cases differ in when the reader opens. Opened before the frames are written, it
        // first has to take in the header's rows when a frame is read; opened after them, it
        // already holds the rows and is told to refresh them.
        TXScheme* reader = c.openedBeforeTheFrames ? OpenReader() : nullptr;
        WriteFrame(grid, 0);
        WriteFrame(grid, 1);
        if (!c.openedBeforeTheFrames)
            reader = OpenReader();
        ASSERT_NE(reader, nullptr);
        int32_t before[3] = {};
        // The answer of the call is not checked, as the early reader may have no such frame yet.
        // What matters is that the same call gives the same three numbers after the refused
        // update.
        reader->GetNumPoints(0, &before[0], &before[1], &before[2]);
        const int32_t frames = reader->NumFrames();
        // The writer closes the header before it is edited, while the reader stays open across the
        // change; that is the situation under test.
        dataSet.reset();
        SetHeaderPointCount(header, 0, 1635018066);

        reader->err.KillErr(-9);
        // Each case takes its own way to the header's rows, a read of the frame or an explicit
        // update, and both must fail.
        EXPECT_EQ(c.openedBeforeTheFrames ? reader->ReadFrame(0, 2) : reader->Update(0), -1);
        // All messages are joined before the search, because the one that names the frame and its
        // count need not be the latest.
        std::string messages;
        for (int k = 0; k < reader->err.Is_Err(); ++k) {
            char text[TXErrMessageBufferSize] = {};
            reader->err.GetErr(text, nullptr, nullptr, nullptr, k);
            messages += std::string(text) + "\n";
        }
        EXPECT_NE(messages.find("frame 0 has 1635018066 points along X"), std::string::npos)
            << messages;
        // The number of frames must not move either, so a failed update leaves the reader's view
        // of the data set as it was.
        EXPECT_EQ(reader->NumFrames(), frames);
        int32_t after[3] = {};
        reader->GetNumPoints(0, &after[0], &after[1], &after[2]);
        EXPECT_EQ(std::vector<int32_t>(after, after + 3), std::vector<int32_t>(before, before + 3));
        readerSet.reset();
    }
}

TEST_F(DamagedGrid, AFrameCountBeyondTheHeadersTablesIsRefusedBeforeRoomIsMadeForIt) {
    TXGrid* grid = Define(0.0f);
    ASSERT_NE(grid, nullptr);
    WriteFrame(grid, 0);
    WriteFrame(grid, 1);
    dataSet.reset();
    // Two frames' rows in the tables, two thousand million frames claimed: room for them
    // would be tens of gigabytes.
    EditFile(header, [](int ncid) {
        // Within the range of a 32-bit int, so the number itself is readable and can be refused
        // only by comparing it with the 2 rows the tables hold.
        const int32_t frames = 2000000000;
        ASSERT_EQ(nc_put_att_int(ncid, VarId(ncid, "Scheme-0"), "TotalFrames", NC_INT, 1, &frames),
                  NC_NOERR);
    });
    TXGrid reader;
    TXDataSet set(header.c_str(), 2);
    // The message asserted below names the header, the attribute and both counts, which ties the
    // refusal to that comparison and not to a failed allocation.
    EXPECT_EQ(set.OpenScheme("Field", &reader, 0), -1);
    EXPECT_EQ(latestMessage(reader.err),
              "Scheme 'Field' of " + header +
                  ": Scheme-0:TotalFrames is 2000000000, more than the 2 frames its tables hold");
}

} // namespace
