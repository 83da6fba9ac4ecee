#pragma once

// The names the kinds of operator are listed under: in the front end's operator panel, and by the
// server for the shapes it names itself (the name back-message 27 carries). Each kind has a long
// name and a short one for a screen or a graphics window no wider than kShortOperatorNamesWidth.

#include "link/operator_options.h"
#include "link/screen_classes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

struct OperatorListNames {
    const char* longName;
    const char* shortName;
};

// By kind: the kinds that ask for labels (4-8) and for shapes (13-16) share their names.
inline constexpr std::array<OperatorListNames, kLastOperatorType + 1> kOperatorListNames = {{
    {"Arrows", "Arrows"},
    {"Colored Fields", "Clrd Fields"},
    {"Contours", "Contours"},
    {"DrapeMap", "DrapeMap"},
    {"Labels", "Labels"},
    {"Labels", "Labels"},
    {"Labels", "Labels"},
    {"Labels", "Labels"},
    {"Labels", "Labels"},
    {"Plot Particles", "Particles"},
    {"Plot Map", "Plot Map"},
    {"Reference Lines", "Ref Lines"},
    {"Render Isosurface", "Render Iso"},
    {"Colored Shapes", "Clrd Shapes"},
    {"Colored Shapes", "Clrd Shapes"},
    {"Colored Shapes", "Clrd Shapes"},
    {"Colored Shapes", "Clrd Shapes"},
    {"StreamLines", "StreamLines"},
    {"Colored Lines", "Clrd Lines"},
    {"Connections", "Connections"},
    {"Tags", "Tags"},
}};
static_assert(std::ranges::all_of(kOperatorListNames, [](const OperatorListNames& names) {
    return names.longName != nullptr && names.shortName != nullptr;
}));

// The name of a kind on a screen or in a window that many pixels wide; "" for no kind.
constexpr const char* OperatorNameForWidth(int32_t kind, int width) {
    if (kind < 0 || kind > kLastOperatorType)
        return "";
    const OperatorListNames& names = kOperatorListNames[static_cast<size_t>(kind)];
    return width > kShortOperatorNamesWidth ? names.longName : names.shortName;
}
