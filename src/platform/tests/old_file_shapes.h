#pragma once

// Old files of the shapes that a save in place must give back exactly what it took from: holes,
// the block that holds the end past a hole, extents enough to fill ext4's own record of them,
// room reserved and not written, within the length and past it. With the measures of the room
// a file and its file system hold.

#include "testing/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/falloc.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

struct Stretch {
    off_t from;
    off_t to;
};

// An old file: its length, the stretches written (the rest are holes) and the room reserved
// (fallocate) and not written, past its end too.
struct OldShape {
    const char* name;
    off_t length;
    std::vector<Stretch> written;
    std::vector<Stretch> reserved;
};

inline OldShape Whole(off_t length) {
    return {"a whole old file", length, {{0, length}}, {}};
}

// A file whose two ends alone were written.
inline OldShape WithHoles(off_t length) {
    return {"an old file with holes", length, {{0, 10000}, {length - 10000, length}}, {}};
}

// The block that holds the end is not on the disk.
inline const OldShape kEndPastAHole{
    "an old file whose last block lies past a hole", 10000, {{0, 100}}, {}};

// Four extents, as many as ext4 keeps in the file's own record: a reservation of its holes makes
// more, and a block to keep them in.
inline const OldShape kFourExtents{"an old file of four extents with holes between",
                                   100000,
                                   {{0, 1000}, {32768, 33768}, {65536, 66536}, {99000, 100000}},
                                   {}};

inline const OldShape kReserved{
    "an old file with room reserved and not written", 71000, {{70000, 71000}}, {{0, 65536}}};

inline const OldShape kReservedBeyondEnd{
    "an old file with room reserved beyond its end", 10000, {{0, 10000}}, {{10000, 100000}}};

// The bytes of an old file of this shape: letters where it was written, zeros elsewhere.
inline std::string Contents(const OldShape& shape) {
    std::string bytes(static_cast<size_t>(shape.length), '\0');
    for (const Stretch& written : shape.written)
        for (off_t k = written.from; k < written.to; ++k)
            bytes[static_cast<size_t>(k)] = static_cast<char>('a' + k % 26);
    return bytes;
}

// Makes the old file at `target`, with a second hard link `link` so that it is written in place;
// false where the file system cannot reserve room as the shape asks (ext2).
inline bool MakeOldFile(const std::string& target, const std::string& link, const OldShape& shape) {
    const std::string bytes = Contents(shape);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The length first: setting it drops the room reserved beyond it.
    EXPECT_EQ(::ftruncate(fd, shape.length), 0);
    bool made = fd >= 0;
    for (const Stretch& room : shape.reserved)
        made = made && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, room.from, room.to - room.from) == 0;
    for (const Stretch& written : shape.written) {
        const size_t length = static_cast<size_t>(written.to - written.from);
        EXPECT_EQ(::pwrite(fd, bytes.data() + written.from, length, written.from),
                  static_cast<ssize_t>(length));
    }
    EXPECT_EQ(::fsync(fd), 0);
    ::close(fd);
    std::filesystem::create_hard_link(target, link);
    return made;
}

// The blocks a file holds, its room on the disk.
inline blkcnt_t Blocks(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_blocks : -1;
}

// The room left on the file system of `path` to a user who is not root, once all is on disk.
inline uintmax_t RoomLeft(const std::string& path) {
    ::sync();
    struct statvfs room {};
    return ::statvfs(path.c_str(), &room) == 0 ? room.f_bavail * room.f_frsize : 0;
}

// Fills the disk but for `leftRoom` bytes (a file of that size is removed after the filling).
inline void FillBut(quor_test::SmallFileSystem& small, size_t leftRoom) {
    if (leftRoom > 0)
        std::ofstream(small.file("spare"), std::ios::binary) << std::string(leftRoom, 's');
    small.Fill();
    if (leftRoom > 0) {
        std::filesystem::remove(small.file("spare"));
        ::sync();
    }
}
