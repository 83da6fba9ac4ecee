// Variable records: max/min record types and reads, attributes, text fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/test_support.h"
#include "variable_test_scheme.h"

// The answer follows from the dimensions, the max/min ids and the frame lengths, so perFrame
// changes type as the test changes them. No max/min file is attached; ids 3 and 4 name nothing
// stored.
TEST(VariableRecords, MaxMinRecordTypes) {
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("g.nc"), 2, 2);
    auto* fixed = scheme.Define<TXScalar_c>("fixed", NC_FLOAT, {2, 1}, TXVarScalar);
    auto* perFrame = scheme.Define<TXScalar_c>("perFrame", NC_FLOAT, {0, 2, 1}, TXVarScalar);
    auto* plain = scheme.Define<TXShortVar_c>("plain", NC_SHORT, {2, 1});
    EXPECT_EQ(fixed->GetMaxMinRecordType(), TXMaxMinFromFrame);
    EXPECT_EQ(plain->GetMaxMinRecordType(), TXMaxMinNone);
    EXPECT_EQ(perFrame->HasMaxMinRecord(), 1);
    EXPECT_EQ(perFrame->GetMaxMinRecordType(), TXMaxMinGlobalOnly); // no records found
    perFrame->SetMaxMinIDs(3, 4);
    EXPECT_EQ(perFrame->GetMaxMinRecordType(), TXMaxMinPerPoint);
    perFrame->SetMaxMinIDs(3, -1);
    EXPECT_EQ(perFrame->GetMaxMinRecordType(), TXMaxMinGlobalOnly);
    // Varying point counts rule out per-point records.
    perFrame->SetMaxMinIDs(3, 4);
    scheme.StartFrame(0);
    scheme.StartFrame(1);
    // The grid was made with two X points, so three in frame 1 makes X vary. The ids are still 3
    // and 4, and the dimension alone changes the answer.
    scheme.SetFrameLength(1, scheme.GetXDimID(), 3);
    EXPECT_EQ(perFrame->GetMaxMinRecordType(), TXMaxMinGlobalOnly);
}

// Global and per-point extremes kept in a max/min file.
TEST(VariableRecords, MaxMinFromTheMaxMinFile) {
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("g.nc"), 3, 2);
    auto* t = scheme.Define<TXScalar_c>("t", NC_FLOAT, {0, 2, 1});
    scheme.EndDefine();

    const int mm = TXCreateFile(dir.file("g.mm").c_str(), NC_CLOBBER);
    ASSERT_GE(mm, 0);
    // Y comes before X, so the six maxima below are two rows of three: 1, 2, 3 and then 4, 5, 6.
    const int dims[2] = {TXDimensionDefine(mm, "NumberYPoints", 2),
                         TXDimensionDefine(mm, "NumberXPoints", 3)};
    const int maxId = TXVariableDefine(mm, "t-max", NC_FLOAT, 2, dims);
    const int minId = TXVariableDefine(mm, "t-min", NC_FLOAT, 2, dims);
    const float globalMax = 42.0f;
    // Only the maximum gets a global attribute, which is why asking for the global minimum further
    // down fails.
    TXWriteAttribute(mm, NC_GLOBAL, "Global-t-max", NC_FLOAT, 1, &globalMax);
    TXDefineToggle(0, mm);
    const float maxima[6] = {1, 2, 3, 4, 5, 6};
    const long start[2] = {0, 0};
    const long count[2] = {2, 3};
    TXWriteVariable(mm, maxId, start, count, maxima);

    // With no file attached the call fails on that first and pushes an error; once a file is set,
    // the same two null pointers fail without adding to the error stack.
    EXPECT_EQ(t->GetGlobalMaxMin(nullptr, nullptr), -1);
    EXPECT_EQ(scheme.LastError(), "No MaxMin File");
    scheme.SetMaxMinFile(mm);
    ASSERT_EQ(scheme.ReadMaxMinIDs(t), 1);
    EXPECT_EQ(t->GetMaxID(), maxId);
    EXPECT_EQ(t->GetMinID(), minId);
    float max = 0, min = 0;
    EXPECT_EQ(t->GetGlobalMaxMin(&max, nullptr), 1);
    EXPECT_EQ(max, 42.0f);
    const int before = scheme.err.Is_Err();
    EXPECT_EQ(t->GetGlobalMaxMin(nullptr, nullptr), -1);
    EXPECT_EQ(scheme.err.Is_Err(), before); // formatted, not pushed
    EXPECT_EQ(t->GetGlobalMaxMin(nullptr, &min), -1);
    EXPECT_EQ(scheme.LastCode(), 2);

    float row[3] = {};
    // The leading 1 selects the maxima. X runs from 0 to -1, meaning the whole row, and Y is row 1
    // alone, so the array receives 4, 5, 6.
    ASSERT_EQ(t->ReadMaxMin(1, 0, -1, 1, 1, 0, 0, row), 1);
    EXPECT_EQ(row[0], 4.0f);
    EXPECT_EQ(row[2], 6.0f);
    t->SetMaxMinIDs(-1, minId);
    EXPECT_EQ(t->ReadMaxMin(1, 0, -1, 0, 0, 0, 0, row), -1);
    EXPECT_EQ(scheme.LastError(), "Var t has no maxmin record");
    // Detached before it is closed, so the scheme is not left holding the id of a closed file.
    scheme.SetMaxMinFile(-1);
    TXCloseFile(mm);
}

TEST(VariableRecords, PendingAttributesKeepTheirOwnCopies) {
    quor_test::ScratchDir dir;
    const std::string path = dir.file("a.nc");
    VariableTestScheme scheme(path, 2, 2);
    auto* v = scheme.Define<TXFloatVar_c>("v", NC_FLOAT, {2, 1});
    {
        std::vector<int32_t> first = {1, 2, 3};
        ASSERT_EQ(v->AddAttribute("Counts", NC_INT, 3, first.data()), 1);
        // The same name replaces the first entry: the count below is 2, for Counts and Note, and
        // the file ends up with 7, 8.
        std::vector<int32_t> second = {7, 8};
        ASSERT_EQ(v->AddAttribute("Counts", NC_INT, 2, second.data()), 1);
        const char text[] = "hello";
        ASSERT_EQ(scheme.SetAttribute("v", "Note", NC_CHAR, text), 1);
        // The caller's blocks go away here; the variable keeps copies.
    }
    EXPECT_EQ(v->GetNumPendingAttributes(), 2);
    EXPECT_EQ(scheme.SetAttribute("missing", "Note", NC_CHAR, "x"), -1);
    EXPECT_EQ(scheme.LastError(), "Unable to Find missing in DataFile");
    const std::string longName(300, 'n');
    // The overlong name is still answered with 1; the entry is left without data, and the refusal
    // shows only when EndDefine writes the pending attributes.
    EXPECT_EQ(v->AddAttribute(longName.c_str(), NC_INT, 1, &scheme), 1);
    scheme.EndDefine(false); // the empty attribute is refused
    EXPECT_EQ(scheme.LastError(), "Attribute Data NULL-internal error");
    scheme.Close();

    const auto result =
        quor_test::runCommand(quor_test::python() +
                              " -c \"import sys,netCDF4; v=netCDF4.Dataset(sys.argv[1])['v']; "
                              "print(list(v.Counts), v.Note)\" " +
                              path);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "[7, 8] hello\n");
}

TEST(VariableRecords, AttributeWithoutDataStaysEmpty) {
    TXAttribute_c attribute("name", NC_FLOAT, 1, nullptr);
    // Each output starts with a non-empty value, so the checks prove that GetAttribute clears it
    // instead of leaving it alone.
    char name[TXAttribute_c::NameSize] = "x";
    nc_type type = 5;
    int32_t length = 9;
    void* data = &type;
    attribute.GetAttribute(name, &type, &length, &data);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(type, 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(data, nullptr);
}

TEST(VariableRecords, TextFieldsAreBounded) {
    TXFloatVar_c v;
    const std::string long40(40, 'u');
    const std::string long300(300, 'c');
    // Overlong text is cut to fit: 40 characters of units become 30, and 300 of comment or long
    // name become 256.
    v.SetUnits(long40.c_str());
    EXPECT_EQ(std::string(v.GetUnits()), long40.substr(0, 30));
    v.SetComment(long300.c_str());
    EXPECT_EQ(std::strlen(v.GetComment()), 256u);
    v.SetLongName(long300.c_str());
    EXPECT_EQ(std::strlen(v.GetLongName()), 256u);
    v.SetLongName(nullptr);
    EXPECT_STREQ(v.GetLongName(), "");
    ASSERT_EQ(v.SetVarName("short"), 1);
    // A name is refused, not cut, and the former one stays. Of the lengths tried, 256 is accepted
    // and 300 is not.
    EXPECT_EQ(v.SetVarName(long300.c_str()), -1);
    EXPECT_STREQ(v.GetVarName(), "short");
    // Must hold the longest record name: 7 characters for the prefix, 256 for the name, 4 for the
    // suffix and the terminating null, 268 in all.
    char record[TXVarMaxMinNameSize];
    const std::string longest(256, 'n');
    ASSERT_EQ(v.SetVarName(longest.c_str()), 1);
    v.GetGlobalMaxVarName(record);
    EXPECT_EQ(std::string(record), "Global-" + longest + "-max");
}

// A copy takes over the definition and packs as its source, with a packer
// of its own.
TEST(VariableRecords, CopyVarCopiesOwnedPartsDeeply) {
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("c.nc"), 2, 2);
    auto* source = scheme.Define<TXScalar_c>("src", NC_FLOAT, {0, 2, 1});
    source->SetUnits("K");
    scheme.SetDefineState(0);
    // This range gives a step of 1 from offset 0, so 10.0 packs to code 10 at the end.
    ASSERT_EQ(source->ConfigurePacking(0.0f, 253.0f, NC_BYTE), 1);
    {
        // The copy is destroyed at the end of this block, before the source packs again; a packer
        // shared by both would be gone by then.
        TXScalar_c copy;
        copy.CopyVar(source);
        EXPECT_STREQ(copy.GetVarName(), "src");
        EXPECT_STREQ(copy.GetUnits(), "K");
        EXPECT_EQ(copy.HasScaleOffset(), 1);
        EXPECT_EQ(copy.GetStorageType(), NC_BYTE);
        EXPECT_EQ(copy.IsTimeVar(), 1);
        EXPECT_EQ(copy.GetWriteState(), 0);
    }
    unsigned char code = 0;
    EXPECT_EQ(source->ConvertFloatToPackedVal(10.0f, &code), 1); // still its own packer
    EXPECT_EQ(code, 10);
}
