#pragma once

#include "server/memory_handles.h"

#include "ssclib/inf_array.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <typeinfo>

// Containers in which the data adapters hand out what they read or build:
// ordered blocks of grid points or values of one, two or three indices
// (DataContain2D_c, DataContain3D_c) and one-dimensional arrays of records
// (DataArray_c: the triangles, prism cells and edges of a layered mesh). A
// container owns one contiguous block of elements from the accounted memory
// and lives in a purgeable memory handle: deleting it empties the handle, and
// purging the handle deletes it. Readers use the counts, the ordering and the
// data directly.

// Data orderings: which index runs fastest in memory.
inline constexpr int DataOrder2DByRows = 0;    // (i, j) at i * nj + j
inline constexpr int DataOrder2DByColumns = 1; // (i, j) at j * ni + i
inline constexpr int DataOrderIJK = 3;         // (i, j, k) at (k * ny + j) * nx + i
inline constexpr int DataOrderJIK = 4;         // (i, j, k) at (k * nx + i) * ny + j
inline constexpr int DataOrderLayered = 5;     // (i, -, k) at k * nx + i; ny is 1

// A node's coordinates.
struct DataPoint {
    float x;
    float y;
    float z;
};

// Raises ErrDContain_BadOrder for an ordering an index operation does not
// handle; line is the place of that operation.
[[noreturn]] void DataContainBadOrder(int ordering, int line);

namespace data_containers_detail {
inline int64_t ElementCount(int32_t a, int32_t b, int32_t c) {
    if (a < 0 || b < 0 || c < 0)
        return 0;
    int64_t ab = 0;
    int64_t abc = 0;
    if (__builtin_mul_overflow(static_cast<int64_t>(a), static_cast<int64_t>(b), &ab) ||
        __builtin_mul_overflow(ab, static_cast<int64_t>(c), &abc))
        return INT64_MAX;
    return abc;
}
// Bytes of count elements of the given size; ErrML_Alloc when that many
// cannot be addressed. Counts below 0 give 0.
size_t BlockBytes(int64_t count, size_t elementSize, int line);
// An element block from the accounted memory, null for 0 bytes.
void* AllocateBlock(size_t bytes, int line);
void FreeBlock(void* block);

template <class T> T* MakeElements(int64_t count, int line) {
    const size_t bytes = BlockBytes(count, sizeof(T), line);
    T* block = static_cast<T*>(AllocateBlock(bytes, line));
    if constexpr (!std::is_trivially_default_constructible_v<T>) {
        const size_t n = bytes / sizeof(T);
        size_t made = 0;
        try {
            for (; made < n; ++made)
                new (block + made) T();
        } catch (...) {
            while (made > 0)
                block[--made].~T();
            FreeBlock(block);
            throw;
        }
    }
    return block;
}

template <class T> void FreeElements(T* block, int64_t count) {
    if (block == nullptr)
        return;
    if constexpr (!std::is_trivially_destructible_v<T>) {
        for (int64_t i = count; i > 0; --i)
            block[i - 1].~T();
    }
    FreeBlock(block);
}
} // namespace data_containers_detail

// The part of every block container that readers share: the ordering, the
// counts along i, j, k, a stamp and the ownership of the data.
class DataContainXD_c : public MLObject_c {
public:
    // Element index of (i, j, k) for orderings 3, 4 and 5; the indices are not
    // checked against the counts.
    int Index(int i, int j, int k) const {
        switch (ordering) {
        case DataOrderIJK:
            return (k * ny + j) * nx + i;
        case DataOrderJIK:
            return (k * nx + i) * ny + j;
        case DataOrderLayered:
            return k * nx + i;
        default:
            DataContainBadOrder(ordering, __LINE__);
        }
    }
    // Element index of node i of layer k; ordering 5 only.
    int LayerIndex(int i, int k) const {
        if (ordering != DataOrderLayered)
            DataContainBadOrder(ordering, __LINE__);
        return k * nx + i;
    }
    // The elements of a container of node coordinates or of values; null for
    // a container of another element type.
    DataPoint* Points() { return static_cast<DataPoint*>(ElementsOf(typeid(DataPoint))); }
    float* Values() { return static_cast<float*>(ElementsOf(typeid(float))); }

    // Elements held: nx * ny * nz; 0 when a count is negative, INT64_MAX when
    // the product cannot be held.
    int64_t Count() const { return data_containers_detail::ElementCount(nx, ny, nz); }

    int ordering;
    int32_t nx;
    int32_t ny;
    int32_t nz;
    // -1.0 when made; the code that fills the container may keep a stamp of
    // the contents here.
    double stamp = -1.0;
    // 1: the container frees its data.
    int owns = 1;

protected:
    DataContainXD_c(int order, int32_t countX, int32_t countY, int32_t countZ)
        : ordering(order), nx(countX), ny(countY), nz(countZ) {}
    // The element block when the elements are of the given type, else null.
    virtual void* ElementsOf(const std::type_info& type) = 0;
};

// A block of elements of three indices.
template <class T> class DataContain3D_c : public DataContainXD_c {
public:
    // Ordering 3 with nx * ny * nz elements.
    DataContain3D_c(int32_t countX, int32_t countY, int32_t countZ)
        : DataContain3D_c(DataOrderIJK, countX, countY, countZ) {}
    // Any ordering; the code is checked when an element is addressed.
    DataContain3D_c(int order, int32_t countX, int32_t countY, int32_t countZ)
        : DataContainXD_c(order, countX, countY, countZ) {
        data = data_containers_detail::MakeElements<T>(Count(), __LINE__);
    }
    // The layered form, ordering 5: nodes per layer along i, layers along k.
    DataContain3D_c(int32_t nodes, int32_t layers)
        : DataContain3D_c(DataOrderLayered, nodes, 1, layers) {}
    ~DataContain3D_c() override {
        if (owns)
            data_containers_detail::FreeElements(data, Count());
        data = nullptr;
    }

    T& At(int i, int j, int k) { return data[Index(i, j, k)]; }
    const T& At(int i, int j, int k) const { return data[Index(i, j, k)]; }
    T& At(int i, int k) { return data[LayerIndex(i, k)]; }
    const T& At(int i, int k) const { return data[LayerIndex(i, k)]; }

    // Null when the container holds no element.
    T* data = nullptr;

protected:
    void* ElementsOf(const std::type_info& type) override {
        return type == typeid(T) ? static_cast<void*>(data) : nullptr;
    }
};

// Grid and layered-mesh coordinates, and values of a variable at the nodes.
using DataPoints_c = DataContain3D_c<DataPoint>;
using DataValues_c = DataContain3D_c<float>;

// A block of elements of two indices (work arrays of the extraction code).
template <class T> class DataContain2D_c : public MLObject_c {
public:
    // Orderings 0 and 1; the code is checked when an element is addressed.
    DataContain2D_c(int order, int32_t countI, int32_t countJ)
        : ordering(order), ni(countI), nj(countJ) {
        data = data_containers_detail::MakeElements<T>(Count(), __LINE__);
    }
    ~DataContain2D_c() override {
        data_containers_detail::FreeElements(data, Count());
        data = nullptr;
    }
    DataContain2D_c(const DataContain2D_c&) = delete;
    DataContain2D_c& operator=(const DataContain2D_c&) = delete;

    int Index(int i, int j) const {
        switch (ordering) {
        case DataOrder2DByRows:
            return i * nj + j;
        case DataOrder2DByColumns:
            return j * ni + i;
        default:
            DataContainBadOrder(ordering, __LINE__);
        }
    }
    T& At(int i, int j) { return data[Index(i, j)]; }
    int64_t Count() const { return data_containers_detail::ElementCount(ni, nj, 1); }

    int ordering;
    int32_t ni;
    int32_t nj;
    double stamp = -1.0;
    T* data = nullptr;
};

// ---- Records of a layered triangulated mesh --------------------------------------------------
// Node numbers count over all nodes of a frame: node n of layer l is
// n + l * nodesPerLayer. Triangle t of layer l has the index
// t + l * trianglesPerLayer; prism cell v stands on triangle v and reaches up
// to triangle v + trianglesPerLayer.

// A triangle with the triangle across each of its edges (-1 none; -2 while
// not searched).
struct TINTriangle {
    int32_t node0 = 0;
    int32_t node1 = 0;
    int32_t node2 = 0;
    int32_t across01 = -2;
    int32_t across02 = -2;
    int32_t across12 = -2;
};

// The nine edges of a prism cell, in the order of TINPrism::edges: bottom
// (0,1), (1,2), (0,2); top (0,1), (1,2), (0,2); vertical at node 0, 1, 2.
inline constexpr int TINPrismEdges = 9;

// A prism cell between two layers with its neighbours (-1 none) and the
// index of each of its nine edges in the edge array (-1 none found).
struct TINPrism {
    int32_t lower;
    int32_t upper;
    int32_t side01;
    int32_t side12;
    int32_t side02;
    int32_t below;
    int32_t above;
    int32_t edges[TINPrismEdges];
};

// An edge of the prism cells with every cell that shares it: the first ten
// in place, the rest in moreCells.
struct TINEdge {
    static constexpr int InlineCells = 10;

    TINEdge() : moreCells(10) {}

    void AddCell(int32_t cell) {
        if (inlineCount < InlineCells)
            cells[inlineCount++] = cell;
        else
            moreCells.Append(cell);
    }
    int CellCount() const { return inlineCount + moreCells.Count(); }
    int32_t Cell(int n) const { return n < InlineCells ? cells[n] : moreCells[n - InlineCells]; }

    int32_t cells[InlineCells] = {};
    int32_t inlineCount = 0;
    ssInfArray<int> moreCells;
    int32_t nodeA = -1;
    int32_t nodeB = -1;
};

// A one-dimensional array of records.
template <class R> class DataArray_c : public MLObject_c {
public:
    explicit DataArray_c(int32_t records) : count(records > 0 ? records : 0) {
        data = data_containers_detail::MakeElements<R>(count, __LINE__);
    }
    ~DataArray_c() override {
        if (owns)
            data_containers_detail::FreeElements(data, count);
        data = nullptr;
    }

    R& operator[](int n) { return data[n]; }
    const R& operator[](int n) const { return data[n]; }

    int32_t count;
    int owns = 1;
    double stamp = -1.0;
    R* data = nullptr;
};

using TINTriangles_c = DataArray_c<TINTriangle>;
using TINPrisms_c = DataArray_c<TINPrism>;
using TINEdges_c = DataArray_c<TINEdge>;
