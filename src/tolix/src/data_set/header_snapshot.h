#pragma once

// What a header file held when this process last released the data set's
// lock: the file's identity and the bytes before its record data (the netCDF
// header with every dimension, variable and attribute, and the fixed tables
// of paths and scheme rows).  Another process changes the header only under
// the lock; when the file at the header's name is still this one and holds
// the same bytes, nothing was changed there and the open handle is current.
// Record data is not compared: the header is opened without netCDF's data
// buffer, so its rows are always read from the file.

#include <sys/types.h>

#include <cstdint>

#include <string>

class TXHeaderSnapshot {
public:
    // Takes the snapshot of the file at `path` (a native path); false, and
    // no snapshot, when it cannot be read or is not a classic netCDF file.
    bool Take(const std::string& path);
    // True when a snapshot is held and the file at `path` is the same file
    // with the same bytes.
    bool Matches(const std::string& path) const;
    // False when a snapshot is held and the file at `path` is another file,
    // or one whose variables lie elsewhere than in the snapshot (a header
    // that grew moves them, and a new variable of the record changes where
    // each record lies): what a handle opened on the snapshot's state reads
    // of their values is then no value of the file.  True without a
    // snapshot, or when the file lays its variables out as the snapshot did.
    bool SameLayout(const std::string& path) const;
    void Forget() { held = false; }

private:
    // Reads the file's netCDF header, reading `hint` bytes first, and tells
    // where its variables lie (`layout`) and where its record data begins;
    // false when it cannot be read or is not a classic netCDF header.
    static bool ReadHeader(int fd, std::string& header, std::string& layout, dev_t& device,
                           ino_t& inode, uint64_t& recordStart, size_t hint);

    bool held = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string bytes;
    std::string layout;
};
