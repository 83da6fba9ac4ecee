#pragma once

#include "server/interpolation.h"

// Values at the query points of an interpolator: given one variable's values
// at the source nodes for one frame (in the order of the records' references:
// the grid's coordinate container order or the mesh's node order), each
// operation writes one float per query point, in the order of the points.
// Points without a record, and results that are missing values
// (NANQ_c::IsMissing, compared as doubles), give NaN. The records are
// computed on first use and shared by every variable and frame.
class InterpValues_c {
public:
    virtual ~InterpValues_c() = default;

    // The weighted sum of the four source values; NaN when a source value of
    // non-zero weight is missing.
    virtual void Values(const float* values, float* out) = 0;
    // The sum of the four weights.
    virtual void WeightSums(float* out) = 0;
    // The largest of the four source values; a NaN among the last three
    // never replaces the running value.
    virtual void MaxValues(const float* values, float* out) = 0;
    // The smallest of the four source values; a NaN among the last three
    // replaces the running value, and any value replaces a running NaN.
    virtual void MinValues(const float* values, float* out) = 0;
};

// The accessors over a structured grid's records.
class GridValueInterp_c : public InterpValues_c, public InterpolateGrid_c {
public:
    GridValueInterp_c(DVec3 boxMin, DVec3 boxMax, DataContainXD_c* grid, const float* points,
                      int count)
        : InterpolateGrid_c(boxMin, boxMax, grid, points, count) {}

    void Values(const float* values, float* out) override;
    void WeightSums(float* out) override;
    void MaxValues(const float* values, float* out) override;
    void MinValues(const float* values, float* out) override;
};

// The accessors over a layered mesh's records.
class TINValueInterp_c : public InterpValues_c, public InterpolateTIN_c {
public:
    TINValueInterp_c(DVec3 boxMin, DVec3 boxMax, TINGrid* dataSet, const float* points, int count)
        : InterpolateTIN_c(boxMin, boxMax, dataSet, points, count) {}

    void Values(const float* values, float* out) override;
    void WeightSums(float* out) override;
    void MaxValues(const float* values, float* out) override;
    void MinValues(const float* values, float* out) override;
};
