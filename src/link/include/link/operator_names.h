#pragma once

// Every name of each kind of operator, in one row per kind. A kind has two sets of names, and
// both are kept:
// - its list names, long and short: the front end's operator panel lists the kind under them (the
//   short one on a screen no wider than kShortOperatorNamesWidth), and the server names the shapes
//   operator it makes by them, after the graphics window's width ("Colored Shapes", "Clrd
//   Shapes");
// - its operator name: the server makes every other operator of the kind under it ("Plot
//   StreamLines", "Show Tags"), so it is the name the operator goes by in the server's messages,
//   in back-message 27 and in an object's macro names ("    object::operator name"), which macro
//   files store and their item lists show.
// The two differ for most kinds ("StreamLines" in the panel, "Plot StreamLines" as an operator).

#include "link/operator_options.h"
#include "link/screen_classes.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

struct OperatorNames {
    // The front end's operator panel.
    const char* longName;
    const char* shortName;
    // The server's operator; null: the list name for the graphics window's width.
    const char* operatorName;
};

// By kind: the kinds that ask for labels (4-8) and for shapes (13-16) share their names.
inline constexpr std::array<OperatorNames, kLastOperatorType + 1> kOperatorNames = {{
    {"Arrows", "Arrows", "Arrows"},
    {"Colored Fields", "Clrd Fields", "Colored Fields"},
    {"Contours", "Contours", "Plot Contours"},
    {"DrapeMap", "DrapeMap", "Project Geometry"},
    {"Labels", "Labels", "Plot Labels"},
    {"Labels", "Labels", "Plot Labels"},
    {"Labels", "Labels", "Plot Labels"},
    {"Labels", "Labels", "Plot Labels"},
    {"Labels", "Labels", "Plot Labels"},
    {"Plot Particles", "Particles", "Plot Particles"},
    {"Plot Map", "Plot Map", "Plot Map"},
    {"Reference Lines", "Ref Lines", "Plot RefLines"},
    {"Render Isosurface", "Render Iso", "Render Isosurface"},
    {"Colored Shapes", "Clrd Shapes", nullptr},
    {"Colored Shapes", "Clrd Shapes", nullptr},
    {"Colored Shapes", "Clrd Shapes", nullptr},
    {"Colored Shapes", "Clrd Shapes", nullptr},
    {"StreamLines", "StreamLines", "Plot StreamLines"},
    {"Colored Lines", "Clrd Lines", "Colored Lines"},
    {"Connections", "Connections", "Connections"},
    {"Tags", "Tags", "Show Tags"},
}};
static_assert(std::ranges::all_of(kOperatorNames, [](const OperatorNames& names) {
    return names.longName != nullptr && names.shortName != nullptr;
}));

// The name of a kind on a screen or in a window that many pixels wide; "" for no kind.
constexpr const char* OperatorNameForWidth(int32_t kind, int width) {
    if (kind < 0 || kind > kLastOperatorType)
        return "";
    const OperatorNames& names = kOperatorNames[static_cast<size_t>(kind)];
    return width > kShortOperatorNamesWidth ? names.longName : names.shortName;
}

// The name the server makes an operator of a kind under, when the window is that many pixels
// wide (only the shapes name depends on it); "" for no kind.
constexpr const char* OperatorNameOfKind(int32_t kind, int width) {
    if (kind < 0 || kind > kLastOperatorType)
        return "";
    const char* name = kOperatorNames[static_cast<size_t>(kind)].operatorName;
    return name != nullptr ? name : OperatorNameForWidth(kind, width);
}
