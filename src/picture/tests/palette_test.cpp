#include "picture/palette.h"

#include "ssclib/debug_log.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Colour {
    int index;
    int red, green, blue;
};

void expectEntry(const PaletteEntry& e, const Colour& c, int flags) {
    EXPECT_EQ(e.red, c.red) << "entry " << c.index;
    EXPECT_EQ(e.green, c.green) << "entry " << c.index;
    EXPECT_EQ(e.blue, c.blue) << "entry " << c.index;
    EXPECT_EQ(e.flags, flags) << "entry " << c.index;
}

TEST(Palette, CreatedTable) {
    const PaletteHandle handle = PalCreate();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(PalGetHandle(), handle);
    const Colour expected[] = {
        {0, 0, 0, 0},
        {10, 255, 255, 254},
        {11, 255, 1, 0},
        {12, 0, 255, 0},
        {13, 0, 0, 255},
        {14, 255, 255, 0},
        {15, 254, 0, 255},
        {16, 2, 254, 255},
        {17, 254, 255, 1},
        {19, 127, 179, 204},
        {21, 194, 146, 75},
        {27, 153, 153, 153},
        {28, 153, 153, 153},
        {31, 255, 170, 85},
        {203, 255, 0, 0},
        {205, 255, 0, 0},
        {255, 255, 0, 1},
        // The default ramp: blue, cyan, green, yellow, red; each part ends
        // exactly on its corner colour.
        {32, 0, 0, 255},
        {33, 0, 2, 255},
        {73, 0, 246, 255},
        {74, 0, 255, 255},
        {116, 0, 255, 1},
        {117, 0, 255, 0},
        {159, 253, 255, 0},
        {160, 255, 255, 0},
        {202, 255, 46, 0},
        // Entries nothing sets keep the initial word 16810112 + i * 65535;
        // with no system palette to read, so do 1-9 and 246-254.
        {1, 127, 128, 1},
        {204, 180, 127, 204},
        {245, 139, 127, 245},
        {254, 130, 127, 254},
    };
    for (const Colour& c : expected) {
        expectEntry(PalGetTable()[c.index], c, 1);
        expectEntry(handle->entries[c.index], c, 0);
    }
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(PalGetTable()[i].flags, 1) << i;

    // Each part of the ramp changes in one direction only.
    const auto& t = PalGetTable();
    for (int i = 33; i <= 73; ++i)
        EXPECT_GE(t[i].green, t[i - 1].green) << i;
    for (int i = 75; i <= 116; ++i)
        EXPECT_LE(t[i].blue, t[i - 1].blue) << i;
    for (int i = 118; i <= 159; ++i)
        EXPECT_GE(t[i].red, t[i - 1].red) << i;
    for (int i = 161; i <= 202; ++i)
        EXPECT_LE(t[i].green, t[i - 1].green) << i;
}

TEST(Palette, SetColorsReachesTableAndPaletteFromEntry17) {
    const PaletteHandle handle = PalCreate();
    const Palette created = *handle;
    std::array<ColorRecord, 256> records{};
    for (int i = 0; i < 256; ++i)
        records[i] = {7, 8, 1, 2, 3, 9};
    records[40] = {0, 0, 10, 20, 30, 0};
    // Values outside 0-255 are held at the limits.
    records[50] = {0, 0, -5, 300, 255, 0};

    // 239 entries exist from 17 on, and that many are applied.
    EXPECT_EQ(PalSetColors(records.data()), 239);

    expectEntry(PalGetTable()[40], {40, 10, 20, 30}, 1);
    expectEntry(handle->entries[40], {40, 10, 20, 30}, 0);
    expectEntry(PalGetTable()[50], {50, 0, 255, 255}, 1);
    // The table takes every entry; the palette keeps 0-16 as created.
    expectEntry(PalGetTable()[3], {3, 1, 2, 3}, 1);
    for (int i = 0; i <= 16; ++i) {
        EXPECT_EQ(handle->entries[i].red, created.entries[i].red) << i;
        EXPECT_EQ(handle->entries[i].green, created.entries[i].green) << i;
        EXPECT_EQ(handle->entries[i].blue, created.entries[i].blue) << i;
    }
    for (int i = 17; i < 256; ++i)
        if (i != 40 && i != 50)
            expectEntry(handle->entries[i], {i, 1, 2, 3}, 0);
}

TEST(Palette, GetColorsFillsRecordsAndLeavesTheirOtherFields) {
    PalCreate();
    std::array<ColorRecord, 256> records;
    records.fill({11, 12, -1, -1, -1, 13});
    PalGetColors(records.data());
    const auto& t = PalGetTable();
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(records[i].red, t[i].red) << i;
        EXPECT_EQ(records[i].green, t[i].green) << i;
        EXPECT_EQ(records[i].blue, t[i].blue) << i;
        EXPECT_EQ(records[i].unused0, 11);
        EXPECT_EQ(records[i].unused1, 12);
        EXPECT_EQ(records[i].unused5, 13);
    }

    // After records changed the palette, getting the table's colours applies
    // them again from entry 17 on.
    records[100] = {0, 0, 9, 9, 9, 0};
    PalSetColors(records.data());
    std::array<ColorRecord, 256> again{};
    PalGetColors(again.data());
    EXPECT_EQ(again[100].red, 9);
    expectEntry(PalGetHandle()->entries[100], {100, 9, 9, 9}, 0);
}

TEST(Palette, NoSystemPaletteIsNoFailure) {
    // The displays served have no system palette: creation keeps the initial
    // values in its entries and has nothing to report.
    quor_test::ScratchDir dir;
    const std::string log = dir.file("palette.log");
    ssDebugWriteTo(log.c_str());
    PalCreate();
    ssDebugClose();
    std::ifstream in(log);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text.find("GetSystemPaletteEntries"), std::string::npos) << text;
    EXPECT_EQ(text.find("palstatus"), std::string::npos) << text;
}

} // namespace
