#include "contour_line_tracer.h"

#include "server/interrupt_holds.h"

#include "platform/large_pages.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

namespace {

// The two vertices (positions in the triangle) of each side: 0-1, 2-0, 1-2.
constexpr int kSideVertex[3][2] = {{0, 1}, {0, 2}, {1, 2}};

// The sides that carry the segment's first and second end, by the vertex
// that lies alone on its side of the level: vertex 0 (0-1, 0-2), vertex 1
// (0-1, 1-2), vertex 2 (0-2, 1-2).
constexpr int kSegmentSides[3][2] = {{0, 1}, {0, 2}, {1, 2}};

// Segments between two releases of the interrupt hold.
constexpr size_t kSegmentsPerHold = 2000;

// Set bits of a word, without asking the processor for an instruction that
// not every x86-64 has.
size_t Ones(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
    return static_cast<size_t>((x * 0x0101010101010101ull) >> 56);
}

Point3D Cross(const Point3D& a, const Point3D& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace

ContourLineTracer::ContourLineTracer(const ContourMesh& mesh, PointArena& arena, size_t most)
    : mesh_(mesh), arena_(arena), listed_(static_cast<size_t>(std::max(mesh.count, 0)) / 64 + 1, 0),
      listedBefore_(listed_.size(), 0) {
    if (most > 0) {
        segments_ = std::make_unique_for_overwrite<Segment[]>(most);
        lineOf_ = std::make_unique_for_overwrite<int32_t[]>(2 * most);
        platform::AdviseLargePages(segments_.get(), most * sizeof(Segment));
        room_ = most;
    }
}

size_t ContourLineTracer::Position(int32_t u) const {
    const size_t word = static_cast<size_t>(u) / 64;
    const uint64_t below = (uint64_t{1} << (static_cast<unsigned>(u) % 64)) - 1;
    return listedBefore_[word] + Ones(listed_[word] & below);
}

bool ContourLineTracer::Listed(int32_t u) const {
    return (listed_[static_cast<size_t>(u) / 64] >> (static_cast<unsigned>(u) % 64)) & 1u;
}

int32_t ContourLineTracer::WaitingEnd(int32_t u, int32_t t, int32_t a, int32_t b) const {
    if (u >= mesh_.count || !Listed(u))
        return -1;
    const size_t position = Position(u);
    const Segment& before = segments_[position];
    // The end of u's segment whose side has t across it, on the same two
    // vertices, and not yet joined.
    const int32_t* tri = mesh_.triangles + 6 * static_cast<size_t>(u);
    int32_t found = -1;
    for (int e = 0; e < 2; ++e) {
        if (before.across[e] != t || before.link[e] >= 0)
            continue;
        const int side = before.side[e];
        const int32_t p = tri[kSideVertex[side][0]];
        const int32_t q = tri[kSideVertex[side][1]];
        if ((p == a && q == b) || (p == b && q == a))
            found = 2 * static_cast<int32_t>(position) + e;
    }
    return found;
}

Point3D ContourLineTracer::Crossing(int32_t a, int32_t b, float level) const {
    // From the lower-numbered vertex, so that the point is the same whichever
    // triangle asks.
    if (b < a)
        std::swap(a, b);
    const float qa = mesh_.values[a];
    const float qb = mesh_.values[b];
    Point3D pa = mesh_.positions[a];
    Point3D pb = mesh_.positions[b];
    pa.z *= mesh_.stretch;
    pb.z *= mesh_.stretch;
    // A vertex on the level is the crossing itself, exactly, whichever edge
    // from it is cut: the line passes through it once.
    if (qa == level)
        return pa;
    if (qb == level)
        return pb;
    const float d = qa - qb;
    const float t = (qa - level) / d;
    return pa - (pa - pb) * t;
}

Point3D ContourLineTracer::Normal(const int32_t* vertex) const {
    Point3D p0 = mesh_.positions[vertex[0]];
    Point3D p1 = mesh_.positions[vertex[1]];
    Point3D p2 = mesh_.positions[vertex[2]];
    p0.z *= mesh_.stretch;
    p1.z *= mesh_.stretch;
    p2.z *= mesh_.stretch;
    const Point3D normal = Cross(p1 - p0, p2 - p0);
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    return length > 0.0f ? normal * (1.0f / length) : Point3D{0, 0, 0};
}

void ContourLineTracer::Join(int32_t to, int32_t from, int32_t joining) {
    // The points of `from` follow those of `to`, after the joining segment.
    Line& a = lines_[static_cast<size_t>(to)];
    Line& b = lines_[static_cast<size_t>(from)];
    a.last = b.last;
    a.segments += joining + b.segments;
    lineOf_[static_cast<size_t>(b.last)] = to;
    b.alive = false;
}

void ContourLineTracer::Trace(float level, const int32_t* crossed, size_t count, PolylineSet_c& set,
                              SigHold& hold) {
    // Every entry is written before it is read: room is taken once for the
    // largest level and neither cleared nor copied.
    if (count > room_) {
        segments_ = std::make_unique_for_overwrite<Segment[]>(count);
        lineOf_ = std::make_unique_for_overwrite<int32_t[]>(2 * count);
        platform::AdviseLargePages(segments_.get(), count * sizeof(Segment));
        room_ = count;
    }
    count_ = count;
    lines_.clear();
    int32_t hint = -1;
    // Which triangles the level crosses, and how many come before each word
    // of them, so that a triangle's place in the list is found at once.
    for (size_t n = 0; n < count; ++n)
        listed_[static_cast<size_t>(crossed[n]) / 64] |=
            uint64_t{1} << (static_cast<unsigned>(crossed[n]) % 64);
    size_t before = 0;
    for (size_t w = 0; w < listed_.size(); ++w) {
        listedBefore_[w] = static_cast<uint32_t>(before);
        before += Ones(listed_[w]);
    }

    for (size_t n = 0; n < count; ++n) {
        const int32_t t = crossed[n];
        const int32_t* tri = mesh_.triangles + 6 * static_cast<size_t>(t);
        const float q0 = mesh_.values[tri[0]];
        const float q1 = mesh_.values[tri[1]];
        const float q2 = mesh_.values[tri[2]];
        // Which vertices lie at or above the level; the one alone on its side
        // decides the two cut sides.
        const int above = (q0 >= level ? 1 : 0) | (q1 >= level ? 2 : 0) | (q2 >= level ? 4 : 0);
        int alone = 0;
        switch (above) {
        case 1:
        case 6:
            alone = 0;
            break;
        case 2:
        case 5:
            alone = 1;
            break;
        case 3:
        case 4:
            alone = 2;
            break;
        default:
            // Not crossed after all: nothing may join this entry.
            segments_[n].across[0] = segments_[n].across[1] = -1;
            continue;
        }
        const auto k = static_cast<int32_t>(n);
        Segment& segment = segments_[n];
        int32_t waiting[2] = {-1, -1};
        for (int e = 0; e < 2; ++e) {
            const int side = kSegmentSides[alone][e];
            const int32_t a = tri[kSideVertex[side][0]];
            const int32_t b = tri[kSideVertex[side][1]];
            const int32_t u = tri[3 + side];
            const int32_t end = 2 * k + e;
            segment.link[e] = -1;
            segment.across[e] = u;
            segment.side[e] = static_cast<int8_t>(side);
            const int32_t other = u >= 0 && u < t ? WaitingEnd(u, t, a, b) : -1;
            if (other >= 0) {
                // The triangle across came first, and its segment ends on
                // this side: the point is shared and the two ends joined.
                Segment& before = segments_[static_cast<size_t>(other / 2)];
                waiting[e] = other;
                segment.link[e] = other;
                before.link[other % 2] = end;
                segment.end[e] = before.end[other % 2];
            } else {
                segment.end[e] = Crossing(a, b, level);
            }
        }
        segment.normal = Normal(tri);
        segment.atVertex = mesh_.values[tri[alone]] == level;
        // A segment with both ends at the vertex adds no point to its line.
        const int32_t adds = segment.atVertex ? 0 : 1;

        // Join as a polyline set joins a segment a-b by its ends: the line
        // the hint names when it meets either end, else the oldest line that
        // meets one; a line meeting the other end as well is merged in.
        const int32_t wa = waiting[0];
        const int32_t wb = waiting[1];
        const int32_t lineA = wa >= 0 ? lineOf_[static_cast<size_t>(wa)] : -1;
        const int32_t lineB = wb >= 0 ? lineOf_[static_cast<size_t>(wb)] : -1;
        int32_t match = -1;
        if (hint >= 0 && (hint == lineA || hint == lineB))
            match = hint;
        else if (lineA >= 0 && (lineB < 0 || lineA < lineB))
            match = lineA;
        else
            match = lineB;
        if (match < 0) {
            const auto line = static_cast<int32_t>(lines_.size());
            lines_.push_back({2 * k, 2 * k + 1, adds, true});
            lineOf_[static_cast<size_t>(2 * k)] = line;
            lineOf_[static_cast<size_t>(2 * k + 1)] = line;
        } else {
            Line& m = lines_[static_cast<size_t>(match)];
            const int code = (wa >= 0 && wa == m.last ? 1 : 0) | (wb >= 0 && wb == m.last ? 2 : 0) |
                             (wa >= 0 && wa == m.first ? 4 : 0) |
                             (wb >= 0 && wb == m.first ? 8 : 0);
            // The end of the segment that is added, and where.
            int q = 1;
            bool atEnd = true;
            switch (code) {
            case 2:
            case 6:
            case 10:
            case 14:
                q = 0;
                break;
            case 4:
            case 12:
                atEnd = false;
                break;
            case 8:
                q = 0;
                atEnd = false;
                break;
            default:
                break;
            }
            const int32_t wq = waiting[q];
            int32_t other = wq >= 0 ? lineOf_[static_cast<size_t>(wq)] : -1;
            if (other == match)
                other = -1;
            if (other >= 0) {
                if (wq == lines_[static_cast<size_t>(other)].last) {
                    if (atEnd)
                        std::swap(m.first, m.last);
                    Join(other, match, adds);
                } else {
                    if (!atEnd)
                        std::swap(m.first, m.last);
                    Join(match, other, adds);
                }
                hint = -1;
            } else {
                const int32_t added = 2 * k + q;
                (atEnd ? m.last : m.first) = added;
                m.segments += adds;
                lineOf_[static_cast<size_t>(added)] = match;
                hint = match;
            }
        }
        if ((n + 1) % kSegmentsPerHold == 0) {
            SigRelease(hold);
            hold.Hold();
        }
    }
    for (size_t n = 0; n < count; ++n)
        listed_[static_cast<size_t>(crossed[n]) / 64] = 0;
    Write(set);
}

void ContourLineTracer::Write(PolylineSet_c& set) {
    // The lines are made in the order they were begun; their points are
    // written by following several lines at once, so that the reads of
    // segments scattered in memory overlap.
    size_t next = 0;
    size_t alive = 0;
    for (const Line& line : lines_)
        alive += line.alive ? 1 : 0;
    set.ReserveLines(alive);
    const auto start = [&](Walk& walk) {
        while (next < lines_.size() && !lines_[next].alive)
            ++next;
        if (next == lines_.size())
            return false;
        const Line& line = lines_[next++];
        walk.end = line.first;
        walk.last = line.last;
        walk.steps = 0;
        set.AddLine(line.segments + 1, &arena_, walk.points, walk.normals);
        walk.full = walk.points + line.segments + 1;
        *walk.points++ = segments_[static_cast<size_t>(walk.end / 2)].end[walk.end % 2];
        return true;
    };
    constexpr size_t kLanes = 8;
    Walk lanes[kLanes];
    size_t active = 0;
    while (active < kLanes && start(lanes[active]))
        ++active;
    const auto limit = static_cast<int32_t>(count_) + 1;
    while (active > 0) {
        for (size_t k = 0; k < active;) {
            Walk& walk = lanes[k];
            // One step: the far end of the current segment, then across to
            // the segment joined there.
            const Segment& segment = segments_[static_cast<size_t>(walk.end / 2)];
            const int32_t far = walk.end ^ 1;
            if (!segment.atVertex && walk.points != walk.full) {
                *walk.points++ = segment.end[far % 2];
                if (walk.normals != nullptr)
                    *walk.normals++ = segment.normal;
            }
            walk.end = segment.link[far % 2];
            if (far == walk.last || walk.end < 0 || ++walk.steps > limit) {
                // Done: the lane takes the next line, or the last lane's.
                if (!start(walk))
                    walk = lanes[--active];
                continue;
            }
            ++k;
        }
    }
}
