// Scheme files changed behind the library's back, as another writer or a
// damaged disk leaves them: every answer stays inside the caller's buffer and
// a file that cannot be read as it claims is refused with its error.
#include <gtest/gtest.h>
#include <netcdf.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "tolix/element.h"
#include "tolix/typed_variables.h"
#include "tolix/variable.h"

namespace {

// Opens a netCDF file for writing in define mode, lets `edit` change it and
// closes it again.
void EditFile(const std::string& file, const std::function<void(int)>& edit) {
    int ncid = -1;
    ASSERT_EQ(nc_open(file.c_str(), NC_WRITE, &ncid), NC_NOERR) << file;
    ASSERT_EQ(nc_redef(ncid), NC_NOERR);
    edit(ncid);
    ASSERT_EQ(nc_close(ncid), NC_NOERR);
}

int VarId(int ncid, const char* name) {
    int id = -1;
    EXPECT_EQ(nc_inq_varid(ncid, name, &id), NC_NOERR) << name;
    return id;
}

// The test grid of two frames, its base file edited before it is read again.
struct DamagedGrid : FrameFixture {
    TXScheme* WriteEditAndOpen(const std::function<void(int)>& edit) {
        TXGrid* grid = Define(0.0f);
        if (grid == nullptr)
            return nullptr;
        WriteFrame(grid, 0);
        WriteFrame(grid, 1);
        const std::string base = BaseFile(grid);
        dataSet.reset();
        EditFile(base, edit);
        return OpenReader();
    }
};

TEST_F(DamagedGrid, AttributeReadsKeepToTheirDestination) {
    const std::string longUnits(40, 'u');
    const float four[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    const std::string longCoordUnits(100, 'c');
    TXScheme* s = WriteEditAndOpen([&](int ncid) {
        const int temp = VarId(ncid, "Temp");
        nc_put_att_text(ncid, temp, "units", longUnits.size(), longUnits.c_str());
        nc_put_att_float(ncid, temp, "missing_value", NC_FLOAT, 4, four);
        const int u = VarId(ncid, "U");
        nc_put_att_float(ncid, u, "scale_factor", NC_FLOAT, 4, four);
        nc_put_att_double(ncid, u, "add_offset", NC_DOUBLE, 1, &TXFloatFill);
        nc_put_att_text(ncid, NC_GLOBAL, "CoordUnits", longCoordUnits.size(),
                        longCoordUnits.c_str());
    });
    ASSERT_NE(s, nullptr) << latestMessage(readerSet->err);

    // Each destination is exactly as large as its interface says, on the
    // heap, so that a write past it is caught.
    auto units = std::make_unique<char[]>(TXVar_c::UnitsSize);
    ASSERT_EQ(s->GetUnits("Temp", units.get()), 1) << latestMessage(s->err);
    EXPECT_EQ(std::string(units.get()), longUnits.substr(0, TXVar_c::UnitsSize - 1));

    auto missing = std::make_unique<float>(-1.0f);
    EXPECT_EQ(s->GetMissingValue("Temp", missing.get()), -1);
    EXPECT_EQ(latestMessage(s->err), "Temp - Missing Value, Variable Attribute Not Found");
    EXPECT_EQ(*missing, -1.0f);

    auto scale = std::make_unique<float>(-1.0f);
    auto offset = std::make_unique<float>(-1.0f);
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
    EXPECT_EQ(humidity->GetTargetVarType(), NC_SHORT);
    EXPECT_EQ(humidity->HasScaleOffset(), 0);

    ASSERT_EQ(s->ReadFrame(1, 2), 1) << latestMessage(s->err);
    auto values = std::make_unique<float[]>(NX * NY);
    ASSERT_EQ(s->GetScalar("Humidity", 0, -9, 0, -9, 0, 0, values.get()), 1)
        << latestMessage(s->err);

    // The same codes straight from the file.
    int ncid = -1;
    ASSERT_EQ(nc_open(BaseFile(s).c_str(), NC_NOWRITE, &ncid), NC_NOERR);
    std::vector<short> codes(NX * NY);
    const size_t start[3] = {1, 0, 0}, count[3] = {1, NY, NX};
    ASSERT_EQ(nc_get_vara_short(ncid, VarId(ncid, "Humidity"), start, count, codes.data()),
              NC_NOERR);
    nc_close(ncid);
    for (size_t k = 0; k < codes.size(); ++k)
        EXPECT_EQ(values[k], static_cast<float>(codes[k])) << k;
}

} // namespace
