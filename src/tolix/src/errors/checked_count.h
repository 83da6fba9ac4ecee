#pragma once

// Counts of values, and their sizes in bytes, multiplied without overflow: a
// count read from a damaged file may lie near any limit, and a product that
// wrapped would size a buffer, or fill a message, with a false figure.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

// The product of the factors, or nothing where it passes the range of
// int64_t.
inline std::optional<int64_t> txCheckedProduct(std::initializer_list<int64_t> factors) {
    int64_t product = 1;
    for (const int64_t factor : factors)
        if (__builtin_mul_overflow(product, factor, &product))
            return std::nullopt;
    return product;
}

// A count as a message gives it: its digits, or where it passed the range of
// int64_t, "over" that range's end.
inline std::string txCountText(std::optional<int64_t> count) {
    return count ? std::to_string(*count) : "over " + std::to_string(INT64_MAX);
}

// The product of the factors as a message gives it.
inline std::string txProductText(std::initializer_list<int64_t> factors) {
    return txCountText(txCheckedProduct(factors));
}
