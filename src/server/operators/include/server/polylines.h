#pragma once

// Polylines: contour segments found one triangle at a time, joined into as
// few line strips as possible as they arrive. A segment whose end equals the
// first or last point of a line extends it; one that meets two lines merges
// them. Lines keep one normal per segment for the label placement, and spare
// lines are pooled between builds so that their buffers are reused.
// Main thread only.

#include "link/field_range.h"
#include "sgl/sgl.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// A point of the scene: three floats.
using Point3D = SGLPoint3;

// Two points are equal when each coordinate differs by at most
// max(|a|, |b|) x 1e-7.
bool PointsEqual(const Point3D& a, const Point3D& b);
inline Point3D operator+(const Point3D& a, const Point3D& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Point3D operator-(const Point3D& a, const Point3D& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Point3D operator*(const Point3D& a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}
float PointLength(const Point3D& a);

// The point that stands for "no point" (the "not set" marker in all three).
inline constexpr Point3D kNoPoint = {kUnsetFloat, kUnsetFloat, kUnsetFloat};

// A sequence of points kept contiguous, with room at both ends so that
// appending and prepending both cost constant time on average: the buffer
// doubles when an end runs out of room, and new room is never cleared. A
// run may also use points stored elsewhere (Borrow); it copies them into a
// buffer of its own before it grows.
class PointRun {
public:
    void PushBack(const Point3D& p);
    void PushFront(const Point3D& p);
    // Empties the run (and ends a borrowing); its own buffer is kept.
    void Clear();
    void Reverse();
    // Empties the run and gives it exactly `count` points of its own, to be
    // written through the returned pointer.
    Point3D* Assign(int count);
    // Uses the `count` points at `storage`, which must stay while the run
    // uses them.
    void Borrow(Point3D* storage, int count);
    int Count() const { return static_cast<int>(end_ - begin_); }
    const Point3D* Data() const { return data_ + begin_; }
    const Point3D& operator[](int k) const { return data_[begin_ + static_cast<size_t>(k)]; }
    const Point3D& Front() const { return data_[begin_]; }
    const Point3D& Back() const { return data_[end_ - 1]; }

private:
    void Regrow(size_t front, size_t back);
    std::unique_ptr<Point3D[]> buffer_;
    // The points in use: the own buffer or borrowed storage of `room_`.
    Point3D* data_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t room_ = 0;
    uint32_t begin_ = 0;
    uint32_t end_ = 0;
};

// Room for the points of many lines in a few large blocks, handed out in
// order and given back all at once. Lines take their points from it instead
// of buffers of their own (Polyline_c::Assign); the arena must outlive them.
class PointArena {
public:
    // Sets aside one block for `points` points. Right after a Rewind the
    // kept block serves instead when it holds them and is at most twice as
    // large as asked.
    void Reserve(size_t points);
    // `count` contiguous points; from a block of their own when the reserve
    // has too little room left.
    Point3D* Take(size_t count);
    // Frees every block.
    void Clear();
    // Takes back every point handed out, keeping the first reserved block
    // (its pages stay present) for the next Reserve; frees the others.
    void Rewind();

private:
    std::vector<std::unique_ptr<Point3D[]>> blocks_;
    Point3D* next_ = nullptr;
    size_t left_ = 0;
    // The room of blocks_[0] when it was reserved, and whether it is kept
    // by a Rewind and not yet reserved again.
    size_t reserved_ = 0;
    bool kept_ = false;
};

class Polyline_c {
public:
    explicit Polyline_c(int normals);

    void AppendPoint(const Point3D& point, const Point3D& normal);
    void PrependPoint(const Point3D& point, const Point3D& normal);
    // Segment lengths and their running total, truncated to a whole number
    // after each segment.
    void ComputeLengths();
    // Looks for a stretch of path length width from the start index on that
    // is straight enough (chord x straightness >= path length). On the first
    // attempt the straightest stretch is taken when none is straight enough.
    // Returns 1 with the span's ends and mean normal, moving start on.
    int FindLabelSpan(int& start, Point3D& a, Point3D& b, Point3D& normal, float width,
                      float straightness, int firstAttempt) const;
    // Draws the line strip shifted by the offset in its own colour and width
    // (when set).
    void Draw(const Point3D* offset) const;
    // Back to empty, as a pooled line is kept.
    void Reset();
    void Reverse();
    // Puts the points of `front` (and its normals, joined to this line's by
    // `normal`) before this line's own; the points are not copied twice.
    void TakeFront(const Polyline_c& front, const Point3D& normal);
    void SwapContents(Polyline_c& other);
    // Replaces the contents with `count` points and, when `normals` is set,
    // count - 1 normals, written by the caller through the two pointers.
    // With `storage` the line uses that room for them (2 x count points)
    // instead of buffers of its own, until it is reset.
    void Assign(int count, int normals, Point3D* storage, Point3D*& points,
                Point3D*& segmentNormals);

    int Count() const { return points_.Count(); }
    const Point3D& Point(int k) const { return points_[k]; }
    const Point3D* Points() const { return points_.Data(); }
    const Point3D& Normal(int k) const { return normals_[k]; }
    int NormalCount() const { return normals_.Count(); }
    const Point3D& First() const { return points_.Front(); }
    const Point3D& Last() const { return points_.Back(); }
    int32_t TotalLength() const { return totalLength_; }
    const std::vector<float>& SegmentLengths() const { return lengths_; }

    int32_t colour = -1;
    int32_t lineWidth = -1;
    // Creation order within its set; the order of the set's list.
    uint64_t order = 0;
    // Where the line stands in its set's list.
    size_t slot = 0;

private:
    friend class PolylineSet_c;
    // Made in a block of its set (PolylineSet_c::ReserveLines): destroyed in
    // place when retired, never pooled or deleted on its own.
    bool inBlock_ = false;
    int32_t totalLength_ = -1;
    int32_t normalsKept_;
    PointRun points_;
    std::vector<float> lengths_;
    PointRun normals_;
};

class PolylineSet_c {
public:
    explicit PolylineSet_c(int normals);
    virtual ~PolylineSet_c();
    PolylineSet_c(const PolylineSet_c&) = delete;
    PolylineSet_c& operator=(const PolylineSet_c&) = delete;

    // Joins the segment a-b, with the normal of its triangle, into the set.
    void AddSegment(const Point3D& a, const Point3D& b, const Point3D& normal);
    // Appends a finished line of `count` points, taken from the pool when it
    // has one; the caller writes its points and normals (Polyline_c::Assign),
    // which are kept in `arena` when one is given. Such a line is not joined
    // with segments added later.
    Polyline_c* AddLine(int count, PointArena* arena, Point3D*& points, Point3D*& normals);
    // Room for `count` more lines added whole, made in one block instead of
    // one allocation each; the block goes when the set is cleared.
    void ReserveLines(size_t count);
    // Returns every line to the pool (or destroys it when the pool is full).
    void Clear();

    int Count() const {
        Compact();
        return static_cast<int>(lines_.size());
    }
    Polyline_c* Line(int k) const {
        Compact();
        return lines_[static_cast<size_t>(k)];
    }

private:
    // Appends the points of `from` to `to` and retires `from`.
    void Join(Polyline_c* to, Polyline_c* from, const Point3D& normal);
    // Reverses the points and normals of a line in place.
    void Reverse(Polyline_c* line);
    void Retire(Polyline_c* line);
    // The lowest-ordered line (other than `skip`) with an end equal to p,
    // at or after `from` in the set's order.
    Polyline_c* FindEnd(const Point3D& p, const Polyline_c* skip);
    // End index: every line is listed under the keys of its two ends, so that
    // a new point finds the lines it may continue without a full scan.
    void IndexEnd(const Point3D& p, Polyline_c* line);
    void UnindexEnd(const Point3D& p, Polyline_c* line);
    void IndexEnds(Polyline_c* line);
    void UnindexEnds(Polyline_c* line);
    void RemoveLine(Polyline_c* line);
    template <class F> void ForEachCandidate(const Point3D& p, F&& visit);
    // Closes the gaps that merged lines left in the list, keeping its order.
    void Compact() const;

    int32_t normalsKept_;
    Polyline_c* hint_ = nullptr;
    mutable std::vector<Polyline_c*> lines_;
    mutable size_t gaps_ = 0;
    std::unordered_multimap<uint64_t, Polyline_c*> ends_;
    uint64_t nextOrder_ = 0;
    // Blocks of lines added whole: each holds `room` lines, the first
    // `used` of them made.
    struct LineBlock {
        Polyline_c* lines;
        size_t room;
        size_t used;
    };
    std::vector<LineBlock> blocks_;
};

// The pool of spare lines (at most 51 are kept).
int PolylinePoolCount();
// Destroys every pooled line; the contour list does this when it goes.
void TrimPolylinePool();
