/*
 * Draws a small solid or a plain point at the data points that pass the limits. MakeShapeGlyphs
 * picks the shape. Build then makes one template of vertices, triangles and an outline around the
 * origin, together with a colour per point and optional size and transparency bytes. Draw reuses
 * that template, scaled and moved for one point after another. The positions and values are not
 * kept, so Draw must be given arrays that match those Build saw, with at least count_ entries.
 * Options that only Draw reads can change between the two without a new Build.
 */
#include "server/shape_glyphs.h"

#include "server/interrupt_holds.h"
#include "server/parameter_scaling.h"
#include "server/picking.h"
#include "server/view_settings.h"
#include "ssclib/angles.h"
#include "ssclib/nanq.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>

namespace {

constexpr float kDegree = static_cast<float>(kRadiansPerDegree);
// Glyphs drawn between two chances for a waiting command.
constexpr int kGlyphsPerHold = 501;
// Points handed to the drawing layer at once.
constexpr int kPointBatch = 32000;

// Ranges at most this wide are stepped through a 16-bit whole number of data
// units, as they always were; wider ones are scaled in float.
constexpr float kSteppedRange = 32767.0f;

// An outline that runs along every edge of a glyph once where it can, going
// back along an edge only to reach the next unvisited one.
std::vector<int> EdgeWalk(int vertexCount, const std::vector<std::array<int, 2>>& edges) {
    // Entry k lists the edges that touch vertex k. Both ends of an edge must be below vertexCount,
    // and the edges must form one connected graph: the walk goes on until no edge is left and can
    // reach the next one only along edges.
    std::vector<std::vector<int>> around(static_cast<size_t>(vertexCount));
    for (size_t e = 0; e < edges.size(); ++e) {
        around[static_cast<size_t>(edges[e][0])].push_back(static_cast<int>(e));
        around[static_cast<size_t>(edges[e][1])].push_back(static_cast<int>(e));
    }
    std::vector<bool> done(edges.size(), false);
    size_t left = edges.size();
    const auto other = [&](int e, int v) {
        return edges[static_cast<size_t>(e)][0] == v ? edges[static_cast<size_t>(e)][1]
                                                     : edges[static_cast<size_t>(e)][0];
    };
    const auto openEdges = [&](int v) {
        int count = 0;
        for (int e : around[static_cast<size_t>(v)])
            count += done[static_cast<size_t>(e)] ? 0 : 1;
        return count;
    };
    // Start at a vertex of odd degree when there is one.
    int v = 0;
    // A walk can use each edge exactly once only with no or two vertices of odd degree, and with
    // two it must start at one of them. With more, some edges have to be walked twice. If all
    // degrees are even, the walk starts at vertex 0.
    for (int k = 0; k < vertexCount; ++k) {
        if (around[static_cast<size_t>(k)].size() % 2 == 1) {
            v = k;
            break;
        }
    }
    std::vector<int> walk{v};
    while (left > 0) {
        // Prefer an open edge whose far end keeps open edges of its own.
        int best = -1;
        int bestScore = -1;
        for (int e : around[static_cast<size_t>(v)]) {
            if (done[static_cast<size_t>(e)])
                continue;
            // The edge itself is still open at its far end, so one is taken off. A dead end scores
            // 0, which still beats the starting -1. On a tie the edge listed first wins, because
            // only a higher score replaces it.
            const int score = openEdges(other(e, v)) - 1;
            if (score > bestScore) {
                bestScore = score;
                best = e;
            }
        }
        if (best >= 0) {
            done[static_cast<size_t>(best)] = true;
            --left;
            v = other(best, v);
            walk.push_back(v);
            continue;
        }
        // Walk back to the nearest vertex with an open edge.
        std::vector<int> from(static_cast<size_t>(vertexCount), -1);
        // A breadth-first search, so the way back is as short as possible. The from entries hold
        // each reached vertex's predecessor and also mark it as seen; v names itself so that it is
        // not entered again.
        std::deque<int> queue{v};
        from[static_cast<size_t>(v)] = v;
        int target = -1;
        while (!queue.empty() && target < 0) {
            const int u = queue.front();
            queue.pop_front();
            for (int e : around[static_cast<size_t>(u)]) {
                const int w = other(e, u);
                if (from[static_cast<size_t>(w)] >= 0)
                    continue;
                from[static_cast<size_t>(w)] = u;
                // The search stops at the first vertex with an open edge, so the vertices passed
                // on the way have none. The edges walked back were therefore done before, and left
                // stays unchanged.
                if (openEdges(w) > 0) {
                    target = w;
                    break;
                }
                queue.push_back(w);
            }
        }
        std::vector<int> path;
        // Collected from the target back towards v, then appended in reverse. The vertex v is left
        // out because the walk already ends there.
        for (int w = target; w != v; w = from[static_cast<size_t>(w)])
            path.push_back(w);
        walk.insert(walk.end(), path.rbegin(), path.rend());
        v = target;
    }
    return walk;
}

class CubeGlyphs_c : public ShapeGlyphs_c {
public:
    CubeGlyphs_c() : ShapeGlyphs_c(kShapeCube) {}

protected:
    // The corners lie at plus and minus r on each axis, so r is half the edge. With size times
    // base size equal to 2, r is 1 and the cube is 2 wide.
    float RadiusFactor() const override { return 0.5f; }
    void MakeGlyph(float r) override {
        // Corner k: x from its high bit, y its middle bit, z its low bit.
        for (int k = 0; k < 8; ++k)
            vertices_.push_back({k & 4 ? r : -r, k & 2 ? r : -r, k & 1 ? r : -r});
        // The corners of each triangle run counterclockwise seen from outside: 0, 1, 3 lie at x =
        // -r and their cross product points towards -x. A changed face must keep this order to
        // agree with the others.
        static constexpr int kFaces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5},
                                              {0, 4, 5}, {0, 5, 1}, {2, 3, 7}, {2, 7, 6},
                                              {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
        for (const auto& face : kFaces)
            triangles_.push_back({{face[0], face[1], face[2]}, {-2, -2, -2}});
        // Sixteen points give 15 strokes for the 12 edges. The edges 1-5, 3-7 and 2-6 are walked
        // twice; three repeats are the fewest possible when all eight corners have three edges.
        static constexpr int kOutline[16] = {0, 1, 3, 2, 0, 4, 5, 1, 5, 7, 3, 7, 6, 2, 6, 4};
        for (int k : kOutline)
            outline_.push_back(vertices_[static_cast<size_t>(k)] * OutlineScale());
    }
};

class SphereGlyphs_c : public ShapeGlyphs_c {
public:
    SphereGlyphs_c() : ShapeGlyphs_c(kShapeSphere) {}

protected:
    float RadiusFactor() const override { return 0.55f; }
    // The outline is 1.25 percent larger than the solid, so its lines run just outside the faces:
    // with r = 1 its corners lie 1.0125 from the centre.
    float OutlineScale() const override { return 1.0125f; }
    void MakeGlyph(float r) override {
        vertices_.push_back({0, 0, r});
        // Twelve vertices on a sphere of radius r: 0 is the top, 1 to 5 the upper ring, 6 to 10
        // the lower ring and 11 the bottom. The rings lie 60 and 120 degrees from the top, at z =
        // r/2 and -r/2. The index helpers and the count given to EdgeWalk rely on this push order.
        const float ring = r * std::sin(60.0f * kDegree);
        for (int k = 0; k < 5; ++k) {
            const float a = 72.0f * static_cast<float>(k + 1) * kDegree;
            vertices_.push_back(
                {ring * std::cos(a), ring * std::sin(a), r * std::cos(60.0f * kDegree)});
        }
        const float lowRing = r * std::sin(120.0f * kDegree);
        for (int k = 0; k < 5; ++k) {
            // Each lower vertex sits halfway between two upper ones: for k = 0 it is at 108
            // degrees, between 72 and 144. The band between the rings can so be cut into ten
            // triangles.
            const float a = (108.0f + 72.0f * static_cast<float>(k)) * kDegree;
            vertices_.push_back(
                {lowRing * std::cos(a), lowRing * std::sin(a), r * std::cos(120.0f * kDegree)});
        }
        vertices_.push_back({0, 0, -r});
        std::vector<std::array<int, 2>> edges;
        // Modulo 5 closes the rings: upper(5) is vertex 1 again, and lower(5) is vertex 6.
        const auto upper = [](int k) { return 1 + (k % 5); };
        const auto lower = [](int k) { return 6 + (k % 5); };
        const auto add = [&](int a, int b, int c) {
            triangles_.push_back({{a, b, c}, {-2, -2, -2}});
        };
        // Each turn adds a fifth of the surface: a top triangle, two in the band and a bottom one,
        // 20 in all. An edge is listed in one turn only, which gives 30, since EdgeWalk would
        // treat a duplicate as a further edge to walk.
        for (int k = 0; k < 5; ++k) {
            add(0, upper(k), upper(k + 1));
            add(upper(k), lower(k), upper(k + 1));
            add(lower(k), lower(k + 1), upper(k + 1));
            add(11, lower(k + 1), lower(k));
            edges.push_back({0, upper(k)});
            edges.push_back({upper(k), upper(k + 1)});
            edges.push_back({upper(k), lower(k)});
            edges.push_back({lower(k), upper(k + 1)});
            edges.push_back({lower(k), lower(k + 1)});
            edges.push_back({11, lower(k)});
        }
        for (int k : EdgeWalk(12, edges))
            outline_.push_back(vertices_[static_cast<size_t>(k)] * OutlineScale());
    }
};

class TetraGlyphs_c : public ShapeGlyphs_c {
public:
    TetraGlyphs_c() : ShapeGlyphs_c(kShapeTetrahedron) {}

protected:
    float RadiusFactor() const override { return 0.866025f; }
    void MakeGlyph(float r) override {
        vertices_.push_back({0, 0, r});
        // The base lies at z = -r/2, lower than the -r/3 of a regular tetrahedron. The three edges
        // to the top are therefore longer, about 1.73 r against 1.5 r around the base.
        const float ring = r * std::sin(120.0f * kDegree);
        for (int k = 0; k < 3; ++k) {
            const float a = 120.0f * static_cast<float>(k) * kDegree;
            vertices_.push_back(
                {ring * std::cos(a), ring * std::sin(a), r * std::cos(120.0f * kDegree)});
        }
        static constexpr int kFaces[4][3] = {{1, 3, 2}, {0, 1, 2}, {0, 2, 3}, {0, 3, 1}};
        for (const auto& face : kFaces)
            triangles_.push_back({{face[0], face[1], face[2]}, {-2, -2, -2}});
        // Seven strokes for six edges; only 0-2 is walked twice.
        static constexpr int kOutline[8] = {1, 2, 3, 1, 0, 2, 0, 3};
        for (int k : kOutline)
            outline_.push_back(vertices_[static_cast<size_t>(k)] * OutlineScale());
    }
};

class PointGlyphs_c : public ShapeGlyphs_c {
public:
    PointGlyphs_c() : ShapeGlyphs_c(kShapePoint) {}

protected:
    // Build returns for points before it asks for a radius or a template, so neither override has
    // an effect there.
    float RadiusFactor() const override { return 0.0f; }
    void MakeGlyph(float) override {}
};

} // namespace

// Maps values to bytes from 0 at the minimum to 254 at the maximum, or the other way round when
// descending. The byte 255 is kept for missing values, so a caller must test for it before using a
// byte as a ramp position. A negative count gives an empty result.
std::vector<uint8_t> ScalarRampBytes(const float* values, int count, float maximum, float minimum,
                                     bool descending) {
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(count, 0)), 0);
    const float range = maximum - minimum;
    // A constant scalar (or one without a usable range) has one byte: 0.
    const bool flat = !(range > 0.0f) || !std::isfinite(range);
    for (int i = 0; i < count; ++i) {
        const float v = values[i];
        if (NANQ_c::IsMissing(v)) {
            bytes[static_cast<size_t>(i)] = 255;
            continue;
        }
        // The byte stays 0 here even when descending, because the array starts out zeroed.
        if (flat)
            continue;
        const double d = static_cast<double>(v) - minimum;
        double x = 0.0;
        // With a range of 0 to 100, the value 50.7 becomes 50 and then 50 * 254 / 100 = 127. The
        // second test keeps the cast to int32_t defined: a value too far outside the range takes
        // the other branch and ends at the clamp.
        if (range <= kSteppedRange && std::fabs(d) < 2147483647.0) {
            // Whole data units, kept to 16 bits, then stepped.
            const auto whole = static_cast<int16_t>(static_cast<int32_t>(std::trunc(d)));
            x = static_cast<double>(whole) * 254.0 / range;
        } else {
            // A range of 100000 and a distance of 25000 from the minimum give 63.5, which is cut
            // to 63 below.
            x = d * 254.0 / range;
        }
        const int b = static_cast<int>(std::trunc(std::clamp(x, 0.0, 254.0)));
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(descending ? 254 - b : b);
    }
    return bytes;
}

std::unique_ptr<ShapeGlyphs_c> MakeShapeGlyphs(int kind) {
    switch (kind) {
    case kShapeCube:
        return std::make_unique<CubeGlyphs_c>();
    case kShapeSphere:
        return std::make_unique<SphereGlyphs_c>();
    case kShapeTetrahedron:
        return std::make_unique<TetraGlyphs_c>();
    case kShapePoint:
        return std::make_unique<PointGlyphs_c>();
    // An unknown kind gives null, which the caller has to test for.
    default:
        return nullptr;
    }
}

void ShapeGlyphs_c::ScalarBytes(const ShapeOptions& options, const GlyphScalar& sizeScalar,
                                const GlyphScalar& transparencyScalar) {
    // Both arrays are emptied first, so that no bytes of an earlier Build remain. Draw takes an
    // empty array to mean that there is no scalar to use, even when the option is on.
    transparencyBytes_.clear();
    sizeBytes_.clear();
    // Transparency runs downwards: the largest value gets byte 0 and the smallest 254. Low values
    // so get the highest levels unless the option reverses them.
    if (options.byTransparency == 1 && transparencyScalar.values != nullptr)
        transparencyBytes_ =
            ScalarRampBytes(transparencyScalar.values, count_, transparencyScalar.maximum,
                            transparencyScalar.minimum, true);
    if (options.bySize == 1 && sizeScalar.values != nullptr)
        sizeBytes_ = ScalarRampBytes(sizeScalar.values, count_, sizeScalar.maximum,
                                     sizeScalar.minimum, false);
}

// Turns a byte from 0 to 254 into a factor from 0.5 to 1.5; 127 gives 1. The byte 255 must be
// sorted out beforehand, as sizeOf in Draw does.
float ShapeGlyphs_c::SizeFactor(int x) const {
    if (options_.reverseSize)
        x = 254 - x;
    return 0.5f + static_cast<float>(x) / 254.0f;
}

// With ramp 0 the levels spread over all bytes: x = 127 gives 17 * 0.5 = 8.5 and so level 8. A
// positive ramp reaches the top early: at 127, each x from 127 up gives 16. A negative one starts
// late: at -127, each x up to 127 gives 0, and 254 gives 16.
int ShapeGlyphs_c::TransparencyLevel(int ramp, int x) const {
    if (options_.reverseTransparency)
        x = 254 - x;
    float t = 0.0f;
    if (ramp >= 0) {
        // At least 1, since a ramp of 254 would otherwise lead to a division by zero. The other
        // branch needs the same guard for -254.
        const int m = std::max(254 - ramp, 1);
        t = x > m ? 1.0f : static_cast<float>(x) / static_cast<float>(m);
    } else {
        const int m = std::max(254 + ramp, 1);
        t = static_cast<float>(x + ramp) / static_cast<float>(m);
    }
    // Seventeen equal steps give the levels 0 to 16. At t = 1 the product is 17, and a negative
    // ramp can make t negative; the clamp brings both back into range.
    const float level = std::trunc(17.0f * t);
    return static_cast<int>(std::clamp(level, 0.0f, 16.0f));
}

void ShapeGlyphs_c::Colour(const ColorScale_c* scale, const Point3D* positions, const float* values,
                           const SceneHeightFn& sceneHeight) {
    // The entry -1 means no colour. It remains where a value is missing or there is no scale, and
    // DrawPoints leaves such points out.
    colours_.assign(static_cast<size_t>(count_), -1);
    if (options_.heightBands != 0) {
        if (count_ == 0)
            return;
        // The band height in scene units is measured once, at the first point, and then used for
        // all of them.
        const float z0 = sceneHeight(positions[0].x, positions[0].y, 0.0f);
        const float dz = sceneHeight(positions[0].x, positions[0].y, options_.bandHeight) - z0;
        // A band of no height (or none that can be measured) is one band.
        const bool single = !(dz != 0.0f) || !std::isfinite(dz);
        for (int i = 0; i < count_; ++i) {
            double band = 0.0;
            if (!single) {
                // Rounding down rather than towards zero keeps the bands equally high on both
                // sides of z0. With z0 = 0 and dz = 10, z = 5 is band 0 and gets 29, while z = -5
                // is band -1 and gets 30.
                band = std::floor((static_cast<double>(positions[i].z) - z0) / dz);
                if (!std::isfinite(band))
                    band = 0.0;
            }
            colours_[static_cast<size_t>(i)] = std::fmod(std::fabs(band), 2.0) == 0.0 ? 29 : 30;
        }
        return;
    }
    for (int i = 0; i < count_; ++i) {
        const float v = values[i];
        if (!NANQ_c::IsMissing(v) && scale != nullptr)
            colours_[static_cast<size_t>(i)] = static_cast<short>(scale->ColorIndex(v));
    }
}

void ShapeGlyphs_c::Build(const ColorScale_c* scale, const Point3D* positions, const float* values,
                          int count, const ShapeOptions& options, float baseSize,
                          const GlyphScalar& sizeScalar, const GlyphScalar& transparencyScalar,
                          const SceneHeightFn& sceneHeight) {
    // Held until the return, so that a waiting command gets no chance while the arrays are half
    // rebuilt.
    SigHold hold;
    options_ = options;
    count_ = std::max(count, 0);
    vertices_.clear();
    triangles_.clear();
    outline_.clear();
    // Colour reads count_ and options_, which must be set by now. It comes before the return for
    // points because they need colours but no template.
    Colour(scale, positions, values, sceneHeight);
    if (kind_ == kShapePoint)
        return;
    ScalarBytes(options, sizeScalar, transparencyScalar);
    MakeGlyph(options.size * baseSize * RadiusFactor());
    const Point3D offset{options.offset[0], options.offset[1], options.offset[2]};
    // The offset goes into the finished template, so Draw scales it together with the shape: an
    // offset of 2 moves a glyph with the size factor 1.5 by 3.
    for (Point3D& v : vertices_)
        v = v + offset;
    for (Point3D& v : outline_)
        v = v + offset;
}

bool ShapeGlyphs_c::Passes(const Point3D& p, float value, float zUp, float zLow) const {
    // Both limits are inclusive. The height test needs limits that the caller has already turned
    // into scene z, whereas the other test uses the data value itself. A NaN fails either one.
    if (options_.heightLimits != 0)
        return zLow <= p.z && p.z <= zUp;
    return options_.lower <= value && value <= options_.upper;
}

void ShapeGlyphs_c::DrawPoints(const Point3D* positions, const float* values,
                               const SceneHeightFn& sceneHeight) const {
    if (count_ == 0)
        return;
    // The limits become scene heights at the first point and serve for all the others. This is why
    // an empty set has to return first.
    const float zUp = sceneHeight(positions[0].x, positions[0].y, options_.upper);
    const float zLow = sceneHeight(positions[0].x, positions[0].y, options_.lower);
    std::vector<Point3D> batch;
    std::vector<short> colours;
    batch.reserve(static_cast<size_t>(std::min(count_, kPointBatch)));
    colours.reserve(batch.capacity());
    SigHold hold;
    // Sends the batch, then lets go of the hold for a moment. Clearing a vector keeps its memory,
    // so later batches need no new allocation.
    const auto flush = [&]() {
        if (!batch.empty())
            SGLColorPoints(batch.data(), colours.data(), static_cast<int>(batch.size()));
        batch.clear();
        colours.clear();
        SigRelease(hold);
        hold.Hold();
    };
    for (int i = 0; i < count_; ++i) {
        const short colour = colours_[static_cast<size_t>(i)];
        if (colour < 0 || !Passes(positions[i], values[i], zUp, zLow))
            continue;
        batch.push_back(positions[i]);
        colours.push_back(colour);
        if (static_cast<int>(batch.size()) == kPointBatch)
            flush();
    }
    // Sends the rest: 70000 drawn points give two full batches in the loop and 6000 here.
    flush();
}

void ShapeGlyphs_c::Draw(int pick, const Point3D* positions, const float* values,
                         const SceneHeightFn& sceneHeight) const {
    if (kind_ == kShapePoint) {
        // Points draw nothing during a pick, so they cannot be picked.
        if (!pick)
            DrawPoints(positions, values, sceneHeight);
        return;
    }
    if (count_ == 0 || vertices_.empty())
        return;
    const float zUp = sceneHeight(positions[0].x, positions[0].y, options_.upper);
    const float zLow = sceneHeight(positions[0].x, positions[0].y, options_.lower);
    const float stretch = ViewSettings::Current().verticalStretch;
    // Turns the transparency option into the shift that TransparencyLevel expects: 0 gives -254, 8
    // gives 0, 12 gives 127 and 16 gives 254.
    const int ramp = static_cast<int>(std::trunc((2.0f * options_.transparency - 16.0f) * 15.875f));
    const bool bySize = options_.bySize == 1 && !sizeBytes_.empty();
    const bool byTransparency = options_.byTransparency == 1 && !transparencyBytes_.empty();
    std::vector<Point3D> placed(vertices_.size());
    std::vector<int> colours(vertices_.size());
    std::vector<Point3D> outline(outline_.size());

    // Whether point i is drawn, and its size factor.
    const auto sizeOf = [&](int i, float* u) {
        if (!Passes(positions[i], values[i], zUp, zLow))
            return false;
        *u = 1.0f;
        if (bySize) {
            const uint8_t b = sizeBytes_[static_cast<size_t>(i)];
            // A point without a size value gets no glyph. The faces and the outlines both ask
            // sizeOf, so they agree on this.
            if (b == 255)
                return false;
            *u = SizeFactor(b);
        }
        return true;
    };
    const auto place = [&](const std::vector<Point3D>& shape, std::vector<Point3D>& out, int i,
                           float u) {
        // Only the position is stretched, not the shape, so a cube stays a cube at any vertical
        // stretch.
        const Point3D at{positions[i].x, positions[i].y, positions[i].z * stretch};
        for (size_t k = 0; k < shape.size(); ++k)
            out[k] = shape[k] * u + at;
    };

    // The drawing layer's own stretch is set to 0 because place has already applied it to the
    // positions. The old value is put back at the end.
    const int savedStretch = SGLGetZStretch();
    SGLSetZStretch(0);
    SigHold hold;
    int drawn = 0;
    if (!pick)
        SGLSetTransparency(options_.transparency);
    for (int i = 0; i < count_; ++i) {
        float u = 1.0f;
        if (!sizeOf(i, &u))
            continue;
        if (!pick) {
            int level = options_.transparency;
            if (byTransparency) {
                const uint8_t b = transparencyBytes_[static_cast<size_t>(i)];
                // A missing value has no place on the ramp, so the faces of this glyph are not
                // drawn.
                if (b == 255)
                    continue;
                level = TransparencyLevel(ramp, b);
            }
            SGLSetTransparency(level);
        }
        place(vertices_, placed, i, u);
        // The whole glyph has one colour, so the point's entry is copied to each vertex.
        std::fill(colours.begin(), colours.end(), colours_[static_cast<size_t>(i)]);
        if (pick) {
            // The name carries the point's index, which ties a hit on the triangles to that point.
            // It is popped before the next glyph gets its own.
            PickName_c name;
            name.SetElement(i);
            SGLColorTriangles(triangles_.data(), static_cast<int>(triangles_.size()), placed.data(),
                              colours.data(), nullptr);
            name.PopNames();
        } else {
            SGLColorTriangles(triangles_.data(), static_cast<int>(triangles_.size()), placed.data(),
                              colours.data(), nullptr);
        }
        if (++drawn % kGlyphsPerHold == 0) {
            SigRelease(hold);
            hold.Hold();
        }
    }
    if (!pick) {
        // Outlines come after all the faces and at level 0, whatever level the faces had.
        SGLSetTransparency(0);
        if (options_.outline != 0 && !outline_.empty()) {
            const ViewSettings& settings = ViewSettings::Current();
            SGLSetColor(settings.reversedColors ? settings.foreground : settings.background);
            drawn = 0;
            for (int i = 0; i < count_; ++i) {
                float u = 1.0f;
                if (!sizeOf(i, &u))
                    continue;
                place(outline_, outline, i, u);
                SGLPolyline(outline.data(), static_cast<int>(outline.size()), nullptr);
                if (++drawn % kGlyphsPerHold == 0) {
                    SigRelease(hold);
                    hold.Hold();
                }
            }
        }
    }
    // Picking passes through here too. A return added after the stretch was changed would have to
    // restore it as well.
    SGLSetZStretch(savedStretch);
}
