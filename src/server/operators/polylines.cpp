/*
 * Builds polylines from loose segments or from point counts known beforehand, and keeps spare
 * lines for reuse. AddSegment extends a line whose end the segment meets, joins two lines when it
 * bridges them, or starts a new one; a hash table of line ends finds the candidates and
 * PointsEqual confirms them. AddLine instead hands out uninitialised room for the caller to fill,
 * from an arena if one is given. Points lie in a PointRun, which can grow at both ends. The table
 * is keyed by coordinates, so an end must leave it before it moves.
 */
#include "server/polylines.h"

#include "platform/large_pages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

namespace {

// Spare lines kept between builds; a line is pooled only while the pool
// holds 50 or fewer.
constexpr size_t kPoolKeepLimit = 50;

// The vector is created on first use and not destroyed at exit, so a set with static lifetime can
// still hand its lines back. All sets share it, and nothing here locks it.
std::vector<Polyline_c*>& Pool() {
    static auto* pool = new std::vector<Polyline_c*>();
    return *pool;
}

// A float as an integer that orders like the value, with +0 and -0 equal.
int64_t OrderedBits(float v) {
    // Floats of one sign order like their bits, and negating the magnitude puts the negative ones
    // below. 1.0f gives 1065353216, the next larger float one more, and -1.0f gives -1065353216.
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    if (bits & 0x80000000u)
        return -static_cast<int64_t>(bits & 0x7fffffffu);
    return static_cast<int64_t>(bits);
}

// Equal coordinates lie within a few units of the last place of each other,
// so a coordinate is bucketed by 256 units and its neighbour bucket is also
// looked at when it lies near the bucket's edge.
constexpr int kBucketShift = 8;
// PointsEqual allows a difference of less than two units of the last place, so 4 covers it.
constexpr int64_t kEdgeMargin = 4;

uint64_t MixKey(int64_t kx, int64_t ky, int64_t kz) {
    uint64_t h = static_cast<uint64_t>(kx) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(ky) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(kz) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    return h;
}

uint64_t HomeKey(const Point3D& p) {
    return MixKey(OrderedBits(p.x) >> kBucketShift, OrderedBits(p.y) >> kBucketShift,
                  OrderedBits(p.z) >> kBucketShift);
}

// The buckets a coordinate may share with an equal one: its own, and its
// neighbour when it lies near an edge.
int Buckets(float v, int64_t out[2]) {
    const int64_t o = OrderedBits(v);
    // The shift rounds down for negative values too, so low lies between 0 and 255. For o 1027 the
    // bucket is 4 and low is 3, so bucket 3 is added; for 1278 low is 254 and bucket 5 is added.
    const int64_t k = o >> kBucketShift;
    const int64_t low = o - (k << kBucketShift);
    out[0] = k;
    if (low < kEdgeMargin) {
        out[1] = k - 1;
        return 2;
    }
    if (low >= (int64_t{1} << kBucketShift) - kEdgeMargin) {
        out[1] = k + 1;
        return 2;
    }
    return 1;
}

} // namespace

bool PointsEqual(const Point3D& a, const Point3D& b) {
    // The tolerance is relative to the larger value. 1.5f equals its next neighbour but not the
    // one after, so equality does not carry over a chain of points. Zero equals just zero, and a
    // NaN coordinate equals nothing.
    const auto close = [](float u, float v) {
        return std::fabs(u - v) <= std::max(std::fabs(u), std::fabs(v)) * 1e-7f;
    };
    return close(a.x, b.x) && close(a.y, b.y) && close(a.z, b.z);
}

float PointLength(const Point3D& a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}

// ---- Point runs ----------------------------------------------------------------------------

void PointRun::Regrow(size_t front, size_t back) {
    // front and back are 0 or 1 and say where room is wanted. Appending to a full run of 20 points
    // gives 42 places, with the points from place 1 and 21 free behind them. Growing by the run's
    // own length keeps the cost of many pushes low. Borrowed points are copied too, so the run
    // owns its buffer afterwards.
    const size_t count = end_ - begin_;
    const size_t room = std::max<size_t>(count, 16);
    const size_t capacity = count + room * front + room * back + 2;
    if (capacity > std::numeric_limits<uint32_t>::max())
        throw std::length_error("PointRun: too many points");
    auto grown = std::make_unique_for_overwrite<Point3D[]>(capacity);
    const size_t start = front ? room : 1;
    if (count > 0)
        std::copy(data_ + begin_, data_ + end_, grown.get() + start);
    buffer_ = std::move(grown);
    data_ = buffer_.get();
    capacity_ = room_ = static_cast<uint32_t>(capacity);
    begin_ = static_cast<uint32_t>(start);
    end_ = static_cast<uint32_t>(start + count);
}

void PointRun::PushBack(const Point3D& p) {
    if (end_ == room_)
        Regrow(0, 1);
    data_[end_++] = p;
}

void PointRun::PushFront(const Point3D& p) {
    if (begin_ == 0)
        Regrow(1, 0);
    data_[--begin_] = p;
}

void PointRun::Clear() {
    // Goes back to the run's own buffer, which is kept for the next use; borrowed storage is let
    // go.
    data_ = buffer_.get();
    room_ = capacity_;
    // Appending lines are the common case: the room goes to the back.
    begin_ = end_ = std::min<uint32_t>(1, capacity_);
}

void PointRun::Reverse() {
    std::reverse(data_ + begin_, data_ + end_);
}

Point3D* PointRun::Assign(int count) {
    const auto n = static_cast<uint32_t>(std::max(count, 0));
    // One spare place in front keeps a later prepend from regrowing at once.
    if (capacity_ < n + 1) {
        buffer_ = std::make_unique_for_overwrite<Point3D[]>(size_t{n} + 1);
        capacity_ = n + 1;
    }
    data_ = buffer_.get();
    room_ = capacity_;
    begin_ = 1;
    end_ = 1 + n;
    return data_ + begin_;
}

// The storage stays its owner's and has to outlive this use. The room is exactly count, so a first
// push at either end moves the points into a buffer of the run's own.
void PointRun::Borrow(Point3D* storage, int count) {
    data_ = storage;
    room_ = static_cast<uint32_t>(std::max(count, 0));
    begin_ = 0;
    end_ = room_;
}

// ---- Arenas of points -----------------------------------------------------------------------

void PointArena::Reserve(size_t points) {
    if (points == 0)
        return;
    // A block kept by Rewind serves again if it is large enough and not more than about twice the
    // request: 1000 places serve 600, but are replaced for 400 or 1200.
    if (kept_) {
        kept_ = false;
        if (reserved_ >= points && reserved_ / 2 <= points) {
            next_ = blocks_.front().get();
            left_ = reserved_;
            return;
        }
        // Too small, or far too large: it goes before a new one is made.
        blocks_.clear();
        reserved_ = 0;
    }
    if (blocks_.empty())
        reserved_ = points;
    blocks_.push_back(std::make_unique_for_overwrite<Point3D[]>(points));
    next_ = blocks_.back().get();
    left_ = points;
    platform::AdviseLargePages(next_, points * sizeof(Point3D));
}

Point3D* PointArena::Take(size_t count) {
    if (count > left_) {
        blocks_.push_back(std::make_unique_for_overwrite<Point3D[]>(count));
        return blocks_.back().get();
    }
    Point3D* taken = next_;
    next_ += count;
    left_ -= count;
    return taken;
}

void PointArena::Clear() {
    blocks_.clear();
    next_ = nullptr;
    left_ = 0;
    reserved_ = 0;
    kept_ = false;
}

// Keeps the first block for the next Reserve and frees the rest. Lines that borrowed places must
// be finished with them, since the same places are handed out again.
void PointArena::Rewind() {
    if (reserved_ == 0) {
        Clear();
        return;
    }
    blocks_.resize(1);
    next_ = nullptr;
    left_ = 0;
    kept_ = true;
}

// ---- Polylines -----------------------------------------------------------------------------

Polyline_c::Polyline_c(int normals) : normalsKept_(normals) {}

void Polyline_c::AppendPoint(const Point3D& point, const Point3D& normal) {
    // Normals belong to segments, so n points have n - 1 of them; the normal given with the first
    // point is ignored. A total length of -1 marks it as not computed.
    totalLength_ = -1;
    points_.PushBack(point);
    if (normalsKept_ && points_.Count() > 1)
        normals_.PushBack(normal);
}

void Polyline_c::PrependPoint(const Point3D& point, const Point3D& normal) {
    totalLength_ = -1;
    points_.PushFront(point);
    if (normalsKept_ && points_.Count() > 1)
        normals_.PushFront(normal);
}

void Polyline_c::ComputeLengths() {
    totalLength_ = 0;
    lengths_.clear();
    const int n = points_.Count();
    lengths_.reserve(static_cast<size_t>(std::max(n, 0)));
    for (int k = 0; k + 1 < n; ++k) {
        const float length = PointLength(points_[k + 1] - points_[k]);
        lengths_.push_back(length);
        totalLength_ = static_cast<int32_t>(static_cast<float>(totalLength_) + length);
    }
}

void Polyline_c::Draw(const Point3D* offset) const {
    const int width = lineWidth >= 0 ? lineWidth : SGLGetLineWidth();
    const int saved = SGLGetLineWidth();
    SGLSetLineWidth(width);
    if (colour >= 0)
        SGLSetColor(colour);
    if (points_.Count() > 1)
        SGLPolyline(points_.Data(), points_.Count(), offset);
    SGLSetLineWidth(saved);
}

void Polyline_c::Reset() {
    totalLength_ = -1;
    colour = -1;
    lineWidth = -1;
    points_.Clear();
    normals_.Clear();
    lengths_.clear();
}

void Polyline_c::Reverse() {
    points_.Reverse();
    normals_.Reverse();
}

void Polyline_c::TakeFront(const Polyline_c& front, const Point3D& normal) {
    totalLength_ = -1;
    // Pushing in front runs backwards: the joining normal, then front's normals from its last,
    // then its points from its last. Three points put before two give 5 points and 2 + 1 + 1
    // normals.
    const bool normals = normalsKept_ != 0;
    if (normals && points_.Count() > 0 && front.Count() > 0)
        normals_.PushFront(normal);
    for (int k = front.NormalCount() - 1; normals && k >= 0; --k)
        normals_.PushFront(front.Normal(k));
    for (int k = front.Count() - 1; k >= 0; --k)
        points_.PushFront(front.Point(k));
}

void Polyline_c::Assign(int count, int normals, Point3D* storage, Point3D*& points,
                        Point3D*& segmentNormals) {
    totalLength_ = -1;
    normalsKept_ = normals;
    lengths_.clear();
    const int kept = normals && count > 1 ? count - 1 : 0;
    if (storage != nullptr) {
        points_.Borrow(storage, count);
        normals_.Borrow(storage + count, kept);
        points = storage;
        segmentNormals = normals ? storage + count : nullptr;
        return;
    }
    points = points_.Assign(count);
    Point3D* own = normals_.Assign(kept);
    segmentNormals = normals ? own : nullptr;
}

void Polyline_c::SwapContents(Polyline_c& other) {
    // order, slot and the block mark stay, so each line keeps its place in the set while its
    // contents change.
    std::swap(points_, other.points_);
    std::swap(normals_, other.normals_);
    std::swap(lengths_, other.lengths_);
    std::swap(totalLength_, other.totalLength_);
}

// ---- Sets of polylines ---------------------------------------------------------------------

PolylineSet_c::PolylineSet_c(int normals) : normalsKept_(normals) {}

PolylineSet_c::~PolylineSet_c() {
    Clear();
}

template <class F> void PolylineSet_c::ForEachCandidate(const Point3D& p, F&& visit) {
    int64_t bx[2], by[2], bz[2];
    const int nx = Buckets(p.x, bx);
    const int ny = Buckets(p.y, by);
    const int nz = Buckets(p.z, bz);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) {
                auto [first, last] = ends_.equal_range(MixKey(bx[i], by[j], bz[k]));
                for (auto it = first; it != last; ++it)
                    visit(it->second);
            }
}

void PolylineSet_c::IndexEnd(const Point3D& p, Polyline_c* line) {
    ends_.emplace(HomeKey(p), line);
}

// Looks the entry up by the end's coordinates, so it must run before that end changes. A closed
// line can have two entries under one key; one goes per call.
void PolylineSet_c::UnindexEnd(const Point3D& p, Polyline_c* line) {
    auto [first, last] = ends_.equal_range(HomeKey(p));
    for (auto it = first; it != last; ++it) {
        if (it->second == line) {
            ends_.erase(it);
            return;
        }
    }
}

void PolylineSet_c::IndexEnds(Polyline_c* line) {
    IndexEnd(line->First(), line);
    IndexEnd(line->Last(), line);
}

void PolylineSet_c::UnindexEnds(Polyline_c* line) {
    UnindexEnd(line->First(), line);
    UnindexEnd(line->Last(), line);
}

// The lowest order wins, so the result does not depend on how the hash table happens to be
// arranged.
Polyline_c* PolylineSet_c::FindEnd(const Point3D& p, const Polyline_c* skip) {
    Polyline_c* best = nullptr;
    ForEachCandidate(p, [&](Polyline_c* line) {
        if (line == skip || (best != nullptr && line->order >= best->order))
            return;
        if (PointsEqual(p, line->Last()) || PointsEqual(p, line->First()))
            best = line;
    });
    return best;
}

void PolylineSet_c::AddSegment(const Point3D& a, const Point3D& b, const Point3D& normal) {
    // Which ends of a line the segment meets: 1 a at its last point, 2 b at
    // its last, 4 a at its first, 8 b at its first.
    const auto codeOf = [&](const Polyline_c* line) {
        return (PointsEqual(a, line->Last()) ? 1 : 0) | (PointsEqual(b, line->Last()) ? 2 : 0) |
               (PointsEqual(a, line->First()) ? 4 : 0) | (PointsEqual(b, line->First()) ? 8 : 0);
    };
    Polyline_c* match = nullptr;
    int code = 0;
    // The line extended last is tried first and, if it meets the segment, is taken without a
    // search, even over a line of lower order.
    if (hint_ != nullptr) {
        code = codeOf(hint_);
        if (code != 0)
            match = hint_;
    }
    if (match == nullptr) {
        // The first line in the set's order that either end meets.
        const auto visit = [&](Polyline_c* line) {
            if (match != nullptr && line->order >= match->order)
                return;
            const int c = codeOf(line);
            if (c != 0) {
                match = line;
                code = c;
            }
        };
        ForEachCandidate(a, visit);
        ForEachCandidate(b, visit);
    }
    if (match == nullptr) {
        Polyline_c* line = nullptr;
        std::vector<Polyline_c*>& pool = Pool();
        if (!pool.empty()) {
            line = pool.back();
            pool.pop_back();
        } else {
            line = new Polyline_c(normalsKept_);
        }
        line->order = nextOrder_++;
        line->AppendPoint(a, normal);
        line->AppendPoint(b, normal);
        line->slot = lines_.size();
        lines_.push_back(line);
        IndexEnds(line);
        return;
    }
    bool atEnd = true;
    Point3D q = b;
    // The code picks the end to extend and q, the segment's point to be added there. Odd codes
    // fall to the default: a meets the last point and b is appended. Code 9 means the segment
    // closes the line, and b is appended as its last point, equal to its first.
    switch (code) {
    case 2:
    case 6:
    case 10:
    case 14:
        q = a;
        break;
    case 4:
    case 12:
        q = b;
        atEnd = false;
        break;
    case 8:
        q = a;
        atEnd = false;
        break;
    default:
        break;
    }
    // q already is an end of another line, so the two become one and q is not added again. With
    // match A-B-C, other X-Y-Z and a segment from C to Z, match is reversed and the result is
    // X-Y-Z-C-B-A.
    if (Polyline_c* other = FindEnd(q, match)) {
        if (PointsEqual(q, other->Last())) {
            if (atEnd)
                Reverse(match);
            Join(other, match, normal);
        } else {
            if (!atEnd)
                Reverse(match);
            Join(match, other, normal);
        }
        hint_ = nullptr;
        return;
    }
    if (atEnd) {
        UnindexEnd(match->Last(), match);
        match->AppendPoint(q, normal);
        IndexEnd(match->Last(), match);
    } else {
        UnindexEnd(match->First(), match);
        match->PrependPoint(q, normal);
        IndexEnd(match->First(), match);
    }
    hint_ = match;
}

void PolylineSet_c::ReserveLines(size_t count) {
    if (count == 0)
        return;
    lines_.reserve(lines_.size() + count);
    LineBlock block{std::allocator<Polyline_c>().allocate(count), count, 0};
    // Every line of the block is made at once: its pages come in one
    // request rather than a fault each.
    platform::AdviseLargePages(block.lines, count * sizeof(Polyline_c));
    platform::PrefaultPages(block.lines, count * sizeof(Polyline_c));
    blocks_.push_back(block);
}

// The ends are not indexed because the points are still to be written, so AddSegment does not find
// these lines. An arena must outlive the lines it serves.
Polyline_c* PolylineSet_c::AddLine(int count, PointArena* arena, Point3D*& points,
                                   Point3D*& normals) {
    Polyline_c* line = nullptr;
    std::vector<Polyline_c*>& pool = Pool();
    if (!blocks_.empty() && blocks_.back().used < blocks_.back().room) {
        LineBlock& block = blocks_.back();
        line = new (block.lines + block.used++) Polyline_c(normalsKept_);
        line->inBlock_ = true;
    } else if (!pool.empty()) {
        line = pool.back();
        pool.pop_back();
    } else {
        line = new Polyline_c(normalsKept_);
    }
    line->order = nextOrder_++;
    line->slot = lines_.size();
    lines_.push_back(line);
    const size_t room = 2 * static_cast<size_t>(std::max(count, 0));
    Point3D* storage = arena != nullptr && room > 0 ? arena->Take(room) : nullptr;
    line->Assign(count, normalsKept_, storage, points, normals);
    return line;
}

void PolylineSet_c::Reverse(Polyline_c* line) {
    // The two ends swap; the index lists the line under both, so it stays.
    line->Reverse();
}

void PolylineSet_c::Join(Polyline_c* to, Polyline_c* from, const Point3D& normal) {
    // Either line's ends may change below, so both leave the index first. The result keeps the
    // order and slot of `to`.
    UnindexEnds(to);
    UnindexEnds(from);
    if (from->Count() > to->Count()) {
        // The longer line keeps its buffer: the shorter one goes in front of
        // it, and the two lines swap contents so that `to` holds the result.
        from->TakeFront(*to, normal);
        to->SwapContents(*from);
    } else {
        // AppendPoint wants the normal of the segment that leads to the point: the joining normal
        // for the first point of `from`, then its own normals one step behind.
        Point3D current = normal;
        const int n = from->Count();
        const bool normals = normalsKept_ != 0 && from->NormalCount() > 0;
        for (int k = 0; k < n; ++k) {
            to->AppendPoint(from->Point(k), current);
            if (normals && k < from->NormalCount())
                current = from->Normal(k);
        }
    }
    IndexEnds(to);
    RemoveLine(from);
}

void PolylineSet_c::RemoveLine(Polyline_c* line) {
    // A gap now; the list closes up when it is next read.
    if (line->slot < lines_.size() && lines_[line->slot] == line) {
        lines_[line->slot] = nullptr;
        ++gaps_;
    }
    if (hint_ == line)
        hint_ = nullptr;
    Retire(line);
}

void PolylineSet_c::Retire(Polyline_c* line) {
    if (line->inBlock_) {
        // Its room goes with the block.
        line->~Polyline_c();
        return;
    }
    std::vector<Polyline_c*>& pool = Pool();
    if (pool.size() > kPoolKeepLimit) {
        delete line;
        return;
    }
    line->Reset();
    pool.push_back(line);
}

void PolylineSet_c::Compact() const {
    if (gaps_ == 0)
        return;
    size_t kept = 0;
    // Slots are renumbered because RemoveLine finds a line's place by them; the lines stay in the
    // same order.
    for (Polyline_c* line : lines_) {
        if (line == nullptr)
            continue;
        line->slot = kept;
        lines_[kept++] = line;
    }
    lines_.resize(kept);
    gaps_ = 0;
}

void PolylineSet_c::Clear() {
    // Lines go before the blocks, since those in a block are destroyed in its memory.
    for (Polyline_c* line : lines_)
        if (line != nullptr)
            Retire(line);
    lines_.clear();
    for (const LineBlock& block : blocks_)
        std::allocator<Polyline_c>().deallocate(block.lines, block.room);
    blocks_.clear();
    gaps_ = 0;
    ends_.clear();
    hint_ = nullptr;
}

int PolylinePoolCount() {
    return static_cast<int>(Pool().size());
}

void TrimPolylinePool() {
    // Lines made in a block are not pooled, so every line here came from new.
    std::vector<Polyline_c*>& pool = Pool();
    for (Polyline_c* line : pool)
        delete line;
    pool.clear();
    pool.shrink_to_fit();
}
