// Byte and short packing: codes of single values, round trips, range errors,
// configuration, and packed values in a file read back by netCDF4.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "testing/test_support.h"
#include "tolix/packing.h"
#include "variable_test_scheme.h"

namespace {

struct PackCase {
    float value;
    int result; // of SquishOneVal
    int code;   // code written (unsigned), -1 when nothing is written
};

// Packs one value with a byte or short packer of low 0 and step 1, with range
// errors reported or not.
template <class Packer, class Code>
void checkCases(const PackCase* cases, size_t count, bool reportRangeErrors) {
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("p.nc"), 2, 2);
    if (reportRangeErrors)
        scheme.RangeErrorReportingOn();
    auto* variable = scheme.Define<TXScalar_c>("v", NC_FLOAT, {0, 2, 1});
    Packer packer(variable, 0.0f, 1.0f);
    for (size_t i = 0; i < count; ++i) {
        Code code = 7;
        SCOPED_TRACE("value " + std::to_string(cases[i].value));
        EXPECT_EQ(packer.SquishOneVal(cases[i].value, &code), cases[i].result);
        EXPECT_EQ(static_cast<int>(code), cases[i].code == -1 ? 7 : cases[i].code);
    }
}

} // namespace

TEST(Packing, ByteCodesOfSingleValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The float nearest 9.95e36 lies just below the limit of valid data once
    // widened: an ordinary value.  The next float above it is missing.
    const float belowLimit = 9.95e36f;
    const float beyondLimit = std::nextafter(belowLimit, inf);
    const PackCase quiet[] = {
        {0.0f, 1, 0},          {252.9f, 1, 252},       {253.0f, 1, 253},     {253.5f, 1, 253},
        {254.0f, 1, 255},      {-0.5f, 1, 0},          {-1.0f, 1, 255},      {nan, 1, 255},
        {inf, 1, 255},         {-inf, 1, 255},         {belowLimit, 1, 255}, {-belowLimit, 1, 255},
        {beyondLimit, 1, 255}, {-beyondLimit, 1, 255}, {9.94e36f, 1, 255},
    };
    checkCases<TXBytePacking_c, uint8_t>(quiet, std::size(quiet), false);
    // With range errors reported an out-of-range value fails and writes
    // nothing; missing data still packs to the missing code.
    const PackCase reported[] = {
        {254.0f, -1, -1},      {-1.0f, -1, -1},        {9.94e36f, -1, -1},
        {belowLimit, -1, -1},  {nan, 1, 255},          {inf, 1, 255},
        {beyondLimit, 1, 255}, {-beyondLimit, 1, 255}, {100.0f, 1, 100},
    };
    checkCases<TXBytePacking_c, uint8_t>(reported, std::size(reported), true);
}

TEST(Packing, ShortCodesOfSingleValues) {
    const PackCase quiet[] = {
        {0.0f, 1, 0},
        {65533.0f, 1, 65533},
        {65533.9f, 1, 65533},
        {65534.0f, 1, 65535},
        {-1.0f, 1, 65535},
        {1000.7f, 1, 1000},
        {-9.95e36f, 1, 65535},
        {std::nextafter(-9.95e36f, -HUGE_VALF), 1, 65535},
        {std::numeric_limits<float>::quiet_NaN(), 1, 65535},
    };
    checkCases<TXShortPacking_c, uint16_t>(quiet, std::size(quiet), false);
    const PackCase reported[] = {{65534.0f, -1, -1}, {-2.0f, -1, -1}, {12.0f, 1, 12}};
    checkCases<TXShortPacking_c, uint16_t>(reported, std::size(reported), true);
}

TEST(Packing, RoundTripsWithinHalfAStep) {
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("p.nc"), 2, 2);
    struct Layout {
        nc_type type;
        float low;
        float high;
    } layouts[] = {
        {NC_BYTE, -40.0f, 60.0f}, {NC_SHORT, -40.0f, 60.0f}, {NC_BYTE, 1000.0f, 1001.0f}};
    int n = 0;
    for (const Layout& layout : layouts) {
        auto* variable =
            scheme.Define<TXScalar_c>(("v" + std::to_string(n++)).c_str(), NC_FLOAT, {0, 2, 1});
        ASSERT_EQ(variable->ConfigurePacking(layout.low, layout.high, layout.type), 1);
        const float step = variable->GetScaleFactor();
        EXPECT_NEAR(variable->GetLowVal(), layout.low, 1e-6);
        EXPECT_NEAR(variable->GetHighVal(), layout.high, step);
        for (int i = 0; i <= 400; ++i) {
            const float value =
                layout.low + (layout.high - layout.low) * static_cast<float>(i) / 400;
            unsigned char code[2] = {};
            float back = 0.0f;
            ASSERT_EQ(variable->ConvertFloatToPackedVal(value, code), 1);
            ASSERT_EQ(variable->ConvertPackedValToFloat(code, &back), 1);
            // Codes truncate, so a value comes back at most one step below
            // itself: it lies within half a step of the middle of its step
            // (with room for the float rounding of the step itself).
            EXPECT_LE(std::fabs(back + step / 2 - value), step / 2 + step * 0.02f)
                << "type " << layout.type << " value " << value;
        }
        unsigned char code[2] = {};
        float back = 0.0f;
        ASSERT_EQ(variable->ConvertFloatToPackedVal(floatFill, code), 1);
        ASSERT_EQ(variable->ConvertPackedValToFloat(code, &back), 1);
        EXPECT_EQ(back, floatFill);
    }
}

TEST(Packing, MissingCodesUnpackToTheFill) {
    TXBytePacking_c bytes(nullptr, 0.0f, 1.0f);
    TXShortPacking_c shorts(nullptr, 0.0f, 2.0f);
    const uint8_t byteCodes[] = {253, 254, 255};
    float values[3] = {};
    ASSERT_EQ(bytes.UnSquish(3, byteCodes, values), 1);
    EXPECT_EQ(values[0], 253.0f);
    EXPECT_EQ(values[1], floatFill);
    EXPECT_EQ(values[2], floatFill);
    // As stored in the file: signed shorts -3, -2, -1 are codes 65533 to 65535.
    const int16_t shortCodes[] = {-3, -2, -1};
    ASSERT_EQ(shorts.UnSquish(3, shortCodes, values), 1);
    EXPECT_EQ(values[0], 131066.0f);
    EXPECT_EQ(values[1], floatFill);
    EXPECT_EQ(values[2], floatFill);
    EXPECT_EQ(bytes.UnSquishOneVal(nullptr, values), -1);
}

TEST(Packing, SquishStopsAtTheFirstRangeErrorWhenReported) {
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("p.nc"), 2, 2);
    auto* variable = scheme.Define<TXScalar_c>("v", NC_FLOAT, {0, 2, 1});
    TXBytePacking_c packer(variable, 0.0f, 1.0f);
    const float values[] = {1.0f, 300.0f, 2.0f};
    uint8_t codes[3] = {9, 9, 9};
    ASSERT_EQ(packer.Squish(3, values, codes), 1);
    EXPECT_EQ(codes[1], 255);
    scheme.RangeErrorReportingOn();
    codes[0] = codes[1] = codes[2] = 9;
    EXPECT_EQ(packer.Squish(3, values, codes), -1);
    EXPECT_EQ(codes[0], 1);
    EXPECT_EQ(codes[2], 9);
    EXPECT_NE(scheme.LastError().find("out of range for var: v"), std::string::npos);
    // A scale of 0 packs no ordinary value.
    TXBytePacking_c flat(variable, 0.0f, 0.0f);
    uint8_t code = 0;
    EXPECT_EQ(flat.SquishOneVal(1.0f, &code), -1);
    EXPECT_EQ(flat.SquishOneVal(floatFill, &code), 1);
}

TEST(Packing, Configuration) {
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("p.nc"), 2, 2);
    auto* plain = scheme.Define<TXScalar_c>("plain", NC_FLOAT, {0, 2, 1});
    float low = 0, high = 0, offset = -5, scale = -5;
    nc_type type = 0;
    plain->GetPackingConfig(&low, &high, &offset, &scale, &type);
    EXPECT_EQ(low, -floatFill);
    EXPECT_EQ(high, floatFill);
    EXPECT_EQ(offset, 0.0f);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(type, NC_FLOAT);
    EXPECT_EQ(plain->HasScaleOffset(), 0);

    auto* packed = scheme.Define<TXScalar_c>("packed", NC_FLOAT, {0, 2, 1});
    EXPECT_EQ(packed->ConfigurePacking(10.0f, 10.0f, NC_BYTE), -1);
    EXPECT_EQ(scheme.LastError(), "LowVal (10.000000) must be < HighVal (10.000000)");
    ASSERT_EQ(packed->ConfigurePacking(0.0f, 253.0f, NC_BYTE), 1);
    EXPECT_EQ(packed->GetScaleFactor(), 1.0f);
    EXPECT_EQ(packed->GetStorageType(), NC_BYTE);
    EXPECT_EQ(packed->ConfigurePacking(0.0f, 10.0f, NC_SHORT), -1);
    EXPECT_EQ(scheme.LastError(), "Packing Type already specified");

    // The packed fill was made a pending "_FillValue" of the storage type.
    ASSERT_EQ(packed->GetNumPendingAttributes(), 1);
    nc_type fillType = 0;
    void* data = nullptr;
    packed->GetPendingAttribute(0)->GetAttribute(nullptr, &fillType, nullptr, &data);
    EXPECT_EQ(fillType, NC_BYTE);
    EXPECT_EQ(*static_cast<uint8_t*>(data), 255);

    auto* other = scheme.Define<TXScalar_c>("other", NC_FLOAT, {0, 2, 1});
    EXPECT_EQ(other->ConfigurePacking(NC_DOUBLE, 1.0f, 2.0f), -1);
    EXPECT_EQ(scheme.LastError(), "Invalid Packing Type: 6");
    EXPECT_EQ(other->HasScaleOffset(), 0);
}

// Packed values written through a variable and read back, once through the
// library and once by netCDF4 from the file's scale_factor and add_offset.
TEST(Packing, PackedFileReadByNetCDF4) {
    quor_test::ScratchDir dir;
    const std::string path = dir.file("packed.nc");
    const float values[6] = {-40.0f, -12.5f, 0.0f, 37.25f, 60.0f, floatFill};
    {
        VariableTestScheme scheme(path, 3, 2);
        auto* bytes = scheme.Define<TXScalar_c>("bytes", NC_FLOAT, {0, 2, 1});
        auto* shorts = scheme.Define<TXScalar_c>("shorts", NC_FLOAT, {0, 2, 1});
        ASSERT_EQ(bytes->ConfigurePacking(-40.0f, 60.0f, NC_BYTE), 1);
        ASSERT_EQ(shorts->ConfigurePacking(-40.0f, 60.0f, NC_SHORT), 1);
        scheme.EndDefine();
        scheme.StartFrame(0);
        const int file = scheme.GetFileIDForFrame(0);
        ASSERT_EQ(bytes->WriteData(0, file, 0, -1, 0, -1, 0, 0, 0, 0, values), 1);
        ASSERT_EQ(shorts->WriteData(0, file, 0, -1, 0, -1, 0, 0, 0, 0, values), 1);
        float back[6] = {};
        ASSERT_EQ(bytes->GetValues(0, file, 0, -1, 0, -1, 0, 0, 0, 0, back), 1);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(back[i], values[i], bytes->GetScaleFactor());
        EXPECT_EQ(back[5], floatFill);
    }
    // netCDF4 sees signed codes; the unsigned code times the scale plus the
    // offset gives the value, and the fill code marks the missing point.
    const std::string script = R"(
import sys, netCDF4, numpy
d = netCDF4.Dataset(sys.argv[1])
for name, bits in (("bytes", 8), ("shorts", 16)):
    v = d.variables[name]
    v.set_auto_maskandscale(False)
    codes = v[0].astype(numpy.int64).ravel() % (1 << bits)
    fill = int(v.getncattr("_FillValue")) % (1 << bits)
    values = codes * float(v.scale_factor) + float(v.add_offset)
    print(name, " ".join("missing" if c == fill else "%.3f" % x for c, x in zip(codes, values)))
)";
    const std::string scriptPath = dir.file("read.py");
    FILE* f = std::fopen(scriptPath.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(script.c_str(), f);
    std::fclose(f);
    const auto result = quor_test::runCommand(quor_test::python() + " " + scriptPath + " " + path);
    ASSERT_EQ(result.status, 0) << result.output;
    std::istringstream lines(result.output);
    for (const char* name : {"bytes", "shorts"}) {
        std::string label;
        lines >> label;
        EXPECT_EQ(label, name);
        const float step = std::string(name) == "bytes" ? 100.0f / 253 : 100.0f / 65533;
        for (int i = 0; i < 6; ++i) {
            std::string word;
            lines >> word;
            if (i == 5) {
                EXPECT_EQ(word, "missing");
            } else {
                EXPECT_NEAR(std::stof(word), values[i], step + 1e-3f) << name << " " << i;
            }
        }
    }
}
