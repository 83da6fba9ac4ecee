#pragma once

#include "picture/palette.h"

#include <array>

// The colours the palette realises now: what the window shows for each
// index, and what snapshots and printed pages carry.
std::array<PaletteEntry, 256> CurrentPaletteColours();
