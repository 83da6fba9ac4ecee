#pragma once

// A walk through the header of a netCDF file of the classic formats (version
// 1 classic, 2 with 64-bit offsets, 5 with 64-bit data), as the formats lay it
// down: the magic "CDF" with the version, the record count, then the lists of
// dimensions, global attributes and variables.  Numbers are big endian, texts
// and values padded to four bytes, counts eight bytes wide in version 5.

#include <cstdint>
#include <optional>
#include <string>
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
    // The header, as far as it was read, goes on past the file's end: the file ends inside it, or
    // a count of entries or values it holds needs more bytes than are left.
    bool pastEnd = false;
};

// Walks the header of the file open as `fd`, `size` bytes long; nothing when
// the file is not of the classic formats.  Reads through a window of the
// file, so that a header of many entries takes few system calls: a reader
// that follows a model opens files at every frame.
std::optional<TXClassicHeader> TXWalkClassicHeader(int fd, uint64_t size);

// Why netCDF could not open the file at the native path, in words a user can act on: "is cut
// short: its header runs past its end" for a file of the classic formats that ends inside its
// header, "is no netCDF file" for one that does not start as a netCDF file does; empty when
// neither is so (netCDF's own reason then tells it).
std::string TXUnopenedFileReason(const std::string& nativePath);

// The number of records the header of the file at the native path gives, read from the file as
// it is now; nothing for a file of another format or one that a writer streams (no count yet).
std::optional<uint64_t> TXClassicRecordCount(const std::string& nativePath);

// Bytes of one value of a type code of the formats; 0 for a code they do not have.
uint64_t TXClassicTypeSize(uint32_t type);

// Makes the header of the file at the native path, of the classic formats and closed by its
// writer, count no more than `records` records: netCDF then fills the records past them anew when
// they are written, whatever a write into them that failed left there. Empty when the count is so
// (or was already); else why it is not: the system's reason, or that the file is not of the
// classic formats.
std::string TXLimitClassicRecordCount(const std::string& nativePath, uint64_t records);
