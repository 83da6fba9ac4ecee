#pragma once

// The kinds of the link's records named, in order: what a test compares the kinds of the
// commands or back-messages sent with.

#include <cstdint>
#include <vector>

template <class... Records> std::vector<int32_t> KindsOf() {
    return {Records::kType...};
}
