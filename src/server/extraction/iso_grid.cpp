// Marching-cubes isosurfaces of regular grids: a walk over the K layers with
// a sliding window of three classified layers and two layers of edge points,
// so that the working memory grows with one layer, not with the grid.

#include "server/isosurface_extract.h"

#include "server/interrupt_holds.h"

#include <cmath>
#include <cstring>
#include <new>
#include <utility>

// ---- Results --------------------------------------------------------------------------------

IsoData_c::IsoData_c(int32_t vertices, int32_t triangles)
    : isoValue(std::nanf("")), vertexCount(vertices > 0 ? vertices : 0),
      triangleCount(triangles > 0 ? triangles : 0) {
    try {
        const size_t v = static_cast<size_t>(vertexCount);
        const size_t t = static_cast<size_t>(triangleCount);
        this->vertices = static_cast<float*>(MLmalloc(v * 3 * sizeof(float), __FILE__, __LINE__));
        normals = static_cast<float*>(MLmalloc(v * 3 * sizeof(float), __FILE__, __LINE__));
        this->triangles =
            static_cast<IsoTriangle*>(MLmalloc(t * sizeof(IsoTriangle), __FILE__, __LINE__));
    } catch (...) {
        MLfree(this->vertices);
        MLfree(normals);
        MLfree(this->triangles);
        throw;
    }
}

IsoData_c::~IsoData_c() {
    MLfree(vertices);
    MLfree(normals);
    MLfree(triangles);
}

IsoFacetList::~IsoFacetList() {
    MLfree(facets_);
}

void IsoFacetList::Reserve(int64_t n) {
    if (count_ + n <= capacity_)
        return;
    int64_t wanted = capacity_ + 400;
    if (wanted < count_ + n)
        wanted = count_ + n;
    void* grown = MLrealloc(facets_, static_cast<size_t>(wanted) * sizeof(IsoFacet), __FILE__,
                            __LINE__);
    facets_ = static_cast<IsoFacet*>(grown);
    // The memory manager rounds a grown block up; the whole block is usable.
    capacity_ = static_cast<int64_t>(MLBlockSize(grown) / sizeof(IsoFacet));
}

namespace {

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

} // namespace

IsoData_c* ISOMakeGridResult(const IsoFacetList& facets) {
    const int64_t n = facets.Count();
    if (n > INT32_MAX / 3)
        throw std::bad_alloc();
    IsoData_c* result = new (ML_HERE) IsoData_c(static_cast<int32_t>(3 * n), static_cast<int32_t>(n));
    for (int64_t t = 0; t < n; ++t) {
        const IsoFacet& facet = facets[t];
        for (int v = 0; v < 3; ++v) {
            const int64_t at = 3 * t + v;
            float* point = result->vertices + 3 * at;
            point[0] = facet.point[v].x;
            point[1] = facet.point[v].y;
            point[2] = facet.point[v].z;
            // The walk's normals are unit length (or zero) already.
            float* normal = result->normals + 3 * at;
            normal[0] = facet.normal[v].x;
            normal[1] = facet.normal[v].y;
            normal[2] = facet.normal[v].z;
        }
        IsoTriangle& triangle = result->triangles[t];
        for (int v = 0; v < 3; ++v) {
            triangle.vertex[v] = static_cast<int32_t>(3 * t + v);
            triangle.unused[v] = -1;
        }
    }
    return result;
}

// ---- The grid walk --------------------------------------------------------------------------

namespace {

// Corner flag bits.
constexpr uint8_t kAbove = 1;
constexpr uint8_t kInvalid = 2;
constexpr uint8_t kClassified = 4;
constexpr uint8_t kGradient = 8;

// The edges that meet at each corner, as a mask.
constexpr uint16_t kCornerEdges[8] = {
    (1 << 0) | (1 << 3) | (1 << 8),  (1 << 0) | (1 << 1) | (1 << 9),
    (1 << 1) | (1 << 2) | (1 << 11), (1 << 2) | (1 << 3) | (1 << 10),
    (1 << 4) | (1 << 7) | (1 << 8),  (1 << 4) | (1 << 5) | (1 << 9),
    (1 << 5) | (1 << 6) | (1 << 11), (1 << 6) | (1 << 7) | (1 << 10),
};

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

// The working window and the inputs of one extraction. Window layers are
// indexed j * ni + i; flag and gradient layers 0-2 hold the layers base,
// base + 1 and base + 2, edge layers 0-1 the layers base and base + 1.
class GridWalk {
public:
    GridWalk(DataPoints_c& grid, DataValues_c& values, float iso, IsoFacetList& facets)
        : ni_(grid.nx), nj_(grid.ny), nk_(grid.nz), iso_(iso), facets_(facets),
          points_(grid.data), values_(values.data), ps_(StridesOf(grid)),
          vs_(StridesOf(values)), cases_(ISOCaseTable()) {
        try {
            MakeWindow();
        } catch (...) {
            ISOFreeWindow();
            throw;
        }
    }
    ~GridWalk() { ISOFreeWindow(); }
    GridWalk(const GridWalk&) = delete;
    GridWalk& operator=(const GridWalk&) = delete;

    void MakeWindow() {
        const int64_t layer = static_cast<int64_t>(ni_) * nj_;
        for (int n = 0; n < 3; ++n) {
            flags_[n] = new (ML_HERE) DataContain2D_c<uint8_t>(DataOrder2DByColumns, ni_, nj_);
            std::memset(flags_[n]->data, 0, static_cast<size_t>(layer));
            gradients_[n] = new (ML_HERE) DataContain2D_c<DataPoint>(DataOrder2DByColumns, ni_, nj_);
        }
        for (int n = 0; n < 2; ++n) {
            edgePoints_[n] =
                new (ML_HERE) DataContain2D_c<DataPoint>(DataOrder2DByColumns, 3 * ni_, nj_);
            edgeNormals_[n] =
                new (ML_HERE) DataContain2D_c<DataPoint>(DataOrder2DByColumns, 3 * ni_, nj_);
        }
    }

    void Run() {
        SigHold hold;
        base_ = 0;
        ISOClassifyLayer(0);
        for (int k = 0; k + 1 < nk_; ++k) {
            base_ = k;
            ISOClassifyLayer(k + 1);
            ISOPolygoniseLayer(k);
            Slide();
            SigRelease(hold);
            hold.Hold();
        }
        SigRelease(hold);
    }

private:
    int64_t Cell(int i, int j) const { return static_cast<int64_t>(j) * ni_ + i; }
    float Value(int i, int j, int k) const { return values_[i * vs_.i + j * vs_.j + k * vs_.k]; }
    const DataPoint& Point(int i, int j, int k) const {
        return points_[i * ps_.i + j * ps_.j + k * ps_.k];
    }
    uint8_t& Flag(int slot, int i, int j) { return flags_[slot]->data[Cell(i, j)]; }
    DataPoint& Gradient(int slot, int i, int j) { return gradients_[slot]->data[Cell(i, j)]; }
    DataPoint& EdgePoint(int slot, int i, int j, int direction) {
        return edgePoints_[slot]->data[3 * Cell(i, j) + direction];
    }
    DataPoint& EdgeNormal(int slot, int i, int j, int direction) {
        return edgeNormals_[slot]->data[3 * Cell(i, j) + direction];
    }

    // The central-difference gradient at (i, j, k), unit length, pointing
    // towards lower values when the iso value is above 0.
    DataPoint ISOGradient(int i, int j, int k) const {
        const int at[3] = {i, j, k};
        const int count[3] = {ni_, nj_, nk_};
        float g[3];
        for (int d = 0; d < 3; ++d) {
            int lo[3] = {i, j, k};
            int hi[3] = {i, j, k};
            if (at[d] > 0) {
                lo[d] = at[d] - 1;
                if (!IsoValueValid(Value(lo[0], lo[1], lo[2])))
                    lo[d] = at[d];
            }
            if (at[d] + 1 < count[d]) {
                hi[d] = at[d] + 1;
                if (!IsoValueValid(Value(hi[0], hi[1], hi[2])))
                    hi[d] = at[d];
            }
            const DataPoint& a = Point(lo[0], lo[1], lo[2]);
            const DataPoint& b = Point(hi[0], hi[1], hi[2]);
            const float delta = d == 0 ? b.x - a.x : d == 1 ? b.y - a.y : b.z - a.z;
            g[d] = delta != 0.0f
                       ? (Value(hi[0], hi[1], hi[2]) - Value(lo[0], lo[1], lo[2])) / delta
                       : 0.0f;
        }
        const float length = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
        DataPoint result{0.0f, 0.0f, 0.0f};
        if (length > 0.0f) {
            const float scale = (iso_ > 0.0f ? -1.0f : 1.0f) / length;
            result = {g[0] * scale, g[1] * scale, g[2] * scale};
        }
        return result;
    }

    const DataPoint& GradientAt(int slot, int i, int j, int k) {
        uint8_t& flag = Flag(slot, i, j);
        DataPoint& gradient = Gradient(slot, i, j);
        if (!(flag & kGradient)) {
            gradient = ISOGradient(i, j, k);
            flag = static_cast<uint8_t>(flag | kGradient);
        }
        return gradient;
    }

    // The iso point and normal of the edge from (i, j, k) to its far end
    // (i2, j2, k2) in flag slot far, when the edge crosses.
    void Edge(int slot, int far, int i, int j, int k, int i2, int j2, int k2, int direction) {
        const uint8_t a = Flag(slot, i, j);
        const uint8_t b = Flag(far, i2, j2);
        if ((a | b) & kInvalid)
            return;
        if ((a & kAbove) == (b & kAbove))
            return;
        const float va = Value(i, j, k);
        const float vb = Value(i2, j2, k2);
        const float t = vb != va ? std::fabs((iso_ - va) / (vb - va)) : 0.0f;
        const DataPoint& pa = Point(i, j, k);
        const DataPoint& pb = Point(i2, j2, k2);
        EdgePoint(slot, i, j, direction) = {pa.x + (pb.x - pa.x) * t, pa.y + (pb.y - pa.y) * t,
                                            pa.z + (pb.z - pa.z) * t};
        const DataPoint ga = GradientAt(slot, i, j, k);
        const DataPoint& gb = GradientAt(far, i2, j2, k2);
        // Made unit length here, once per edge, rather than at every corner
        // that uses it; a zero normal stays zero.
        float unit[3];
        Normalise({ga.x + (gb.x - ga.x) * t, ga.y + (gb.y - ga.y) * t, ga.z + (gb.z - ga.z) * t},
                  unit);
        EdgeNormal(slot, i, j, direction) = {unit[0], unit[1], unit[2]};
    }

    // Classifies every point of layer k in its flag layer (once per pass).
    void ClassifyPlane(int slot, int k) {
        uint8_t* flags = flags_[slot]->data;
        for (int j = 0; j < nj_; ++j) {
            const float* v = values_ + j * vs_.j + k * vs_.k;
            uint8_t* row = flags + static_cast<int64_t>(j) * ni_;
            for (int i = 0; i < ni_; ++i, v += vs_.i) {
                if (row[i] & kClassified)
                    continue;
                const float value = *v;
                if (!IsoValueValid(value))
                    row[i] = static_cast<uint8_t>(row[i] | kInvalid | kClassified);
                else
                    row[i] = static_cast<uint8_t>(row[i] | (value >= iso_ ? kAbove : 0) |
                                                  kClassified);
            }
        }
    }

    // Classifies layer k (and k + 1, when there is one) and computes the iso
    // points of the I, J and K edges of layer k that cross.
    void ISOClassifyLayer(int k) {
        const int s = k - base_;
        const bool up = k + 1 < nk_;
        ClassifyPlane(s, k);
        if (up)
            ClassifyPlane(s + 1, k + 1);
        const uint8_t* here = flags_[s]->data;
        const uint8_t* above = up ? flags_[s + 1]->data : nullptr;
        for (int j = 0; j < nj_; ++j) {
            const uint8_t* row = here + static_cast<int64_t>(j) * ni_;
            const uint8_t* next = j + 1 < nj_ ? row + ni_ : nullptr;
            const uint8_t* over = up ? above + static_cast<int64_t>(j) * ni_ : nullptr;
            for (int i = 0; i < ni_; ++i) {
                // An edge crosses when both ends are valid and differ in the
                // above bit; most edges do not, and are passed over here.
                const uint8_t a = row[i];
                if (a & kInvalid)
                    continue;
                if (i + 1 < ni_ && Crosses(a, row[i + 1]))
                    Edge(s, s, i, j, k, i + 1, j, k, 0);
                if (next && Crosses(a, next[i]))
                    Edge(s, s, i, j, k, i, j + 1, k, 1);
                if (over && Crosses(a, over[i]))
                    Edge(s, s + 1, i, j, k, i, j, k + 1, 2);
            }
        }
    }

    static bool Crosses(uint8_t a, uint8_t b) {
        return !((a | b) & kInvalid) && ((a ^ b) & kAbove);
    }

    // Appends the triangle of three cell edges. A triangle two of whose
    // corners fall on one point (values equal to the iso value at a grid
    // point) has no area and is left out.
    void AppendTriangle(const int8_t* edges, int s, int i, int j) {
        IsoFacet facet;
        for (int v = 0; v < 3; ++v) {
            const ISOEdge& edge = ISOEdgeTable[edges[v]];
            const int slot = s + edge.owner[2];
            const int ei = i + edge.owner[0];
            const int ej = j + edge.owner[1];
            facet.point[v] = EdgePoint(slot, ei, ej, edge.direction);
            facet.normal[v] = EdgeNormal(slot, ei, ej, edge.direction);
        }
        auto same = [](const DataPoint& a, const DataPoint& b) {
            return a.x == b.x && a.y == b.y && a.z == b.z;
        };
        if (same(facet.point[0], facet.point[1]) || same(facet.point[1], facet.point[2]) ||
            same(facet.point[0], facet.point[2]))
            return;
        facets_.Append() = facet;
    }

    void AppendPatch(const int* edges, int s, int i, int j) {
        const int8_t narrow[3] = {static_cast<int8_t>(edges[0]), static_cast<int8_t>(edges[1]),
                                  static_cast<int8_t>(edges[2])};
        AppendTriangle(narrow, s, i, j);
    }

    // Whether the flagged cell (i, j, k) must close its ambiguous face: the
    // neighbour across it exists and is a row without the complement flag.
    bool ISOFaceNeedsPatch(int i, int j, int k, int face, int flag) const {
        if (flag == 0)
            return false;
        const int* offset = ISOFaceTable[face].neighbour;
        const int ci = i + offset[0], cj = j + offset[1], ck = k + offset[2];
        if (ci < 0 || cj < 0 || ck < 0 || ci > ni_ - 2 || cj > nj_ - 2 || ck > nk_ - 2)
            return false;
        int w = 0;
        for (int c = 0; c < 8; ++c) {
            const float v =
                Value(ci + ISOCornerTable[c][0], cj + ISOCornerTable[c][1], ck + ISOCornerTable[c][2]);
            if (IsoValueValid(v) && v >= iso_)
                w |= 1 << c;
        }
        return cases_[w].complement != flag;
    }

    void ISOPolygoniseLayer(int k) {
        // Edge slots are relative to layer k: edge layer 0 holds layer k.
        const int s = 0;
        const uint8_t* lower = flags_[k - base_]->data;
        const uint8_t* upper = flags_[k - base_ + 1]->data;
        for (int j = 0; j + 1 < nj_; ++j) {
            // The four rows of flags that the cells of this row touch.
            const uint8_t* r0 = lower + static_cast<int64_t>(j) * ni_;
            const uint8_t* r1 = r0 + ni_;
            const uint8_t* r2 = upper + static_cast<int64_t>(j) * ni_;
            const uint8_t* r3 = r2 + ni_;
            for (int i = 0; i + 1 < ni_; ++i) {
                // Corners 0-7 at (di, dj, dk) as in the corner table.
                const uint8_t c[8] = {r0[i], r0[i + 1], r2[i + 1], r2[i],
                                      r1[i], r1[i + 1], r3[i + 1], r3[i]};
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
                const ISOCase& row = cases_[w];
                facets_.Reserve(row.triangleCount);
                for (int t = 0; t < row.triangleCount; ++t)
                    if ((row.triangleEdges[t] & invalid) == 0)
                        AppendTriangle(row.triangles[t], s, i, j);
                if (!row.complement)
                    continue;
                for (int f = 0; f < row.faceCount; ++f) {
                    const int face = row.faces[f];
                    if (!ISOFaceNeedsPatch(i, j, k, face, row.complement))
                        continue;
                    facets_.Reserve(2);
                    for (const int* patch : ISOFaceTable[face].patch) {
                        uint16_t mask = 0;
                        for (int v = 0; v < 3; ++v)
                            mask = static_cast<uint16_t>(mask | (1u << patch[v]));
                        if ((mask & invalid) == 0)
                            AppendPatch(patch, s, i, j);
                    }
                }
            }
        }
    }

    // The flag and gradient layers move down one place, the oldest becoming
    // the newest with its flags cleared; the edge layers swap.
    void Slide() {
        DataContain2D_c<uint8_t>* oldestFlags = flags_[0];
        DataContain2D_c<DataPoint>* oldestGradients = gradients_[0];
        flags_[0] = flags_[1];
        flags_[1] = flags_[2];
        flags_[2] = oldestFlags;
        std::memset(oldestFlags->data, 0, static_cast<size_t>(oldestFlags->Count()));
        gradients_[0] = gradients_[1];
        gradients_[1] = gradients_[2];
        gradients_[2] = oldestGradients;
        std::swap(edgePoints_[0], edgePoints_[1]);
        std::swap(edgeNormals_[0], edgeNormals_[1]);
    }

    void ISOFreeWindow() {
        for (int n = 0; n < 3; ++n) {
            delete flags_[n];
            delete gradients_[n];
            flags_[n] = nullptr;
            gradients_[n] = nullptr;
        }
        for (int n = 0; n < 2; ++n) {
            delete edgePoints_[n];
            delete edgeNormals_[n];
            edgePoints_[n] = nullptr;
            edgeNormals_[n] = nullptr;
        }
    }

    int ni_, nj_, nk_;
    float iso_;
    IsoFacetList& facets_;
    const DataPoint* points_;
    const float* values_;
    Strides ps_, vs_;
    const ISOCase* cases_;
    int base_ = 0;
    DataContain2D_c<uint8_t>* flags_[3] = {};
    DataContain2D_c<DataPoint>* gradients_[3] = {};
    DataContain2D_c<DataPoint>* edgePoints_[2] = {};
    DataContain2D_c<DataPoint>* edgeNormals_[2] = {};
};

} // namespace

void ISOExtractGrid(DataPoints_c& grid, DataValues_c& values, float iso, IsoFacetList& facets) {
    StridesOf(grid);
    StridesOf(values);
    if (grid.nx < 2 || grid.ny < 2 || grid.nz < 2 || values.nx != grid.nx ||
        values.ny != grid.ny || values.nz != grid.nz || grid.data == nullptr ||
        values.data == nullptr)
        return;
    GridWalk walk(grid, values, iso, facets);
    walk.Run();
}
