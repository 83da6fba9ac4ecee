// Marching-cubes isosurfaces of regular grids with shared vertices. Every
// cell edge the surface crosses gets one vertex, used by the triangles of
// the up to four cells around it. The walk goes over the K layers twice, each
// time with a window of two classified layers: the first pass counts the
// vertices and triangles of every layer and row, so that the result is
// allocated once at its size and every layer knows where its vertices and
// triangles go; the second computes them straight into the result, passing
// over the rows that hold nothing. The working memory is the window and a
// byte per row, not a copy of the grid. Large grids are cut into slabs
// of layers that helper threads walk beside the main thread.
//
// The vertices of layer k are first the crossing I and J edges of its points
// (row by row: a row's I edges, then its J edges), then the crossing K edges
// from layer k to layer k + 1. The triangles of cell layer k follow those of
// the layers below it, row by row and cell by cell.

#include "server/isosurface_extract.h"

#include "server/accounted_vector.h"
#include "server/interrupt_holds.h"
#include "server/written_block.h"
#include "ssclib/nanq.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

// ---- Results --------------------------------------------------------------------------------

namespace {

// Arrays inside one block start on a cache line.
constexpr size_t kLine = 64;

size_t RoundUp(size_t n, size_t to) {
    return (n + to - 1) / to * to;
}

} // namespace

IsoData_c::IsoData_c(int32_t vertices, int32_t triangles)
    : isoValue(std::nanf("")), vertexCount(vertices > 0 ? vertices : 0),
      triangleCount(triangles > 0 ? triangles : 0) {
    // The vertices, the normals and the triangles share one block.
    const size_t points = RoundUp(static_cast<size_t>(vertexCount) * 3 * sizeof(float), kLine);
    WrittenBlock block(2 * points + static_cast<size_t>(triangleCount) * sizeof(IsoTriangle),
                       WrittenBlock::kLargeResult);
    this->vertices = reinterpret_cast<float*>(block.data());
    normals = reinterpret_cast<float*>(block.data() + points);
    this->triangles = reinterpret_cast<IsoTriangle*>(block.data() + 2 * points);
    block_ = block.release();
}

IsoData_c::~IsoData_c() {
    MLfree(block_);
}

namespace {

// ---- Inputs ---------------------------------------------------------------------------------

// Corner flag bits.
constexpr uint8_t kAbove = 1;
constexpr uint8_t kInvalid = 2;
constexpr uint8_t kClass = kAbove | kInvalid;
// The point's gradient is in the window.
constexpr uint8_t kGradient = 4;

// The edges that meet at each corner, as a mask.
constexpr uint16_t kCornerEdges[8] = {
    (1 << 0) | (1 << 3) | (1 << 8),  (1 << 0) | (1 << 1) | (1 << 9),
    (1 << 1) | (1 << 2) | (1 << 11), (1 << 2) | (1 << 3) | (1 << 10),
    (1 << 4) | (1 << 7) | (1 << 8),  (1 << 4) | (1 << 5) | (1 << 9),
    (1 << 5) | (1 << 6) | (1 << 11), (1 << 6) | (1 << 7) | (1 << 10),
};

// Cells a helper thread is worth starting for.
constexpr int64_t kCellsPerThread = 1 << 21;
// Slabs per thread, so that a surface crowded into a few layers still
// spreads over every thread.
constexpr int kSlabsPerThread = 4;

int threadSetting = 0;

// Element strides of a container of ordering 3 or 4.
struct Strides {
    int64_t i, j, k;
};

Strides StridesOf(const DataContainXD_c& c) {
    switch (c.ordering) {
    case DataOrderIJK:
        return {1, c.nx, static_cast<int64_t>(c.nx) * c.ny};
    case DataOrderJIK:
        return {c.ny, 1, static_cast<int64_t>(c.nx) * c.ny};
    default:
        DataContainBadOrder(c.ordering, __LINE__);
    }
}

// What every pass and thread reads.
struct GridInput {
    int ni, nj, nk;
    float iso;
    const DataPoint* points;
    const float* values;
    Strides ps, vs;
    const ISOCase* cases;

    float Value(int i, int j, int k) const { return values[i * vs.i + j * vs.j + k * vs.k]; }
    const DataPoint& Point(int i, int j, int k) const {
        return points[i * ps.i + j * ps.j + k * ps.k];
    }
};

// Where a row of flags changes: the flags at its ends, the first point whose
// flag differs from the first one (ni when none) and the last point whose
// flag differs from the last one (-1 when none).
struct RowSpan {
    uint8_t head, tail;
    int32_t firstChange, lastChange;
};

// The points [lo, hi) of a row at which a set of rows can differ from one
// another or within themselves: outside it every row keeps the flag of its
// nearer end, and those agree.
struct PointRange {
    int32_t lo, hi;
};

template <int N> PointRange Spread(const RowSpan* const (&rows)[N], int ni) {
    bool sameHead = true, sameTail = true;
    int32_t lo = rows[0]->firstChange, hi = rows[0]->lastChange;
    for (int r = 1; r < N; ++r) {
        sameHead = sameHead && rows[r]->head == rows[0]->head;
        sameTail = sameTail && rows[r]->tail == rows[0]->tail;
        lo = std::min(lo, rows[r]->firstChange);
        hi = std::max(hi, rows[r]->lastChange);
    }
    return {sameHead ? lo : 0, sameTail ? hi + 1 : ni};
}

// The flag of a value: 1 for a valid value at or above the iso value, 2 for
// an invalid one.
inline uint8_t Flag(float value, float iso) {
    const uint8_t valid = !NANQ_c::IsMissing(value);
    return static_cast<uint8_t>((valid & (value >= iso)) | ((valid ^ 1) << 1));
}

// Flags a row of values (contiguous, or a given stride apart); answers
// whether all flags are the same.
bool ClassifyRow(const float* v, int n, float iso, uint8_t* row) {
    uint8_t any = 0, all = kClass;
    for (int i = 0; i < n; ++i) {
        const uint8_t flag = Flag(v[i], iso);
        row[i] = flag;
        any = static_cast<uint8_t>(any | flag);
        all = static_cast<uint8_t>(all & flag);
    }
    return any == all;
}

bool ClassifyRow(const float* v, int64_t stride, int n, float iso, uint8_t* row) {
    uint8_t any = 0, all = kClass;
    for (int i = 0; i < n; ++i) {
        const uint8_t flag = Flag(v[i * stride], iso);
        row[i] = flag;
        any = static_cast<uint8_t>(any | flag);
        all = static_cast<uint8_t>(all & flag);
    }
    return any == all;
}

inline bool Crosses(uint8_t a, uint8_t b) {
    return !((a | b) & kInvalid) && ((a ^ b) & kAbove);
}

void Normalise(const DataPoint& in, float out[3]) {
    const float length = std::sqrt(in.x * in.x + in.y * in.y + in.z * in.z);
    if (length > 0.0f) {
        out[0] = in.x / length;
        out[1] = in.y / length;
        out[2] = in.z / length;
    } else {
        out[0] = out[1] = out[2] = 0.0f;
    }
}

// What the first pass finds in layer k: the crossing I and J edges of its
// points, its crossing K edges and the triangles of its cells (at most: a
// triangle whose corners meet is left out only when it is made).
struct LayerCount {
    int64_t planeVertices = 0;
    int64_t upVertices = 0;
    int64_t triangles = 0;
};

// What the first pass finds in one row of a layer, for the second to pass
// over what holds nothing, in one byte a row (every page of work storage
// touched costs): whether the row is all of one flag, and which, and whether
// it holds crossing edges of Plane or Up or triangles of Cells.
using RowNote = uint8_t;
constexpr RowNote kRowFlag = kClass;
constexpr RowNote kRowUniform = 4;
constexpr RowNote kRowPlane = 8;
constexpr RowNote kRowUp = 16;
constexpr RowNote kRowCells = 32;

// Where layer k's vertices and triangles start in the result.
struct LayerStart {
    int64_t vertex = 0;
    int64_t triangle = 0;
};

// ---- One thread's window --------------------------------------------------------------------

// Elements left unset (the walk writes every element before it reads it),
// inside a window's block.
template <class T> class WorkArray {
public:
    void Place(char* at) { at_ = reinterpret_cast<T*>(at); }
    T* data() const { return at_; }
    T& operator[](size_t n) const { return at_[n]; }

private:
    T* at_ = nullptr;
};

// Such elements in a block of their own.
template <class T> class WorkBlock : public WorkArray<T> {
public:
    void Allocate(size_t n) {
        block_ = WrittenBlock(n * sizeof(T), WrittenBlock::kLargeWork);
        this->Place(block_.data());
    }

private:
    WrittenBlock block_;
};

// Two layers of flags, row spans, edge vertex numbers (I, J and K edge of
// every point) and gradients, in one block; and the iso points of the first
// plane of the next slab, which the top cells of a slab use but do not own.
struct Window {
    explicit Window(const GridInput& in) {
        const size_t layer = static_cast<size_t>(in.ni) * static_cast<size_t>(in.nj);
        const size_t sizes[4] = {
            RoundUp(layer, kLine), RoundUp(static_cast<size_t>(in.nj) * sizeof(RowSpan), kLine),
            RoundUp(3 * layer * sizeof(int32_t), kLine), RoundUp(layer * sizeof(DataPoint), kLine)};
        const size_t slot = sizes[0] + sizes[1] + sizes[2] + sizes[3];
        block_ = WrittenBlock(2 * slot, WrittenBlock::kLargeWork);
        for (int s = 0; s < 2; ++s) {
            char* at = block_.data() + s * slot;
            flags[s].Place(at);
            spans[s].Place(at += sizes[0]);
            ids[s].Place(at += sizes[1]);
            gradients[s].Place(at + sizes[2]);
        }
    }
    WorkArray<uint8_t> flags[2];
    WorkArray<RowSpan> spans[2];
    WorkArray<int32_t> ids[2];
    WorkArray<DataPoint> gradients[2];
    WorkBlock<DataPoint> boundary;

private:
    WrittenBlock block_;
};

// The walk of one slab of layers [first, end) in one window. Counting, it
// fills the counts of the slab's layers and rows; emitting, it writes the
// slab's vertices and triangles into the result at the layers' starts,
// passing over the rows that hold none, and answers how many triangles it
// wrote.
class SlabWalk {
public:
    SlabWalk(const GridInput& in, Window& window, RowNote* rows, int first, int end)
        : in_(in), w_(window), rows_(rows), first_(first), end_(end) {}

    // Runs the pass; checkpoint() after every layer, and the walk stops
    // when it answers false.
    template <class Checkpoint> void Count(LayerCount* counts, Checkpoint checkpoint) {
        counts_ = counts;
        Walk<false>(checkpoint);
    }
    template <class Checkpoint>
    int64_t Emit(const LayerStart* starts, LayerCount* counts, IsoData_c* out,
                 Checkpoint checkpoint) {
        starts_ = starts;
        counts_ = counts;
        out_ = out;
        written_ = 0;
        triangleAt_ = starts[first_].triangle;
        boundaryBase_ = INT64_MAX;
        Walk<true>(checkpoint);
        return written_;
    }

private:
    template <bool Emitting, class Checkpoint> void Walk(Checkpoint checkpoint) {
        int lower = 0;
        Classify<Emitting>(first_, lower);
        Plane<Emitting>(first_, lower, true);
        for (int k = first_; k < end_ && k + 1 < in_.nk; ++k) {
            const int upper = 1 - lower;
            Classify<Emitting>(k + 1, upper);
            // The next slab's first plane is its own to count and make; the
            // top cells here only number its vertices and look at them.
            if (Emitting || k + 1 < end_)
                Plane<Emitting>(k + 1, upper, k + 1 < end_);
            Up<Emitting>(k, lower, upper);
            Cells<Emitting>(k, lower, upper);
            lower = upper;
            if (!checkpoint())
                return;
        }
    }

    // ---- Classification.

    // Flags layer k into a window slot. The second pass knows the rows from
    // the first: a row of one flag is set without reading its values.
    template <bool Emitting> void Classify(int k, int slot) {
        const int ni = in_.ni;
        uint8_t* flags = w_.flags[slot].data();
        RowSpan* spans = w_.spans[slot].data();
        RowNote* rows = rows_ + static_cast<int64_t>(k) * in_.nj;
        for (int j = 0; j < in_.nj; ++j) {
            uint8_t* row = flags + static_cast<int64_t>(j) * ni;
            RowSpan& span = spans[j];
            if (Emitting && (rows[j] & kRowUniform)) {
                const uint8_t flag = rows[j] & kRowFlag;
                std::memset(row, flag, static_cast<size_t>(ni));
                span = {flag, flag, ni, -1};
                continue;
            }
            const float* v = in_.values + j * in_.vs.j + k * in_.vs.k;
            const bool same = in_.vs.i == 1 ? ClassifyRow(v, ni, in_.iso, row)
                                            : ClassifyRow(v, in_.vs.i, ni, in_.iso, row);
            span.head = row[0];
            span.tail = row[ni - 1];
            if (same) {
                span.firstChange = ni;
                span.lastChange = -1;
            } else {
                int i = 0;
                while (row[i] == span.head)
                    ++i;
                span.firstChange = i;
                i = ni - 1;
                while (row[i] == span.tail)
                    --i;
                span.lastChange = i;
            }
            // The next slab's first layer is that slab's to note.
            if (!Emitting && k < end_)
                rows[j] = same ? static_cast<RowNote>(kRowUniform | span.head) : 0;
        }
    }

    // ---- Vertices.

    // The central-difference gradient at (i, j, k), unit length, pointing
    // towards lower values when the iso value is above 0.
    DataPoint ISOGradient(int i, int j, int k) const {
        const int at[3] = {i, j, k};
        const int count[3] = {in_.ni, in_.nj, in_.nk};
        float g[3];
        for (int d = 0; d < 3; ++d) {
            int lo[3] = {i, j, k};
            int hi[3] = {i, j, k};
            if (at[d] > 0) {
                lo[d] = at[d] - 1;
                if (NANQ_c::IsMissing(in_.Value(lo[0], lo[1], lo[2])))
                    lo[d] = at[d];
            }
            if (at[d] + 1 < count[d]) {
                hi[d] = at[d] + 1;
                if (NANQ_c::IsMissing(in_.Value(hi[0], hi[1], hi[2])))
                    hi[d] = at[d];
            }
            const DataPoint& a = in_.Point(lo[0], lo[1], lo[2]);
            const DataPoint& b = in_.Point(hi[0], hi[1], hi[2]);
            const float delta = d == 0 ? b.x - a.x : d == 1 ? b.y - a.y : b.z - a.z;
            g[d] = delta != 0.0f
                       ? (in_.Value(hi[0], hi[1], hi[2]) - in_.Value(lo[0], lo[1], lo[2])) / delta
                       : 0.0f;
        }
        const float length = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
        DataPoint result{0.0f, 0.0f, 0.0f};
        if (length > 0.0f) {
            const float scale = (in_.iso > 0.0f ? -1.0f : 1.0f) / length;
            result = {g[0] * scale, g[1] * scale, g[2] * scale};
        }
        return result;
    }

    // The gradient of a point of a window layer, computed once.
    const DataPoint& GradientAt(int slot, int i, int j, int k) {
        const int64_t cell = static_cast<int64_t>(j) * in_.ni + i;
        uint8_t& flag = w_.flags[slot][static_cast<size_t>(cell)];
        DataPoint& gradient = w_.gradients[slot][static_cast<size_t>(cell)];
        if (!(flag & kGradient)) {
            gradient = ISOGradient(i, j, k);
            flag = static_cast<uint8_t>(flag | kGradient);
        }
        return gradient;
    }

    // The iso point of the crossing edge from (i, j, k) to (i2, j2, k2).
    float EdgePoint(int i, int j, int k, int i2, int j2, int k2, DataPoint& point) const {
        const float va = in_.Value(i, j, k);
        const float vb = in_.Value(i2, j2, k2);
        const float t = vb != va ? std::fabs((in_.iso - va) / (vb - va)) : 0.0f;
        const DataPoint& pa = in_.Point(i, j, k);
        const DataPoint& pb = in_.Point(i2, j2, k2);
        point = {pa.x + (pb.x - pa.x) * t, pa.y + (pb.y - pa.y) * t, pa.z + (pb.z - pa.z) * t};
        return t;
    }

    // Writes vertex `id`: the edge's iso point and its normal, the gradients
    // of its ends interpolated and made unit length (zero stays zero).
    void EmitVertex(int64_t id, int slot, int far, int i, int j, int k, int i2, int j2, int k2) {
        DataPoint point;
        const float t = EdgePoint(i, j, k, i2, j2, k2, point);
        float* p = out_->vertices + 3 * id;
        p[0] = point.x;
        p[1] = point.y;
        p[2] = point.z;
        const DataPoint ga = GradientAt(slot, i, j, k);
        const DataPoint& gb = GradientAt(far, i2, j2, k2);
        Normalise({ga.x + (gb.x - ga.x) * t, ga.y + (gb.y - ga.y) * t, ga.z + (gb.z - ga.z) * t},
                  out_->normals + 3 * id);
    }

    // The I and J edges of layer k: counted, or numbered and made (owned),
    // or numbered with their points kept for the slab's top cells (the next
    // slab's).
    template <bool Emitting> void Plane(int k, int slot, bool owned) {
        const int ni = in_.ni, nj = in_.nj;
        const uint8_t* flags = w_.flags[slot].data();
        const RowSpan* spans = w_.spans[slot].data();
        int32_t* ids = w_.ids[slot].data();
        int64_t next = 0;
        int64_t base = 0;
        if constexpr (Emitting) {
            base = starts_[k].vertex;
            if (!owned)
                boundaryBase_ = base;
        }
        RowNote* rows = rows_ + static_cast<int64_t>(k) * nj;
        for (int j = 0; j < nj; ++j) {
            if (Emitting && !(rows[j] & kRowPlane))
                continue;
            const int64_t before = next;
            const uint8_t* row = flags + static_cast<int64_t>(j) * ni;
            const RowSpan& span = spans[j];
            if (span.lastChange >= 0) {
                const int from = std::max(span.firstChange - 1, 0);
                const int to = std::min(span.lastChange, ni - 2);
                for (int i = from; i <= to; ++i) {
                    if (!Crosses(row[i], row[i + 1]))
                        continue;
                    if constexpr (Emitting)
                        PlaneVertex(ids, slot, owned, base + next, i, j, k, i + 1, j, 0);
                    ++next;
                }
            }
            if (j + 1 < nj) {
                const uint8_t* above = row + ni;
                const RowSpan* pair[2] = {&span, &spans[j + 1]};
                const PointRange range = Spread(pair, ni);
                for (int i = range.lo; i < range.hi; ++i) {
                    if (!Crosses(row[i], above[i]))
                        continue;
                    if constexpr (Emitting)
                        PlaneVertex(ids, slot, owned, base + next, i, j, k, i, j + 1, 1);
                    ++next;
                }
            }
            if (!Emitting && next > before)
                rows[j] = static_cast<RowNote>(rows[j] | kRowPlane);
        }
        if constexpr (!Emitting)
            counts_[k].planeVertices = next;
    }

    void PlaneVertex(int32_t* ids, int slot, bool owned, int64_t id, int i, int j, int k, int i2,
                     int j2, int direction) {
        ids[3 * (static_cast<int64_t>(j) * in_.ni + i) + direction] = static_cast<int32_t>(id);
        if (owned) {
            EmitVertex(id, slot, slot, i, j, k, i2, j2, k);
        } else {
            DataPoint point;
            EdgePoint(i, j, k, i2, j2, k, point);
            w_.boundary[static_cast<size_t>(id - boundaryBase_)] = point;
        }
    }

    // The K edges from layer k to layer k + 1.
    template <bool Emitting> void Up(int k, int lower, int upper) {
        const int ni = in_.ni, nj = in_.nj;
        const uint8_t* low = w_.flags[lower].data();
        const uint8_t* high = w_.flags[upper].data();
        int32_t* ids = w_.ids[lower].data();
        int64_t next = 0;
        int64_t base = 0;
        if constexpr (Emitting)
            base = starts_[k].vertex + counts_[k].planeVertices;
        RowNote* rows = rows_ + static_cast<int64_t>(k) * nj;
        for (int j = 0; j < nj; ++j) {
            if (Emitting && !(rows[j] & kRowUp))
                continue;
            const int64_t before = next;
            const RowSpan* pair[2] = {&w_.spans[lower][static_cast<size_t>(j)],
                                      &w_.spans[upper][static_cast<size_t>(j)]};
            const PointRange range = Spread(pair, ni);
            const uint8_t* a = low + static_cast<int64_t>(j) * ni;
            const uint8_t* b = high + static_cast<int64_t>(j) * ni;
            for (int i = range.lo; i < range.hi; ++i) {
                if (!Crosses(a[i], b[i]))
                    continue;
                if constexpr (Emitting) {
                    const int64_t id = base + next;
                    ids[3 * (static_cast<int64_t>(j) * ni + i) + 2] = static_cast<int32_t>(id);
                    EmitVertex(id, lower, upper, i, j, k, i, j, k + 1);
                }
                ++next;
            }
            if (!Emitting && next > before)
                rows[j] = static_cast<RowNote>(rows[j] | kRowUp);
        }
        if constexpr (!Emitting)
            counts_[k].upVertices = next;
    }

    // ---- Triangles.

    // Whether the flagged cell (i, j, k) must close its ambiguous face: the
    // neighbour across it exists and is a row without the complement flag.
    bool ISOFaceNeedsPatch(int i, int j, int k, int face, int flag) const {
        if (flag == 0)
            return false;
        const int* offset = ISOFaceTable[face].neighbour;
        const int ci = i + offset[0], cj = j + offset[1], ck = k + offset[2];
        if (ci < 0 || cj < 0 || ck < 0 || ci > in_.ni - 2 || cj > in_.nj - 2 || ck > in_.nk - 2)
            return false;
        int w = 0;
        for (int c = 0; c < 8; ++c) {
            const float v = in_.Value(ci + ISOCornerTable[c][0], cj + ISOCornerTable[c][1],
                                      ck + ISOCornerTable[c][2]);
            if (!NANQ_c::IsMissing(v) && v >= in_.iso)
                w |= 1 << c;
        }
        return in_.cases[w].complement != flag;
    }

    // The vertex number of a cell edge.
    int32_t EdgeVertex(int e, int lower, int upper, int i, int j) const {
        const ISOEdge& edge = ISOEdgeTable[e];
        const int slot = edge.owner[2] ? upper : lower;
        const int64_t at = static_cast<int64_t>(j + edge.owner[1]) * in_.ni + i + edge.owner[0];
        return w_.ids[slot][static_cast<size_t>(3 * at + edge.direction)];
    }

    const float* VertexPosition(int32_t id) const {
        if (id >= boundaryBase_)
            return &w_.boundary[static_cast<size_t>(id - boundaryBase_)].x;
        return out_->vertices + 3 * static_cast<int64_t>(id);
    }

    // Writes the triangle of three cell edges, unless two of its corners fall
    // on one point (values equal to the iso value at a grid point): it then
    // has no area and is left out.
    template <class Edges>
    void EmitTriangle(const Edges& edges, int lower, int upper, int i, int j) {
        int32_t v[3];
        for (int n = 0; n < 3; ++n)
            v[n] = EdgeVertex(edges[n], lower, upper, i, j);
        const float* p0 = VertexPosition(v[0]);
        const float* p1 = VertexPosition(v[1]);
        const float* p2 = VertexPosition(v[2]);
        auto same = [](const float* a, const float* b) {
            return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
        };
        if (same(p0, p1) || same(p1, p2) || same(p0, p2))
            return;
        IsoTriangle& triangle = out_->triangles[triangleAt_ + written_++];
        triangle = {{v[0], v[1], v[2]}, {-1, -1, -1}};
    }

    // The triangles of cell layer k.
    template <bool Emitting> void Cells(int k, int lower, int upper) {
        const int ni = in_.ni, nj = in_.nj;
        const uint8_t* low = w_.flags[lower].data();
        const uint8_t* high = w_.flags[upper].data();
        int64_t count = 0;
        RowNote* notes = rows_ + static_cast<int64_t>(k) * nj;
        for (int j = 0; j + 1 < nj; ++j) {
            if (Emitting && !(notes[j] & kRowCells))
                continue;
            const int64_t before = count;
            const RowSpan* rows[4] = {&w_.spans[lower][static_cast<size_t>(j)],
                                      &w_.spans[lower][static_cast<size_t>(j + 1)],
                                      &w_.spans[upper][static_cast<size_t>(j)],
                                      &w_.spans[upper][static_cast<size_t>(j + 1)]};
            const PointRange range = Spread(rows, ni);
            const int from = std::max(range.lo - 1, 0);
            const int to = std::min(range.hi, ni - 1);
            // The four rows of flags that the cells of this row touch.
            const uint8_t* r0 = low + static_cast<int64_t>(j) * ni;
            const uint8_t* r1 = r0 + ni;
            const uint8_t* r2 = high + static_cast<int64_t>(j) * ni;
            const uint8_t* r3 = r2 + ni;
            for (int i = from; i < to; ++i) {
                // Corners 0-7 at (di, dj, dk) as in the corner table.
                const uint8_t c[8] = {static_cast<uint8_t>(r0[i] & kClass),
                                      static_cast<uint8_t>(r0[i + 1] & kClass),
                                      static_cast<uint8_t>(r2[i + 1] & kClass),
                                      static_cast<uint8_t>(r2[i] & kClass),
                                      static_cast<uint8_t>(r1[i] & kClass),
                                      static_cast<uint8_t>(r1[i + 1] & kClass),
                                      static_cast<uint8_t>(r3[i + 1] & kClass),
                                      static_cast<uint8_t>(r3[i] & kClass)};
                const uint8_t any = c[0] | c[1] | c[2] | c[3] | c[4] | c[5] | c[6] | c[7];
                const uint8_t all = c[0] & c[1] & c[2] & c[3] & c[4] & c[5] & c[6] & c[7];
                // All valid and on one side: nothing here.
                if (!(any & kInvalid) && ((all & kAbove) || !(any & kAbove)))
                    continue;
                int w = 0;
                uint16_t invalid = 0;
                for (int n = 0; n < 8; ++n) {
                    if (c[n] & kInvalid)
                        invalid = static_cast<uint16_t>(invalid | kCornerEdges[n]);
                    else if (c[n] & kAbove)
                        w |= 1 << n;
                }
                if (w == 0 || w == 255)
                    continue;
                const ISOCase& row = in_.cases[w];
                for (int t = 0; t < row.triangleCount; ++t) {
                    if ((row.triangleEdges[t] & invalid) != 0)
                        continue;
                    if constexpr (Emitting)
                        EmitTriangle(row.triangles[t], lower, upper, i, j);
                    else
                        ++count;
                }
                if (!row.complement)
                    continue;
                for (int f = 0; f < row.faceCount; ++f) {
                    const int face = row.faces[f];
                    if (!ISOFaceNeedsPatch(i, j, k, face, row.complement))
                        continue;
                    for (const int* patch : ISOFaceTable[face].patch) {
                        uint16_t mask = 0;
                        for (int v = 0; v < 3; ++v)
                            mask = static_cast<uint16_t>(mask | (1u << patch[v]));
                        if ((mask & invalid) != 0)
                            continue;
                        if constexpr (Emitting)
                            EmitTriangle(patch, lower, upper, i, j);
                        else
                            ++count;
                    }
                }
            }
            if (!Emitting && count > before)
                notes[j] = static_cast<RowNote>(notes[j] | kRowCells);
        }
        if constexpr (!Emitting)
            counts_[k].triangles = count;
    }

    const GridInput& in_;
    Window& w_;
    RowNote* rows_;
    const int first_, end_;
    LayerCount* counts_ = nullptr;
    const LayerStart* starts_ = nullptr;
    IsoData_c* out_ = nullptr;
    int64_t written_ = 0;
    int64_t triangleAt_ = 0;
    int64_t boundaryBase_ = INT64_MAX;
};

// ---- Slabs and threads ----------------------------------------------------------------------

struct Slab {
    int first, end;
};

// Runs job(slab, window, checkpoint) for every slab, on the main thread and
// on the helpers, each slab once. The main thread releases its interrupt
// hold after every layer it walks and while it waits for the helpers; an
// interrupt stops the helpers at their next layer and waits for them before
// it leaves. The checkpoint answers false once the helpers are to stop.
class SlabCrew {
public:
    SlabCrew(const std::vector<Slab>& slabs, std::vector<std::unique_ptr<Window>>& windows)
        : slabs_(slabs), windows_(windows) {}
    ~SlabCrew() { Stop(); }
    SlabCrew(const SlabCrew&) = delete;
    SlabCrew& operator=(const SlabCrew&) = delete;

    template <class Job> void Run(SigHold& hold, const Job& job) {
        next_ = 0;
        stop_ = false;
        failure_ = nullptr;
        busy_ = 0;
        try {
            for (size_t h = 1; h < windows_.size(); ++h) {
                Window* window = windows_[h].get();
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    ++busy_;
                }
                try {
                    helpers_.emplace_back([this, &job, window] { Serve(job, *window); });
                } catch (const std::system_error&) {
                    // No more threads to be had: the others share the slabs.
                    std::lock_guard<std::mutex> lock(mutex_);
                    --busy_;
                    break;
                }
            }
            auto checkpoint = [&hold] {
                SigRelease(hold);
                hold.Hold();
                return true;
            };
            for (int s; !stop_ && (s = next_++) < static_cast<int>(slabs_.size());)
                job(slabs_[static_cast<size_t>(s)], *windows_[0], checkpoint);
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    if (done_.wait_for(lock, std::chrono::milliseconds(2),
                                       [this] { return busy_ == 0; }))
                        break;
                }
                checkpoint();
            }
        } catch (...) {
            // The helpers write into what the caller is about to free.
            Stop();
            throw;
        }
        Stop();
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    template <class Job> void Serve(const Job& job, Window& window) {
        try {
            for (int s; !stop_ && (s = next_++) < static_cast<int>(slabs_.size());)
                job(slabs_[static_cast<size_t>(s)], window, [this] { return !stop_.load(); });
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            failure_ = std::current_exception();
            stop_ = true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        done_.notify_all();
    }

    void Stop() {
        stop_ = true;
        for (std::thread& helper : helpers_)
            helper.join();
        helpers_.clear();
    }

    const std::vector<Slab>& slabs_;
    std::vector<std::unique_ptr<Window>>& windows_;
    std::vector<std::thread> helpers_;
    std::atomic<int> next_{0};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable done_;
    int busy_ = 0;
    std::exception_ptr failure_;
};

int MachineThreads() {
    const unsigned machine = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(machine, 1u, 8u));
}

// Threads for a grid: the setting, or from the machine's cores when the
// grid gives each of them enough cells; never more than there are layers of
// cells.
int ThreadsFor(const GridInput& in) {
    const int64_t cells = static_cast<int64_t>(in.ni - 1) * (in.nj - 1) * (in.nk - 1);
    int threads = threadSetting;
    if (threads <= 0)
        threads = static_cast<int>(std::min<int64_t>(MachineThreads(), cells / kCellsPerThread));
    return std::clamp(threads, 1, in.nk - 1);
}

std::vector<Slab> SlabsFor(const GridInput& in, int threads) {
    const int count = threads == 1 ? 1 : std::min(in.nk - 1, kSlabsPerThread * threads);
    std::vector<Slab> slabs;
    for (int s = 0; s < count; ++s) {
        const int first = static_cast<int>(static_cast<int64_t>(in.nk) * s / count);
        const int end = static_cast<int>(static_cast<int64_t>(in.nk) * (s + 1) / count);
        if (end > first)
            slabs.push_back({first, end});
    }
    return slabs;
}

} // namespace

void ISOSetThreads(int count) {
    threadSetting = count > 0 ? count : 0;
}

int ISOThreads() {
    return threadSetting;
}

IsoData_c* ISOExtractGrid(DataPoints_c& grid, DataValues_c& values, float iso) {
    const Strides ps = StridesOf(grid);
    const Strides vs = StridesOf(values);
    if (grid.nx < 2 || grid.ny < 2 || grid.nz < 2 || values.nx != grid.nx || values.ny != grid.ny ||
        values.nz != grid.nz || grid.data == nullptr || values.data == nullptr)
        return new (ML_HERE) IsoData_c(0, 0);
    const GridInput in{grid.nx,     grid.ny, grid.nz, iso,           grid.data,
                       values.data, ps,      vs,      ISOCaseTable()};
    const int threads = ThreadsFor(in);
    const std::vector<Slab> slabs = SlabsFor(in, threads);
    std::vector<std::unique_ptr<Window>> windows;
    for (int t = 0; t < threads; ++t)
        windows.push_back(std::make_unique<Window>(in));
    SlabCrew crew(slabs, windows);
    SigHold hold;

    // Counting: vertices and triangles of every layer.
    MLVector<LayerCount> counts(static_cast<size_t>(in.nk));
    // Every note the second pass reads, the first writes.
    WorkBlock<RowNote> rows;
    rows.Allocate(static_cast<size_t>(in.nk) * static_cast<size_t>(in.nj));
    crew.Run(hold, [&](const Slab& slab, Window& window, const auto& checkpoint) {
        SlabWalk(in, window, rows.data(), slab.first, slab.end).Count(counts.data(), checkpoint);
    });
    MLVector<LayerStart> starts(static_cast<size_t>(in.nk) + 1);
    for (int k = 0; k < in.nk; ++k) {
        const LayerCount& c = counts[static_cast<size_t>(k)];
        starts[static_cast<size_t>(k) + 1] = {
            starts[static_cast<size_t>(k)].vertex + c.planeVertices + c.upVertices,
            starts[static_cast<size_t>(k)].triangle + c.triangles};
    }
    const LayerStart total = starts[static_cast<size_t>(in.nk)];
    if (total.vertex > INT32_MAX || total.triangle > INT32_MAX)
        throw std::bad_alloc();
    // The first plane of every slab but the lowest is also the top plane of
    // the slab below.
    size_t boundary = 0;
    for (const Slab& slab : slabs)
        if (slab.first > 0)
            boundary = std::max(
                boundary,
                static_cast<size_t>(counts[static_cast<size_t>(slab.first)].planeVertices));
    for (auto& window : windows)
        window->boundary.Allocate(boundary);

    std::unique_ptr<IsoData_c> result(new (ML_HERE) IsoData_c(
        static_cast<int32_t>(total.vertex), static_cast<int32_t>(total.triangle)));
    MLVector<int64_t> written(slabs.size());
    crew.Run(hold, [&](const Slab& slab, Window& window, const auto& checkpoint) {
        const size_t s = static_cast<size_t>(&slab - slabs.data());
        written[s] = SlabWalk(in, window, rows.data(), slab.first, slab.end)
                         .Emit(starts.data(), counts.data(), result.get(), checkpoint);
    });
    // Triangles left out close up behind the slabs that lost them.
    int64_t at = 0;
    for (size_t s = 0; s < slabs.size(); ++s) {
        const int64_t from = starts[static_cast<size_t>(slabs[s].first)].triangle;
        if (from != at)
            std::memmove(result->triangles + at, result->triangles + from,
                         static_cast<size_t>(written[s]) * sizeof(IsoTriangle));
        at += written[s];
    }
    result->triangleCount = static_cast<int32_t>(at);
    SigRelease(hold);
    return result.release();
}
