#include "range_cache.h"

#include <cstring>
#include <functional>
#include <new>

bool RangeCache_c::Key::operator==(const Key& other) const {
    return variable == other.variable && std::memcmp(bounds, other.bounds, sizeof bounds) == 0;
}

size_t RangeCache_c::KeyHash::operator()(const Key& key) const {
    // FNV-1a over the bounds and the scalar's identity: boxes that differ in
    // one bound only (the usual case: neighbouring points) spread well.
    uint64_t hash = 1469598103934665603ULL;
    auto mix = [&hash](uint64_t word) {
        for (int b = 0; b < 8; ++b) {
            hash ^= (word >> (8 * b)) & 0xFF;
            hash *= 1099511628211ULL;
        }
    };
    for (int32_t bound : key.bounds)
        mix(static_cast<uint32_t>(bound));
    mix(reinterpret_cast<uintptr_t>(key.variable));
    return static_cast<size_t>(hash);
}

RangeCache_c::Key RangeCache_c::MakeKey(const int32_t lower[4], const int32_t upper[4],
                                        const BaseScalar_c* variable) {
    Key key{};
    std::memcpy(key.bounds, lower, 4 * sizeof(int32_t));
    std::memcpy(key.bounds + 4, upper, 4 * sizeof(int32_t));
    key.variable = variable;
    return key;
}

bool RangeCache_c::Get(const int32_t lower[4], const int32_t upper[4], const BaseScalar_c* variable,
                       double* value) const {
    const auto found = entries_.find(MakeKey(lower, upper, variable));
    if (found == entries_.end())
        return false;
    if (value != nullptr)
        *value = found->second;
    return true;
}

void RangeCache_c::Put(const int32_t lower[4], const int32_t upper[4], const BaseScalar_c* variable,
                       double value) {
    // A result that cannot be kept is computed again when next asked.
    try {
        entries_.insert_or_assign(MakeKey(lower, upper, variable), value);
    } catch (const std::bad_alloc&) {
    }
}
