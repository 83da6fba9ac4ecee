#pragma once

// Where the records of a netCDF file of the classic formats lie, as its header
// promises them.  A file cut short (a full disk, a broken copy, an interrupted
// transfer) holds fewer bytes than that; netCDF then reads the missing values as
// zeros, so a reader compares the promise with the file's length itself.

#include <cstdint>
#include <optional>
#include <vector>

struct TXRecordLayout {
    int64_t begin = 0;   // offset of the first record
    int64_t size = 0;    // bytes from the start of one record to the next
    int64_t dataEnd = 0; // bytes from a record's start to the end of its last value

    // Offset just past the last value of record `record` (from 0); nothing when
    // it passes the range of int64_t.
    std::optional<int64_t> EndOf(int64_t record) const;
};

// The record layout from the header of the netCDF file open as `fd` (classic,
// 64-bit offset or 64-bit data format): nothing for a file without record
// variables, of another format, or whose header cannot be read whole.
std::optional<TXRecordLayout> TXReadRecordLayout(int fd);

// Offset just past the last value of the variables without the record dimension (a scheme's
// locations, a max/min file's fields) of the netCDF file open as `fd`, of the classic formats:
// nothing for a file without such variables, of another format, or whose header cannot be read
// whole.
std::optional<int64_t> TXReadFixedDataEnd(int fd);

// Where each variable of a netCDF file of the classic formats keeps its values, as its header lays
// them out: a reader of a table that the file may lack in part (a file cut short) compares where
// the rows it reads end with the file's length.
struct TXValueLayout {
    struct Variable {
        int64_t begin = 0; // offset of its first value
        int64_t bytes = 0; // bytes of its values: all of them, or one record's of a record variable
        bool record = false; // its first dimension is the record dimension
    };
    std::vector<Variable> variables; // by netCDF variable id
    int64_t recordSize = 0;          // bytes from the start of one record to the next

    // Offset just past the values that variable `id` keeps in its first `records` records (all of
    // its values when it has no record dimension); nothing for an id the file does not have or an
    // end past the range of int64_t.
    std::optional<int64_t> EndOf(int id, int64_t records) const;
};

// The value layout from the header of the netCDF file open as `fd`, of the classic formats:
// nothing for a file of another format or whose header cannot be read whole.
std::optional<TXValueLayout> TXReadValueLayout(int fd);
