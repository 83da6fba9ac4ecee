#pragma once

// GRIB grid definition sections for tests, built field by field.

#include <cstdint>
#include <cstdlib>
#include <vector>

// A grid definition section built field by field, octets counted from 1.
class GdsBuilder {
public:
    GdsBuilder(int type, int length) : bytes_(static_cast<size_t>(length), 0) {
        unsigned24(1, length);
        octet(6, type);
    }
    GdsBuilder& octet(int n, int value) {
        bytes_.at(n - 1) = static_cast<unsigned char>(value);
        return *this;
    }
    GdsBuilder& unsigned16(int n, int value) {
        return octet(n, value >> 8).octet(n + 1, value & 0xff);
    }
    GdsBuilder& unsigned24(int n, int value) {
        return octet(n, value >> 16).octet(n + 1, (value >> 8) & 0xff).octet(n + 2, value & 0xff);
    }
    GdsBuilder& signed16(int n, int value) {
        const int magnitude = std::abs(value);
        return octet(n, (magnitude >> 8) | (value < 0 ? 0x80 : 0)).octet(n + 1, magnitude & 0xff);
    }
    GdsBuilder& signed24(int n, int value) {
        const int magnitude = std::abs(value);
        return octet(n, (magnitude >> 16) | (value < 0 ? 0x80 : 0))
            .octet(n + 1, (magnitude >> 8) & 0xff)
            .octet(n + 2, magnitude & 0xff);
    }
    const unsigned char* data() const { return bytes_.data(); }
    int32_t size() const { return static_cast<int32_t>(bytes_.size()); }

private:
    std::vector<unsigned char> bytes_;
};
