#pragma once

// Where the texts of a colour bar's legend are drawn: the title over the bar,
// the variable's name and units at its end, the value labels along it. Each
// group first takes the place and size the bar's layout gives it; a group
// that would leave the picture is made smaller, turned flatter (the labels of
// a horizontal bar) or put on the bar's other side, and at last moved in, so
// that every text stays inside the picture with a margin. What the texts say
// never changes. Window pixels with y upwards; angles in radians,
// anticlockwise from the x axis.

#include <vector>

namespace legend_layout {

struct Point {
    float x = 0, y = 0;
};

// The box round a text's strokes in its own coordinates at its normal size:
// x along the line from its origin, y up from its baseline.
struct Ink {
    float left = 0, bottom = 0, right = 0, top = 0;
};

// Where and how one text is drawn: its origin, its turn, and its size as a
// part of its normal size.
struct Spot {
    float x = 0, y = 0;
    float angle = 0;
    float scale = 1;
};

// The part of the picture that texts may take: the picture less the margin.
struct Room {
    float left = 0, bottom = 0, right = 0, top = 0;
};

// The bar's rectangle and its direction.
struct Bar {
    bool vertical = false;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};

// The turn of the value labels under a horizontal bar: down to the right.
inline constexpr float kHangingAngle = 5.497787f;

// The room of a picture of width x height window pixels.
Room PictureRoom(int width, int height);

// The title, its ink measured centred on its origin. Over a vertical bar
// that reaches the top of the room it goes under the bar, and `under` says
// so.
Spot PlaceTitle(const Bar& bar, const Ink& ink, Point origin, const Room& room, bool* under);

// The value labels, each at its anchor on the bar's labelled side: under a
// horizontal bar (turned down to the right), right of a vertical one. Under
// a horizontal bar a label turned flatter or made smaller stays as far below
// the bar as it hangs at its normal size.
std::vector<Spot> PlaceValues(const Bar& bar, const std::vector<Ink>& inks,
                              const std::vector<Point>& anchors, const Room& room);

// The variable's name and its units at their anchors (under the bar with
// the title when that went there), clear of the value labels where the room
// allows.
std::vector<Spot> PlaceName(const Bar& bar, const std::vector<Ink>& inks,
                            const std::vector<Point>& anchors, bool under,
                            const std::vector<Ink>& valueInks, const std::vector<Spot>& values,
                            const Room& room);

} // namespace legend_layout
