// Typed variables: validity per type, fill values in memory and in files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "ssclib/nanq.h"
#include "testing/test_support.h"
#include "variable_test_scheme.h"

namespace {

// Takes the value by copy so that a test can pass a constant, since IsValueValid wants an address.
// T must be the variable's storage type: the callers' int32_t and int16_t keep a plain int from
// being read as something else.
template <class Var, class T> int valid(Var& variable, T value) {
    return variable.IsValueValid(&value);
}

} // namespace

TEST(TypedVariables, ValidityPerType) {
    TXFloatVar_c f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The float limit itself still counts as valid on both sides of zero; values beyond it,
    // infinities and NaN do not.
    const struct {
        float value;
        int valid;
    } floats[] = {{1.0f, 1},
                  {floatFill, 0},
                  {nan, 0},
                  {inf, 0},
                  {-inf, 0},
                  // Missing from the limit of valid data on, as everywhere else: the values between
                  // the limit and the fill, and minus the fill.
                  {NANQ_c::ValidLimitFloat, 1},
                  {-NANQ_c::ValidLimitFloat, 1},
                  {9.96e36f, 0},
                  {-9.96e36f, 0},
                  {-floatFill, 0}};
    for (const auto& c : floats)
        EXPECT_EQ(valid(f, c.value), c.valid) << c.value;

    TXDoubleVar_c d;
    // For doubles the limit itself is already missing, so nextafter towards 0 gives the largest
    // value that is still valid.
    const struct {
        double value;
        int valid;
    } doubles[] = {{1.0, 1},
                   {9.969209968386869e36, 0},
                   {std::numeric_limits<double>::quiet_NaN(), 0},
                   {std::nextafter(NANQ_c::ValidLimit, 0.0), 1},
                   {-std::nextafter(NANQ_c::ValidLimit, 0.0), 1},
                   {NANQ_c::ValidLimit, 0},
                   {9.96e36, 0},
                   {-9.96e36, 0},
                   {-9.969209968386869e36, 0}};
    for (const auto& c : doubles)
        EXPECT_EQ(valid(d, c.value), c.valid) << c.value;

    TXLongVar_c l;
    EXPECT_EQ(valid(l, int32_t{0}), 1);
    EXPECT_EQ(valid(l, int32_t{2147483647}), 1);
    // For integers the fill is a single value, and the largest int32 remains valid.
    EXPECT_EQ(valid(l, int32_t{-2147483647}), 0);

    TXShortVar_c s;
    EXPECT_EQ(valid(s, int16_t{-32767}), 0);
    EXPECT_EQ(valid(s, int16_t{32767}), 1);
    // With no range set, the fill -32767 is refused but the value just below it is accepted: there
    // is no limit as for floats.
    EXPECT_EQ(valid(s, int16_t{-32768}), 1);
    const int16_t low = 0, high = 100;
    s.SetValidMin(&low);
    s.SetValidMax(&high);
    EXPECT_EQ(valid(s, int16_t{101}), 0);
    EXPECT_EQ(valid(s, int16_t{50}), 1);

    // A byte variable over the whole signed range accepts its fill too.
    TXByteVar_c b;
    // The counter is an int because a signed char could never exceed 127 and end the loop.
    for (int v = -128; v <= 127; ++v)
        EXPECT_EQ(valid(b, static_cast<signed char>(v)), 1) << v;

    // A valid max below the valid min makes every value invalid.
    const float lowF = 5.0f, highF = 1.0f;
    // 3 lies between the two numbers but is above the max and below the min. The limits are kept
    // as given and are not swapped, as the last check shows.
    f.SetValidMin(&lowF);
    f.SetValidMax(&highF);
    EXPECT_EQ(valid(f, 3.0f), 0);
    EXPECT_EQ(f.GetValidMax(), 1.0f);
}

TEST(TypedVariables, StorageAndFill) {
    TXShortVar_c s;
    EXPECT_EQ(s.GetSizeOfData(), 2);
    int16_t fill = 0;
    ASSERT_EQ(s.SetDefaultFillValue(), 1);
    s.AssignFill(&fill);
    EXPECT_EQ(fill, -32767);
    ASSERT_NE(s.Alloc(0), nullptr); // room for one value even for 0
    s.ClearBuffer();                // buffer size 0 writes nothing
    // Space for three values, so indexes 0 to 2 exist. Value 0 is never set and must read as the
    // fill, which shows that new space comes filled.
    ASSERT_EQ(s.AllocateSpace(3), 1);
    const int16_t value = 12;
    s.Set(1, &value);
    s.Set(3, &value); // past the buffer: ignored
    const int16_t* stored = static_cast<const int16_t*>(s.GetBufferAddress());
    EXPECT_EQ(stored[0], -32767);
    EXPECT_EQ(stored[1], 12);

    TXByteVar_c b;
    // Starts at 9 so that the byte's default fill of 0 is seen to be written.
    signed char byteFill = 9;
    b.AssignFill(&byteFill);
    EXPECT_EQ(byteFill, 0);
    TXLongVar_c l;
    int32_t longFill = 0;
    l.AssignFill(&longFill);
    EXPECT_EQ(longFill, -2147483647);
    TXDoubleVar_c d;
    EXPECT_EQ(d.GetSizeOfData(), 8);
}

// Fill values given while the scheme is defined become pending "_FillValue"
// attributes of the storage type; read back they set the variable's fill.
TEST(TypedVariables, FillValuesInTheFile) {
    quor_test::ScratchDir dir;
    const std::string path = dir.file("fills.nc");
    VariableTestScheme scheme(path, 2, 2);
    auto* s = scheme.Define<TXShortVar_c>("s", NC_SHORT, {0, 2, 1});
    auto* d = scheme.Define<TXDoubleVar_c>("d", NC_DOUBLE, {2, 1});
    // Declared as a float but stored as a short once packing is configured, so its fill has one
    // form in memory and another in the file.
    auto* packed = scheme.Define<TXScalar_c>("p", NC_FLOAT, {0, 2, 1});
    const int16_t shortFill = -5;
    const double doubleFill = -1.5;
    EXPECT_EQ(s->WriteFillValue(&shortFill), 1);
    EXPECT_EQ(d->WriteFillValue(&doubleFill), 1);
    ASSERT_EQ(packed->ConfigurePacking(0.0f, 10.0f, NC_SHORT), 1);
    // While the scheme is being defined the attribute waits in memory; EndDefine writes it.
    EXPECT_EQ(s->GetNumPendingAttributes(), 1);
    scheme.EndDefine();

    // After definitions the attribute goes straight into the file.
    const double newFill = -2.5;
    EXPECT_EQ(d->WriteFillValue(&newFill), 1);
    double readBack = 0;
    // Puts the old fill -1.5 back in memory, so that the -2.5 read next can only come from the
    // file.
    d->SetFillValue(&doubleFill);
    ASSERT_EQ(d->ReadFillValue(&readBack), 1);
    EXPECT_EQ(readBack, -2.5);
    float packedFill = 0;
    ASSERT_EQ(packed->ReadFillValue(&packedFill), 1);
    // Reading the packed variable gives the float fill for the unpacked values, although the file
    // holds the short -1.
    EXPECT_EQ(packedFill, floatFill);
    scheme.Close();

    // Run after Close, so that a separate reader sees the finished file. Each fill must have the
    // storage type: -5 and -1 as int16 and the replaced -2.5, not the first -1.5.
    const auto result =
        quor_test::runCommand(quor_test::python() +
                              " -c \"import sys,netCDF4; d=netCDF4.Dataset(sys.argv[1]); "
                              "print(d['s']._FillValue, d['s'].dtype, d['d']._FillValue, "
                              "d['p']._FillValue, d['p'].dtype)\" " +
                              path);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "-5 int16 -2.5 -1 int16\n");
}

TEST(TypedVariables, StorageTypeExtremes) {
    quor_test::ScratchDir dir;
    VariableTestScheme scheme(dir.file("x.nc"), 2, 2);
    auto* b = scheme.Define<TXByteVar_c>("b", NC_BYTE, {2, 1});
    auto* s = scheme.Define<TXShortVar_c>("s", NC_SHORT, {2, 1});
    auto* f = scheme.Define<TXFloatVar_c>("f", NC_FLOAT, {2, 1});
    unsigned char byte = 0;
    b->AssignStorageTypeMax(&byte);
    // The codes are unsigned and stop two short of the type's maximum: 255 - 2 for a byte and
    // 65535 - 2, or 0xFFFD, for a short. The packed fill -1 seen above has the bits 0xFFFF, so it
    // lies beyond the highest short code.
    EXPECT_EQ(byte, 253);
    uint16_t code = 0;
    s->AssignStorageTypeMax(&code);
    EXPECT_EQ(code, 0xFFFD);
    float low = 0;
    f->AssignStorageTypeMin(&low);
    // Floats are not coded, so their lowest value is minus the fill.
    EXPECT_EQ(low, -floatFill);
}
