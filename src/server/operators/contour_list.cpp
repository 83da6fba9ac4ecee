#include "server/contour_list.h"

#include "contour_line_tracer.h"

#include "server/interrupt_holds.h"
#include "server/parameter_scaling.h"
#include "server/server_state.h"
#include "server/view_settings.h"

#include "sgl/sgl.h"
#include "sgl/stroke_text.h"

#include "platform/large_pages.h"
#include "ssclib/nanq.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

namespace {

// The band of values a flat or untouched triangle belongs to, widened a
// little at both ends so that values on a level land in it.
ContourBand MakeBand(float u, float l) {
    const float low = std::min(u, l);
    const float high = std::max(u, l);
    return {low - std::fabs(low) * 0.00001f, high + std::fabs(high) * 0.00001f};
}

bool InBand(float u, float l, float q) {
    const ContourBand band = MakeBand(u, l);
    return band.low <= q && q <= band.high;
}

// The levels in ascending order, for finding the run of them that lies
// between a triangle's lowest and highest value. Values are sorted into
// buckets of equal width over the levels' range first: a value's bucket
// knows how many levels lie in the buckets below it, and only the levels of
// its own bucket are compared.
class AscendingLevels {
public:
    explicit AscendingLevels(const std::vector<float>& values) {
        for (size_t i = 0; i < values.size(); ++i)
            if (!std::isnan(values[i]))
                levels_.push_back({values[i], static_cast<int>(i)});
        std::stable_sort(levels_.begin(), levels_.end(),
                         [](const Level& a, const Level& b) { return a.value < b.value; });
        if (levels_.empty())
            return;
        low_ = levels_.front().value;
        const float span = levels_.back().value - low_;
        scale_ = std::isfinite(span) && span > 0.0f ? static_cast<float>(kBuckets) / span : 0.0f;
        below_.assign(kBuckets + 1, 0);
        for (const Level& level : levels_)
            ++below_[static_cast<size_t>(Bucket(level.value)) + 1];
        for (int b = 0; b < kBuckets; ++b)
            below_[static_cast<size_t>(b) + 1] += below_[static_cast<size_t>(b)];
    }

    // The levels at or below q: the count in the buckets below q's, then
    // those of its own bucket. The bucket is a non-decreasing function of
    // the value, so a level in a lower bucket is below q and one in a
    // higher bucket above it.
    int CountAtOrBelow(float q, int bucket) const {
        auto k = below_[static_cast<size_t>(bucket)];
        const auto end = below_[static_cast<size_t>(bucket) + 1];
        while (k < end && levels_[static_cast<size_t>(k)].value <= q)
            ++k;
        return k;
    }

    int Bucket(float q) const {
        const float x = (q - low_) * scale_;
        if (!(x >= 0.0f))
            return 0;
        return x >= static_cast<float>(kBuckets - 1) ? kBuckets - 1 : static_cast<int>(x);
    }
    bool Empty(int bucket) const {
        return below_[static_cast<size_t>(bucket)] == below_[static_cast<size_t>(bucket) + 1];
    }
    bool None() const { return levels_.empty(); }
    int Count() const { return static_cast<int>(levels_.size()); }
    // The position in the drawing order of the level at ascending place k.
    int Index(int k) const { return levels_[static_cast<size_t>(k)].index; }

    static constexpr int kBuckets = 4096;

private:
    struct Level {
        float value;
        int index;
    };
    std::vector<Level> levels_;
    std::vector<int> below_;
    float low_ = 0.0f;
    float scale_ = 0.0f;
};

} // namespace

// ---- Lists --------------------------------------------------------------------------------

ContourList_c::ContourList_c() = default;

ContourList_c::~ContourList_c() {
    Clear();
    TrimPolylinePool();
}

void ContourList_c::Clear() {
    ClearLevels();
    // The lines and bands have let go of their points.
    lineStorage_.Clear();
    fillStorage_.Clear();
}

void ContourList_c::ClearLevels() {
    for (ContourLevel_c* level : levels_)
        delete level;
    levels_.clear();
    labels_.clear();
}

int ContourList_c::IsOutOfDate(const ContourOptions& options, double stamp, float maximum,
                               float minimum, float stretch, int32_t digits) {
    options_.lineWidth = options.lineWidth;
    options_.stipple = options.stipple;
    options_.labelDrawSize = options.labelDrawSize;
    if (stamp_ == -1.0 || stamp != stamp_)
        return 1;
    if (!(options == options_))
        return 1;
    if (maximum != maximum_ || minimum != minimum_ || stretch != stretch_)
        return 1;
    return digits != digits_ ? 1 : 0;
}

void ContourList_c::MakeLevels(const ContourOptions& w, float minimum) {
    if (w.explicitLevels == 0) {
        // An unset or unusable series has no levels.
        if (NANQ_c::IsMissing(w.top) || NANQ_c::IsMissing(w.bottom) ||
            NANQ_c::IsMissing(w.interval) || w.top >= kUnsetFloat || w.bottom >= kUnsetFloat ||
            w.interval >= kUnsetFloat)
            return;
        // The bottom is a whole number, one interval lower when that whole
        // number lies below the data.
        double bottom = std::trunc(static_cast<double>(w.bottom));
        if (bottom < minimum)
            bottom = std::trunc(bottom - w.interval);
        if (!(w.top >= bottom))
            return;
        float v = w.top;
        do {
            if (levels_.size() >= static_cast<size_t>(kMaxContourLevels))
                break;
            levels_.push_back(new ContourLevel_c(v, this));
            v = v - w.interval;
        } while (v >= bottom);
        return;
    }
    const int count = std::clamp(w.levelCount, 0, kMaxContourLevels);
    for (int k = 0; k < count; ++k)
        levels_.push_back(new ContourLevel_c(w.levels[static_cast<size_t>(k)], this));
}

void ContourList_c::Build(const ContourSurface& surface, const Point3D* positions,
                          const float* values, const int32_t* triangles, int32_t count,
                          const ContourOptions& options, float maximum, float minimum,
                          double stamp) {
    // A rebuild (the next frame, new levels) keeps the blocks of the points
    // of lines and bands, whose pages are present already, when the new
    // ones need about as much.
    ClearLevels();
    lineStorage_.Rewind();
    if (options.fill != 0)
        fillStorage_.Rewind();
    else
        fillStorage_.Clear();
    // Stale until the build completes: an interrupted build is done again.
    stamp_ = -1.0;
    SigHold hold;
    MakeLevels(options, minimum);
    const int n = static_cast<int>(levels_.size());
    const bool fill = options.fill != 0;
    const float stretch = ViewSettings::Current().verticalStretch;
    std::vector<float> levelValues(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        levelValues[static_cast<size_t>(i)] = levels_[static_cast<size_t>(i)]->Value();
    // The band of each level for whole triangles: from the level before it
    // (the top for the first) to the level.
    std::vector<ContourBand> bands;
    float upper = options.top;
    for (float l : levelValues) {
        bands.push_back(MakeBand(upper, l));
        upper = l;
    }

    // The triangles that levels cross, each with the run of levels (in
    // ascending order) that cross it.
    const AscendingLevels ascending(levelValues);
    const int sorted = ascending.Count();
    // With bands: for each bucket of values the bands that reach into it,
    // the only ones that may hold a triangle whose lowest value lies there.
    std::vector<uint64_t> reaching(AscendingLevels::kBuckets, 0);
    if (fill) {
        for (int i = 0; i < n; ++i) {
            const ContourBand& band = bands[static_cast<size_t>(i)];
            if (std::isnan(band.low) || std::isnan(band.high))
                continue;
            for (int b = ascending.Bucket(band.low); b <= ascending.Bucket(band.high); ++b)
                reaching[static_cast<size_t>(b)] |= uint64_t{1} << i;
        }
    }
    // With bands, what the fill pass does with each triangle: most lie
    // whole in one band, found here from their lowest and highest values
    // (the band's index); the rest it takes apart or leaves out.
    static_assert(kMaxContourLevels <= 64, "a band index fits below the plans");
    constexpr uint8_t kFillNothing = 0xFE;
    constexpr uint8_t kFillTakeApart = 0xFF;
    std::unique_ptr<uint8_t[]> fillPlan;
    std::vector<size_t> wholeCounts(static_cast<size_t>(n), 0);
    if (fill && count > 0)
        fillPlan = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(count));
    struct Crossed {
        int32_t triangle;
        int16_t first;
        int16_t last;
    };
    std::vector<Crossed> crossed;
    // Room for every triangle: pages are only used as far as they are
    // filled.
    crossed.reserve(static_cast<size_t>(std::max(count, 0)));
    platform::AdviseLargePages(crossed.data(), crossed.capacity() * sizeof(Crossed));

    for (int32_t t = 0; t < count; ++t) {
        const int32_t* tri = triangles + 6 * static_cast<size_t>(t);
        const float q0 = values[tri[0]];
        const float q1 = values[tri[1]];
        const float q2 = values[tri[2]];
        // Missing and flat triangles have no lines.
        if (NANQ_c::IsMissing(q0) || NANQ_c::IsMissing(q1) || NANQ_c::IsMissing(q2)) {
            if (fill)
                fillPlan[static_cast<size_t>(t)] = kFillNothing;
            continue;
        }
        if (q0 == q1 && q1 == q2) {
            if (fill)
                fillPlan[static_cast<size_t>(t)] = kFillTakeApart;
            continue;
        }
        // The levels with qmin < level <= qmax cross the triangle.
        const float qmax = std::max({q0, q1, q2});
        const float qmin = std::min({q0, q1, q2});
        const int low = ascending.Bucket(qmin);
        const int high = ascending.Bucket(qmax);
        bool isCrossed = false;
        if (!ascending.None() && (low != high || !ascending.Empty(low))) {
            const int first = ascending.CountAtOrBelow(qmin, low);
            const int last = ascending.CountAtOrBelow(qmax, high);
            if (first < last) {
                crossed.push_back({t, static_cast<int16_t>(first), static_cast<int16_t>(last)});
                isCrossed = true;
            }
        }
        if (fill) {
            uint8_t plan = kFillTakeApart;
            if (!isCrossed) {
                // The bands the triangle lies in whole (its three values
                // within the band's ends): one as a rule, none where it
                // lies outside every band.
                uint64_t whole = 0;
                for (uint64_t m = reaching[static_cast<size_t>(low)]; m != 0; m &= m - 1) {
                    const int i = std::countr_zero(m);
                    if (bands[static_cast<size_t>(i)].low <= qmin &&
                        qmax <= bands[static_cast<size_t>(i)].high)
                        whole |= uint64_t{1} << i;
                }
                if (whole == 0) {
                    plan = kFillNothing;
                } else if ((whole & (whole - 1)) == 0) {
                    plan = static_cast<uint8_t>(std::countr_zero(whole));
                    ++wholeCounts[plan];
                }
            }
            fillPlan[static_cast<size_t>(t)] = plan;
        }
        if (t % 4096 == 0) {
            SigRelease(hold);
            hold.Hold();
        }
    }
    // The triangles of each level in ascending order, all in one block.
    std::vector<size_t> start(static_cast<size_t>(sorted) + 1, 0);
    for (const Crossed& c : crossed)
        for (int k = c.first; k < c.last; ++k)
            ++start[static_cast<size_t>(k) + 1];
    for (int k = 0; k < sorted; ++k)
        start[static_cast<size_t>(k) + 1] += start[static_cast<size_t>(k)];
    if (fill) {
        // Room for every band's pieces in one block: a level's crossing
        // leaves at most three pieces in its own band and two in the band
        // below.
        std::vector<size_t> crossings(static_cast<size_t>(n), 0);
        for (int k = 0; k < sorted; ++k)
            crossings[static_cast<size_t>(ascending.Index(k))] =
                start[static_cast<size_t>(k) + 1] - start[static_cast<size_t>(k)];
        std::vector<size_t> room(static_cast<size_t>(n), 0);
        size_t total = 0;
        for (int i = 0; i < n; ++i) {
            room[static_cast<size_t>(i)] = 3 * crossings[static_cast<size_t>(i)] +
                                           (i > 0 ? 2 * crossings[static_cast<size_t>(i) - 1] : 0);
            total += room[static_cast<size_t>(i)];
        }
        fillStorage_.Reserve(3 * total);
        for (int i = 0; i < n; ++i)
            levels_[static_cast<size_t>(i)]->ReserveFill(room[static_cast<size_t>(i)],
                                                         fillStorage_);
        for (int i = 0; i < n; ++i)
            levels_[static_cast<size_t>(i)]->ReserveWhole(wholeCounts[static_cast<size_t>(i)]);
        // Over the levels in drawing order: the levels below each ascending
        // place, so that a triangle's run of crossing levels is one mask.
        std::vector<uint64_t> below(static_cast<size_t>(sorted) + 1, 0);
        for (int k = 0; k < sorted; ++k)
            below[static_cast<size_t>(k) + 1] =
                below[static_cast<size_t>(k)] | uint64_t{1} << ascending.Index(k);
        ContourSegment previous;
        size_t listed = 0;
        for (int32_t t = 0; t < count; ++t) {
            if (t % 500 == 0) {
                SigRelease(hold);
                hold.Hold();
            }
            const uint8_t plan = fillPlan[static_cast<size_t>(t)];
            if (plan < kFillNothing) {
                levels_[plan]->AddWholeTriangle(t);
                continue;
            }
            if (plan == kFillNothing)
                continue;
            const int32_t* tri = triangles + 6 * static_cast<size_t>(t);
            const float q0 = values[tri[0]];
            const float q1 = values[tri[1]];
            const float q2 = values[tri[2]];
            if (NANQ_c::IsMissing(q0) || NANQ_c::IsMissing(q1) || NANQ_c::IsMissing(q2))
                continue;
            if (q0 == q1 && q1 == q2) {
                // A flat triangle fills the band it lies in, open above for
                // band 1.
                float u = kOpenBandBound;
                for (int i = 1; i < n; ++i) {
                    const float l = levelValues[static_cast<size_t>(i)];
                    if (InBand(u, l, q0)) {
                        levels_[static_cast<size_t>(i)]->AddWholeTriangle(t);
                        break;
                    }
                    u = l;
                }
                continue;
            }
            uint64_t crossing = 0;
            if (listed < crossed.size() && crossed[listed].triangle == t) {
                crossing = below[static_cast<size_t>(crossed[listed].last)] &
                           ~below[static_cast<size_t>(crossed[listed].first)];
                ++listed;
            }
            const float qmin = std::min({q0, q1, q2});
            FillTriangle(t, tri, positions, values, levelValues.data(), bands.data(), stretch,
                         previous, crossing, reaching[static_cast<size_t>(ascending.Bucket(qmin))]);
        }
    }
    std::vector<size_t> next(start.begin(), start.end() - 1);
    const auto byLevel = std::make_unique_for_overwrite<int32_t[]>(start.back() + 1);
    platform::AdviseLargePages(byLevel.get(), (start.back() + 1) * sizeof(int32_t));
    for (const Crossed& c : crossed)
        for (int k = c.first; k < c.last; ++k)
            byLevel[next[static_cast<size_t>(k)]++] = c.triangle;
    crossed = std::vector<Crossed>();
    // The lines of each level, joined through the triangles' neighbours.
    // One block for the points and normals of every line: a line has a
    // point more than it has segments, and a level seldom has a line for
    // every eight segments.
    const size_t segments = start.back();
    lineStorage_.Reserve(2 * (segments + segments / 8 + 16));
    size_t most = 0;
    for (int k = 0; k < sorted; ++k)
        most = std::max(most, start[static_cast<size_t>(k) + 1] - start[static_cast<size_t>(k)]);
    ContourLineTracer tracer({positions, values, triangles, count, stretch}, lineStorage_, most);
    for (int k = 0; k < sorted; ++k) {
        const size_t from = start[static_cast<size_t>(k)];
        const int i = ascending.Index(k);
        tracer.Trace(levelValues[static_cast<size_t>(i)], byLevel.get() + from,
                     start[static_cast<size_t>(k) + 1] - from, *levels_[static_cast<size_t>(i)],
                     hold);
    }
    PlaceAllLabels(surface, options.labelPlaceSize);
    maximum_ = maximum;
    minimum_ = minimum;
    stretch_ = stretch;
    digits_ = static_cast<int32_t>(ServerNumberFormat());
    options_ = options;
    stamp_ = stamp;
}

void ContourList_c::Draw(int lineColourMode, const Point3D& offset, int fillOperators,
                         const ColorScale_c* scale, const Point3D* positions,
                         const int32_t* triangles) {
    // A width of 0 or less, or one not set, draws at the width in force.
    const int width = options_.lineWidth > 0 && options_.lineWidth != kUnsetInt ? options_.lineWidth
                                                                                : SGLGetLineWidth();
    const int savedWidth = SGLGetLineWidth();
    SGLSetLineWidth(width);
    const int savedStretch = SGLGetZStretch();
    SGLSetZStretch(0);

    // Which way the offset points once the view is applied.
    float origin[3] = {0, 0, 0};
    float moved[3] = {offset.x, offset.y, offset.z};
    SGLTransformPoint(origin, 1);
    SGLTransformPoint(moved, 1);
    const float ez = moved[2] - origin[2];

    // The lines move off the surface further as the viewer moves away.
    const float v = ViewSettings::Current().translation[2];
    float k = 0.5f;
    if (v < 0.0f)
        k = 0.5f - v * 0.0003f;
    if (v < -1000.0f)
        k = k - v * 0.0003f;
    if (v < -3000.0f)
        k = k - v * 0.0005f;
    Point3D shift = offset * k;
    float flip = 0.0f;
    if (ez < 0.0f) {
        shift = shift * -1.0f;
        flip = static_cast<float>(std::numbers::pi);
    }
    STSetColor(lineColourMode ? 23 : 25);

    if (scale != nullptr && options_.fill != 0) {
        for (ContourLevel_c* level : levels_) {
            SigHold hold;
            SGLSetColor(scale->ColorIndex(level->Value()));
            level->DrawFill(positions, triangles, shift);
        }
    }
    {
        SigHold hold;
        DrawLabels(flip, lineColourMode, scale);
    }
    SGLDefineStipple(1, 0xF0F0);
    SGLDefineStipple(2, 0xFF00);
    SGLDefineStipple(3, 0xFE10);
    SGLDefineStipple(4, 0x8888);
    if (fillOperators != 0)
        shift = shift * 1.5f;
    for (ContourLevel_c* level : levels_) {
        SigHold hold;
        const float value = level->Value();
        if (scale != nullptr && options_.colourLines != 0) {
            SGLSetColor(scale->ColorIndex(value));
        } else if (lineColourMode) {
            if (value >= 0.0f) {
                SGLSetColor(23);
            } else {
                SGLSetStipple(1);
                SGLSetColor(24);
            }
        } else {
            SGLSetColor(value >= 0.0f ? 25 : 26);
        }
        if (options_.stipple != 0)
            SGLSetStipple(options_.stipple);
        for (int p = 0; p < level->Count(); ++p)
            level->Line(p)->Draw(&shift);
        SGLSetStipple(0);
    }
    SGLSetZStretch(savedStretch);
    SGLSetLineWidth(savedWidth);
}
