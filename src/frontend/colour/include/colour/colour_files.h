#pragma once

// The three colour files: colour maps (*.clr, the colours and holds of one
// colour control), reserved colours (*.rcl, the 13 reserved colours) and value
// scales (*.scl, the 50 entries of a scale). Big-endian numbers after a 64-byte
// identification text; colour channels stored times 256.
//
// Readers report every problem to the user (pop-up) and the message log, and
// change nothing unless the whole body was read. Writers write a new file beside
// the old one and rename it into place, so a failed save (reported to the user)
// leaves the old file whole; a symbolic link keeps leading to the saved file and
// the file keeps its mode.

#include "link/message_records.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct ColorEntry;

inline constexpr const char* kColorMapHeader = "QUOR_COLOR_1.2";
inline constexpr const char* kReservedColorHeader = "QUOR_COLOR_RESERVED_1.3";
inline constexpr const char* kOldReservedColorHeader = "QUOR_COLOR_RESERVED_1.2";
inline constexpr const char* kScaleHeader = "QUOR_SCALE_1.2";
inline constexpr int32_t kMaxColorMapEntries = 256;
inline constexpr int kReservedColors = 13;

// The colour-map file's records as colour entries (channels divided by 256); false when the file
// was refused (and reported).
bool ReadColorMapFile(const std::string& path, std::vector<ColorEntry>& entries);
bool WriteColorMapFile(const std::string& path, const std::vector<ColorEntry>& entries);

// The 13 reserved colours, red, green and blue 0-255.
struct ReservedColors {
    std::array<int32_t, kReservedColors> red{};
    std::array<int32_t, kReservedColors> green{};
    std::array<int32_t, kReservedColors> blue{};
    bool operator==(const ReservedColors&) const = default;
};
bool ReadReservedColorFile(const std::string& path, ReservedColors& colours);
bool WriteReservedColorFile(const std::string& path, const ReservedColors& colours);

// A scale file's records straight into the table: a file of fewer than 50 whole records fills
// those it has and leaves the rest unset.
bool ReadScaleFile(const std::string& path, ScaleTable& table);
bool WriteScaleFile(const std::string& path, const ScaleTable& table);
