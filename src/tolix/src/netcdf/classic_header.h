#pragma once

// A walk through the header of a netCDF file of the classic formats (version
// 1 classic, 2 with 64-bit offsets, 5 with 64-bit data), as the formats lay it
// down: the magic "CDF" with the version, the record count, then the lists of
// dimensions, global attributes and variables.  Numbers are big endian, texts
// and values padded to four bytes, counts eight bytes wide in version 5.

#include <cstdint>
#include <optional>
#include <vector>

struct TXClassicHeader {
    // Each variable's dimensions (ids into the lengths), value type and the
    // offset of its first value.
    struct Variable {
        std::vector<uint64_t> dimensions;
        uint32_t type = 0;
        uint64_t begin = 0;
    };
    // The length of each dimension; 0 for the record dimension.
    std::vector<uint64_t> dimensionLengths;
    std::vector<Variable> variables;
    // A name longer than NC_MAX_NAME, or a count of entries, dimensions or
    // values that the file's bytes cannot hold, ended the walk.
    bool refused = false;
    // The walk read the header to its end.
    bool whole = false;
};

// Walks the header of the file open as `fd`, `size` bytes long; nothing when
// the file is not of the classic formats.  Reads through a window of the
// file, so that a header of many entries takes few system calls: a reader
// that follows a model opens files at every frame.
std::optional<TXClassicHeader> TXWalkClassicHeader(int fd, uint64_t size);

// Bytes of one value of a type code of the formats; 0 for a code they do not have.
uint64_t TXClassicTypeSize(uint32_t type);
