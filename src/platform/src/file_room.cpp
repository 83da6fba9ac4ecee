#include "file_room.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/capability.h>
#include <linux/falloc.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

// A stretch of a file: its first byte and the byte after its last.
struct Span {
    off_t from;
    off_t to;
};

off_t RoundDown(off_t offset, off_t block) {
    return offset / block * block;
}

off_t RoundUp(off_t offset, off_t block) {
    return (offset + block - 1) / block * block;
}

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

// The stretches of [from, to) that no extent of `held` covers.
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

// A descriptor that reads the file open as `fd` (which may be open for writing alone), or -1
// where this user may not read it.
int Reader(int fd) {
    return ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
}

// Whether the bytes of [from, to) that the file has read as zeros; false where they cannot be read.
bool ReadsAsZeros(int reader, off_t from, off_t to) {
    char bytes[65536];
    while (from < to) {
        const ssize_t got = ::pread(
            reader, bytes, static_cast<size_t>(std::min<off_t>(to - from, sizeof bytes)), from);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true; // the rest lies beyond the end
        if (std::any_of(bytes, bytes + got, [](char byte) { return byte != 0; }))
            return false;
        from += got;
    }
    return true;
}

// A stretch of a file that a refused save may have taken, and whether it is certainly zeros
// (unwritten room) or must be read to tell.
struct Taken {
    Span span;
    bool zeros;
};

// What the file holds now that it did not hold before the save. Where the file system cannot
// tell its blocks, that is everything not found as data before, up to the end of the room
// reserved or of the file.
std::vector<Taken> TakenSince(const HeldBlocks& before, const HeldBlocks& now, off_t reservedTo,
                              off_t length, off_t block) {
    std::vector<Taken> taken;
    if (!now.told) {
        const off_t end = RoundUp(std::max(reservedTo, length), block);
        for (const Span& gap : NotHeld(before, 0, end))
            taken.push_back({gap, false});
        return taken;
    }
    for (const Extent& extent : now.extents)
        for (const Span& gap : NotHeld(before, extent.from, extent.to))
            taken.push_back({gap, extent.unwritten});
    return taken;
}

// Punches out the whole blocks of what the save took that read as zeros, so that no byte
// changes: the room a reservation took and nobody wrote into. 0, or the first error.
int PunchTaken(int fd, int reader, const std::vector<Taken>& taken, off_t block) {
    int error = 0;
    const auto punch = [&](off_t from, off_t to) {
        if (from < to &&
            ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, from, to - from) != 0 &&
            error == 0)
            error = errno;
    };
    for (const Taken& piece : taken) {
        const off_t from = RoundUp(piece.span.from, block);
        const off_t to = RoundDown(piece.span.to, block);
        if (piece.zeros) {
            punch(from, to);
            continue;
        }
        // Block by block, punched in runs.
        off_t run = from;
        for (off_t at = from; at < to; at += block) {
            if (reader < 0 || !ReadsAsZeros(reader, at, at + block)) {
                punch(run, at);
                run = at + block;
            }
        }
        punch(run, to);
    }
    return error;
}

// Whether the file holds blocks it did not hold before beyond `from`.
bool HoldsNewBeyond(const HeldBlocks& before, const HeldBlocks& now, off_t from) {
    return std::any_of(now.extents.begin(), now.extents.end(), [&](const Extent& extent) {
        return extent.to > from && !NotHeld(before, std::max(from, extent.from), extent.to).empty();
    });
}

// Cuts a file that the save made longer back to its old length. The block that holds the old end
// goes too where the old file did not hold it and it still reads as zeros (a cut at the old
// length would keep it): the file is cut to that block's start and set to its old length again.
bool CutBack(int fd, int reader, const SaveTaken& taken) {
    const off_t length = taken.old.st_size;
    const off_t start = RoundDown(length, taken.block);
    off_t cut = length;
    if (start < length) {
        const std::vector<Span> gaps = NotHeld(taken.before, start, start + taken.block);
        if (gaps.size() == 1 && gaps[0].from == start && gaps[0].to == start + taken.block &&
            reader >= 0 && ReadsAsZeros(reader, start, length))
            cut = start;
    }
    return ::ftruncate(fd, cut) == 0 && (cut == length || ::ftruncate(fd, length) == 0);
}

// Reserves again the room the old file held beyond its end, which cutting the file drops.
void ReserveBeyondEnd(int fd, const HeldBlocks& before, off_t block) {
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return;
    const off_t end = RoundUp(now.st_size, block);
    for (const Extent& extent : before.extents)
        if (extent.to > end) {
            const off_t from = std::max(end, extent.from);
            // Room only: where it cannot be had again, the file's bytes are still whole.
            ::fallocate(fd, FALLOC_FL_KEEP_SIZE, from, extent.to - from);
        }
}

// Gives back the blocks a refused save took that the old file did not hold and nobody wrote into
// since, beyond its end too; sets `cut` where that took a cut at the length. 0, or the first
// error.
int GiveBackBlocks(int fd, int reader, const SaveTaken& taken, bool& cut) {
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return errno;
    const HeldBlocks after = BlocksHeld(fd);
    int error = PunchTaken(
        fd, reader, TakenSince(taken.before, after, taken.reservedTo, now.st_size, taken.block),
        taken.block);
    // Some file systems (ext4) punch nothing beyond the page that holds the end: the room
    // reserved there goes only with a cut at the length, unless the length changed meanwhile.
    struct stat still {};
    if (after.told &&
        HoldsNewBeyond(taken.before, BlocksHeld(fd), RoundUp(now.st_size, taken.block)) &&
        ::fstat(fd, &still) == 0 && still.st_size == now.st_size) {
        if (::ftruncate(fd, now.st_size) != 0 && error == 0)
            error = errno;
        cut = true;
    }
    return error;
}

// Whether this process lives in the first user namespace, whose ids and rights are the ones that
// a file system compares with its own.
bool InFirstUserNamespace() {
    // The inode number the kernel gives the first user namespace.
    constexpr ino_t kFirstNamespace = 0xEFFFFFFDU;
    struct stat info {};
    return ::stat("/proc/self/ns/user", &info) == 0 && info.st_ino == kFirstNamespace;
}

bool MayUseResourceLimits() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct rights[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, rights) != 0)
        return false;
    return ((rights[CAP_SYS_RESOURCE / 32].effective >> (CAP_SYS_RESOURCE % 32)) & 1u) != 0;
}

bool InGroup(gid_t group) {
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    const int listed = ::getgroups(count, groups.data());
    return listed > 0 &&
           std::find(groups.begin(), groups.begin() + listed, group) != groups.begin() + listed;
}

// The type and the options of the mounted file system on `device`, as /proc/self/mountinfo
// shows them; empty where it is not found.
struct Mount {
    std::string type;
    std::string options;
};

Mount MountOf(dev_t device) {
    const std::string numbers = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);) {
        std::istringstream fields(line);
        std::string id, parent, found;
        fields >> id >> parent >> found;
        const size_t separator = line.find(" - ");
        if (found != numbers || separator == std::string::npos)
            continue;
        std::istringstream rest(line.substr(separator + 3));
        Mount mount;
        std::string source;
        rest >> mount.type >> source >> mount.options;
        return mount;
    }
    return {};
}

// The number given to `name=` among options separated by commas, else `absent`.
unsigned long OptionNumber(const std::string& options, const std::string& name,
                           unsigned long absent) {
    std::istringstream list(options);
    for (std::string option; std::getline(list, option, ',');)
        if (option.rfind(name + "=", 0) == 0)
            return std::strtoul(option.c_str() + name.size() + 1, nullptr, 10);
    return absent;
}

// The blocks that the ext4 driver keeps free for its own records on `device`, which no user may
// fill (it tells them in clusters, taken here as blocks: clusters of several blocks are rare);
// none under the ext2 driver, and -1 where it cannot be told.
long long DriverReserve(dev_t device, const std::string& type) {
    const std::string numbers = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    char link[PATH_MAX];
    const ssize_t length = ::readlink(("/sys/dev/block/" + numbers).c_str(), link, sizeof link - 1);
    if (length <= 0)
        return -1;
    const std::string path(link, static_cast<size_t>(length));
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::ifstream reserve("/sys/fs/ext4/" + name + "/reserved_clusters");
    if (!reserve)
        return type == "ext2" ? 0 : -1;
    long long clusters = -1;
    reserve >> clusters;
    return reserve ? clusters : -1;
}

// The blocks that this process may fill on the ext2, ext3 or ext4 file system of the file, counting
// the part kept for its administrator: the kernel lets the reserve be used by the user and the
// group the file system names (root and no group unless mounted otherwise), and by a process with
// CAP_SYS_RESOURCE; ids and rights count only in the first user namespace. 0 where the reserve
// is not this process's, or its size cannot be told.
uintmax_t BlocksWithReserve(int fd, const struct statvfs& room) {
    struct stat file {};
    if (::fstat(fd, &file) != 0 || !InFirstUserNamespace())
        return 0;
    const Mount mount = MountOf(file.st_dev);
    if (mount.type != "ext2" && mount.type != "ext3" && mount.type != "ext4")
        return 0;
    const auto reserveUser = static_cast<uid_t>(OptionNumber(mount.options, "resuid", 0));
    const auto reserveGroup = static_cast<gid_t>(OptionNumber(mount.options, "resgid", 0));
    if (!MayUseResourceLimits() && ::geteuid() != reserveUser &&
        (reserveGroup == 0 || !InGroup(reserveGroup)))
        return 0;
    const long long driver = DriverReserve(file.st_dev, mount.type);
    if (driver < 0 || static_cast<uintmax_t>(driver) > room.f_bfree)
        return 0;
    return room.f_bfree - static_cast<uintmax_t>(driver);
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

off_t BlockSize(const struct statfs& system) {
    return system.f_bsize > 0 ? static_cast<off_t>(system.f_bsize) : 4096;
}

bool CopiesOnWrite(const struct statfs& system) {
    constexpr long kBcachefs = 0xca451a4e;
    constexpr long kZfs = 0x2fc12fc1;
    const long type = static_cast<long>(system.f_type);
    return type == static_cast<long>(BTRFS_SUPER_MAGIC) || type == kBcachefs || type == kZfs;
}

uintmax_t RoomToWrite(const struct stat& file, const HeldBlocks& held, const struct statfs& system,
                      off_t fillTo, off_t overwritten) {
    const off_t block = BlockSize(system);
    uintmax_t bytes = 0;
    for (const Span& gap : NotHeld(held, 0, RoundUp(fillTo, block)))
        bytes += static_cast<uintmax_t>(RoundUp(gap.to, block) - RoundDown(gap.from, block));
    // At least what the file lacks of blocks for them, where the file system shows no holes.
    const uintmax_t holds = static_cast<uintmax_t>(file.st_blocks) * 512;
    if (static_cast<uintmax_t>(fillTo) > holds)
        bytes = std::max(bytes, static_cast<uintmax_t>(fillTo) - holds);
    if (CopiesOnWrite(system))
        bytes += static_cast<uintmax_t>(RoundUp(overwritten, block));
    if (bytes == 0)
        return 0;
    return bytes + bytes / 64 + 2 * static_cast<uintmax_t>(block);
}

bool ReservesRoom(int fd, const HeldBlocks& held, off_t block) {
    for (const Extent& extent : held.extents) {
        const off_t from = RoundUp(extent.from, block);
        if (!extent.wholeBlocks || from + block > extent.to)
            continue;
        return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, from, block) == 0 ||
               (errno != EOPNOTSUPP && errno != ENOSYS);
    }
    return true;
}

uintmax_t FreeRoom(int fd, const struct statfs& system) {
    struct statvfs room {};
    if (::fstatvfs(fd, &room) != 0)
        return 0;
    uintmax_t blocks = room.f_bavail;
    if (static_cast<long>(system.f_type) == static_cast<long>(EXT4_SUPER_MAGIC) &&
        !CopiesOnWrite(system))
        blocks = std::max(blocks, BlocksWithReserve(fd, room));
    return blocks * room.f_frsize;
}

bool HasRoom(int fd, const struct statfs& system, uintmax_t needed) {
    if (needed == 0 || needed <= FreeRoom(fd, system))
        return true;
    return ::syncfs(fd) == 0 && needed <= FreeRoom(fd, system);
}

// What a save in place left in the file, in words for the user, all told here.
namespace {

std::string LeftLonger(off_t length, off_t oldLength, const std::string& why) {
    return "the file is left " + std::to_string(length) +
           " bytes long, with new bytes after its old " + std::to_string(oldLength) + " (" + why +
           ")";
}

std::string LeftUncutBack(int fd, off_t oldLength, const std::string& reason) {
    struct stat left {};
    const std::string why = "cutting it back failed: " + reason;
    if (::fstat(fd, &left) != 0 || left.st_size == oldLength)
        return "the room reserved for it could not be given back (" + reason + ")";
    if (left.st_size > oldLength)
        return LeftLonger(left.st_size, oldLength, why);
    return "the file is left " + std::to_string(left.st_size) +
           " bytes long, short of the zeros that ended its old " + std::to_string(oldLength) +
           " (" + why + ")";
}

std::string LeftUnsyncedCutBack(off_t oldLength, const std::string& reason) {
    return "the file was cut back to its old " + std::to_string(oldLength) +
           " bytes, but that may not be on disk (" + reason + ")";
}

std::string LeftRoomTaken(const std::string& reason) {
    return "the room reserved for it could not be given back (" + reason + ")";
}

} // namespace

std::string LeftPartlyOverwritten(off_t length, off_t newBytes, off_t oldLength, bool tailNew) {
    const std::string first = "its first " + std::to_string(newBytes) + " bytes";
    const std::string tail = "those after its old " + std::to_string(oldLength);
    std::string fresh;
    if (newBytes > 0 && tailNew)
        fresh = first + " and " + tail + " are new";
    else if (newBytes > 0)
        fresh = first + " are new";
    else if (tailNew)
        fresh = "the bytes after its old " + std::to_string(oldLength) + " are new";
    else
        return "the file is left as it was";
    return "the file is left " + std::to_string(length) + " bytes long: " + fresh +
           ", the rest are still the old file's";
}

std::string LeftUncut(off_t length, off_t newLength, const std::string& reason) {
    return "the file holds the new content followed by " + std::to_string(length - newLength) +
           " bytes of the old (cutting it to " + std::to_string(newLength) +
           " bytes failed: " + reason + ")";
}

std::string LeftUnsynced() {
    return "the file holds the new content, but not all of it may be on disk";
}

std::string GiveBack(int fd, const SaveTaken& taken) {
    const off_t oldLength = taken.old.st_size;
    const int reader = Reader(fd);
    std::string left;
    bool cutBack = false;
    struct stat now {};
    if (taken.madeLength > oldLength && ::fstat(fd, &now) == 0) {
        if (now.st_size != taken.madeLength) {
            // Another program changed the length meanwhile: what lies beyond the old end stays.
            if (now.st_size > oldLength)
                left = LeftLonger(now.st_size, oldLength, "another program changed its length");
        } else if (CutBack(fd, reader, taken)) {
            cutBack = true;
        } else {
            left = LeftUncutBack(fd, oldLength, std::strerror(errno));
            if (reader >= 0)
                ::close(reader);
            return left;
        }
    }
    bool cut = cutBack;
    const int roomError = GiveBackBlocks(fd, reader, taken, cut);
    if (cut)
        ReserveBeyondEnd(fd, taken.before, taken.block);
    if (reader >= 0)
        ::close(reader);
    if (::fsync(fd) != 0 && cutBack)
        return LeftUnsyncedCutBack(oldLength, std::strerror(errno));
    if (roomError != 0 && left.empty())
        return LeftRoomTaken(std::strerror(roomError));
    return left;
}

} // namespace platform
