#pragma once

// The results of range aggregates by box and scalar, so that an aggregate
// over a box that every point shares (a whole time series, a whole column) is
// computed once.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

class BaseScalar_c;

class RangeCache_c {
public:
    // True with the value when a result for the box and scalar is kept.
    bool Get(const int32_t lower[4], const int32_t upper[4], const BaseScalar_c* variable,
             double* value) const;
    // Keeps a result, replacing one kept for the same box and scalar.
    void Put(const int32_t lower[4], const int32_t upper[4], const BaseScalar_c* variable,
             double value);
    size_t Size() const { return entries_.size(); }

private:
    struct Key {
        int32_t bounds[8];
        const BaseScalar_c* variable;
        bool operator==(const Key& other) const;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    static Key MakeKey(const int32_t lower[4], const int32_t upper[4],
                       const BaseScalar_c* variable);

    std::unordered_map<Key, double, KeyHash> entries_;
};
