#include "held_blocks.h"

#include <algorithm>
#include <cstdint>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

// The extents that FIEMAP tells over the whole file, beyond its end too; false where the file
// system cannot tell them.
bool TellExtents(int fd, std::vector<Extent>& extents) {
    constexpr unsigned kBatch = 64;
    // A header and a batch of extents, aligned as the kernel's structures are.
    std::vector<uint64_t> buffer((sizeof(fiemap) + kBatch * sizeof(fiemap_extent) + 7) / 8);
    // The first call puts what is still being written on disk, so that delayed allocation shows.
    uint32_t flags = FIEMAP_FLAG_SYNC;
    for (uint64_t start = 0;;) {
        std::fill(buffer.begin(), buffer.end(), 0);
        auto* map = reinterpret_cast<fiemap*>(buffer.data());
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = flags;
        map->fm_extent_count = kBatch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0)
            return false;
        if (map->fm_mapped_extents == 0)
            return true;
        for (unsigned k = 0; k < map->fm_mapped_extents; ++k) {
            const fiemap_extent& found = map->fm_extents[k];
            extents.push_back({static_cast<off_t>(found.fe_logical),
                               static_cast<off_t>(found.fe_logical + found.fe_length),
                               (found.fe_flags & FIEMAP_EXTENT_UNWRITTEN) != 0,
                               (found.fe_flags & FIEMAP_EXTENT_NOT_ALIGNED) == 0});
            if ((found.fe_flags & FIEMAP_EXTENT_LAST) != 0)
                return true;
        }
        start = static_cast<uint64_t>(extents.back().to);
        flags = 0;
    }
}

// The data that SEEK_DATA finds within the first `length` bytes, in whole blocks.
std::vector<Extent> DataWithin(int fd, off_t length, off_t block) {
    std::vector<Extent> data;
    for (off_t at = 0; at < length;) {
        const off_t from = ::lseek(fd, at, SEEK_DATA);
        if (from < 0 || from >= length)
            break;
        off_t to = ::lseek(fd, from, SEEK_HOLE);
        if (to < 0 || to > length)
            to = length;
        data.push_back({RoundDown(from, block), RoundUp(to, block), false, true});
        at = to;
    }
    return data;
}

} // namespace

HeldBlocks BlocksHeld(int fd) {
    HeldBlocks held;
    held.told = TellExtents(fd, held.extents);
    if (held.told)
        return held;
    held.extents.clear();
    struct stat file {};
    struct statfs system {};
    if (::fstat(fd, &file) == 0 && ::fstatfs(fd, &system) == 0)
        held.extents = DataWithin(fd, file.st_size, BlockSize(system));
    return held;
}

bool HoldsUnseenRoom(const struct stat& file, const HeldBlocks& held) {
    if (held.told)
        return false;
    off_t data = 0;
    for (const Extent& extent : held.extents)
        data += extent.to - extent.from;
    return static_cast<off_t>(file.st_blocks) * 512 > data;
}

off_t BlockSize(const struct statfs& system) {
    return system.f_bsize > 0 ? static_cast<off_t>(system.f_bsize) : 4096;
}

std::vector<Span> NotHeld(const HeldBlocks& held, off_t from, off_t to) {
    std::vector<Span> gaps;
    for (const Extent& extent : held.extents) {
        if (extent.to <= from)
            continue;
        if (extent.from >= to)
            break;
        if (extent.from > from)
            gaps.push_back({from, extent.from});
        from = std::max(from, extent.to);
    }
    if (from < to)
        gaps.push_back({from, to});
    return gaps;
}

} // namespace platform
