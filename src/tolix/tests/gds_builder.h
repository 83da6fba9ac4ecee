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

// A global latitude/longitude grid of 12 by 3 nodes, 30 degrees apart,
// starting at longitude 0 and latitude 60, rows running south.
inline GdsBuilder globalGds() {
    GdsBuilder gds(0, 32);
    gds.unsigned16(7, 12).unsigned16(9, 3);
    gds.signed24(11, 60000).signed24(14, 0);
    gds.signed24(18, 0).signed24(21, 330000);
    gds.signed16(24, 30000).signed16(26, 30000).octet(28, 0);
    return gds;
}
