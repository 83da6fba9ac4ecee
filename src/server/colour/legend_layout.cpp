#include "legend_layout.h"
#include "ssclib/angles.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

namespace legend_layout {
namespace {

// Window pixels kept free at each edge of the picture; the halo round each
// stroke takes a little of it.
constexpr float kMargin = 8.0f;
// A group that fits at this part of its normal size or more stays where the
// bar's layout puts it; a smaller fit is tried turned or on the other side
// first.
constexpr float kComfortable = 0.75f;
// A group is made no smaller than this to keep its place; below it, it is
// moved in instead.
constexpr float kSmallest = 0.5f;
// The least space between two texts, window pixels.
constexpr float kGap = 2.0f;
// The labels under a horizontal bar are tried flatter in steps of 5 degrees,
// down to 10 degrees below the bar.
constexpr float kStep = 5.0f * static_cast<float>(kRadiansPerDegree);
constexpr float kFlattest = 10.0f * static_cast<float>(kRadiansPerDegree);
constexpr float kHanging = 45.0f * static_cast<float>(kRadiansPerDegree);

using Quad = std::array<Point, 4>;
// A group's spots at a size: the origins may depend on the size (texts ending
// at a place rather than starting there).
using Arrange = std::function<std::vector<Spot>(float scale)>;

Quad Corners(const Ink& ink, const Spot& spot) {
    const float c = std::cos(spot.angle), s = std::sin(spot.angle);
    const float x0 = ink.left * spot.scale, x1 = ink.right * spot.scale;
    const float y0 = ink.bottom * spot.scale, y1 = ink.top * spot.scale;
    const Point local[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    Quad quad;
    for (int k = 0; k < 4; ++k)
        quad[k] = {spot.x + local[k].x * c - local[k].y * s,
                   spot.y + local[k].x * s + local[k].y * c};
    return quad;
}

Room BoxOf(const std::vector<Spot>& spots, const std::vector<Ink>& inks) {
    Room box{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
             std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
    for (size_t i = 0; i < spots.size(); ++i) {
        for (const Point& p : Corners(inks[i], spots[i])) {
            box.left = std::min(box.left, p.x);
            box.bottom = std::min(box.bottom, p.y);
            box.right = std::max(box.right, p.x);
            box.top = std::max(box.top, p.y);
        }
    }
    return box;
}

// How far a point at p moving by d per unit of size may go before it leaves
// [low, high]; 0 when it is outside already.
float Limit(float p, float d, float low, float high) {
    if (p < low || p > high)
        return 0.0f;
    if (d > 0.0f)
        return (high - p) / d;
    if (d < 0.0f)
        return (p - low) / -d;
    return std::numeric_limits<float>::max();
}

// The largest size, at most the normal one, at which the group stays inside
// the room where it is arranged, across and (when asked) up and down; 0 when
// even its origins lie outside. Every corner moves in proportion to the
// size, so two arrangements tell it.
float LargestScale(const Arrange& arrange, const std::vector<Ink>& inks, const Room& room,
                   bool upAndDown = true) {
    const std::vector<Spot> none = arrange(0.0f), whole = arrange(1.0f);
    float largest = 1.0f;
    for (size_t i = 0; i < inks.size(); ++i) {
        const Quad from = Corners(inks[i], none[i]), to = Corners(inks[i], whole[i]);
        for (int k = 0; k < 4; ++k) {
            largest =
                std::min(largest, Limit(from[k].x, to[k].x - from[k].x, room.left, room.right));
            if (upAndDown)
                largest =
                    std::min(largest, Limit(from[k].y, to[k].y - from[k].y, room.bottom, room.top));
        }
    }
    return std::max(largest, 0.0f);
}

// The group at the size, made smaller while it is larger than the room and
// then moved in as far as it sticks out.
std::vector<Spot> Settle(const Arrange& arrange, float scale, const std::vector<Ink>& inks,
                         const Room& room) {
    std::vector<Spot> spots = arrange(scale);
    Room box = BoxOf(spots, inks);
    while ((box.right - box.left > room.right - room.left ||
            box.top - box.bottom > room.top - room.bottom) &&
           scale > 0.05f) {
        scale *= 0.9f;
        spots = arrange(scale);
        box = BoxOf(spots, inks);
    }
    const float dx = box.left < room.left     ? room.left - box.left
                     : box.right > room.right ? room.right - box.right
                                              : 0.0f;
    const float dy = box.bottom < room.bottom ? room.bottom - box.bottom
                     : box.top > room.top     ? room.top - box.top
                                              : 0.0f;
    for (Spot& spot : spots) {
        spot.x += dx;
        spot.y += dy;
    }
    return spots;
}

// Whether two quads come nearer than the gap: no edge direction of either
// separates them by that much.
bool Overlap(const Quad& a, const Quad& b, float gap) {
    for (const Quad* quad : {&a, &b}) {
        for (int k = 0; k < 2; ++k) {
            const Point edge{(*quad)[k + 1].x - (*quad)[k].x, (*quad)[k + 1].y - (*quad)[k].y};
            const float length = std::hypot(edge.x, edge.y);
            if (length <= 0.0f)
                continue;
            const Point axis{-edge.y / length, edge.x / length};
            float minA = std::numeric_limits<float>::max(), maxA = -minA;
            float minB = minA, maxB = -minA;
            for (const Point& p : a) {
                minA = std::min(minA, p.x * axis.x + p.y * axis.y);
                maxA = std::max(maxA, p.x * axis.x + p.y * axis.y);
            }
            for (const Point& p : b) {
                minB = std::min(minB, p.x * axis.x + p.y * axis.y);
                maxB = std::max(maxB, p.x * axis.x + p.y * axis.y);
            }
            if (maxA + gap <= minB || maxB + gap <= minA)
                return false;
        }
    }
    return true;
}

bool Collide(const std::vector<Spot>& spots, const std::vector<Ink>& inks,
             const std::vector<Spot>& others, const std::vector<Ink>& otherInks) {
    for (size_t i = 0; i < spots.size(); ++i) {
        const Quad quad = Corners(inks[i], spots[i]);
        for (size_t j = 0; j < others.size(); ++j) {
            if (Overlap(quad, Corners(otherInks[j], others[j]), kGap))
                return true;
        }
    }
    return false;
}

// Whether neighbouring labels along the bar come nearer each other than the
// gap; labels at one place share it whatever their turn.
bool NeighboursCollide(const std::vector<Spot>& spots, const std::vector<Ink>& inks, float gap) {
    std::vector<size_t> order(spots.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return spots[a].x < spots[b].x; });
    for (size_t k = 1; k < order.size(); ++k) {
        const Spot& a = spots[order[k - 1]];
        const Spot& b = spots[order[k]];
        if (b.x - a.x < 1.0f)
            continue;
        if (Overlap(Corners(inks[order[k - 1]], a), Corners(inks[order[k]], b), gap))
            return true;
    }
    return false;
}

// Each text at its anchor.
Arrange AtAnchors(const std::vector<Point>& anchors, float angle) {
    return [anchors, angle](float scale) {
        std::vector<Spot> spots;
        for (const Point& anchor : anchors)
            spots.push_back({anchor.x, anchor.y, angle, scale});
        return spots;
    };
}

// The highest point of a text's ink above its origin, turned by the angle at
// its normal size.
float InkTop(const Ink& ink, float angle) {
    float top = std::numeric_limits<float>::lowest();
    for (const Point& p : Corners(ink, {0.0f, 0.0f, angle, 1.0f}))
        top = std::max(top, p.y);
    return top;
}

// The value labels under a horizontal bar at the angle: each keeps, at any
// size, the clearance under its anchor that it has hanging at its normal
// size, so that a flatter label does not lift its first characters into the
// bar.
Arrange UnderAnchors(const std::vector<Point>& anchors, const std::vector<float>& clearances,
                     const std::vector<Ink>& inks, float angle) {
    std::vector<float> tops;
    for (const Ink& ink : inks)
        tops.push_back(InkTop(ink, angle));
    return [anchors, clearances, tops, angle](float scale) {
        std::vector<Spot> spots;
        for (size_t i = 0; i < anchors.size(); ++i)
            spots.push_back(
                {anchors[i].x, anchors[i].y - clearances[i] - scale * tops[i], angle, scale});
        return spots;
    };
}

// Each text mirrored to the left of the bar: it ends as far left of the bar's
// left side as its anchor lies right of the right side, and its strokes as
// far before that end as they start after its origin.
Arrange LeftOfBar(const Bar& bar, const std::vector<Ink>& inks, const std::vector<Point>& anchors) {
    return [bar, inks, anchors](float scale) {
        std::vector<Spot> spots;
        for (size_t i = 0; i < anchors.size(); ++i) {
            const float end = bar.minX - std::max(anchors[i].x - bar.maxX, 0.0f);
            spots.push_back(
                {end - (inks[i].left + inks[i].right) * scale, anchors[i].y, 0.0f, scale});
        }
        return spots;
    };
}

// The group moved under the bar as far as it stands over it, in the same
// order: the box round it mirrored about the bar's middle.
Arrange UnderBar(const Bar& bar, const std::vector<Ink>& inks, const Arrange& over) {
    return [bar, inks, over](float scale) {
        std::vector<Spot> spots = over(scale);
        const Room box = BoxOf(spots, inks);
        const float dy = bar.minY + bar.maxY - box.top - box.bottom;
        for (Spot& spot : spots)
            spot.y += dy;
        return spots;
    };
}

} // namespace

Room PictureRoom(int width, int height) {
    return {kMargin, kMargin, static_cast<float>(width) - kMargin,
            static_cast<float>(height) - kMargin};
}

Spot PlaceTitle(const Bar& bar, const Ink& ink, Point origin, const Room& room, bool* under) {
    const std::vector<Ink> inks{ink};
    const Arrange over = AtAnchors({origin}, 0.0f);
    *under = false;
    if (bar.vertical && BoxOf(over(1.0f), inks).top > room.top) {
        // No room over a bar that reaches the top: under it, where there is.
        const Arrange below = UnderBar(bar, inks, over);
        if (BoxOf(below(1.0f), inks).bottom >= room.bottom) {
            *under = true;
            return Settle(below, 1.0f, inks, room).front();
        }
    }
    return Settle(over, 1.0f, inks, room).front();
}

std::vector<Spot> PlaceValues(const Bar& bar, const std::vector<Ink>& inks,
                              const std::vector<Point>& anchors, const Room& room) {
    if (anchors.empty())
        return {};
    if (bar.vertical) {
        // Right of the bar; left of it when that holds them larger. Only
        // their length counts for the size: a label that sticks out over or
        // under the room is moved in, not made smaller.
        const Arrange right = AtAnchors(anchors, 0.0f);
        const float onRight = LargestScale(right, inks, room, false);
        if (onRight >= kComfortable)
            return Settle(right, onRight, inks, room);
        const Arrange left = LeftOfBar(bar, inks, anchors);
        const float onLeft = LargestScale(left, inks, room, false);
        if (onLeft > onRight)
            return Settle(left, std::max(onLeft, kSmallest), inks, room);
        return Settle(right, std::max(onRight, kSmallest), inks, room);
    }
    // Under the bar, turned down to the right; flatter, so that long labels
    // keep more of their size, as far as neighbours stay apart. Whatever
    // their turn and size, the labels keep the clearance under the bar that
    // they have hanging at their normal size: the room they take ends there
    // (where the picture has room under the bar at all). Neighbours keep as
    // much space between them, so that flat labels do not run together.
    std::vector<float> clearances;
    for (const Ink& ink : inks)
        clearances.push_back(std::max(-InkTop(ink, kHangingAngle), 0.0f));
    const float apart = std::max(*std::min_element(clearances.begin(), clearances.end()), kGap);
    Room under = room;
    float top = std::numeric_limits<float>::lowest();
    for (const Spot& origin : UnderAnchors(anchors, clearances, inks, kHangingAngle)(0.0f))
        top = std::max(top, origin.y);
    if (top > room.bottom)
        under.top = std::min(room.top, top);
    float angle = kHangingAngle;
    float scale = LargestScale(UnderAnchors(anchors, clearances, inks, angle), inks, under);
    for (float below = kHanging - kStep; scale < kComfortable && below >= kFlattest - 1e-4f;
         below -= kStep) {
        const Arrange flatter = UnderAnchors(anchors, clearances, inks, -below);
        const float fits = LargestScale(flatter, inks, under);
        if (fits > scale && !NeighboursCollide(flatter(fits), inks, apart)) {
            angle = -below;
            scale = fits;
        }
    }
    return Settle(UnderAnchors(anchors, clearances, inks, angle), std::max(scale, kSmallest), inks,
                  under);
}

std::vector<Spot> PlaceName(const Bar& bar, const std::vector<Ink>& inks,
                            const std::vector<Point>& anchors, bool under,
                            const std::vector<Ink>& valueInks, const std::vector<Spot>& values,
                            const Room& room) {
    // Where the bar's layout puts them (under the bar with the title when
    // that went there), else (a horizontal bar) at the bar's other end,
    // where the labels leave room; in place and smaller where that fits,
    // else moved in whole. The first clear of the labels wins.
    std::vector<Arrange> places{AtAnchors(anchors, 0.0f)};
    if (under)
        places.front() = UnderBar(bar, inks, places.front());
    if (!bar.vertical)
        places.push_back(LeftOfBar(bar, inks, anchors));
    std::vector<std::vector<Spot>> candidates;
    for (const Arrange& place : places) {
        const float fits = LargestScale(place, inks, room);
        if (fits >= kComfortable)
            candidates.push_back(place(fits));
    }
    for (const Arrange& place : places)
        candidates.push_back(Settle(place, 1.0f, inks, room));
    for (const std::vector<Spot>& candidate : candidates) {
        if (!Collide(candidate, inks, values, valueInks))
            return candidate;
    }
    return Settle(places.front(), 1.0f, inks, room);
}

} // namespace legend_layout
