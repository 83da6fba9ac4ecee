#include "picture/palette.h"

#include <algorithm>
#include <cmath>

namespace {

// Entries from here on are the ones the colour manager may change, and the
// ones applied to the palette after its creation.
constexpr int kFirstApplied = 17;

std::array<PaletteEntry, 256> g_table;   // the colour table, flags 1
std::array<PaletteEntry, 256> g_logical; // the logical palette's entries, flags 0
Palette g_palette;                       // the palette itself
bool g_created = false;

PaletteEntry Colour(int red, int green, int blue) {
    return {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue), 1};
}

// Entry i before anything is set: the 32-bit little-endian word
// 16810112 + i * 65535 read as red, green, blue and flags.
PaletteEntry InitialEntry(int i) {
    const uint32_t word = 16810112u + static_cast<uint32_t>(i) * 65535u;
    return {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>((word >> 8) & 0xFF),
            static_cast<uint8_t>((word >> 16) & 0xFF), static_cast<uint8_t>(word >> 24)};
}

uint8_t ClampColour(int16_t value) {
    return static_cast<uint8_t>(std::clamp<int>(value, 0, 255));
}

// The default ramp 32-202: blue to cyan, cyan to green, green to yellow,
// yellow to red.  Each ratio is formed before the scaling by 255 so that the
// ramps end exactly on their corner colours.
void SetDefaultRamp() {
    const double ln44 = std::log(44.0);
    int index = 32;
    for (int i = 1; i <= 42; ++i)
        g_table[index++] =
            Colour(0, static_cast<int>(255.0 * (i * std::log(i)) / (43 * ln44)), 255);
    for (int n = 43; n >= 1; --n)
        g_table[index++] =
            Colour(0, 255, static_cast<int>(255.0 * ((n * std::log(n + 1.0)) / (43 * ln44))));
    for (int i = 0; i <= 42; ++i)
        g_table[index++] = Colour(static_cast<int>(255.0 * (std::log(i + 1.0) / ln44)), 255, 0);
    for (int n = 44; n >= 2; --n)
        g_table[index++] = Colour(255, static_cast<int>(255.0 * (std::log(n) / ln44)), 0);
}

void SetNamedAndReservedColours() {
    g_table[10] = Colour(255, 255, 254);
    g_table[11] = Colour(255, 1, 0);
    g_table[12] = Colour(0, 255, 0);
    g_table[13] = Colour(0, 0, 255);
    g_table[14] = Colour(255, 255, 0);
    g_table[15] = Colour(254, 0, 255);
    g_table[16] = Colour(2, 254, 255);
    g_table[17] = Colour(254, 255, 1);
    g_table[18] = Colour(0, 254, 253);
    g_table[19] = Colour(127, 179, 204);
    g_table[20] = Colour(0, 112, 255);
    g_table[21] = Colour(194, 146, 75);
    g_table[22] = Colour(0, 253, 255);
    g_table[23] = Colour(1, 0, 1);
    g_table[24] = Colour(0, 1, 0);
    g_table[25] = Colour(252, 253, 255);
    g_table[26] = Colour(255, 255, 1);
    g_table[27] = Colour(153, 153, 153);
    g_table[28] = Colour(153, 153, 153);
    g_table[29] = Colour(255, 252, 0);
    g_table[30] = Colour(0, 255, 253);
    g_table[31] = Colour(255, 170, 85);
    g_table[203] = Colour(255, 0, 0);
    g_table[205] = Colour(255, 0, 0);
}

void CopyTableToLogical() {
    for (int i = 0; i < 256; ++i) {
        g_logical[i] = g_table[i];
        g_logical[i].flags = 0;
    }
}

// Applies the logical palette's entries from 17 to the last one that exists
// to the palette.
int ApplyToPalette() {
    std::copy(g_logical.begin() + kFirstApplied, g_logical.end(),
              g_palette.entries.begin() + kFirstApplied);
    return static_cast<int>(g_logical.size()) - kFirstApplied;
}

} // namespace

PaletteHandle PalCreate() {
    // The displays served are true-colour: there is no system palette whose
    // reserved entries the table would take, and nothing to report about it.
    for (int i = 0; i < 256; ++i)
        g_table[i] = InitialEntry(i);
    SetNamedAndReservedColours();
    SetDefaultRamp();
    g_table[0] = Colour(0, 0, 0);
    g_table[255] = Colour(255, 0, 1);

    CopyTableToLogical();
    g_palette.entries = g_logical;
    g_created = true;
    return &g_palette;
}

void PalGetColors(ColorRecord* records) {
    for (int i = 0; i < 256; ++i) {
        records[i].red = g_table[i].red;
        records[i].green = g_table[i].green;
        records[i].blue = g_table[i].blue;
        g_logical[i] = {g_table[i].red, g_table[i].green, g_table[i].blue, 0};
    }
    ApplyToPalette();
}

int PalSetColors(const ColorRecord* records) {
    for (int i = 0; i < 256; ++i) {
        const PaletteEntry colour = {ClampColour(records[i].red), ClampColour(records[i].green),
                                     ClampColour(records[i].blue), 1};
        g_table[i] = colour;
        g_logical[i] = {colour.red, colour.green, colour.blue, 0};
    }
    return ApplyToPalette();
}

PaletteHandle PalGetHandle() {
    return g_created ? &g_palette : nullptr;
}

const std::array<PaletteEntry, 256>& PalGetTable() {
    return g_table;
}
