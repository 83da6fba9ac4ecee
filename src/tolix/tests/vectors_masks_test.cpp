// Vector magnitudes over component scalars, mask conditions applied to scalar
// reads, and virtual variables.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "variable_test_scheme.h"

namespace {

// A 3 x 2 grid with components u, v, w written in frame 0.
struct VectorFixture {
    // Member order matters: the scheme needs the directory's path and the three scalars need the
    // scheme. Destruction runs the other way, so the scheme closes its file before the directory
    // goes.
    quor_test::ScratchDir dir;
    VariableTestScheme scheme{dir.file("vec.nc"), 3, 2};
    TXScalar_c* u = scheme.Define<TXScalar_c>("u", NC_FLOAT, {0, 2, 1});
    TXScalar_c* v = scheme.Define<TXScalar_c>("v", NC_FLOAT, {0, 2, 1});
    TXScalar_c* w = scheme.Define<TXScalar_c>("w", NC_FLOAT, {0, 2, 1});

    TXVector_c* Vector(const char* name, const char* x, const char* y, const char* z) {
        auto* vector = scheme.Define<TXVector_c>(name, NC_FLOAT, {}, TXVarVector | 0x406);
        vector->SetXCompName(x);
        vector->SetYCompName(y);
        if (z != nullptr)
            vector->SetZCompName(z);
        return vector;
    }
    // EndDefine comes first because it gives the scalars their file ids and leaves define mode;
    // StartFrame then makes frame 0 the one written to.
    void Write() {
        scheme.EndDefine();
        scheme.StartFrame(0);
        // Read down the three arrays, the points are (3, 4, 0), (0, 0, 2), (1, 1, 1) in the first
        // row and (2, 2, 1), (missing, 1, 1), (-6, 8, 0) in the second.
        const float us[6] = {3, 0, 1, 2, floatFill, -6};
        const float vs[6] = {4, 0, 1, 2, 1, 8};
        const float ws[6] = {0, 2, 1, 1, 1, 0};
        ASSERT_EQ(u->WriteData(0, scheme.ncid, 0, -1, 0, -1, 0, 0, 0, 0, us), 1);
        ASSERT_EQ(v->WriteData(0, scheme.ncid, 0, -1, 0, -1, 0, 0, 0, 0, vs), 1);
        ASSERT_EQ(w->WriteData(0, scheme.ncid, 0, -1, 0, -1, 0, 0, 0, 0, ws), 1);
    }
};

} // namespace

TEST(Vectors, MagnitudeOverComponents) {
    VectorFixture f;
    TXVector_c* flat = f.Vector("wind", "u", "v", nullptr);
    TXVector_c* full = f.Vector("wind3", "u", "v", "w");
    TXVector_c* named = f.Vector("windNull", "u", "v", "NULL");
    f.Write();

    // Asking for X first resolves Y and Z on the way.
    EXPECT_EQ(full->GetXComponent(), f.u);
    EXPECT_EQ(full->GetZcompID(), f.w->GetVarID());
    EXPECT_EQ(flat->IsVecValid(), 1);
    EXPECT_EQ(flat->GetZComponent(), nullptr);
    EXPECT_EQ(flat->GetZcompID(), -1);
    EXPECT_EQ(named->GetZcompID(), -1);
    // The vector was defined without dimensions, so its type, point count and time dependence come
    // from its components: 3 x 2 gives 6.
    EXPECT_EQ(flat->GetStorageType(), NC_FLOAT);
    EXPECT_EQ(flat->GetSizeofVarFramePoints(0), 6);
    EXPECT_EQ(flat->IsTimeVar(), 1);

    float magnitudes[6] = {};
    // An upper bound of -9 asks for the whole range. The magnitude is the root of the summed
    // squares, as 3 and 4 give 5; where a component holds the fill value, so does the result.
    ASSERT_EQ(flat->GetValues(0, -9, 0, -9, 0, 0, 0, 0, magnitudes), 1);
    const float expected[6] = {5, 0, std::sqrt(2.0f), std::sqrt(8.0f), floatFill, 10};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(magnitudes[i], expected[i]) << i;
    // X 0 to 2 on row 1 alone: the three results go to the front of the array, and w now counts
    // too.
    ASSERT_EQ(full->GetValues(0, 2, 1, 1, 0, 0, 0, 0, magnitudes), 1);
    EXPECT_FLOAT_EQ(magnitudes[0], 3.0f);  // (2, 2, 1)
    EXPECT_EQ(magnitudes[1], floatFill);   // a missing component
    EXPECT_FLOAT_EQ(magnitudes[2], 10.0f); // (-6, 8, 0)
    // A vector has no stored values of its own.
    EXPECT_EQ(flat->GetValues(0, f.scheme.ncid, 0, -1, 0, -1, 0, 0, 0, 0, magnitudes), -1);
    f.scheme.ClearErrors();
    // GetVector takes -9 as the whole range but refuses -1, which the scalar reads and writes in
    // these tests accept.
    EXPECT_EQ(f.scheme.GetVector(flat, 0, -9, 0, -1, 0, 0, magnitudes), -1);
    EXPECT_EQ(f.scheme.LastError(), "Indices < 0");
    f.scheme.ClearErrors();
    EXPECT_EQ(f.scheme.GetVector(static_cast<TXVector_c*>(nullptr), 0, -9, 0, -9, 0, 0, magnitudes),
              -1);
    EXPECT_EQ(f.scheme.LastError(), "Invalid Parameter ");
}

// One component that cannot be found spoils the whole vector, even though v exists. Failure values
// differ by method: a null pointer, 0 for validity and storage type, -1 for sizes and reads.
TEST(Vectors, MissingComponentsMakeAnInvalidVector) {
    VectorFixture f;
    TXVector_c* broken = f.Vector("broken", "nothing", "v", nullptr);
    f.Write();
    EXPECT_EQ(broken->GetXComponent(), nullptr);
    EXPECT_EQ(broken->IsVecValid(), 0);
    EXPECT_EQ(broken->GetStorageType(), 0);
    EXPECT_EQ(broken->GetSizeofVarFramePoints(0), -1);
    float out[6] = {};
    f.scheme.ClearErrors();
    EXPECT_EQ(broken->GetValues(0, -9, 0, -9, 0, 0, 0, 0, out), -1);
    EXPECT_EQ(f.scheme.LastError(), "Vector Info Invalid broken");
    const long start[1] = {0};
    EXPECT_EQ(broken->NetCDFReadVar(f.scheme.ncid, 0, 0, start, start, out), -1);
}

TEST(Vectors, MismatchedComponentsAreRefused) {
    VectorFixture f;
    auto* row = f.scheme.Define<TXScalar_c>("row", NC_FLOAT, {0, 1}, TXVarScalar);
    TXVector_c* vector = f.Vector("odd", "u", "v", nullptr);
    f.scheme.ClearErrors();
    // u covers frame, Y and X, while row covers frame and X alone. The names passed here are the
    // ones compared, not the matching pair u and v stored in the vector.
    EXPECT_EQ(f.scheme.FindVectorComponents(vector, "u", "row", nullptr), -1);
    EXPECT_EQ(f.scheme.LastError(), "Vector: odd has mismatched Scalars");
    EXPECT_NE(row, nullptr);
}

// Mask condition 1 marks bad data, condition 0 does not; a mask value that
// names no condition is reported after the others are applied.
TEST(MaskConditions, MaskScalarReads) {
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("mask.nc"), 4, 1);
    auto* t = scheme.Define<TXScalar_c>("t", NC_FLOAT, {0, 2, 1});
    auto* mask = scheme.Define<TXByteVar_c>("t-Mask", NC_BYTE, {0, 2, 1}, TXVarMaskValues);
    auto* none = scheme.Define<TXMaskCondition_c>("No_Mask", NC_SHORT, {}, TXVarMaskCondition);
    auto* bad = scheme.Define<TXMaskCondition_c>("Bad", NC_SHORT, {}, TXVarMaskCondition);
    EXPECT_EQ(bad->GetConditionNumber(), -1);
    none->SetConditionNumber(0);
    bad->SetConditionNumber(1);
    bad->SetBadDataFlag(1);
    t->SetMaskVarID(mask->GetVarID());
    scheme.EndDefine();
    scheme.StartFrame(0);
    const float values[4] = {1, 2, 3, 4};
    const signed char codes[4] = {0, 1, 0, 1};
    ASSERT_EQ(t->WriteData(0, scheme.ncid, 0, -1, 0, 0, 0, 0, 0, 0, values), 1);
    ASSERT_EQ(mask->WriteData(0, scheme.ncid, 0, -1, 0, 0, 0, 0, 0, 0, codes), 1);
    ASSERT_EQ(scheme.ReadFrame(0, 2), 1);

    float out[4] = {};
    scheme.ClearErrors();
    EXPECT_EQ(scheme.MaskVar(t->GetVarID(), 0, -9, out), -1);
    EXPECT_EQ(scheme.LastError(), "No Data Mask in scheme");
    // Without mask info the switch stays off.
    scheme.ToggleAutomaticVarMasking(1);
    EXPECT_EQ(scheme.IsAutomaticVarMaskingOn(), 0);

    auto info = std::make_unique<TXMaskInfo_c>();
    // The condition id is the place in this list, not the variable id: Bad is 1 here but 6 in the
    // variable table. The scheme's table keeps ownership of both records.
    info->Conditions() = {none, bad};
    EXPECT_EQ(info->GetConditionID("Bad"), 1);
    EXPECT_EQ(info->GetConditionID("Other"), -1);
    scheme.SetMaskInfo(std::move(info));
    ASSERT_EQ(t->GetValues(0, -1, 0, 0, 0, 0, 0, 0, out), 1);
    EXPECT_EQ(out[1], 2.0f); // masking is off
    scheme.ToggleAutomaticVarMasking(1);
    // Codes 0, 1, 0, 1 turn points 1 and 3 into NaN, not into the fill value.
    ASSERT_EQ(t->GetValues(0, -1, 0, 0, 0, 0, 0, 0, out), 1);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_EQ(out[2], 3.0f);
    EXPECT_TRUE(std::isnan(out[3]));
    scheme.ToggleAutomaticVarMasking(5); // toggles
    EXPECT_EQ(scheme.IsAutomaticVarMaskingOn(), 0);

    const signed char unknown = 7;
    ASSERT_EQ(mask->WriteData(0, scheme.ncid, 2, 2, 0, 0, 0, 0, 0, 0, &unknown), 1);
    // MaskVar changes the caller's array in place. The codes are now 0, 1, 7, 1, and a return of
    // -1 does not mean an untouched array: point 1 is masked, while point 2, with the unknown
    // code, keeps its 3.
    float again[4] = {1, 2, 3, 4};
    scheme.ClearErrors();
    EXPECT_EQ(scheme.MaskVar(t->GetVarID(), 0, -9, again), -1);
    EXPECT_EQ(scheme.LastError(), "Invalid Mask Condition 7 : t");
    EXPECT_TRUE(std::isnan(again[1])); // the valid ones are still applied
    EXPECT_EQ(again[2], 3.0f);
    scheme.ClearErrors();
    // Bounds are inclusive, so 0 to 4 asks for five points where the grid has four.
    EXPECT_EQ(scheme.MaskVar(t->GetVarID(), 0, 4, again), -1);
    EXPECT_EQ(scheme.LastError(), "Unable to use Masking Info (From: 0  To: 4)");
}

// Having no values in the file, a virtual scalar refuses values, attributes and a fill value. Its
// global extremes are held in memory: no max/min file is attached, yet the pair set below is
// returned.
TEST(VirtualVariables, WritesAreRefused) {
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("v.nc"), 2, 2);
    auto* scalar = scheme.Define<TXVirtualScalar_c>("SubstanceField", NC_FLOAT, {2, 1});
    const float value = 1.0f;
    const long start[2] = {0, 0};
    scheme.ClearErrors();
    EXPECT_EQ(scalar->NetCDFWriteVar(scheme.ncid, 0, 0, start, start, &value), -1);
    EXPECT_EQ(scheme.LastError(), "Unable to write virtual scalar:SubstanceField");
    EXPECT_EQ(scalar->AddAttribute("a", NC_FLOAT, 1, &value), -1);
    scheme.ClearErrors();
    EXPECT_EQ(scalar->WriteFillValue(&value), -1);
    EXPECT_EQ(scheme.LastError(), "Unable to write to virtual scalar:SubstanceField");
    EXPECT_EQ(scalar->ReadMaxMin(1, 0, 0, 0, 0, 0, 0, nullptr), -1);
    EXPECT_EQ(scalar->GetMaxMinRecordType(), TXMaxMinGlobalOnly);
    scalar->SetGlobalMax(9.0f);
    scalar->SetGlobalMin(-1.0f);
    float max = 0, min = 0;
    EXPECT_EQ(scalar->GetGlobalMaxMin(&max, &min), 1);
    EXPECT_EQ(max, 9.0f);
    EXPECT_EQ(min, -1.0f);

    TXVirtualVector_c vector;
    // A virtual vector answers a write with 0, where the scalar gave -1.
    EXPECT_EQ(vector.NetCDFWriteVar(0, 0, 0, start, start, &value), 0);
    EXPECT_EQ(vector.ShouldDoRuntimeMaxMins(), 1);
}

// The Z location of a GRIB-described grid reads as the level height; its
// bounds are resolved to the grid and checked against it.
TEST(VirtualVariables, GribZLocationIsTheLevelHeight) {
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("grib.nc"), 3, 2, 6);
    auto* gds = scheme.Define<TXByteVar_c>("GribGDS", NC_BYTE, {scheme.extraDimension});
    const int32_t sampling[13] = {0, 2, 1, 0, 1, 1, 3, 2, 10, 10, 0, 0, 0};
    const float height = 850.0f;
    ASSERT_EQ(scheme.SetAttribute("GribGDS", "SamplingInfo", NC_INT, 13, sampling), 1);
    ASSERT_EQ(scheme.SetAttribute("GribGDS", "LevelHeight", NC_FLOAT, 1, &height), 1);
    auto* z = scheme.Define<TXVirtualScalar_c>("Z-Loc", NC_FLOAT, {2, 1});
    z->SetKind(1);
    // The scheme knows z and the GRIB block by variable id, so both must be defined first.
    // EndDefine leaves z out of the file, since it is virtual.
    scheme.SetZLoc(z->GetVarID());
    scheme.SetGribGDSVar(gds->GetVarID());
    scheme.EndDefine();
    const signed char block[6] = {1, 2, 3, 4, 5, 6};
    // The block does not vary by frame, so it can be written before a frame is started.
    ASSERT_EQ(gds->WriteData(0, scheme.ncid, 0, -1, 0, 0, 0, 0, 0, 0, block), 1);
    scheme.StartFrame(0);

    // Two elements longer than the grid's six points, so that a write past the end would show.
    std::vector<float> out(8, -1.0f);
    ASSERT_EQ(z->GetValues(0, -1, 0, -1, 0, -1, 0, 0, out.data()), 1);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[static_cast<size_t>(i)], 850.0f) << i;
    EXPECT_EQ(out[6], -1.0f); // exactly the grid's points
    scheme.ClearErrors();
    // In this longer form the frame and file id come first, so X runs from 1 to 3; three points
    // end at index 2.
    EXPECT_EQ(z->GetValues(0, -1, 1, 3, 0, 0, 0, 0, 0, 0, out.data()), -1);
    EXPECT_EQ(scheme.LastError(), "From: 1 To:3 Out of Range for Dim:X (3)");
    EXPECT_EQ(z->GetMaxMinRecordType(), TXMaxMinFromFrame);
    float max = 0;
    ASSERT_EQ(z->GetGlobalMaxMin(&max, nullptr), 1);
    EXPECT_EQ(max, 850.0f);

    unsigned char* bytes = nullptr;
    int32_t columns = 0;
    float level = 0;
    // Outputs the caller does not want are passed as null. The block comes back through a pointer:
    // its sixth byte is 6, as written above.
    ASSERT_EQ(scheme.GetGribGDS(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &columns,
                                nullptr, nullptr, nullptr, &bytes, &level, nullptr, nullptr,
                                nullptr),
              1);
    EXPECT_EQ(columns, 3);
    EXPECT_EQ(level, 850.0f);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytes[5], 6);
    EXPECT_EQ(scheme.GetGribGDSSize(), 6);
}
