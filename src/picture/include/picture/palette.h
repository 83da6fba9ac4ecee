#pragma once

#include "link/colour_record.h"

#include <array>
#include <cstdint>

// One colour of the colour table or the palette: red, green, blue and a flags
// byte (1 for every entry the program sets in its table, 0 in the palette).
struct PaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t flags;
};

// The program's logical palette, the one the drawing layer realises.  Entries
// 0-16 keep the colours they were created with.
struct Palette {
    std::array<PaletteEntry, 256> entries;
};
using PaletteHandle = const Palette*;

// Named colour indexes.
inline constexpr int BlackIndex = 0;
inline constexpr int WhiteIndex = 10;
inline constexpr int RedIndex = 11;
inline constexpr int GreenIndex = 12;
inline constexpr int BlueIndex = 13;
inline constexpr int YellowIndex = 14;
inline constexpr int MagentaIndex = 15;
inline constexpr int CyanIndex = 16;

// Builds the colour table (named colours, default reserved colours 17-31, the
// blue-to-red ramp 32-202) and creates the palette from it.
PaletteHandle PalCreate();
// Copies red, green and blue of every table entry into the 256 records and into
// the logical palette, then applies palette entries 17-255 to the palette.
void PalGetColors(ColorRecord* records);
// Takes red, green and blue of the 256 records into the table and the logical
// palette, then applies palette entries 17-255 to the palette; returns the
// number of entries applied.
int PalSetColors(const ColorRecord* records);
// The palette made by PalCreate, or null before.
PaletteHandle PalGetHandle();
// The program's colour table as it stands.
const std::array<PaletteEntry, 256>& PalGetTable();
