// The cell centres of the slices: their coordinates, made with the lattice,
// and their values, made when an operator asks for them. The value loop is
// built without trapping floating-point compares (see CMakeLists.txt), so
// that the compiler turns the choice of a cell's mean into vector selects.

#include "server/slice.h"

#include "server/data_grid.h"

#include "ssclib/nanq.h"

#include <cmath>
#include <vector>

namespace {

// A value marks in the float after a value entry's points whether the cell
// centres' values are made.
constexpr float kCentresPending = 0.0f;
constexpr float kCentresMade = 1.0f;

// The centre value of a cell of valid corners a = (i, j), b = (i + 1, j),
// c = (i + 1, j + 1), d = (i, j + 1): a saddle averages all four, otherwise
// the diagonal pair that differs less.
inline float ValidCentre(float a, float b, float c, float d) {
    const bool above = (a > b) & (a > d) & (c > b) & (c > d);
    const bool below = (a < b) & (a < d) & (c < b) & (c < d);
    const float mean = (a + b + c + d) * 0.25f;
    const float bd = (b + d) * 0.5f;
    const float ac = (a + c) * 0.5f;
    const float diagonal = std::fabs(b - d) < std::fabs(a - c) ? bd : ac;
    return (above | below) ? mean : diagonal;
}

// The same for corners of which some may be invalid: three valid ones give
// their mean, fewer NaN.
float CentreValue(float a, float b, float c, float d) {
    const bool va = !NANQ_c::IsMissing(a), vb = !NANQ_c::IsMissing(b), vc = !NANQ_c::IsMissing(c),
               vd = !NANQ_c::IsMissing(d);
    if (va & vb & vc & vd)
        return ValidCentre(a, b, c, d);
    if (va + vb + vc + vd != 3)
        return NANQ_c::NaN.f;
    float sum = 0.0f;
    if (va)
        sum += a;
    if (vb)
        sum += b;
    if (vc)
        sum += c;
    if (vd)
        sum += d;
    return static_cast<float>(sum * 0.3333333333333333);
}

bool RowValid(const float* row, int32_t m) {
    int valid = 1;
    for (int32_t i = 0; i < m; ++i)
        valid &= !NANQ_c::IsMissing(row[i]);
    return valid != 0;
}

} // namespace

void Slice_c::FillCellCentreXYZ(float* xyz) {
    const int32_t m = LatticeM();
    const int32_t n = LatticeN();
    if (m < 2 || n < 2)
        return;
    float* centre = xyz + 3 * static_cast<size_t>(m) * n;
    for (int32_t j = 0; j + 1 < n; ++j) {
        for (int32_t i = 0; i + 1 < m; ++i) {
            const float* a = xyz + 3 * static_cast<size_t>(i + m * j);
            const float* b = a + 3;
            const float* d = xyz + 3 * static_cast<size_t>(i + m * (j + 1));
            const float* c = d + 3;
            for (int k = 0; k < 3; ++k)
                centre[k] = (a[k] + b[k] + c[k] + d[k]) * 0.25f;
            centre += 3;
        }
    }
}

void Slice_c::FillCellCentreValues(float* values) {
    const int32_t m = LatticeM();
    const int32_t n = LatticeN();
    if (m < 2 || n < 2)
        return;
    std::vector<unsigned char> rowValid(static_cast<size_t>(n));
    for (int32_t j = 0; j < n; ++j)
        rowValid[static_cast<size_t>(j)] = RowValid(values + static_cast<size_t>(m) * j, m);
    float* centre = values + static_cast<size_t>(m) * n;
    for (int32_t j = 0; j + 1 < n; ++j, centre += m - 1) {
        const float* row = values + static_cast<size_t>(m) * j;
        const float* next = row + m;
        if (rowValid[static_cast<size_t>(j)] && rowValid[static_cast<size_t>(j) + 1]) {
            for (int32_t i = 0; i + 1 < m; ++i)
                centre[i] = ValidCentre(row[i], row[i + 1], next[i + 1], next[i]);
        } else {
            for (int32_t i = 0; i + 1 < m; ++i)
                centre[i] = CentreValue(row[i], row[i + 1], next[i + 1], next[i]);
        }
    }
}

float* Slice_c::FillValueEntry(ArrayCacheRef_c& ref, int64_t count,
                               const std::function<void(float*)>& fill, double stamp) {
    return FillSliceEntry(
        ref, count + 1, 1,
        [&](float* block) {
            fill(block);
            block[count] = kCentresPending;
        },
        &stamp);
}

float* Slice_c::AcquireValuesWithCentres(int key, int variable) {
    float* values = AcquireValues(key, variable);
    if (values == nullptr)
        return nullptr;
    DataGrid* grid = Grid();
    const int32_t all = AllPointCount(GetDataSetId(), SliceFrameIndex(grid));
    if (all > GridPointCount(grid) && values[all] == kCentresPending) {
        FillCellCentreValues(values);
        values[all] = kCentresMade;
    }
    return values;
}
