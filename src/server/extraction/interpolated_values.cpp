#include "server/interpolated_values.h"

#include "server/blended_values.h"

#include "ssclib/nanq.h"

namespace {

// A source value that is missing and weighs in makes the point missing; a corner of no weight
// (a point on the cell's face or edge) is left out, also when its value is NaN.
long double WeightedSum(const Enclosure_t& record, const float* values) {
    long double sum = 0.0L;
    for (int k = 0; k < 4; ++k) {
        const float value = values[record.ref[k]];
        if (WeighsInMissing(value, record.w[k]))
            return NANQ_c::NaN.f;
        if (record.w[k] != 0.0f)
            sum += static_cast<long double>(value) * record.w[k];
    }
    return sum;
}

long double WeightSum(const Enclosure_t& record, const float*) {
    long double sum = 0.0L;
    for (int k = 0; k < 4; ++k)
        sum += record.w[k];
    return sum;
}

long double Largest(const Enclosure_t& record, const float* values) {
    float value = values[record.ref[0]];
    for (int k = 1; k < 4; ++k) {
        if (values[record.ref[k]] > value)
            value = values[record.ref[k]];
    }
    return value;
}

long double Smallest(const Enclosure_t& record, const float* values) {
    float value = values[record.ref[0]];
    for (int k = 1; k < 4; ++k) {
        if (!(values[record.ref[k]] >= value))
            value = values[record.ref[k]];
    }
    return value;
}

// Every accessor: lock the records (computing them on first use), one result
// per point, unlock; the records stay unlocked also when a read fails.
template <class Result>
void EachPoint(Interpolate_c& interpolator, const float* values, float* out, Result result) {
    interpolator.LockLocations();
    const Enclosure_t* records = interpolator.Locations();
    const int count = interpolator.Count();
    for (int i = 0; i < count; ++i) {
        const Enclosure_t& record = records[i];
        out[i] = record.Found() ? MadeValue(result(record, values)) : NANQ_c::NaN.f;
    }
    interpolator.UnlockLocations();
}

} // namespace

void GridValueInterp_c::Values(const float* values, float* out) {
    EachPoint(*this, values, out, WeightedSum);
}
void GridValueInterp_c::WeightSums(float* out) {
    EachPoint(*this, nullptr, out, WeightSum);
}
void GridValueInterp_c::MaxValues(const float* values, float* out) {
    EachPoint(*this, values, out, Largest);
}
void GridValueInterp_c::MinValues(const float* values, float* out) {
    EachPoint(*this, values, out, Smallest);
}

void TINValueInterp_c::Values(const float* values, float* out) {
    EachPoint(*this, values, out, WeightedSum);
}
void TINValueInterp_c::WeightSums(float* out) {
    EachPoint(*this, nullptr, out, WeightSum);
}
void TINValueInterp_c::MaxValues(const float* values, float* out) {
    EachPoint(*this, values, out, Largest);
}
void TINValueInterp_c::MinValues(const float* values, float* out) {
    EachPoint(*this, values, out, Smallest);
}
