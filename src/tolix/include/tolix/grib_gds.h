#pragma once

// TX_GDS_c: a scheme's cached GRIB grid definition: the ten sampling values
// (window and steps in the full grid, stored and full grid sizes), the
// definition block, the level height and the three sampling flags (mirror
// rows, mirror row order, wrap).

#include <cstdint>
#include <memory>

class TX_GDS_c {
public:
    TX_GDS_c() { Init(); }
    // The record takes a copy of `length` bytes of block.
    TX_GDS_c(const int32_t sampling[10], int32_t length, const unsigned char* block,
             float levelHeight, const int flags[3]);
    virtual ~TX_GDS_c() = default;
    TX_GDS_c(const TX_GDS_c&) = delete;
    TX_GDS_c& operator=(const TX_GDS_c&) = delete;

    void Init();

    int32_t sampling[10];
    int32_t length = 0;
    std::unique_ptr<unsigned char[]> block;
    float levelHeight = -999.99f;
    int flags[3];
};
